#include "app/capture/SelectionWindow.h"

#include "app/capture/SelectionView.h"

#include <QGuiApplication>
#include <QResizeEvent>
#include <QTimer>
#include <QWindow>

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

void SelectionWindow::takeKeyboard() {
  m_wantsKeyboard = true;
  m_grabAttempts = 0;
  tryKeyboardGrab();
}

void SelectionWindow::tryKeyboardGrab() {
  // Only X has keyboard grabs; other platforms (offscreen tests) give focus as it is.
  if (!m_wantsKeyboard || m_hasKeyboard || QGuiApplication::platformName() != "xcb") return;
  if (isVisible() && windowHandle() && windowHandle()->setKeyboardGrabEnabled(true)) {
    m_hasKeyboard = true;
    return;
  }
  // The grab fails until the window is viewable: try again for about a second.
  if (++m_grabAttempts < 50) QTimer::singleShot(20, this, [this] { tryKeyboardGrab(); });
}

void SelectionWindow::releaseKeyboardGrab() {
  m_wantsKeyboard = false;
  if (m_hasKeyboard && windowHandle()) windowHandle()->setKeyboardGrabEnabled(false);
  m_hasKeyboard = false;
}

void SelectionWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_contentView) m_contentView->setGeometry(rect());
}

}  // namespace quillmark
