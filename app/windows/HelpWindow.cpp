/*
 * Shows the help panel, either as a sheet on a window or as a window of its own, with a search
 * field, link tiles, questions that fold open and a contact card. HelpController::show() keeps at
 * most one controller, which makes the panel and puts the support view in it. Typing or clicking a
 * question leads to refreshResults(), which filters the articles, updates the rows and then lays
 * everything out again, because the card's place depends on the height of the rows. The open
 * question is remembered by id in the support view, so it survives a search that leaves it out.
 * Every way of closing ends in the controller's dismiss(), whose callback destroys the controller.
 */
#include "app/windows/HelpWindow.h"

#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/SettingsPalette.h"
#include "app/chrome/StoredAppearance.h"
#include "app/settings/AppSettings.h"
#include "app/windows/SettingsControls.h"
#include "app/windows/WindowColors.h"
#include "app/windows/WindowLinks.h"
#include "platform/appearance/Appearance.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/window/WindowSheets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quillmark {

namespace P = SettingsPalette;
using chrome::roundedRect;
using chrome::withAlpha;
using SettingsDrawing::drawSymbol;

namespace {

// The parent owns the label. Text starts at the top left, so a label with a frame taller than its
// text leaves the spare room below unless the caller changes the alignment.
ChromeLabel* makeLabel(const QString& text, const QFont& font, const DynamicColor& color,
                       bool wraps, QWidget* parent) {
  auto* label = new ChromeLabel(text, parent);
  label->setFont(font);
  label->setTextColor(color);
  label->setWordWrap(wraps);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

// The round close button of the header.
class HelpCloseButton : public RedrawsOnAppearanceChange<QAbstractButton> {
 public:
  explicit HelpCloseButton(QWidget* parent) : RedrawsOnAppearanceChange(parent) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Close Help & Support"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    // Opened before any colour is resolved, so that the resolved() calls below run within this
    // widget's scope. The other paint methods here keep the same order.
    DrawingAppearanceScope scope(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    // The half-pixel inset keeps the 1 px outline inside the widget: in a 28 px button the path
    // runs from 0.5 to 27.5 and the stroke covers 0 to 28.
    circle.addEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.fillPath(circle, isDown() ? P::tileFill().resolved() : P::cardStart().resolved());
    painter.strokePath(circle, QPen(P::separator().resolved(), 1));
    drawSymbol(painter, QStringLiteral("xmark"), QRectF(rect()).adjusted(8, 8, -8, -8),
               P::secondaryText().resolved());
  }
};

// A left-aligned title in the link colour, no bezel.
class HelpLinkButton : public RedrawsOnAppearanceChange<QAbstractButton> {
 public:
  HelpLinkButton(const QString& title, QWidget* parent) : RedrawsOnAppearanceChange(parent) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    DrawingAppearanceScope scope(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = systemFont(15, QFont::DemiBold);
    const QSizeF size = measureText(text(), font);
    drawText(painter, text(), font, WindowColors::link().resolved(isDown() ? 0.7 : 1.0),
             QPointF(0, (height() - size.height()) / 2));
  }
};

}  // namespace

// --- HelpQuestionButton ---

HelpQuestionButton::HelpQuestionButton(const QString& title, QWidget* parent)
    : RedrawsOnAppearanceChange(parent) {
  setText(title);
  setAccessibleName(title);
  setCursor(Qt::PointingHandCursor);
  // Goes through the setter so that the accessible description says "Collapsed" from the start,
  // not only after the first toggle.
  setExpanded(false);
}

void HelpQuestionButton::setExpanded(bool expanded) {
  m_expanded = expanded;
  setAccessibleDescription(expanded ? QStringLiteral("Expanded") : QStringLiteral("Collapsed"));
  QWidget::update();
}

void HelpQuestionButton::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds(rect());
  if (isDown()) painter.fillRect(bounds, P::accent().resolved(0.06));
  const QFont font = systemFont(15);
  const double h = measureText(text(), font).height();
  painter.save();
  // Cuts a long title off before the arrow instead of letting it run underneath. In a row 616 px
  // wide the text may use 20 to 582, and the arrow starts at 586.
  painter.setClipRect(QRectF(20, 0, bounds.width() - 54, bounds.height()));
  drawText(painter, text(), font, P::primaryText().resolved(),
           QPointF(20, bounds.center().y() - h / 2));
  painter.restore();
  drawSymbol(painter, m_expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
             QRectF(bounds.width() - 30, bounds.center().y() - 7, 12, 14),
             P::secondaryText().resolved());
}

