#include "app/canvas/PDFPagePicker.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPainter>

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
  // Digits share one width, so the last page's title is the longest; it
  // keeps 10 clear on either side.
  const QString longest = QStringLiteral("Page %1 of %1").arg(count);
  return int(std::ceil(measureText(longest, font()).width())) + 2 * titleInset;
}

// Borderless between the page buttons: the title alone, centred, with no
// arrow; the hover pulse is drawn by the control's own layer.
void PDFPagePicker::drawRect(QPainter& painter) {
  const QRectF bounds = QRectF(rect());
  const QColor color = isEnabled() ? EditorPalette::primaryText().resolved()
                                   : EditorPalette::disabledText().resolved();
  const QString title = currentText();
  const QSizeF size = measureText(title, font());
  const QRectF room = bounds.adjusted(titleInset, 0, -titleInset, 0);
  // A title wider than the room starts at its left edge rather than
  // spilling out of both sides.
  const double left = room.left() + std::max(0.0, (room.width() - size.width()) / 2);
  painter.save();
  painter.setClipRect(room, Qt::IntersectClip);
  drawText(painter, title, font(), color, QPointF(left, bounds.center().y() - size.height() / 2));
  painter.restore();
}

}  // namespace quillmark
