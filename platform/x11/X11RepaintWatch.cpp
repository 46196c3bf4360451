#include "platform/x11/X11RepaintWatch.h"

#include "platform/tasks/Sleep.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace quillmark::x11 {

namespace {

bool hasDamage(xcb_connection_t* connection) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_damage_id);
  if (!extension || !extension->present) return false;
  xcb_damage_query_version_reply_t* version = xcb_damage_query_version_reply(
      connection, xcb_damage_query_version(connection, 1, 1), nullptr);
  const bool present = version != nullptr;
  std::free(version);
  return present;
}

}  // namespace

class RepaintWatch::Filter final : public QAbstractNativeEventFilter {
 public:
  Filter(xcb_connection_t* connection, xcb_drawable_t drawable) : m_connection(connection) {
    if (!connection || !hasDamage(connection)) return;
    m_notifyEvent =
        xcb_get_extension_data(connection, &xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
    m_damage = xcb_generate_id(connection);
    xcb_damage_create(connection, m_damage, drawable, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_flush(connection);
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~Filter() override {
    if (!m_damage) return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    xcb_damage_destroy(m_connection, m_damage);
    xcb_flush(m_connection);
  }

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != m_notifyEvent) return false;
    auto* notify = reinterpret_cast<xcb_damage_notify_event_t*>(event);
    if (notify->damage != m_damage) return false;
    ++m_reports;
    // A non-empty report level reports again only once the damage is cleared.
    xcb_damage_subtract(m_connection, m_damage, XCB_NONE, XCB_NONE);
    xcb_flush(m_connection);
    return false;
  }

  xcb_connection_t* m_connection;
  std::uint8_t m_notifyEvent = 0;
  xcb_damage_damage_t m_damage = 0;
  int m_reports = 0;
};

RepaintWatch::RepaintWatch(xcb_connection_t* connection, std::uint32_t drawable)
    : m_filter(std::make_unique<Filter>(connection, drawable)) {}

RepaintWatch::~RepaintWatch() = default;

int RepaintWatch::reports() const {
  return m_filter->m_reports;
}

Task<> RepaintWatch::settled(CancellationToken cancellation, std::chrono::milliseconds quiet,
                             std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds step(10);
  std::chrono::milliseconds waited(0);
  std::chrono::milliseconds still(0);
  int seen = reports();
  while (waited < limit && still < quiet) {
    co_await sleepFor(step, cancellation);
    waited += step;
    if (reports() != seen) {
      seen = reports();
      still = std::chrono::milliseconds(0);
    } else {
      still += step;
    }
  }
}

}  // namespace quillmark::x11
