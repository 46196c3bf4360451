/*
 * Builds a chooser of text banner styles from preview cards and shows it in a popover.
 * openBannerGallery creates the controller, has it build its widgets, caps their height to the
 * screen and hands them to the popover. A click on a card goes through chosen to onChoose, which
 * closes the popover before it tells the caller. limitHeight may replace the view with a scrolling
 * wrapper, so view and preferredContentSize have to be read after it. The widgets call back into
 * the controller without owning it, so the returned pointer must be kept while they can be
 * clicked.
 */
#include "app/editor/options/BannerGallery.h"

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/InspectorCard.h"
#include "app/chrome/SidebarChoiceButton.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/ToolOptionBannerButton.h"
#include "platform/appearance/SystemColors.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmark {

namespace {

// Five cards and four gaps take 5 * 102 + 4 * 8 = 542. The surface is 600 wide with margins of 16,
// which leaves 568, so 26 remain for the insets of the InspectorCard around a row.
constexpr int cardWidth = 102;
constexpr int previewHeight = 44;
constexpr int cardSpacing = 8;
constexpr int cardsPerRow = 5;

// A symbol tinted in a dynamic colour.
class SymbolView final : public QWidget {
 public:
  SymbolView(const QString& name, double size, DynamicColor tint)
      : m_image(ControlImage::symbol(name, size)), m_tint(std::move(tint)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The tint is resolved at each paint, so a repaint picks up the colour's current value.
    m_image.drawTinted(painter, QRectF(rect()), m_tint.resolved());
  }

 private:
  ControlImage m_image;
  DynamicColor m_tint;
};

// The row has no parent yet: the caller hands it to a widget or layout, which then owns it. The
// left alignment keeps a short row packed instead of spread out.
QHBoxLayout* cardRow() {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(cardSpacing);
  row->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return row;
}

}  // namespace

BannerGalleryViewController::BannerGalleryViewController(
    TextBannerStyle selected, const std::vector<TextBannerStyle>& recentlyUsed)
    : m_selected(selected), m_recent(recentStyles(recentlyUsed)) {}

// m_view is a QPointer, so it is already null if the popover deleted the view. After limitHeight
// it is the wrapper, whose deletion takes the scroll area and the content with it.
BannerGalleryViewController::~BannerGalleryViewController() {
  // A view no popover holds any more is ours to delete.
  if (m_view && !m_view->parentWidget()) delete m_view.data();
}

// Returning at the first hit keeps the result to one style. Each style is mapped to its
// representative before the lookup, so a style without a card of its own counts through the card
// that stands for it. With {A, B, C}, where A's card is not in the gallery and B's is, the result
// is B's card and C is not looked at.
std::vector<TextBannerStyle> BannerGalleryViewController::recentStyles(
    const std::vector<TextBannerStyle>& used) {
  const auto gallery = textBannerGalleryStyles();
  for (const TextBannerStyle style : used) {
    const TextBannerStyle card = galleryRepresentative(style);
    if (std::find(gallery.begin(), gallery.end(), card) != gallery.end()) return {card};
  }
  return {};
}

QWidget& BannerGalleryViewController::view() {
  if (!m_view) loadView();
  return *m_view;
}

