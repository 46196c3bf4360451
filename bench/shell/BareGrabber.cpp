// The baseline the shell benchmarks compare the application with: a bare,
// resident Qt tray program that answers the same two hot keys. Ctrl+Shift+2
// grabs the root and shows it full screen, dimmed as a selection overlay is,
// until Escape; Ctrl+Shift+1 grabs the root and shows it in a plain window.
// Its tray icon has a menu of the same two captures and Quit.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWidget>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <X11/keysym.h>

namespace {

class GrabView final : public QWidget {
 public:
  GrabView(QPixmap picture, bool overlay)
      : QWidget(nullptr, overlay ? Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                       Qt::X11BypassWindowManagerHint
                                 : Qt::Window),
        m_picture(std::move(picture)),
        m_overlay(overlay) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize size = m_picture.size().scaled(this->size(), Qt::KeepAspectRatio);
    painter.drawPixmap(
        QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size),
        m_picture);
    if (m_overlay) painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.46f));
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (m_overlay && event->key() == Qt::Key_Escape) close();
  }

 private:
  QPixmap m_picture;
  bool m_overlay;
};

void show(bool overlay) {
  QScreen* screen = QGuiApplication::primaryScreen();
  auto* view = new GrabView(screen->grabWindow(0), overlay);
  if (overlay) {
    view->setGeometry(screen->geometry());
    view->show();
    view->grabKeyboard();
  } else {
    view->resize(1220, 1010);
    view->show();
  }
}

class HotKeys final : public QAbstractNativeEventFilter {
 public:
  HotKeys(xcb_connection_t* connection, xcb_window_t root) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    m_area = firstKeycode(symbols, XK_2);
    m_full = firstKeycode(symbols, XK_1);
    xcb_key_symbols_free(symbols);
    for (xcb_keycode_t code : {m_area, m_full}) {
      xcb_grab_key(connection, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT, code,
                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    xcb_flush(connection);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS) return false;
    const auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if ((key->state & (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT)) !=
        (XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT))
      return false;
    if (key->detail == m_area) show(true);
    if (key->detail == m_full) show(false);
    return key->detail == m_area || key->detail == m_full;
  }

 private:
  static xcb_keycode_t firstKeycode(xcb_key_symbols_t* symbols, xcb_keysym_t symbol) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, symbol);
    const xcb_keycode_t code = codes ? codes[0] : 0;
    free(codes);
    return code;
  }

  xcb_keycode_t m_area = 0;
  xcb_keycode_t m_full = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  auto* x11 = application.nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return 1;
  xcb_connection_t* connection = x11->connection();
  HotKeys keys(connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root);
  application.installNativeEventFilter(&keys);

  QPixmap glyph(22, 22);
  glyph.fill(Qt::transparent);
  {
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, 2));
    painter.drawRoundedRect(QRectF(3, 5, 16, 12), 3, 3);
  }
  QMenu menu;
  QObject::connect(menu.addAction(QStringLiteral("Capture Area")), &QAction::triggered,
                   [] { show(true); });
  QObject::connect(menu.addAction(QStringLiteral("Capture Full Screen")), &QAction::triggered,
                   [] { show(false); });
  menu.addSeparator();
  QObject::connect(menu.addAction(QStringLiteral("Quit")), &QAction::triggered, &application,
                   &QApplication::quit);
  QSystemTrayIcon tray{QIcon(glyph)};
  tray.setContextMenu(&menu);
  tray.show();
  return application.exec();
}
