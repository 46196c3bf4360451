/*
 * Builds the setup window once in the constructor, then treats m_choices as the one source of what
 * is shown. A click on a card or segment changes m_choices and calls refresh(), which pushes the
 * answers back into the controls, sets the window's appearance and recolours it through
 * applyColors(). Nothing reaches the settings until finish(), where start(), skip(), the Return
 * and Escape keys and the title bar's close all meet. The m_answered flag lets the first of them
 * through and turns later ones into no-ops. dismiss() sets the same flag without going through
 * finish(), so it stores and reports nothing.
 */
#include "app/editor/SetupWizardWindowController.h"

#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/InitialWindowPlacement.h"
#include "app/chrome/RaisedControl.h"
#include "app/editor/SetupChoiceButton.h"
#include "app/model/ArrowPreset.h"
#include "app/settings/AppSettings.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/DynamicColor.h"
#include "platform/appearance/SystemColors.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmark {

namespace {

// A blue deep enough for the white title to read at 4.5:1.
QColor startFill(Appearance appearance) {
  return colorFromHex(appearance == Appearance::dark ? 0x0A64DC : 0x0062D6);
}

// The label usually starts without a parent; adding it to a layout installed on a widget hands it
// to that widget.
QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  return label;
}

// A one-pixel line painted by filling its background. The object name is the key by which
// applyColors() finds these lines again, so the two strings must stay equal.
QFrame* separator() {
  auto* line = new QFrame();
  line->setFrameShape(QFrame::NoFrame);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  line->setObjectName(QStringLiteral("separator"));
  return line;
}

// Works on a copy of the widget's current palette, so roles not named here keep their values.
void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::Window, SystemColors::separator().resolved());
  widget->setPalette(palette);
}

// The appearance control's segments: a symbol beside the label, at the
// wizard's text size.
class AppearanceSegmentCell : public SegmentedCell {
 public:
  // Paints the shared raised body first, then for each segment the chip, symbol and label over it,
  // so later layers cover earlier ones.
  void drawWithFrame(QPainter& painter, const QRectF& frame,
                     const HandCursorSegmentedControl& control) override {
    drawRaisedControl(painter, chrome::roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8));
    const QFont font = systemFont(14, QFont::Medium);
    const int count = control.segmentCount();
    for (int index = 0; index < count; ++index) {
      // The inset of 2 on each side keeps the selection chip off the control's rim and leaves 4
      // between neighbouring segments.
      const QRectF segment = segmentRect(frame, index, count).adjusted(2, 2, -2, -2);
      const bool selected = control.isSelectedForSegment(index);
      if (selected)
        drawSelectionChip(painter, control.isEnabled(), control.highlightedSegment() == index,
                          segment);
      const QColor color = editorControlTint(selected, control.isEnabled());
      const QString label = control.label(index);
      const QSizeF size = measureText(label, font);
      const ControlImage image = control.image(index);
      // Without an image both symbol width and gap drop to 0, so the label alone is centred. With
      // one, a label 60 wide makes a group of 16 + 7 + 60 = 83, which starts 41.5 left of the
      // segment's centre.
      const double symbolSide = image.isNull() ? 0 : 16;
      const double gap = image.isNull() ? 0 : 7;
      const double left = segment.center().x() - (symbolSide + gap + size.width()) / 2;
      if (!image.isNull())
        image.drawTinted(painter, QRectF(left, segment.center().y() - 8, 16, 16), color);
      drawText(painter, label, font, color,
               QPointF(left + symbolSide + gap, segment.center().y() - size.height() / 2));
    }
  }
};

// The wizard's own symbols, drawn through the kit's registry.
ControlImage symbol(const char* name) {
  return ControlImage::symbol(QString::fromUtf8(name), 15).asTemplate(true);
}

}  // namespace