// --- HelpResourceButton ---

HelpResourceButton::HelpResourceButton(const QString& title, QString symbol, QString subtitle,
                                       DynamicColor tint, QWidget* parent)
    : RedrawsOnAppearanceChange(parent),
      m_symbol(std::move(symbol)),
      m_subtitle(std::move(subtitle)),
      m_tint(std::move(tint)) {
  setText(title);
  setAccessibleName(title);
  setAccessibleDescription(m_subtitle);
  // Lets the tile take focus by Tab as well as by click; paintEvent() then draws a ring around it.
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
}

void HelpResourceButton::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // The hand cursor set in the constructor would otherwise still promise a click on a disabled
  // tile.
  if (event->type() == QEvent::EnabledChange) {
    setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }
}

void HelpResourceButton::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const QPainterPath path = roundedRect(bounds, 12);
  const QColor tint = m_tint.resolved();
  painter.fillPath(path, P::cardStart().resolved());
  // The tint is a thin layer over the card colour, so both fills are needed. Pressing the tile
  // only makes this layer stronger.
  painter.fillPath(path, withAlpha(tint, isDown() ? 0.14 : 0.065));
  painter.strokePath(path, QPen(withAlpha(tint, 0.13), 1));
  if (hasFocus()) painter.strokePath(path, QPen(P::accent().resolved(0.5), 2));
  const double middle = width() / 2.0;
  const QRectF circle(middle - 19, 10, 38, 38);
  QPainterPath disc;
  disc.addEllipse(circle);
  painter.fillPath(disc, withAlpha(tint, 0.11));
  const double opacity = isEnabled() ? 1 : 0.5;
  // This symbol is built from two parts, a filled disc and a white triangle, since drawing it in
  // one colour like the others would not give a white triangle. The disc is 30 px wide inside the
  // pale 38 px one.
  if (m_symbol == QLatin1String("play.circle.fill")) {
    QPainterPath inner;
    inner.addEllipse(circle.adjusted(4, 4, -4, -4));
    painter.fillPath(inner, withAlpha(tint, opacity));
    drawSymbol(painter, QStringLiteral("play.fill"),
               QRectF(circle.center().x() - 7, circle.center().y() - 9, 16, 18), Qt::white);
  } else {
    drawSymbol(painter, m_symbol, circle.adjusted(8, 8, -8, -8), withAlpha(tint, opacity));
  }
  painter.setFont(systemFont(15, QFont::DemiBold));
  painter.setPen(isEnabled() ? P::primaryText().resolved() : P::secondaryText().resolved());
  painter.drawText(QRectF(8, 56, width() - 16, 20), Qt::AlignHCenter | Qt::AlignVCenter, text());
  painter.setFont(systemFont(12));
  painter.setPen(P::secondaryText().resolved());
  // There is no word wrap flag, so a subtitle breaks only where its text has a line break. The
  // frame is 32 px high, for two lines at this size.
  painter.drawText(QRectF(10, 80, width() - 20, 32), Qt::AlignHCenter | Qt::AlignTop, m_subtitle);
}

// --- HelpQuestionsView ---

HelpQuestionsView::HelpQuestionsView(QWidget* parent) : RedrawsOnAppearanceChange(parent) {}

