/*
 * Builds the widgets of a permission page once and then changes the same widgets for each state by
 * showing, hiding and retitling them. The constructor ends in present, which settles texts,
 * visibility and key equivalents before it calls layoutNow; a resize goes straight to layoutNow.
 * That pass takes the footer's height first, because the scrolled page gets what is left over.
 * Visibility is an input to the layout: the footer and page methods ask isHidden of several
 * widgets, so it must be settled before layoutNow runs. The view paints its gradient and the
 * footer strip itself, behind its children.
 */
#include "app/capture/ScreenPermissionView.h"

#include "app/capture/PermissionActionButton.h"
#include "app/capture/PermissionCopy.h"
#include "app/capture/PermissionPalette.h"
#include "app/capture/PermissionReferencePreview.h"
#include "app/capture/PermissionStepRow.h"
#include "app/capture/PermissionStyledView.h"
#include "app/chrome/BundleResources.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "platform/appearance/Appearance.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// Halves away from zero.
double roundPoint(double value) {
  return std::round(value);
}

// Intro and success share the text after the switch. present shows the status label in notDetected
// alone, so the other texts are set while the label is hidden.
QString stateStatus(ScreenPermissionState state) {
  switch (state) {
    case ScreenPermissionState::waiting:
      return QStringLiteral("Waiting for you. We’ll continue automatically.");
    case ScreenPermissionState::notDetected:
      return QStringLiteral("Check your session, then try again.");
    case ScreenPermissionState::intro:
    case ScreenPermissionState::success:
      break;
  }
  return QStringLiteral("You can try the demo while screenshots are disabled.");
}

// Lays a stack out at a width and returns the height it needed.
double placeColumn(QWidget* column, double x, double y, double width) {
  // A stack without wrapping text has no height for a width: its hint holds.
  int needed = column->heightForWidth(std::max(1, static_cast<int>(width)));
  if (needed < 0) needed = column->sizeHint().height();
  // A widget without a layout may have a hint of -1, which becomes a height of 0 here.
  const double height = std::max(0, needed);
  column->setGeometry(widgetFrame(x, y, width, height));
  if (QLayout* layout = column->layout()) {
    layout->activate();
    // Qt holds back the resize event of a widget that is not visible yet. Handing the layout its
    // rectangle directly gives the children their frames now, even before the window is shown.
    layout->setGeometry(column->rect());
  }
  return height;
}

}  // namespace

