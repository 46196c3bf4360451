/*
 * Answers whether a compositing manager runs by asking the server who owns its selection, once on
 * demand or continuously through XFixes selection events. The watch subscribes in its filter's
 * constructor; from then on Qt passes native events to the filter, which picks out the
 * notifications for this one selection and hands a bool to the callback. Construction itself
 * reports nothing, so the state at the start has to come from compositingManagerRuns().
 */
#include "platform/x11/X11Compositing.h"

#include "platform/x11/X11Connection.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

namespace quillmark::x11 {

namespace {

std::uint32_t selectionAtom(xcb_connection_t* connection) {
  // The screen rootWindow() names, the first.
  return atom(connection, "_NET_WM_CM_S0");
}

}  // namespace

bool compositingManagerRuns(xcb_connection_t* connection) {
  if (!connection) return false;
  const std::uint32_t selection = selectionAtom(connection);
  if (!selection) return false;
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, selection), nullptr);
  // A failed request gives a null reply and counts as no manager running.
  const bool runs = owner && owner->owner != XCB_WINDOW_NONE;
  std::free(owner);
  return runs;
}

class CompositingWatch::Filter final : public QAbstractNativeEventFilter {
 public:
  Filter(xcb_connection_t* connection, std::function<void(bool)> changed)
      : m_changed(std::move(changed)) {
    // Each early return leaves m_installed false: the callback is then never called, and the
    // destructor has no filter to remove.
    if (!connection) return;
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!extension || !extension->present) return;
    // The extension answers only a client that asked for its version first.
    std::free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 5, 0),
                                             nullptr));
    m_selection = selectionAtom(connection);
    if (!m_selection) return;
    // The server assigns extension event codes at run time, so the number to compare with is built
    // from its first_event.
    m_notifyEvent = extension->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    // An owner that destroys its window or disconnects gives up the selection without a new owner
    // being set, so those two cases are asked for separately.
    xcb_xfixes_select_selection_input(connection, rootWindow(connection), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_installed = true;
  }
  ~Filter() override {
    // A watch kept for the whole run may outlive the application object.
    if (m_installed && QCoreApplication::instance()) {
      QCoreApplication::instance()->removeNativeEventFilter(this);
    }
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The top bit marks an event sent by another client; without the mask, code 87 would arrive as
    // 215 and not match.
    if ((event->response_type & 0x7f) != m_notifyEvent) return false;
    auto* notify = reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event);
    if (notify->selection != m_selection) return false;
    // The event may be Qt's as well: it goes on.
    m_changed(notify->subtype == XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER &&
              notify->owner != XCB_WINDOW_NONE);
    return false;
  }

 private:
  std::function<void(bool)> m_changed;
  std::uint32_t m_selection = 0;
  std::uint8_t m_notifyEvent = 0;
  bool m_installed = false;
};

CompositingWatch::CompositingWatch(xcb_connection_t* connection,
                                   std::function<void(bool runs)> changed)
    : m_filter(std::make_unique<Filter>(connection, std::move(changed))) {}

// Defined here because unique_ptr can delete a Filter only where the class is complete.
CompositingWatch::~CompositingWatch() = default;

}  // namespace quillmark::x11
