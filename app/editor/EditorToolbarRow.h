#pragma once
// The editor window's toolbar: 44-point hosts in a fixed order with a
// flexible space, no customisation. When the row is too narrow the items of
// lowest visibility priority leave first, into an overflow menu that offers
// their menu forms.
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QToolButton;

namespace quillmark {

class EditorToolbarRow : public QWidget {
 public:
  static constexpr int userPriority = 2000;
  static constexpr int highPriority = 1000;
  static constexpr int lowPriority = -1000;
  inline static const QString flexibleSpace = QStringLiteral("NSToolbarFlexibleSpaceItem");

  struct Item {
    QString identifier;
    QWidget* view = nullptr;  // owned by the row; none for the flexible space
    int priority = userPriority;
    // The item's menu form, added to the overflow menu.
    std::function<void(QMenu&)> addMenuForm;
  };

  explicit EditorToolbarRow(QWidget* parent = nullptr);
  ~EditorToolbarRow() override;

  static constexpr char identifier[] = "QuillmarkEditorToolbar";

  void addItem(Item item);
  std::vector<QString> itemIdentifiers() const;
  const Item* item(const QString& identifier) const;
  // The items hidden for want of space, in toolbar order.
  std::vector<QString> overflowIdentifiers() const;
  QToolButton* overflowButton() const { return m_overflow; }
  // The overflow menu as it would open now.
  std::unique_ptr<QMenu> makeOverflowMenu() const;

  // Places the items for the current width (also on every resize).
  void layoutItems();

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<Item> m_items;
  std::vector<bool> m_hidden;
  QToolButton* m_overflow = nullptr;
};

}  // namespace quillmark