ScreenPermissionView::ScreenPermissionView(QWidget* parent) : QWidget(parent) {
  imageURL = [](const QString& name) -> std::optional<QUrl> {
    const QString path = BundleResources::resourcePath(name + QStringLiteral(".png"));
    if (path.isEmpty()) return std::nullopt;
    return QUrl::fromLocalFile(path);
  };

  // Buttons and labels with their first texts and looks.
  primary =
      makePermissionButton(QStringLiteral("  Open Instructions"), PermissionButtonStyle::primary);
  check = makePermissionButton(QStringLiteral("I’ve enabled it"), PermissionButtonStyle::primary);
  later =
      makePermissionButton(QStringLiteral("I’ll do this later"), PermissionButtonStyle::secondary);
  reopen =
      makePermissionButton(QStringLiteral("Open Instructions Again"), PermissionButtonStyle::link);
  restart = makePermissionButton(QStringLiteral("Quit & Reopen Quillmark"),
                                 PermissionButtonStyle::primary);
  switchOn = new QCheckBox(QStringLiteral("I’m logged in to an X11 session"));
  support =
      makePermissionButton(ScreenPermissionLinks::supportAddress(), PermissionButtonStyle::link);
  trouble =
      makePermissionButton(QStringLiteral("Can’t find Quillmark?"), PermissionButtonStyle::link);
  reveal = makePermissionButton(QStringLiteral("Show Quillmark in Folder"),
                                PermissionButtonStyle::secondary);
  enlarge = makePermissionButton(QStringLiteral("View full Settings screenshot"),
                                 PermissionButtonStyle::link);
  appleHelp =
      makePermissionButton(QStringLiteral("Online instructions"), PermissionButtonStyle::link);
  titleLabel = makeCopyLabel(ScreenPermissionCopy::title(), 36, QFont::Bold);
  subtitleLabel = makeCopyLabel(ScreenPermissionCopy::subtitle(), 21, QFont::Normal, true);
  privacyLabel = makeCopyLabel(ScreenPermissionCopy::privacy(), 18);
  supportPrefix = makeCopyLabel(QStringLiteral("Need help?"), 15, QFont::Normal, true);
  activityText = makeCopyLabel(QString(), 15, QFont::Normal, true);
  completeLabel = makeCopyLabel(QString(), 15, QFont::DemiBold);
  variation = makeCopyLabel(ScreenPermissionCopy::variationNote(), 15, QFont::Normal, true);
  // Holds the progress text and has no place on the page: present and settingsOpened copy its text
  // into completeLabel.
  settingsProgress = makeCopyLabel(QStringLiteral("Next: check your session"), 15, QFont::DemiBold);
  status = new ChromeLabel(stateStatus(ScreenPermissionState::intro));
  status->setWordWrap(true);
  brand = new PermissionIcon(PermissionIcon::Artwork::brand(), 92);
  shield = new PermissionIcon(PermissionIcon::Artwork::shield(), 34);
  reference = new PermissionReferencePreview();
  reference->setGeometry(0, 0, 0, 0);

  primary->symbolName = QStringLiteral("gearshape");
  // The checked state is the one record of whether the troubleshooting section is open.
  // updateTroubleshooting reads it, and present does not reset it, so an open section stays open
  // across states.
  trouble->setCheckable(true);
  trouble->textAlignment = Qt::AlignLeft;
  support->textAlignment = Qt::AlignLeft;
  reopen->textAlignment = Qt::AlignLeft;
  completeLabel->setTextColor(PermissionSystemColors::green());

  // The preview keeps this callback, so it holds the view through a QPointer, which turns null
  // when the view is destroyed. imageURL is looked up at each call, so a replacement set later
  // takes effect here too.
  QPointer<ScreenPermissionView> weak(this);
  reference->imageURL = [weak]() -> std::optional<QUrl> {
    if (!weak || !weak->imageURL) return std::nullopt;
    return weak->imageURL(QStringLiteral("ScreenPermissionQuillmark"));
  };
  reference->setFixedHeight(90);
  exampleCard = reference;

  privacyCard = new PermissionPanel();
  privacyCard->tinted = true;
  // Both become children of the card, so layoutPage gives their frames relative to the card's
  // corner and not to the page's.
  shield->setParent(privacyCard);
  privacyLabel->setParent(privacyCard);

  stepRows.push_back(new PermissionStepRow(1, QStringLiteral("Open Instructions"),
                                           QStringLiteral("We’ll show you how to choose X11."),
                                           primary));
  stepRows.push_back(new PermissionStepRow(2, QStringLiteral("Log in to an X11 session"),
                                           QStringLiteral("Or run Quillmark under\nXWayland."),
                                           nullptr));
  stepRows.push_back(new PermissionStepRow(
      3, QStringLiteral("Quit & Reopen if prompted"),
      QStringLiteral("If capture still fails,\nclick Quit & Reopen."), nullptr));

  // present hides the first four of these and leaves the checkbox, which it shows in notDetected.
  activity = makeColumn({completeLabel, activityText, reference, enlarge, switchOn}, 14);

  auto troubleLine = [](const QString& text) {
    return makeCopyLabel(text, 15, QFont::Normal, true);
  };
  auto* helpButtons = new QWidget();
  auto* helpLayout = new QHBoxLayout(helpButtons);
  helpLayout->setContentsMargins(0, 0, 0, 0);
  helpLayout->setSpacing(12);
  helpLayout->addWidget(reveal);
  helpLayout->addWidget(appleHelp);
  helpLayout->addStretch(1);
  troubleshooting = makeColumn(
      {troubleLine(QStringLiteral("Using Wayland? Log out, choose an X11 session (such as "
                                  "“GNOME on Xorg”) on the login screen, then log in.")),
       troubleLine(QStringLiteral("Started from a terminal? Make sure DISPLAY names your X "
                                  "display.")),
       troubleLine(QStringLiteral("On X11 and capture is still refused? Reopen Quillmark, then "
                                  "check again.")),
       troubleLine(QStringLiteral("Still stuck? Email ") + ScreenPermissionLinks::supportAddress() +
                   QStringLiteral(" and include your Linux distribution and desktop, found in "
                                  "Settings → About.")),
       helpButtons,
       troubleLine(QStringLiteral("Quillmark takes still screenshots when you ask. It doesn’t "
                                  "record video or audio.")),
       troubleLine(ScreenPermissionCopy::variationNote())},
      10);

  document = new PermissionDocumentView();
  // A braced list in a range-for needs a single element type, hence the casts to QWidget.
  for (QWidget* child : {static_cast<QWidget*>(brand), static_cast<QWidget*>(titleLabel),
                         static_cast<QWidget*>(subtitleLabel), static_cast<QWidget*>(privacyCard),
                         activity, troubleshooting}) {
    child->setParent(document);
  }
  for (PermissionStepRow* row : stepRows) row->setParent(document);

  scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // layoutNow sizes the document itself. A resizable scroll area would set that size on its own
  // and work against it.
  scroll->setWidgetResizable(false);
  // A slim grey scroller that reads on both palettes, in place of the style's trough.
  scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
      "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 0.45); border-radius: 3px;"
      " min-height: 32px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
  scroll->setWidget(document);
  // No background: the view paints the page's gradient behind it.
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  // Has to come after setWidget, which turns this property on for the widget it takes. Set
  // earlier, it would be undone and the gradient would be covered.
  document->setAutoFillBackground(false);

  footer = new QWidget(this);
  for (QWidget* child : {static_cast<QWidget*>(status), static_cast<QWidget*>(supportPrefix),
                         static_cast<QWidget*>(support), static_cast<QWidget*>(check),
                         static_cast<QWidget*>(restart), static_cast<QWidget*>(later),
                         static_cast<QWidget*>(reopen), static_cast<QWidget*>(trouble)}) {
    child->setParent(footer);
  }

  status->setFont(systemFont(15));
  status->setTextColor(PermissionPalette::secondaryText());
  switchOn->setFont(systemFont(15));
  applyPalettes();

  // Stays last: present and the layout pass it runs use the rows, the columns, the scroll area and
  // the footer without null checks.
  present(ScreenPermissionState::intro, false);
}

