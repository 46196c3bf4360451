#include "app/capture/SelectionWindow.h"

#include "app/capture/SelectionView.h"

#include <QResizeEvent>

namespace quillmark {

SelectionWindow::SelectionWindow()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint) {
  setWindowTitle("Capture Screen Area");
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void SelectionWindow::setContentView(SelectionView* view) {
  if (m_contentView && m_contentView != view) {
    m_contentView->hide();
    m_contentView->deleteLater();
  }
  m_contentView = view;
  if (view) {
    view->setParent(this);
    view->setGeometry(rect());
    view->show();
  }
}

void SelectionWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_contentView) m_contentView->setGeometry(rect());
}

}  // namespace quillmark