// Shows the given articles with at most one answer open. This overload hides QWidget::update(),
// which is why repaints in this class name the base class.
void HelpQuestionsView::update(const std::vector<HelpArticle>& articles,
                               const std::optional<QString>& expandedID) {
  m_expandedID = expandedID;
  // Rows are kept when the ids match in order, so opening an answer does not destroy the button
  // that was just clicked. Only ids are compared: an article that comes with the same id but new
  // text keeps its old row.
  const bool sameRows =
      !m_buttons.empty() && articles.size() == m_articles.size() &&
      std::equal(articles.begin(), articles.end(), m_articles.begin(),
                 [](const HelpArticle& a, const HelpArticle& b) { return a.id == b.id; });
  if (!sameRows) {
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
      // Deletion waits for the event loop, because this can run inside a signal from one of these
      // children. Hiding them at once keeps the old rows from showing beside the new ones until
      // then.
      child->hide();
      child->deleteLater();
    }
    m_buttons.clear();
    m_answers.clear();
    m_articles = articles;
    for (std::size_t index = 0; index < m_articles.size(); ++index) {
      const HelpArticle& article = m_articles[index];
      auto* button = new HelpQuestionButton(article.title, this);
      // The click handler uses the tag as an index into m_articles, so buttons, answers and
      // articles have to be rebuilt together and stay in the same order.
      button->tag = static_cast<int>(index);
      connect(button, &QAbstractButton::clicked, this, [this, button] {
        const std::size_t position = static_cast<std::size_t>(button->tag);
        if (position < m_articles.size() && onToggle) onToggle(m_articles[position].id);
      });
      auto* answer = makeLabel(article.answer, systemFont(13), P::secondaryText(), true, this);
      answer->setTextInteractionFlags(Qt::TextSelectableByMouse);
      m_buttons.push_back(button);
      m_answers.push_back(answer);
      // A child added to a parent that is already visible stays hidden until it is shown. The
      // answer label gets its visibility in the loop below.
      button->show();
    }
  }
  for (std::size_t index = 0; index < m_articles.size(); ++index) {
    // When the open article is not among the results, no row matches and all stay closed.
    const bool expanded = m_expandedID && m_articles[index].id == *m_expandedID;
    m_buttons[index]->setExpanded(expanded);
    m_answers[index]->setVisible(expanded);
  }
  // Called directly because a resize event comes only when the size changes. Moving from one open
  // answer to another of equal height leaves the size as it was, yet the rows have to move.
  layoutRows();
  QWidget::update();
}

double HelpQuestionsView::answerHeight(const HelpArticle& article, double width) const {
  // The font must be the one given to the answer labels, or the measured height would not fit the
  // text.
  const QFontMetricsF metrics(systemFont(13));
  // Measures 4 px narrower than the label, which layoutRows() makes width - 40 wide, so the
  // estimate does not wrap later than a line of that width would. For a 616 px view that is 572
  // against 576. The lower bound of 1 keeps the width positive in a very narrow view, and 1e6
  // leaves the height practically free.
  const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(width - 44, 1.0), 1e6),
                                             Qt::TextWordWrap, article.answer);
  return std::ceil(bounds.height());
}

// Gives the height that the rows need at a width, before the view has that width. The sums here,
// in layoutRows() and in paintEvent() must agree, or rows, dividers and frame drift apart.
double HelpQuestionsView::height(double width) const {
  double total = 0;
  for (const HelpArticle& article : m_articles) {
    total += rowHeight;
    if (m_expandedID && article.id == *m_expandedID) total += answerHeight(article, width) + 8 + 16;
  }
  return total;
}

void HelpQuestionsView::layoutRows() {
  const double w = width();
  double y = 0;
  for (std::size_t index = 0; index < m_articles.size(); ++index) {
    m_buttons[index]->setGeometry(QRectF(0, y, w, rowHeight).toRect());
    y += rowHeight;
    if (m_buttons[index]->expanded()) {
      // An answer measured at 60 px gets a label 68 px high that starts 4 px below its question.
      // The row then grows by 68 + 16 = 84 px, which leaves 12 px free under the label.
      const double h = answerHeight(m_articles[index], w) + 8;
      m_answers[index]->setGeometry(QRectF(20, y + 4, w - 40, h).toRect());
      y += h + 16;
    }
  }
}

void HelpQuestionsView::resizeEvent(QResizeEvent*) {
  layoutRows();
}

void HelpQuestionsView::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12);
  painter.fillPath(path, P::tileFill().resolved(0.3));
  painter.strokePath(path, QPen(P::separator().resolved(0.7), 1));
  const double w = width();
  double y = 0;
  for (std::size_t index = 0; index < m_articles.size(); ++index) {
    y += rowHeight;
    if (m_buttons[index]->expanded()) y += answerHeight(m_articles[index], w) + 8 + 16;
    // The last row gets no divider, since the rounded border already closes the list.
    if (index + 1 < m_articles.size()) {
      painter.fillRect(QRectF(20, y, w - 40, 0.5), P::separator().resolved(0.5));
    }
  }
}

// --- HelpBodyView ---

HelpBodyView::HelpBodyView(QWidget* parent) : RedrawsOnAppearanceChange(parent) {}