// A width of 900 gives about 0.83, 1080 gives 1, and from 1242 up the cap of 1.15 holds.
double ScreenPermissionView::scaleForWidth(double width) {
  return std::min(width / 1080, 1.15);
}

double ScreenPermissionView::footerHeight() const {
  const double W = width();
  if (W < 900) return 132;
  // isHidden is asked instead of isVisible, which would be false for every child until the window
  // is on screen and would give the wrong height before that.
  const double f = !restart->isHidden()                            ? 118
                   : m_state == ScreenPermissionState::notDetected ? 94
                                                                   : 70;
  // The footer grows with the scale but never shrinks below its base. With the restart button, a
  // width of 900 keeps 118, while 1242 gives 118 × 1.15 = 135.7.
  return std::max(scaleForWidth(W) * f, f);
}

// Sets each state-dependent widget outright instead of working from the previous state, so states
// can follow in any order or repeat. m_state is stored first because footerHeight and the layout
// methods read it. restartSuggested is stored for any state but shows the button in notDetected
// only.
void ScreenPermissionView::present(ScreenPermissionState state, bool restartSuggested) {
  m_state = state;
  m_restartSuggested = restartSuggested;
  const bool notDetected = state == ScreenPermissionState::notDetected;
  const bool restartShown = notDetected && restartSuggested;

  for (PermissionStepRow* row : stepRows) row->setVisible(true);
  activity->setVisible(notDetected);
  titleLabel->setText(ScreenPermissionCopy::title());
  subtitleLabel->setText(ScreenPermissionCopy::subtitle());
  primary->setVisible(true);
  // At most one button holds the Return key: primary in intro, check in waiting, and in
  // notDetected either restart, when shown, or check. In success none has it. Keep these
  // conditions exclusive when a state is added.
  primary->setKeyEquivalent(state == ScreenPermissionState::intro
                                ? PermissionKeyEquivalent::returnKey
                                : PermissionKeyEquivalent::none);
  check->setText(notDetected ? QStringLiteral("Check again") : QStringLiteral("I’ve enabled it"));
  restart->setVisible(restartShown);
  restart->setKeyEquivalent(restartShown ? PermissionKeyEquivalent::returnKey
                                         : PermissionKeyEquivalent::none);
  const bool checkIsDefault =
      state == ScreenPermissionState::waiting || (notDetected && !restartShown);
  check->setKeyEquivalent(checkIsDefault ? PermissionKeyEquivalent::returnKey
                                         : PermissionKeyEquivalent::none);
  later->setText(QStringLiteral("I’ll do this later"));
  later->setKeyEquivalent(PermissionKeyEquivalent::escapeKey);
  trouble->setVisible(true);
  status->setVisible(notDetected);
  status->setText(stateStatus(state));

  activityText->setText(QStringLiteral("Choose ") + ScreenPermissionCopy::settingsPane() +
                        QStringLiteral(" when you log in."));
  completeLabel->setText(settingsProgress->text());
  // Since reopen is hidden here for every state, the layout pass below shows the support address,
  // which layoutFooter makes visible only while reopen is hidden.
  for (QWidget* hidden : {static_cast<QWidget*>(completeLabel), static_cast<QWidget*>(activityText),
                          static_cast<QWidget*>(reference), static_cast<QWidget*>(enlarge),
                          static_cast<QWidget*>(reopen)}) {
    hidden->setVisible(false);
  }
  check->setVisible(true);
  switchOn->setVisible(notDetected);
  // When both buttons show, check gives up its accent colour to restart, and layoutFooter moves it
  // into a small frame above. The other branch has to restore both values, because the button is
  // reused across states.
  if (restartShown) {
    check->bezelColor.reset();
    check->contentTint = PermissionPalette::primaryText();
  } else {
    check->bezelColor = PermissionPalette::accent();
    check->contentTint = DynamicColor::fixed(Qt::white);
  }
  check->update();
  updateTroubleshooting();

  trouble->setAccessibleName(QStringLiteral("Can’t find Quillmark?"));
  // Trimmed because a title can carry leading spaces: "  Open Instructions" is announced as "Open
  // Instructions". It runs after the setText calls above, so the names match the new titles.
  for (PermissionActionButton* button : {primary, check, restart, later, reopen}) {
    button->setAccessibleName(button->text().trimmed());
  }

  layoutNow();
  // A new state starts at the top of the page. Resizing and expandTroubleshooting leave the scroll
  // position to the scroll area.
  scroll->verticalScrollBar()->setValue(0);
}

