/*
 * Lays child controls out in one horizontal row and paints a raised capsule behind them; the
 * layout places the controls, so painting needs only the widget's own rect.
 */
#include "app/chrome/EditorControlGroup.h"

#include "app/chrome/EditorSurface.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"

#include <QHBoxLayout>
#include <QPainter>

namespace quillmark {

EditorControlGroup::EditorControlGroup(QWidget* parent)
    : RedrawsOnAppearanceChange(parent), m_row(new QHBoxLayout(this)) {
  m_row->setSpacing(6);
  m_row->setContentsMargins(6, 5, 6, 5);
}

void EditorControlGroup::addControl(QWidget* control) {
  m_row->addWidget(control, 0, Qt::AlignVCenter);
}

void EditorControlGroup::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half the height as the radius rounds each end fully: at 40 high it is 20.
  drawRaisedPanel(painter, false, QRectF(rect()), height() / 2.0);
}

}  // namespace quillmark