void HelpBodyView::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // This line lies between the tiles, which end at 204, and the section title at 230, both placed
  // by layoutContent().
  painter.fillRect(QRectF(32, 218, width() - 64, 0.5), P::separator().resolved(0.65));
  // The rectangle comes from layoutContent(); until that has run there is no card to draw.
  if (contactRect.isEmpty()) return;
  painter.fillPath(roundedRect(contactRect, 12), P::tileFill().resolved(0.65));
  // The disc covers 50 to 98 from the left when the card starts at 32, which leaves 12 px before
  // the contact texts at 110.
  const QRectF circle(contactRect.left() + 18, contactRect.center().y() - 24, 48, 48);
  QPainterPath disc;
  disc.addEllipse(circle);
  const QColor blue = WindowColors::systemBlue().resolved();
  painter.fillPath(disc, withAlpha(blue, 0.14));
  drawSymbol(painter, QStringLiteral("envelope"), circle.adjusted(12, 12, -12, -12), blue);
}

// --- HelpSupportView ---

QString HelpSupportView::noMatchText() {
  return QStringLiteral(
      "No matching articles. Try a shorter word such as \u201Ccapture\u201D, "
      "\u201Cannotations\u201D, \u201Cprivate\u201D or \u201Ccopy\u201D, or email us below.");
}

// Builds the controls, then the tiles, then the articles, and fills the view last. The body has no
// parent here until the scroll area takes it over, and its children are made on it directly. The
// initialisers of m_questions and m_email use m_body, and members are initialised in the order of
// their declaration in the class, not of this list, so m_body must be declared before them.
HelpSupportView::HelpSupportView(const AppSettings& settings, QWidget* parent)
    : RedrawsOnAppearanceChange(parent),
      m_search(new QLineEdit(this)),
      m_closeButton(new HelpCloseButton(this)),
      m_scroll(new QScrollArea(this)),
      m_body(new HelpBodyView()),
      m_questions(new HelpQuestionsView(m_body)),
      m_email(
          new HelpLinkButton(QStringLiteral("Email ") + WindowLinks::supportAddress(), m_body)) {
  m_brand = makeLabel(QStringLiteral("Quillmark"), systemFont(24, QFont::Bold), P::primaryText(),
                      false, this);
  m_subtitle =
      makeLabel(QStringLiteral("Help & Support"), systemFont(16), P::secondaryText(), false, this);
  m_heading = makeLabel(QStringLiteral("We\u2019re here to help"), systemFont(28, QFont::Bold),
                        P::primaryText(), false, m_body);
  m_intro = makeLabel(QStringLiteral("Find answers, learn tips, or get in touch with our team."),
                      systemFont(15), P::secondaryText(), true, m_body);
  m_section = makeLabel(QStringLiteral("Common Questions"), systemFont(21, QFont::DemiBold),
                        P::primaryText(), false, m_body);
  m_empty = makeLabel(noMatchText(), systemFont(14), P::secondaryText(), true, m_body);
  m_contactHeading = makeLabel(QStringLiteral("Still need help?"), systemFont(13),
                               P::secondaryText(), false, m_body);
  m_contactDetail = makeLabel(QStringLiteral("Send us a question or tell us what happened."),
                              systemFont(12), P::secondaryText(), false, m_body);
  // Their one line sits centred in its frame.
  m_contactHeading->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  m_contactDetail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  m_search->setPlaceholderText(QStringLiteral("Search help articles\u2026"));
  m_search->setAccessibleName(QStringLiteral("Search help articles"));
  m_search->setClearButtonEnabled(true);
  m_search->setFont(systemFont(13));
  styleSearch();
  connect(m_search, &QLineEdit::textChanged, this, [this] { searchChanged(); });
  connect(m_closeButton, &QAbstractButton::clicked, this, [this] { closeHelp(); });
  m_email->setAccessibleName(QStringLiteral("Email Quillmark support"));
  connect(m_email, &QAbstractButton::clicked, this, [this] { contact(); });

  // The scroll area takes ownership of the body and, with it, of everything placed on it.
  m_scroll->setWidget(m_body);
  SettingsDrawing::styleScrollArea(*m_scroll);

  struct Tile {
    QString title;
    QString symbol;
    QString subtitle;
    DynamicColor tint;
    void (HelpSupportView::*action)();
  };
  std::vector<Tile> tiles = {{QStringLiteral("User Guide"), QStringLiteral("book"),
                              QStringLiteral("Tips and information\non our website"),
                              WindowColors::systemBlue(), &HelpSupportView::guide}};
  // The tutorial tile appears only when there is an address for it. The other two are always
  // added, so layoutContent() can divide by the number of tiles.
  if (HelpSupportLinks::tutorials()) {
    tiles.push_back({QStringLiteral("Video Tutorials"), QStringLiteral("play.circle.fill"),
                     QStringLiteral("Watch quick demos\non YouTube"), WindowColors::systemPurple(),
                     &HelpSupportView::tutorials});
  }
  tiles.push_back({QStringLiteral("Contact Support"), QStringLiteral("bubble.left"),
                   QStringLiteral("Get help from\nour team"), WindowColors::systemGreen(),
                   &HelpSupportView::contact});
  for (const Tile& tile : tiles) {
    auto* button =
        new HelpResourceButton(tile.title, tile.symbol, tile.subtitle, tile.tint, m_body);
    // The action is copied into the lambda because the list of tiles is gone when the constructor
    // returns.
    connect(button, &QAbstractButton::clicked, this,
            [this, action = tile.action] { (this->*action)(); });
    m_resources.push_back(button);
  }

  // A plain std::function is not disconnected when its receiver dies, as a signal connection would
  // be, so the callback checks that the view still exists.
  QPointer<HelpSupportView> weak(this);
  m_questions->onToggle = [weak](const QString& id) {
    if (!weak) return;
    // Clicking the open question closes it; clicking another replaces the id, so two answers are
    // never open together.
    if (weak->m_expandedID == id) {
      weak->m_expandedID.reset();
    } else {
      weak->m_expandedID = id;
    }
    weak->refreshResults();
  };
  m_allArticles = HelpArticle::catalogue(settings);
  openURL = [](const QUrl& url) { DesktopOpener::openURL(url); };
  resize(680, 680);
  // Has to come after the tiles and the articles are in place: it filters the one and lays out the
  // other.
  refreshResults();
}

