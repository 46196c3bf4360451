/*
 * Gives marked buttons an accessible interface that reports whether they are expanded. The state
 * lives in a dynamic property on the button: its presence marks a disclosure, its value says
 * whether it is open. The factory, the interface and the setter all read that one property, so
 * they cannot disagree.
 */
#include "app/chrome/DisclosureAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>

namespace quillmark {

namespace {

constexpr char expandedProperty[] = "quillmarkAccessibilityExpanded";

class DisclosureAccessible : public QAccessibleWidget {
 public:
  explicit DisclosureAccessible(QAbstractButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = accessibilityExpanded(*button());
    state.collapsed = !state.expanded;
    return state;
  }

  QString text(QAccessible::Text kind) const override {
    // The accessible name falls back to the button's text, and the description below to its tool
    // tip.
    if (kind == QAccessible::Name) {
      const QString name = button()->accessibleName();
      return name.isEmpty() ? button()->text() : name;
    }
    if (kind == QAccessible::Description && button()->accessibleDescription().isEmpty()) {
      return button()->toolTip();
    }
    return QAccessibleWidget::text(kind);
  }

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    if (name == pressAction() && button()->isEnabled()) button()->click();
  }
};

QAccessibleInterface* disclosureFactory(const QString&, QObject* object) {
  auto* button = qobject_cast<QAbstractButton*>(object);
  // A property set to false is still valid, so a collapsed disclosure qualifies. Null leaves other
  // objects to the remaining factories.
  if (button && button->property(expandedProperty).isValid()) {
    return new DisclosureAccessible(button);
  }
  return nullptr;
}

}  // namespace

void setAccessibilityExpanded(QAbstractButton& button, bool expanded) {
  // The static initialiser installs the factory once, at the first marking.
  static const bool installed = [] {
    QAccessible::installFactory(disclosureFactory);
    return true;
  }();
  (void)installed;
  // Both values must be read before the property is written. An unmarked button reads as
  // collapsed, so marking it collapsed is no change, while marking it expanded is.
  const bool marked = button.property(expandedProperty).isValid();
  const bool changed = accessibilityExpanded(button) != expanded;
  button.setProperty(expandedProperty, expanded);
  // An interface made before the button was marked is not the disclosure's.
  if (!marked) {
    // The property is already set, so an interface created by this query comes from the factory
    // above; only one cached earlier is of another type and gets deleted.
    QAccessibleInterface* cached = QAccessible::queryAccessibleInterface(&button);
    if (cached && !dynamic_cast<DisclosureAccessible*>(cached)) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(cached));
    }
  }
  if (changed && QAccessible::isActive()) {
    // These bits name the states that changed, not their new values, so both are set whichever way
    // the button went.
    QAccessible::State states;
    states.expanded = true;
    states.collapsed = true;
    QAccessibleStateChangeEvent event(&button, states);
    QAccessible::updateAccessibility(&event);
  }
}

bool accessibilityExpanded(const QAbstractButton& button) {
  return button.property(expandedProperty).toBool();
}

}  // namespace quillmark