// The text is kept in settingsProgress whatever the state, so a later present picks it up. Only in
// waiting is it copied to completeLabel at once.
void ScreenPermissionView::settingsOpened(bool opened) {
  settingsProgress->setText(opened ? QStringLiteral("✓ Instructions opened")
                                   : QStringLiteral("Log in to an X11 session to continue"));
  if (m_state == ScreenPermissionState::waiting) completeLabel->setText(settingsProgress->text());
}

// Sets the check mark along with the visibility. With the visibility alone, the next present would
// go through updateTroubleshooting and close the section again.
void ScreenPermissionView::expandTroubleshooting() {
  trouble->setChecked(true);
  troubleshooting->setVisible(true);
  layoutNow();
}

// Changes visibility only. The document keeps its old height until layoutNow runs, so a caller has
// to follow with it, as present does.
void ScreenPermissionView::updateTroubleshooting() {
  troubleshooting->setVisible(trouble->isChecked());
}

void ScreenPermissionView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutNow();
}

// Places the page from top to bottom and returns the height used. layoutNow may call it twice in
// one pass, so it computes everything from its arguments and the current texts and visibility. The
// scale comes from the full view width, so fonts stay the same when the scroller narrows the page.
double ScreenPermissionView::layoutPage(double g, double s) {
  const bool notDetected = m_state == ScreenPermissionState::notDetected;
  // Uses the view's width, not g, so the appearance of the scroller can't flip the rows between
  // the two arrangements.
  const bool stacked = width() < 900;

  brand->setGeometry(widgetFrame(48 * s, 28 * s, 110 * s, 110 * s));

  // The text column starts at 190 and leaves 48 on the right, both scaled: a page of 1080 at scale
  // 1 gives 842.
  const double m = g - 190 * s - 48 * s;
  // The font is set before the height is measured, since neededHeight is given the label itself.
  // The floor keeps small windows readable: at 756 wide the scale is 0.7, and 23.8 is raised to
  // 25.
  titleLabel->setFont(systemFont(std::max(34 * s, 25.0), QFont::Bold));
  const double titleHeight = neededHeight(*titleLabel, m);
  titleLabel->setGeometry(widgetFrame(190 * s, 32 * s, m, titleHeight));
  subtitleLabel->setFont(systemFont(std::max(20 * s, 17.0)));
  const double subtitleY = 32 * s + titleHeight + 4 * s;
  const double subtitleHeight = neededHeight(*subtitleLabel, m);
  subtitleLabel->setGeometry(widgetFrame(190 * s, subtitleY, m, subtitleHeight));

  // The card sits at 116 unless wrapped text pushes it down. At scale 1, a title 44 high and a
  // subtitle 26 high end at 106, and the gap of 12 puts the card at 118.
  const double cardY = std::max(116 * s, subtitleY + subtitleHeight + 12 * s);
  const double cardWidth = std::min(746 * s, m);
  const double cardHeight = std::max(46 * s, 46.0);
  privacyCard->setGeometry(widgetFrame(190 * s, cardY, cardWidth, cardHeight));
  shield->setGeometry(widgetFrame(8 * s, (cardHeight - 34 * s) / 2, 34 * s, 34 * s));
  privacyLabel->setFont(systemFont(std::max(18 * s, 15.0)));
  const double privacyHeight = neededHeight(*privacyLabel, cardWidth - 64 * s);
  privacyLabel->setGeometry(
      widgetFrame(60 * s, (cardHeight - privacyHeight) / 2, cardWidth - 70 * s, privacyHeight));

  // At scale 1 a card at 116 with height 46 and a gap of 14 gives exactly 176. A lower card, or
  // one held at its minimum height of 46 in a small window, moves the rows down with it.
  double y = std::max(176 * s, cardY + cardHeight + 14 * s);
  for (PermissionStepRow* row : stepRows) {
    row->move(static_cast<int>(std::lround(30 * s)), static_cast<int>(std::lround(y)));
    const double height = row->layoutRow(g - 60 * s, s, stacked);
    y += 12 * s + height;
  }
  // The gap is added together with the height, so a hidden group leaves no empty space.
  if (notDetected) {
    const double height = placeColumn(activity, 48 * s, y, g - 96 * s);
    y += 12 * s + height;
  }
  trouble->setFont(systemFont(15, QFont::Medium));
  if (!troubleshooting->isHidden()) {
    const double height = placeColumn(troubleshooting, 48 * s, y, g - 96 * s);
    y += height + 16;
  }
  return y + 2 * s;
}