// Brings the title, the rows and the layout in line with the search text and the open id. The
// order matters: layoutContent() asks whether the rows are hidden and how high they are, so both
// have to be settled first.
void HelpSupportView::refreshResults() {
  const QString query = m_search->text().trimmed();
  m_section->setText(query.isEmpty() ? QStringLiteral("Common Questions")
                                     : QStringLiteral("Search Results"));
  const std::vector<HelpArticle> result = HelpSearch::filter(m_allArticles, query);
  m_questions->update(result, m_expandedID);
  m_empty->setVisible(result.empty());
  m_questions->setVisible(!result.empty());
  layoutContent();
  update();
}

void HelpSupportView::searchChanged() {
  refreshResults();
  // Results start at the top after each change of the text. Opening a question goes straight to
  // refreshResults() and so keeps the scroll position.
  m_scroll->verticalScrollBar()->setValue(0);
}

void HelpSupportView::closeHelp() {
  if (onClose) onClose();
}

void HelpSupportView::contact() {
  if (openURL) openURL(WindowLinks::supportMail());
}

void HelpSupportView::guide() {
  if (openURL) openURL(HelpSupportLinks::guide());
}

void HelpSupportView::tutorials() {
  const std::optional<QUrl> address = HelpSupportLinks::tutorials();
  if (address && openURL) openURL(*address);
}

void HelpSupportView::resizeEvent(QResizeEvent*) {
  layoutContent();
}

