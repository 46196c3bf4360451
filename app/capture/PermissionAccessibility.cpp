#include "app/capture/PermissionAccessibility.h"

#include "platform/log/Logger.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace quillmark {

namespace {

constexpr char kImageElementProperty[] = "quillmarkImageElement";

QAccessibleInterface* imageElementFactory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || !widget->property(kImageElementProperty).toBool()) return nullptr;
  return new QAccessibleWidget(widget, QAccessible::Graphic);
}

}  // namespace

void markAsImageElement(QWidget* widget) {
  static const bool installed = [] {
    QAccessible::installFactory(imageElementFactory);
    return true;
  }();
  (void)installed;
  widget->setProperty(kImageElementProperty, true);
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