void ScreenPermissionView::layoutNow() {
  const double W = width();
  const double H = height();
  const double s = scaleForWidth(W);
  const double e = footerHeight();
  // Footer at the bottom, the page above it (Qt's y runs down).
  const int footerTop = static_cast<int>(std::lround(H - e));
  footer->setGeometry(0, footerTop, static_cast<int>(W), static_cast<int>(H) - footerTop);
  // In a view shorter than its footer the top edge is negative, and the page is then given no
  // height.
  const double pageHeight = std::max(0, footerTop);
  scroll->setGeometry(widgetFrame(0, 0, W, pageHeight));

  double g = W;
  double contentHeight = layoutPage(g, s);
  // The first pass assumes no scroller. If the content is too tall, the page is laid out again at
  // the narrower width, where text may wrap onto more lines, and that second height is the one
  // used.
  if (contentHeight > pageHeight) {
    // The scroller takes its width from the page.
    g = W - scroll->verticalScrollBar()->sizeHint().width();
    contentHeight = layoutPage(g, s);
  }
  // The document is at least as tall as the visible page. Rounding up keeps a fraction from being
  // cut off: 600.2 becomes 601.
  document->resize(static_cast<int>(std::lround(g)),
                   static_cast<int>(std::ceil(std::max(pageHeight, contentHeight))));
  layoutFooter(s, e);
  // paintEvent takes the strip and its border from the footer's geometry, so a moved footer needs
  // a repaint.
  update();
}