void HelpSupportView::layoutContent() {
  const double W = width();
  const double H = height();
  // The content width, with a margin of 32 px on both sides. Widgets on the body use coordinates
  // that start below the header, at y = 96 of this view.
  const double C = W - 64;
  m_brand->setGeometry(92, 18, 182, 31);
  m_subtitle->setGeometry(92, 51, 190, 23);
  m_search->setGeometry(QRectF(W - 290, 36, 220, 24).toRect());
  m_closeButton->setGeometry(QRectF(W - 48, 14, 28, 28).toRect());
  m_scroll->setGeometry(QRectF(0, 96, W, std::max(H - 96, 1.0)).toRect());
  m_heading->setGeometry(QRectF(32, 10, C, 38).toRect());
  m_intro->setGeometry(QRectF(32, 50, C, 28).toRect());
  const double n = static_cast<double>(m_resources.size());
  // Shares the width evenly with 12 px between tiles. At a width of 680, C is 616, so two tiles
  // get 302 px each and three get about 197.
  const double T = (C - (n - 1) * 12) / n;
  for (std::size_t index = 0; index < m_resources.size(); ++index) {
    m_resources[index]->setGeometry(
        QRectF(32 + static_cast<double>(index) * (T + 12), 88, T, 116).toRect());
  }
  m_section->setGeometry(QRectF(32, 230, C, 28).toRect());
  // isHidden() tells whether the rows were hidden on purpose; isVisible() would also be false
  // before the window is first shown. Without results, 66 px are kept for the message, which ends
  // at 276 + 58 = 334, just where rows of that height would end.
  const double Q = m_questions->isHidden() ? 66 : m_questions->height(C);
  m_questions->setGeometry(QRectF(32, 268, C, Q).toRect());
  m_empty->setGeometry(QRectF(40, 276, C - 16, 58).toRect());
  // The card begins 16 px below the rows. With no results Q is 66, so the card runs from 350 to
  // 438.
  m_contactRect = QRectF(32, Q + 284, C, 88);
  const double middle = m_contactRect.center().y();
  m_contactHeading->setGeometry(QRectF(110, middle - 34, C - 96, 18).toRect());
  m_email->setGeometry(QRectF(112, middle - 12, C - 98, 24).toRect());
  m_contactDetail->setGeometry(QRectF(110, middle + 16, C - 96, 18).toRect());
  const double viewport = m_scroll->viewport()->height();
  // The body is at least as high as the viewport and otherwise ends 18 px below the card. Its
  // height is what decides how far the view can scroll.
  m_body->resize(static_cast<int>(W),
                 static_cast<int>(std::ceil(std::max(viewport, m_contactRect.bottom() + 18))));
  // The body paints the card but does not work out its place, so it gets the rectangle and a
  // repaint with each layout.
  m_body->contactRect = m_contactRect;
  m_body->update();
}

bool HelpSupportView::event(QEvent* event) {
  // The style sheet holds fixed colour values, so it has to be made again when the appearance
  // changes, and on showing in case it changed before.
  if (isAppearanceChange(event) || event->type() == QEvent::Show) styleSearch();
  return RedrawsOnAppearanceChange::event(event);
}

void HelpSupportView::styleSearch() {
  DrawingAppearanceScope scope(this);
  // The selection colour is written with its alpha, because name() without a format gives only
  // red, green and blue and would lose the 0.35.
  const QString sheet =
      QStringLiteral(
          "QLineEdit { background: %1; color: %2; border: 1px solid %3;"
          " border-radius: 7px; padding: 0 6px; selection-background-color: %4; }"
          "QLineEdit:focus { border: 1px solid %5; }")
          .arg(P::cardStart().resolved().name(), P::primaryText().resolved().name(),
               P::separator().resolved().name(), P::accent().resolved(0.35).name(QColor::HexArgb),
               P::accent().resolved().name());
  // Setting a style sheet makes the field polish its style again, so an unchanged one is skipped.
  if (m_search->styleSheet() != sheet) m_search->setStyleSheet(sheet);
}

void HelpSupportView::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF bounds(rect());
  painter.fillRect(bounds, SettingsDrawing::vertical(bounds, P::backgroundStart().resolved(),
                                                     P::backgroundEnd().resolved()));
  AppBrandIcon::draw(painter, QRectF(32, 20, 48, 48));
  painter.fillRect(QRectF(32, 92, width() - 64, 0.5), P::separator().resolved(0.6));
}

// --- HelpPanel ---

HelpPanel::HelpPanel(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}

// QDialog calls this for Escape. With a dismiss callback set, the controller does the hiding, so
// that its own clean-up runs too.
void HelpPanel::reject() {
  if (dismiss) {
    dismiss();
    return;
  }
  QDialog::reject();
}

void HelpPanel::closeEvent(QCloseEvent* event) {
  // Does not pass the event to QDialog, whose handler would call reject() and so ask for a second
  // dismissal.
  event->accept();
  if (dismiss) dismiss();
}

// --- HelpWindowController ---

QSize HelpWindowController::panelSize(const std::optional<QSize>& visibleArea) {
  const QSize area = visibleArea.value_or(QSize(1020, 920));
  return QSize(std::min(area.width() - 80, 680), std::min(area.height() - 80, 680));
}

