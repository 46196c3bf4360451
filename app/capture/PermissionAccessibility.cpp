/*
 * Marks widgets through dynamic properties and lets a factory registered with Qt turn those marks
 * into accessible elements. Marking a widget registers the factory on first use; Qt asks it for an
 * interface when a widget is first queried and keeps the answer, so the mark must be set before
 * that query. Announcements take another path: they are logged and become the widget's accessible
 * name.
 */
#include "app/capture/PermissionAccessibility.h"

#include "platform/log/Logger.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace quillmark {

namespace {

constexpr char kImageElementProperty[] = "quillmarkImageElement";
constexpr char kHiddenElementProperty[] = "quillmarkHiddenElement";

class HiddenElement : public QAccessibleWidget {
 public:
  explicit HiddenElement(QWidget* widget) : QAccessibleWidget(widget, QAccessible::NoRole) {}
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = true;
    return state;
  }
};

// Returning null passes the object on to Qt's other factories. A widget with both marks becomes a
// graphic, as that property is tested first.
QAccessibleInterface* permissionElementFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget) return nullptr;
  if (widget->property(kImageElementProperty).toBool()) {
    return new QAccessibleWidget(widget, QAccessible::Graphic);
  }
  if (widget->property(kHiddenElementProperty).toBool()) return new HiddenElement(widget);
  return nullptr;
}

void installFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(permissionElementFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace

void markAsImageElement(QWidget* widget) {
  installFactory();
  widget->setProperty(kImageElementProperty, true);
}

void markAsHiddenElement(QWidget* widget) {
  installFactory();
  widget->setProperty(kHiddenElementProperty, true);
}

bool isImageElement(const QWidget* widget) {
  return widget && widget->property(kImageElementProperty).toBool();
}

void announce(QWidget* widget, const QString& text) {
  static const Logger log("ScreenPermission");
  log.info("Announcement: {}", text);
  if (widget) widget->setAccessibleName(text);
}

}  // namespace quillmark
