/*
 * Lays out a row of toolbar widgets from left to right and moves the ones that do not fit into a
 * pop-up menu. addItem and resizeEvent both end in layoutItems, which picks the items to hide,
 * records them in m_hidden and then places the remaining views. overflowIdentifiers and
 * makeOverflowMenu read m_hidden instead of measuring again, so they reflect the last layout pass.
 */
#include "app/editor/EditorToolbarRow.h"

#include "app/chrome/EditorToolbar.h"

#include <QResizeEvent>
#include <QToolButton>

#include <algorithm>
#include <numeric>

namespace quillmark {

namespace {

constexpr int horizontalMargin = 8;
constexpr int spacing = 2;
constexpr int overflowWidth = 24;

int hostHeight() {
  return int(EditorToolbarHost::hostHeight);
}

}  // namespace

EditorToolbarRow::EditorToolbarRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QString::fromLatin1(identifier));
  setFixedHeight(hostHeight() + 8);
  m_overflow = new QToolButton(this);
  m_overflow->setText(QStringLiteral("»"));
  m_overflow->setToolTip(QStringLiteral("More toolbar items"));
  m_overflow->setAutoRaise(true);
  m_overflow->hide();
  connect(m_overflow, &QToolButton::clicked, this, [this] {
    std::unique_ptr<QMenu> menu = makeOverflowMenu();
    menu->exec(m_overflow->mapToGlobal(QPoint(0, m_overflow->height())));
  });
}

EditorToolbarRow::~EditorToolbarRow() = default;

void EditorToolbarRow::addItem(Item item) {
  if (item.view) {
    item.view->setParent(this);
    item.view->show();
  }
  m_items.push_back(std::move(item));
  // m_hidden has to stay as long as m_items, because both are read with the same index, first of
  // all by the layout pass below.
  m_hidden.push_back(false);
  layoutItems();
}

std::vector<QString> EditorToolbarRow::itemIdentifiers() const {
  std::vector<QString> identifiers;
  for (const Item& item : m_items) identifiers.push_back(item.identifier);
  return identifiers;
}

// The pointer leads into m_items, so a later addItem may move the storage and leave it dangling.
// With duplicate identifiers the first item wins.
const EditorToolbarRow::Item* EditorToolbarRow::item(const QString& identifier) const {
  for (const Item& item : m_items) {
    if (item.identifier == identifier) return &item;
  }
  return nullptr;
}

std::vector<QString> EditorToolbarRow::overflowIdentifiers() const {
  std::vector<QString> identifiers;
  for (std::size_t index = 0; index < m_items.size(); ++index) {
    if (m_hidden[index]) identifiers.push_back(m_items[index].identifier);
  }
  return identifiers;
}

std::unique_ptr<QMenu> EditorToolbarRow::makeOverflowMenu() const {
  auto menu = std::make_unique<QMenu>();
  for (std::size_t index = 0; index < m_items.size(); ++index) {
    // A hidden item without a menu form is skipped, as calling an empty std::function would throw;
    // it still counts in overflowIdentifiers.
    if (m_hidden[index] && m_items[index].addMenuForm) m_items[index].addMenuForm(*menu);
  }
  return menu;
}

QSize EditorToolbarRow::sizeHint() const {
  int width = 2 * horizontalMargin;
  for (const Item& item : m_items) {
    // The gap is counted after each view, the last one included, just as in layoutItems, so at
    // this width nothing overflows.
    if (item.view) width += item.view->sizeHint().width() + spacing;
  }
  return {width, height()};
}

QSize EditorToolbarRow::minimumSizeHint() const {
  return {2 * horizontalMargin + overflowWidth, height()};
}

void EditorToolbarRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutItems();
}

void EditorToolbarRow::layoutItems() {
  const int available = width() - 2 * horizontalMargin;
  std::vector<int> widths;
  for (const Item& item : m_items) widths.push_back(item.view ? item.view->sizeHint().width() : 0);
  std::fill(m_hidden.begin(), m_hidden.end(), false);
  const auto used = [&] {
    int total = 0;
    bool anyHidden = false;
    for (std::size_t index = 0; index < m_items.size(); ++index) {
      if (m_hidden[index]) {
        anyHidden = true;
        continue;
      }
      if (m_items[index].view) total += widths[index] + spacing;
    }
    return total + (anyHidden ? overflowWidth : 0);
  };
  // Lowest priority first; among equals the later item goes first.
  std::vector<std::size_t> order(m_items.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    if (m_items[a].priority != m_items[b].priority) {
      return m_items[a].priority < m_items[b].priority;
    }
    return a > b;
  });
  for (std::size_t index : order) {
    // The total is taken anew before each step, because the first hidden item also brings in the
    // overflow button. Three 100-wide views in a 300-wide row need 306 of 284; hiding one gives
    // 204 + 24 = 228, which fits.
    if (used() <= available) break;
    if (m_items[index].view) m_hidden[index] = true;
  }

  int fixed = 0;
  int flexibleCount = 0;
  for (std::size_t index = 0; index < m_items.size(); ++index) {
    if (!m_items[index].view) ++flexibleCount;
  }
  // Taken after hiding, so the button's 24 are already set aside. With 228 of 284 used, a single
  // flexible space gets 56; with two, each gets 28, and any remainder of the division stays empty
  // at the right.
  fixed = used();
  const int flexible = flexibleCount ? std::max(0, available - fixed) / flexibleCount : 0;
  int x = horizontalMargin;
  const int y = (height() - hostHeight()) / 2;
  for (std::size_t index = 0; index < m_items.size(); ++index) {
    Item& item = m_items[index];
    if (!item.view) {
      x += flexible;
      continue;
    }
    item.view->setVisible(!m_hidden[index]);
    if (m_hidden[index]) continue;
    item.view->setGeometry(x, y, widths[index], hostHeight());
    x += widths[index] + spacing;
  }
  const bool overflowing = std::find(m_hidden.begin(), m_hidden.end(), true) != m_hidden.end();
  m_overflow->setVisible(overflowing);
  if (overflowing) {
    m_overflow->setGeometry(width() - horizontalMargin - overflowWidth, y, overflowWidth,
                            hostHeight());
  }
}

}  // namespace quillmark