void BannerGalleryViewController::loadView() {
  auto* surface = new EditorSurface();
  surface->resize(600, 620);
  // Both pointers start on the same surface. limitHeight later moves m_view to a wrapper, while
  // m_content stays here so that cards() keeps searching the right widget.
  m_content = surface;
  m_view = surface;
  auto* stack = new QVBoxLayout(surface);
  stack->setContentsMargins(16, 16, 16, 16);
  stack->setSpacing(10);
  stack->setAlignment(Qt::AlignTop);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(0, 0, 0, 0);
  auto* title = new ChromeLabel(QStringLiteral("Banner Styles"));
  title->setFont(systemFont(18, QFont::Bold));
  title->setTextColor(SystemColors::label());
  header->addWidget(title, 0, Qt::AlignVCenter);
  header->addStretch(1);
  auto* close = new SidebarChoiceButton();
  close->setImage(ControlImage::symbol(QStringLiteral("xmark"), 13));
  close->setImagePosition(ImagePosition::imageOnly);
  close->setBordered(false);
  close->setAccessibleName(QStringLiteral("Close banner styles"));
  close->setFixedSize(24, 24);
  // With the surface as context the connection ends when the surface is destroyed. The lambda
  // holds a bare this, so the controller has to outlive any click.
  QObject::connect(close, &QAbstractButton::clicked, surface, [this] { closeClicked(); });
  m_closeButton = close;
  header->addWidget(close, 0, Qt::AlignVCenter);
  stack->addLayout(header);

  // Compared by representative, so a selected style that has no card of its own still turns one
  // on. The same style can be on twice, in the Recent column and in its usual place.
  const TextBannerStyle current = galleryRepresentative(m_selected);
  auto makeCard = [&](TextBannerStyle style) {
    ToolOptionBannerButton* card = ToolOptionBannerButton::makeCard(
        style, style == current, /*compact=*/false, /*miniCard=*/true, cardWidth, previewHeight);
    QObject::connect(card, &QAbstractButton::clicked, surface,
                     [this, card] { chosen(*card); });
    return card;
  };

  // First card: none and the primary styles, with the Recent column.
  auto* first = new InspectorCard(InspectorCard::Presentation::card, 6, 10);
  auto* firstRow = new QHBoxLayout();
  firstRow->setContentsMargins(0, 0, 0, 0);
  firstRow->setSpacing(cardSpacing);
  firstRow->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* primary = new QWidget();
  // Room for four cards and three gaps: 4 * 102 + 3 * 8 = 432. One more gap and the Recent column
  // bring it to 432 + 8 + 102 = 542, the width of a five-card row, so that column lines up with
  // the fifth card below.
  primary->setFixedWidth(4 * cardWidth + 3 * cardSpacing);
  QHBoxLayout* primaryRow = cardRow();
  primary->setLayout(primaryRow);
  primaryRow->addWidget(makeCard(TextBannerStyle::none));
  for (const TextBannerStyle style : textBannerPrimaryStyles()) primaryRow->addWidget(makeCard(style));
  firstRow->addWidget(primary, 0, Qt::AlignTop);
  if (!m_recent.empty()) {
    auto* column = new QWidget();
    column->setFixedWidth(cardWidth);
    auto* columnStack = new QVBoxLayout(column);
    columnStack->setContentsMargins(0, 0, 0, 0);
    columnStack->setSpacing(6);
    auto* recentHeader = new QWidget();
    recentHeader->setFixedHeight(22);
    auto* headerRow = new QHBoxLayout(recentHeader);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(5);
    auto* clock = new SymbolView(QStringLiteral("clock"), 12, SystemColors::secondaryLabel());
    clock->setFixedSize(14, 14);
    headerRow->addWidget(clock, 0, Qt::AlignVCenter);
    auto* recentTitle = new ChromeLabel(QStringLiteral("Recent"));
    recentTitle->setFont(systemFont(13, QFont::DemiBold));
    recentTitle->setTextColor(SystemColors::label());
    headerRow->addWidget(recentTitle, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    columnStack->addWidget(recentHeader);
    QHBoxLayout* recentRow = cardRow();
    recentRow->addWidget(makeCard(m_recent.front()));
    columnStack->addLayout(recentRow);
    firstRow->addWidget(column, 0, Qt::AlignTop);
  }
  firstRow->addStretch(1);
  first->groups()->addLayout(firstRow);
  stack->addWidget(first);

  // Second card: the gallery styles, five a row.
  auto* second = new InspectorCard(InspectorCard::Presentation::card, 6, 10);
  const auto gallery = textBannerGalleryStyles();
  QHBoxLayout* row = nullptr;
  for (std::size_t i = 0; i < gallery.size(); ++i) {
    // A new row opens at 0, 5, 10 and so on, so row is set before its first use at index 0. Seven
    // styles give a row of five and a row of two.
    if (i % cardsPerRow == 0) {
      row = cardRow();
      second->groups()->addLayout(row);
    }
    row->addWidget(makeCard(gallery[i]));
  }
  stack->addWidget(second);

  // The width is fixed and the layout activated before measuring, so the height belongs to the
  // finished contents. It replaces the provisional 620, both for the surface and for
  // preferredContentSize.
  surface->setFixedWidth(600);
  stack->activate();
  const int height = stack->sizeHint().height();
  m_preferredSize = QSize(600, std::max(height, stack->minimumSize().height()));
  surface->setFixedSize(m_preferredSize);
}

double BannerGalleryViewController::limitHeight(double maximum) {
  QWidget& current = view();
  const int height = current.height();
  // Written as a negation so that a zero, negative or NaN maximum also leaves the view alone. The
  // m_scrollView test keeps a second call from wrapping the wrapper.
  if (!(maximum > 0 && maximum < height) || m_scrollView) return height;
  auto* wrapper = new EditorSurface();
  QScrollArea probe;
  // Qt's scroll bars take room beside the content.
  const int scroller = probe.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &probe);
  // The wrapper is wider by the scroll bar's extent, so the bar does not cover the cards: an
  // extent of 16 makes 600 into 616. The height drops any fraction, 620.5 becoming 620.
  const QSize size(current.width() + scroller, int(maximum));
  wrapper->setFixedSize(size);
  auto* layout = new QVBoxLayout(wrapper);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea();
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidgetResizable(false);
  scroll->viewport()->setAutoFillBackground(false);
  // The scroll area takes ownership of the old view here, so m_view must move on to the wrapper
  // below. Widget resizing is off because the content keeps the fixed size loadView gave it.
  scroll->setWidget(&current);
  layout->addWidget(scroll);
  m_scrollView = scroll;
  m_view = wrapper;
  m_preferredSize = size;
  scroll->verticalScrollBar()->setValue(0);
  return 0;
}