void ScreenPermissionView::layoutFooter(double s, double e) {
  const double W = width();
  const bool narrow = W < 900;
  const bool notDetected = m_state == ScreenPermissionState::notDetected;
  const bool restartShown = !restart->isHidden();
  // Frames below are given with y up from the footer's bottom edge.
  auto place = [e](QWidget* widget, double x, double y, double width, double height) {
    // Turns the distance from the bottom into Qt's distance from the top: with e = 94, a button 46
    // high placed at y = 22 gets 94 - 22 - 46 = 26.
    widget->setGeometry(widgetFrame(x, e - y - height, width, height));
  };
  const double K = std::max(46 * s, 44.0);
  const double D = std::max(176 * s, 176.0);
  // In the wide layout outside notDetected the buttons are centred: a footer of 70 and a height of
  // 46 leave 12 below.
  const double d = narrow ? 14 : notDetected ? 22 * s : (e - K) / 2;
  const double N = restartShown ? std::max(236 * s, 236.0) : D;

  // Both get the same frame at the right edge, with later to the left of it. At 1080 wide without
  // restart, check starts at 1080 - 34 - 176 = 870 and later at 870 - 14 - 176 = 680.
  place(check, W - 34 * s - N, d, N, K);
  place(restart, W - 34 * s - N, d, N, K);
  place(later, W - 34 * s - N - 14 * s - D, d, D, K);
  // Replaces the frame check was just given, so that it sits 7 points above restart instead of
  // beneath it.
  if (restartShown) place(check, W - 34 * s - 150, K + d + 7, 150, 24);
  const QFont buttonFont = systemFont(std::max(18 * s, 16.0), QFont::Medium);
  check->setFont(buttonFont);
  restart->setFont(buttonFont);
  later->setFont(buttonFont);

  const double margin = roundPoint(42 * s);
  // Reads later's position, so later must be placed first. With later at 680 and a margin of 42,
  // the status gets 620; the floor of 250 holds when the buttons come too close.
  const double statusWidth = narrow ? W - 2 * margin : std::max(later->x() - margin - 18, 250.0);
  place(status, margin, e - 36, statusWidth, 23);

  // The trouble button takes over the "Need help?" wording, so the separate prefix label stays
  // hidden. Its title is set again on each pass, before its width is measured.
  supportPrefix->setVisible(false);
  trouble->setText(QStringLiteral("Need help?"));
  trouble->symbolName.clear();
  const QFont linkFont = systemFont(15, QFont::Medium);
  trouble->setFont(linkFont);
  support->setFont(linkFont);
  const double c = narrow ? 63 : notDetected ? 12 : (e - 30) / 2;
  const double troubleWidth = std::ceil(measureText(trouble->text(), linkFont).width()) + 8;
  place(trouble, margin, c, troubleWidth, 30);
  place(support, margin, c, 250, 30);

  // Titles line up with the status text: the link 2 points in, the address 16
  // points after the link's title.
  const double statusTextX = status->x() + status->contentsRect().x() + status->margin();
  // titleRect is in the button's own coordinates, so its offset is subtracted. With status text at
  // 42 and a title inset of 4, the button moves to 40 and its title starts at 44. Only x changes;
  // y comes from the place calls above.
  trouble->move(static_cast<int>(std::lround(statusTextX + 2 - trouble->titleRect().x())),
                trouble->y());
  const QRectF troubleTitle = trouble->titleRect().translated(trouble->pos());
  support->move(static_cast<int>(std::lround(troubleTitle.right() + 16 - support->titleRect().x())),
                support->y());

  if (narrow) {
    place(reopen, W - 265, e - 36, 240, 24);
  } else {
    place(reopen, margin, e - 60, 240, 24);
  }
  // A visible reopen moves the status up from 13 to 4 points below the footer's top edge and takes
  // the support address off the footer.
  if (!reopen->isHidden()) place(status, margin, e - 27, statusWidth, 23);
  support->setVisible(reopen->isHidden());
}

