#include "app/canvas/PDFPagePicker.h"

#include "app/chrome/ChromeText.h"

#include <QAbstractListModel>
#include <QListView>

#include <cmath>

namespace quillmark {

class PDFPageListModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void setPageCount(int count) {
    beginResetModel();
    m_count = std::max(count, 0);
    endResetModel();
  }
  int pageCount() const { return m_count; }

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_count; }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= m_count) return {};
    const int page = index.row() + 1;
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
      return QStringLiteral("Page %1 of %2").arg(page).arg(m_count);
    if (role == Qt::UserRole) return page;
    return {};
  }

 private:
  int m_count = 0;
};

PDFPagePicker::PDFPagePicker(QWidget* parent)
    : HandCursorPopUpButton(parent), m_pages(new PDFPageListModel(this)) {
  setRepeatsHoverPulse(true);
  setContentsMargins(0, 0, 0, 0);
  // Measuring every row for a size hint would visit them all.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setModel(m_pages);
  if (auto* list = qobject_cast<QListView*>(view())) list->setUniformItemSizes(true);
}

void PDFPagePicker::setPageCount(int count) {
  m_pages->setPageCount(count);
}

int PDFPagePicker::pageCount() const {
  return m_pages->pageCount();
}

int PDFPagePicker::widthForTitles() const {
  const int count = std::max(m_pages->pageCount(), 1);
  // Digits share one width, so the last page's title is the longest; the
  // title starts 10 in and stops 4 before the chevron's 18.
  const QString longest = QStringLiteral("Page %1 of %1").arg(count);
  return int(std::ceil(measureText(longest, font()).width())) + 10 + 4 + 18;
}

}  // namespace quillmark
