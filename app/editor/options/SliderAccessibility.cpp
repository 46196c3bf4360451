/*
 * Presents a MagnitudeSlider to Qt's accessibility layer. Qt asks the installed factory for an
 * interface, and the factory wraps such a slider and returns null for any other object. Reads come
 * straight from the slider, with no copy held, while writes and step actions go back through the
 * slider's own accessibility methods.
 */
#include "app/editor/options/SliderAccessibility.h"

#include "app/editor/options/MagnitudeSlider.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace quillmark {

namespace {

class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit SliderAccessible(MagnitudeSlider* slider)
      : QAccessibleWidget(slider, QAccessible::Slider) {}

  MagnitudeSlider* slider() const { return static_cast<MagnitudeSlider*>(widget()); }

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The two base classes are separate subobjects, so the value interface must be cast explicitly
    // before it becomes a void pointer; passing this unchanged would yield the wrong address.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return slider()->accessibilityValueDescription();
    if (kind == QAccessible::Help || kind == QAccessible::Description) {
      return slider()->accessibleDescription();
    }
    return QAccessibleWidget::text(kind);
  }

  QVariant currentValue() const override { return slider()->value(); }
  void setCurrentValue(const QVariant& value) override {
    bool ok = false;
    // A value that does not convert to a number is dropped and leaves the slider as it is; "abc"
    // sets ok to false.
    const double number = value.toDouble(&ok);
    if (ok) slider()->setAccessibilityValue(number);
  }
  QVariant maximumValue() const override { return slider()->maximum(); }
  QVariant minimumValue() const override { return slider()->minimum(); }
  QVariant minimumStepSize() const override { return slider()->keyStep(); }

  QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
  void doAction(const QString& name) override {
    if (name == increaseAction()) {
      slider()->accessibilityPerformIncrement();
    } else if (name == decreaseAction()) {
      slider()->accessibilityPerformDecrement();
    } else {
      QAccessibleWidget::doAction(name);
    }
  }
};

QAccessibleInterface* sliderFactory(const QString&, QObject* object) {
  if (auto* slider = qobject_cast<MagnitudeSlider*>(object)) return new SliderAccessible(slider);
  return nullptr;
}

}  // namespace

void installSliderAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(sliderFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace quillmark