HelpWindowController::HelpWindowController(const AppSettings& settings)
    : m_panel(new HelpPanel()), m_content(new HelpSupportView(settings)) {
  std::optional<QSize> visible;
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    visible = screen->availableGeometry().size();
  }
  const QSize size = panelSize(visible);
  m_panel->setWindowTitle(QStringLiteral("Quillmark Help & Support"));
  m_panel->setMinimumSize(600, 500);
  auto* layout = new QVBoxLayout(m_panel);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout makes the content a child of the panel, so deleting the panel deletes both.
  layout->addWidget(m_content);
  m_panel->resize(size);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), size);
    frame.moveCenter(screen->availableGeometry().center());
    m_panel->move(frame.topLeft());
  }
  // Escape and the title bar reach dismiss() through the panel, the round button through the
  // content.
  m_panel->dismiss = [this] { dismiss(); };
  m_content->onClose = [this] { dismiss(); };
}

HelpWindowController::~HelpWindowController() {
  // Past the application's end the widgets are gone or going with it.
  if (m_panel && QCoreApplication::instance()) {
    // The panel lives on until the event loop deletes it, so the callback that points to this
    // controller is dropped first.
    m_panel->dismiss = nullptr;
    m_panel->hide();
    // Not deleted on the spot, because the panel's own reject() or closeEvent() may be what led
    // here.
    m_panel->deleteLater();
  }
}

void HelpWindowController::beginSheet(QWidget& parent) {
  m_sheet = true;
  // The new parent owns the panel from now on and takes it along when it is destroyed. The flags
  // have to be given again, since setParent() replaces them; Qt::Sheet keeps the panel a window
  // and not an embedded child.
  m_panel->setParent(&parent, Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  WindowSheets::begin(parent, *m_panel);
}

void HelpWindowController::showWindow() {
  m_sheet = false;
  m_panel->show();
  m_panel->raise();
  m_panel->activateWindow();
}

void HelpWindowController::dismiss() {
  if (m_dismissed) return;
  // Set before anything else happens, so a second request that arrives during the hiding or the
  // callback returns at once. A controller can be dismissed only once.
  m_dismissed = true;
  if (m_panel) m_panel->hide();
  // The callback may destroy this controller: nothing of it is touched after.
  std::function<void()> callback = std::move(onDismiss);
  // The callback runs from a local variable because the one set by show() deletes the controller,
  // and the onDismiss member with it, during the call.
  if (callback) callback();
}

namespace HelpController {

namespace {
std::unique_ptr<HelpWindowController>& currentController() {
  // Made on first use and destroyed at program exit, possibly after the application object, which
  // is why the controller's destructor looks for one.
  static std::unique_ptr<HelpWindowController> controller;
  return controller;
}
}  // namespace

// Opens the help panel, on the given window or alone if that is null, and returns it. The answer
// is null when another sheet is in the way.
QWidget* show(QWidget* window, const AppSettings& settings) {
  std::unique_ptr<HelpWindowController>& current = currentController();
  // A panel whose sheet parent went away went with it; one hidden with its
  // window (a welcome window a capture put away) gives way to a new one
  // where it is asked for.
  if (current && (!current->window() || !current->window()->isVisible())) current.reset();
  // A panel that is still visible is brought forward where it stands, even when another window
  // asks, and the settings passed in are not read.
  if (current) {
    current->window()->raise();
    current->window()->activateWindow();
    return current->window();
  }
  // Tested only after the reuse above, so a help sheet already on this window is raised and not
  // taken for an obstacle.
  if (window && WindowSheets::hasAttachedSheet(*window)) return nullptr;
  current = std::make_unique<HelpWindowController>(settings);
  assignWindowAppearance(*current->window(), settings.windowAppearance());
  // Closing the panel destroys the controller, so the next call builds a new one with the current
  // shortcuts in its text.
  current->onDismiss = [] { currentController().reset(); };
  if (window) {
    current->beginSheet(*window);
  } else {
    if (QApplication::instance()) QApplication::setActiveWindow(current->window());
    current->showWindow();
  }
  return current->window();
}

QWidget* visibleWindow() {
  HelpWindowController* controller = current();
  if (!controller || !controller->window() || !controller->window()->isVisible()) return nullptr;
  return controller->window();
}

HelpWindowController* current() {
  std::unique_ptr<HelpWindowController>& controller = currentController();
  // The panel can disappear with its sheet parent while the controller remains; such a controller
  // is dropped here and null is returned. Ownership stays with the holder, so the pointer is good
  // only until the panel is dismissed or replaced.
  if (controller && !controller->window()) controller.reset();
  return controller.get();
}

}  // namespace HelpController

}  // namespace quillmark