// The answers start as a snapshot of the current settings, so the cards open on what is already in
// force. The control and both buttons are created without a parent and are adopted when their
// layouts are installed below.
SetupWizardWindowController::SetupWizardWindowController(AppSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_settings(settings),
      m_choices(SetupChoices::from(settings)),
      m_appearanceControl(new HandCursorSegmentedControl()),
      m_skipButton(new QPushButton(QStringLiteral("Skip for now"))),
      m_startButton(new QPushButton(QStringLiteral("Get started"))) {
  setWindowTitle(QStringLiteral("Welcome to Quillmark"));
  // Closing only hides the window; the object lives on until its owner or parent deletes it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The wished size, set before placement because the frame computed at the end starts from
  // size().
  resize(760, 866);

  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The surface's gradient shows through the scroll view and its document.
  auto* document = new QWidget();
  // All three layers need clearing: a single one that still filled its background would cover the
  // gradient painted by paintEvent().
  for (QWidget* layer : {static_cast<QWidget*>(m_scroll), m_scroll->viewport(), document}) {
    QPalette clear = layer->palette();
    clear.setColor(QPalette::Window, Qt::transparent);
    layer->setPalette(clear);
    layer->setAutoFillBackground(false);
  }
  // The scroll area takes ownership of the document and, being resizable, keeps it as wide as the
  // viewport.
  m_scroll->setWidget(document);

  auto* main = new QVBoxLayout(document);
  main->setContentsMargins(32, 16, 32, 8);
  main->setSpacing(8);

  auto* header = new QVBoxLayout();
  header->setSpacing(7);
  auto* icon = new QLabel();
  icon->setFixedSize(50, 50);
  QImage image = AppBrandIcon::image();
  // A null image cannot be scaled, so a transparent one stands in and the icon's place stays blank
  // while the layout is unchanged.
  if (image.isNull()) {
    image = QImage(50, 50, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
  }
  // The pixmap holds up to 100 pixels a side for a label of 50, which leaves detail for screens
  // with a scale factor of 2; scaled contents shrink it to fit.
  icon->setPixmap(
      QPixmap::fromImage(image.scaled(100, 100, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
  icon->setScaledContents(true);
  header->addWidget(icon, 0, Qt::AlignHCenter);
  auto* heading = makeLabel(QStringLiteral("Make Quillmark yours"), systemFont(24, QFont::Bold));
  header->addWidget(heading, 0, Qt::AlignHCenter);
  auto* intro =
      makeLabel(QStringLiteral("Choose your defaults. Change them anytime."), systemFont(15));
  intro->setObjectName(QStringLiteral("intro"));
  header->addWidget(intro, 0, Qt::AlignHCenter);
  main->addLayout(header);
  // Labels listed here are recoloured by applyColors(); addSection appends its titles to the same
  // list. A label left out would keep its old colour when the appearance changes.
  m_texts = {heading, intro};

  const auto addSection = [&](const QString& title) {
    main->addWidget(separator());
    // The layout already puts its spacing of 8 between the line and the title, so a spacer of 12 -
    // 8 = 4 makes the whole gap 12.
    main->addSpacing(12 - main->spacing());
    QLabel* label = makeLabel(title, systemFont(16, QFont::DemiBold));
    main->addWidget(label);
    m_texts.push_back(label);
  };

  addSection(QStringLiteral("Screenshot background"));
  auto* backgrounds = new QHBoxLayout();
  backgrounds->setSpacing(10);
  // The tag carries the answer: the first card has 1 for a background, the second 0 for none.
  // backgroundChanged() and refresh() rely on this coding.
  for (const bool with : {true, false}) {
    auto* card = new SetupChoiceButton(SetupChoiceButton::Choice::background(with), with ? 1 : 0);
    card->setFixedHeight(308);
    connect(card, &QAbstractButton::clicked, this,
            [this, card] { backgroundChanged(card->tag()); });
    backgrounds->addWidget(card, 1);
    m_backgroundButtons.push_back(card);
  }
  main->addLayout(backgrounds);
  main->addSpacing(16 - main->spacing());

  addSection(QStringLiteral("Arrow style"));
  auto* arrows = new QHBoxLayout();
  arrows->setSpacing(8);
  // The tag is the raw enumerator value, which arrowChanged() casts back. This needs the presets
  // to be numbered from 0 without gaps.
  for (int raw = 0; raw < EnumerationRange<ArrowPreset>::count; ++raw) {
    auto* card = new SetupChoiceButton(
        SetupChoiceButton::Choice::arrowPreset(static_cast<ArrowPreset>(raw)), raw);
    card->setFixedHeight(120);
    connect(card, &QAbstractButton::clicked, this, [this, card] { arrowChanged(card->tag()); });
    arrows->addWidget(card, 1);
    m_arrowButtons.push_back(card);
  }
  main->addLayout(arrows);
  main->addSpacing(16 - main->spacing());

  addSection(QStringLiteral("Appearance"));
  // The cell is handed over by unique pointer, so the control owns it. Segment 1 gets its label
  // here but its image in refresh().
  m_appearanceControl->setCell(std::make_unique<AppearanceSegmentCell>());
  m_appearanceControl->setSegmentCount(2);
  m_appearanceControl->setLabel(0, QStringLiteral("Light"));
  m_appearanceControl->setImage(0, symbol("sun.max.fill"));
  m_appearanceControl->setLabel(1, QStringLiteral("Dark"));
  m_appearanceControl->setAccessibleName(QStringLiteral("App appearance"));
  m_appearanceControl->setFont(systemFont(14));
  m_appearanceControl->setFixedSize(334, 36);
  // Routes the control's events through eventFilter(), which answers the tool tip request for one
  // segment only.
  m_appearanceControl->installEventFilter(this);
  connect(m_appearanceControl, &HandCursorSegmentedControl::activated, this,
          [this](int segment) { appearanceChanged(segment); });
  main->addWidget(m_appearanceControl, 0, Qt::AlignLeft);
  main->addStretch(1);

  auto* surface = new QVBoxLayout(this);
  surface->setContentsMargins(0, 20, 0, 16);
  surface->setSpacing(12);
  // The stretch of 1 gives spare height to the scroll area, so the button bar below stays in view
  // when the window is low.
  surface->addWidget(m_scroll, 1);
  auto* barSeparator = separator();
  auto* barSeparatorRow = new QHBoxLayout();
  barSeparatorRow->setContentsMargins(24, 0, 24, 0);
  barSeparatorRow->addWidget(barSeparator);
  surface->addLayout(barSeparatorRow);
  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(24, 0, 24, 0);
  bar->setSpacing(12);
  for (QPushButton* button : {m_skipButton, m_startButton}) {
    button->setFont(systemFont(14));
    button->setMinimumHeight(36);
    button->setMinimumWidth(130);
    button->setCursor(Qt::PointingHandCursor);
  }
  bar->addWidget(m_skipButton);
  bar->addStretch(1);
  bar->addWidget(m_startButton);
  surface->addLayout(bar);
  m_startButton->setDefault(true);
  connect(m_startButton, &QPushButton::clicked, this, [this] { start(); });
  connect(m_skipButton, &QPushButton::clicked, this, [this] { skip(); });
  m_startButton->setFocus();

  // Sized and centred for the screen under the pointer.
  if (QScreen* screen = InitialWindowPlacement::preferredScreen()) {
    const QRectF visible = InitialWindowPlacement::visibleFrame(*screen);
    // The minimum is capped by the visible area: on a screen 500 wide it is 500, not 580, so the
    // window can still fit.
    setMinimumSize(int(std::min(580.0, visible.width())), int(std::min(480.0, visible.height())));
    // The frame is computed in another coordinate space than Qt's, so it has to pass through
    // fromDesktop() before setGeometry().
    const QRectF frame = InitialWindowPlacement::frame(false, QSizeF(size()), visible);
    setGeometry(InitialWindowPlacement::fromDesktop(frame, InitialWindowPlacement::primaryHeight())
                    .toRect());
  }
  // Must come last: it touches the cards, the control, the labels and both buttons, all of which
  // have to exist and be parented by now.
  refresh();
}

SetupWizardWindowController::~SetupWizardWindowController() = default;

// Derives everything shown from m_choices and reads nothing back from the controls, so calling it
// twice gives the same picture.
void SetupWizardWindowController::refresh() {
  for (SetupChoiceButton* card : m_backgroundButtons) {
    // With a background chosen the card tagged 1 is on and the one tagged 0 is off; without it the
    // two swap.
    card->setOn(m_choices.background ? card->tag() == 1 : card->tag() != 1);
  }
  for (SetupChoiceButton* card : m_arrowButtons) {
    // The range is checked before the cast below, so a stray tag cannot be turned into a preset
    // that does not exist.
    if (card->tag() < 0 || card->tag() >= EnumerationRange<ArrowPreset>::count) continue;
    card->updateAccessibility();
    card->setOn(static_cast<ArrowPreset>(card->tag()) == m_choices.arrow);
  }
  m_appearanceControl->setSelectedSegment(m_choices.dark ? 1 : 0);
  ControlImage moon = symbol("moon.fill");
  moon.setAccessibilityDescription(QStringLiteral("Dark"));
  m_appearanceControl->setImage(1, moon);
  // The window previews the answer before anything is stored.
  AppearanceManager::shared().setWidgetAppearance(
      this, m_choices.dark ? Appearance::dark : Appearance::light);
  // Has to follow the appearance set above, because applyColors() resolves its colours against the
  // window's effective appearance.
  applyColors();
  update();
}

// Reads the effective appearance instead of m_choices.dark, so it is right both after refresh()
// and when event() reports a change from elsewhere.
void SetupWizardWindowController::applyColors() {
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
  const QColor label = SystemColors::label().resolve(appearance);
  // The intro line is told apart by its object name and gets a softer colour; the other labels
  // share the standard one.
  for (QWidget* text : m_texts) {
    setTextColor(text, text->objectName() == QStringLiteral("intro")
                           ? dynamicColor(0x65718A, 0xACB9CE).resolve(appearance)
                           : label);
  }
  // The search is recursive, so it reaches the lines inside the scrolled document as well as the
  // one above the buttons. The name matters because labels and the scroll area are frames too.
  for (QFrame* line : findChildren<QFrame*>(QStringLiteral("separator"))) {
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, SystemColors::separator().resolve(appearance));
    line->setPalette(palette);
  }
  const bool dark = appearance == Appearance::dark;
  const QString plain = dark ? QStringLiteral("#2B323D") : QStringLiteral("#FFFFFF");
  const QString border = dark ? QStringLiteral("#444D5A") : QStringLiteral("#C9D2DF");
  // name() yields the form #RRGGBB, so an alpha in the label colour does not reach the style
  // sheet.
  const QString text = label.name();
  m_skipButton->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                     " border-radius: 8px; padding: 0 18px; }"
                     "QPushButton:pressed { background: %3; }")
          .arg(plain, text, border));
  // The pressed fill divides the brightness by 1.2: the light fill's strongest channel goes from
  // 214 to about 178.
  m_startButton->setStyleSheet(
      QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                     " border-radius: 8px; padding: 0 18px; font-weight: 600; }"
                     "QPushButton:pressed { background: %2; }")
          .arg(startFill(appearance).name(), startFill(appearance).darker(120).name()));
}

// Only 1 means a background; any other tag counts as none, so there is no range to check.
void SetupWizardWindowController::backgroundChanged(int tag) {
  m_choices.background = tag == 1;
  refresh();
}

// A tag outside the presets is ignored and leaves the previous arrow in place.
void SetupWizardWindowController::arrowChanged(int tag) {
  if (tag < 0 || tag >= EnumerationRange<ArrowPreset>::count) return;
  m_choices.arrow = static_cast<ArrowPreset>(tag);
  refresh();
}

void SetupWizardWindowController::appearanceChanged(int segment) {
  m_choices.dark = segment == 1;
  refresh();
}

// The guard stands before the assignment so that choices() keeps reporting the answers the wizard
// ended with. No refresh is needed, since start() hides the window at once.
void SetupWizardWindowController::getStarted(const SetupChoices& answers) {
  if (m_answered) return;
  m_choices = answers;
  start();
}

void SetupWizardWindowController::start() {
  finish(true);
}

void SetupWizardWindowController::skip() {
  finish(false);
}

// The order is store, mark as completed, hide, report, so onComplete finds the settings already
// settled and the window gone from the screen. When skipping, the answers are dropped but the
// setup still counts as completed.
void SetupWizardWindowController::finish(bool apply) {
  // Set first: a second Return while the window goes changes nothing.
  if (m_answered) return;
  m_answered = true;
  if (apply) {
    // A callback, when set, replaces the settings store altogether; the answers go to one of the
    // two, not both.
    if (applyChoices) {
      applyChoices(m_choices);
    } else {
      m_settings.applySetupChoices(m_choices);
    }
  }
  m_settings.markSetupWizardCompleted();
  hideWizard();
  // Last: the owner may let go of this window from inside it.
  if (onComplete) onComplete();
}

// Hiding sends no close event, so this does not lead back into closeEvent().
void SetupWizardWindowController::hideWizard() {
  hide();
}

// Works on outer frames, title bar included, so that decorations also stay on the screen.
void SetupWizardWindowController::centerOnWindow(const QWidget* window) {
  if (!window || window == this) return;
  const QRect anchor = window->frameGeometry();
  // If neither screen is found, the anchor window's own frame serves as the limit.
  QRect visible = anchor;
  if (QScreen* screen = window->screen()) {
    visible = screen->availableGeometry();
  } else if (QScreen* preferred = InitialWindowPlacement::preferredScreen()) {
    visible = preferred->availableGeometry();
  }
  QRect frame(QPoint(), frameGeometry().size());
  frame.moveCenter(anchor.center());
  // Moved, and shrunk when it must be, into the visible frame.
  frame.setWidth(std::min(frame.width(), visible.width()));
  frame.setHeight(std::min(frame.height(), visible.height()));
  // Right and bottom are corrected before left and top. On a screen spanning 0 to 1919, a frame
  // 760 wide centred on 1800 spans 1421 to 2180 and is moved to 1160 to 1919. Because the size was
  // capped first, the later steps cannot push it out again.
  frame.moveRight(std::min(frame.right(), visible.right()));
  frame.moveBottom(std::min(frame.bottom(), visible.bottom()));
  frame.moveLeft(std::max(frame.left(), visible.left()));
  frame.moveTop(std::max(frame.top(), visible.top()));
  // resize() takes the size without decorations, so their share is subtracted: a frame cut to 800
  // high with a title bar of 34 gives a content height of 766.
  if (frame.size() != frameGeometry().size()) {
    resize(frame.size() - (frameGeometry().size() - size()));
  }
  move(frame.topLeft());
}

// show() alone would not bring an already visible window forward, hence the other two calls.
void SetupWizardWindowController::showWindow() {
  show();
  raise();
  activateWindow();
}

// Setting the flag without finish() means neither the settings nor onComplete hear of it, and a
// later close or key press does nothing either.
void SetupWizardWindowController::dismiss() {
  m_answered = true;
  hideWizard();
}

bool SetupWizardWindowController::eventFilter(QObject* watched, QEvent* event) {
  // The Dark segment has a tool tip of its own.
  if (watched == m_appearanceControl && event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The position is relative to the control, which is what segmentAt() is given; globalPos()
    // serves only to place the tip.
    if (m_appearanceControl->segmentAt(help->pos()) == 1) {
      QToolTip::showText(help->globalPos(), QStringLiteral("Dark appearance"), m_appearanceControl);
    } else {
      QToolTip::hideText();
    }
    // Stops the event here, so the control's own tool tip handling does not run over other
    // segments either.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

bool SetupWizardWindowController::event(QEvent* event) {
  if (event->type() == AppearanceChangeEvent::eventType()) {
    // Only recolours. refresh() would set the window's appearance again from within the notice of
    // its change.
    applyColors();
    update();
  }
  return QWidget::event(event);
}

void SetupWizardWindowController::paintEvent(QPaintEvent*) {
  // Must be in place before resolved() is called below, as those calls name no appearance
  // themselves.
  const DrawingAppearanceScope scope(this);
  QPainter painter(this);
  // The gradient runs upwards: stop 0 is the bottom edge and stop 1 the top.
  QLinearGradient surface(0, height(), 0, 0);
  surface.setColorAt(0, dynamicColor(0xF7FAFF, 0x191E26).resolved());
  surface.setColorAt(1, dynamicColor(0xFFFFFF, 0x252D39).resolved());
  painter.fillRect(rect(), surface);
}

void SetupWizardWindowController::keyPressEvent(QKeyEvent* event) {
  // Return is "Get started" and Escape "Skip for now", wherever the focus is.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    start();
    return;
  }
  if (plain && event->key() == Qt::Key_Escape) {
    skip();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SetupWizardWindowController::closeEvent(QCloseEvent* event) {
  // Closing from the title bar is skipping; after an answer it is nothing more.
  event->accept();
  // After start(), skip() or dismiss() the flag is already set and this call returns at once.
  skip();
}

}  // namespace quillmark