QScrollArea* BannerGalleryViewController::scrollView() const {
  return m_scrollView;
}

std::vector<ToolOptionBannerButton*> BannerGalleryViewController::cards() const {
  // Empty until the view is built, and again once the popover has deleted it.
  if (!m_content) return {};
  const QList<ToolOptionBannerButton*> found = m_content->findChildren<ToolOptionBannerButton*>();
  return {found.begin(), found.end()};
}

void BannerGalleryViewController::chosen(const ToolOptionBannerButton& card) {
  if (onChoose) onChoose(card.preset());
}

void BannerGalleryViewController::closeClicked() {
  if (onClose) onClose();
}

// A screen height of 1080 gives 980. At 400 the difference would be 300, so the floor of 320
// applies.
double bannerGalleryMaximumHeight(std::optional<int> visibleHeight) {
  if (!visibleHeight) return 800;
  return std::max(320, *visibleHeight - 100);
}

std::shared_ptr<BannerGalleryViewController> openBannerGallery(
    PopoverHost& popover, QWidget& anchor, TextBannerStyle selected,
    const std::vector<TextBannerStyle>& recentlyUsed,
    std::function<void(TextBannerStyle)> onChoose) {
  auto gallery = std::make_shared<BannerGalleryViewController>(selected, recentlyUsed);
  // The callbacks hold the popover weakly, since they may outlive it, and do not capture the
  // gallery, which would make it keep itself alive.
  QPointer<PopoverHost> host = &popover;
  gallery->onChoose = [host, onChoose = std::move(onChoose)](TextBannerStyle style) {
    // Closed first: applying the style rebuilds the rows the anchor is in.
    if (host && host->isShown()) host->close();
    if (onChoose) onChoose(style);
  };
  gallery->onClose = [host] {
    if (host) host->close();
  };
  gallery->view();
  QScreen* screen = anchor.window() && anchor.window()->screen() ? anchor.window()->screen()
                                                                 : QGuiApplication::primaryScreen();
  gallery->limitHeight(bannerGalleryMaximumHeight(
      screen ? std::optional<int>(screen->availableGeometry().height()) : std::nullopt));
  // Asked for again rather than kept from before, because limitHeight may have made the wrapper
  // the view.
  popover.setContent(&gallery->view());
  popover.setContentSize(gallery->preferredContentSize());
  // With the anchor's window hidden the popover gets its content but is not shown; the gallery is
  // returned all the same.
  if (anchor.window() && anchor.window()->isVisible()) {
    popover.showRelativeTo(anchor, anchor.rect(), PopoverEdge::left);
  }
  return gallery;
}

void EditorToolOptionsView::bannerGalleryClicked(QWidget& sender) {
  if (m_tool != Tool::text || !sender.isEnabled() || !contains(&sender)) return;
  if (m_bannerPopover->isShown()) return;
  // Scrolled into view before the popover opens, because the popover is placed against the
  // sender's rectangle.
  m_optionsScrollView->ensureWidgetVisible(&sender, 0, 0);
  endColorPickerSession();
  m_colorPopover->close();
  QPointer<EditorToolOptionsView> weak = this;
  // Keeps the old gallery alive until this method returns, by which time the popover has been
  // given its new content.
  std::shared_ptr<BannerGalleryViewController> previous = std::move(m_bannerGallery);
  m_bannerGallery = openBannerGallery(*m_bannerPopover, sender, m_displayed.textBanner,
                                      recentTextBanners ? recentTextBanners()
                                                        : std::vector<TextBannerStyle>{},
                                      [weak](TextBannerStyle style) {
                                        if (weak) weak->chooseGalleryBanner(style);
                                      });
}

QWidget* BannerGalleryViewController::closeButton() const { return m_closeButton; }

}  // namespace quillmark