void ScreenPermissionView::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  const QRectF bounds = rect();
  // Surface at the bottom edge, backdrop at the top.
  QLinearGradient gradient(bounds.bottomLeft(), bounds.topLeft());
  gradient.setColorAt(0, PermissionPalette::surface().resolved());
  gradient.setColorAt(1, PermissionPalette::backdrop().resolved());
  painter.fillRect(bounds, gradient);
  const QRectF footerFrame = footer->geometry();
  painter.fillRect(footerFrame, PermissionPalette::footer().resolved());
  // The border lies one point above the footer, within the scroll area's frame, and shows through
  // because that area fills no background.
  painter.fillRect(QRectF(0, footerFrame.top() - 1, bounds.width(), 1),
                   PermissionPalette::border().resolved());
}

// A palette stores resolved colours, which don't follow a change of appearance, so event runs this
// again. The surrounding window gets the surface colour too, unless the view is itself the window.
void ScreenPermissionView::applyPalettes() {
  DrawingAppearanceScope scope(this);
  QPalette palette = switchOn->palette();
  palette.setColor(QPalette::WindowText, PermissionPalette::primaryText().resolved());
  palette.setColor(QPalette::Text, PermissionPalette::primaryText().resolved());
  // The box itself in the page's own colours.
  palette.setColor(QPalette::Base, PermissionPalette::surface().resolved());
  palette.setColor(QPalette::Button, PermissionPalette::surface().resolved());
  // The style outlines the box with a darker window colour.
  palette.setColor(QPalette::Window, PermissionPalette::secondaryText().resolved());
  palette.setColor(QPalette::Highlight, PermissionPalette::accent().resolved());
  switchOn->setPalette(palette);
  if (QWidget* top = window(); top && top != this) {
    QPalette background = top->palette();
    background.setColor(QPalette::Window, PermissionPalette::surface().resolved());
    top->setPalette(background);
  }
}

// A view built without a parent has no surrounding window to colour, so the palettes are applied
// again once it is given one. The event is still passed on to QWidget in both cases.
bool ScreenPermissionView::event(QEvent* event) {
  if (event->type() == AppearanceChangeEvent::eventType() ||
      event->type() == QEvent::ParentChange) {
    applyPalettes();
    update();
  }
  return QWidget::event(event);
}

}  // namespace quillmark
