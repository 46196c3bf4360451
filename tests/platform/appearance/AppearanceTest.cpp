#include "platform/appearance/AccessibilityOptions.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/DynamicColor.h"
#include "platform/appearance/SystemColors.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <vector>

namespace quillmark {
namespace {

// Counts the appearance changes a widget receives.
class Recorder : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<Appearance> received;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == AppearanceChangeEvent::eventType()) {
      received.push_back(static_cast<AppearanceChangeEvent*>(event)->appearance());
    }
    return QWidget::event(event);
  }
};

class AppearanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    manager.setApplicationAppearance(std::nullopt);
    manager.setSystemAppearanceOverride(Appearance::light);
  }
  void TearDown() override {
    manager.setApplicationAppearance(std::nullopt);
    manager.setSystemAppearanceOverride(Appearance::light);
  }
  AppearanceManager& manager = AppearanceManager::shared();
};

TEST_F(AppearanceTest, ApplicationChoiceWinsOverTheDesktop) {
  struct Row {
    std::optional<Appearance> application;
    Appearance system;
    Appearance effective;
  };
  const Row rows[] = {
      {std::nullopt, Appearance::light, Appearance::light},
      {std::nullopt, Appearance::dark, Appearance::dark},
      {Appearance::light, Appearance::dark, Appearance::light},
      {Appearance::dark, Appearance::light, Appearance::dark},
  };
  for (const Row& row : rows) {
    manager.setSystemAppearanceOverride(row.system);
    manager.setApplicationAppearance(row.application);
    EXPECT_EQ(manager.effectiveAppearance(), row.effective);
    EXPECT_EQ(currentDrawingAppearance(), row.effective);
  }
}

TEST_F(AppearanceTest, WidgetsInheritTheNearestOwnAppearanceAndHearOfChanges) {
  Recorder window;
  auto* panel = new Recorder(&window);
  auto* control = new Recorder(panel);
  EXPECT_EQ(manager.effectiveAppearance(control), Appearance::light);

  manager.setWidgetAppearance(panel, Appearance::dark);
  EXPECT_EQ(manager.effectiveAppearance(control), Appearance::dark);
  EXPECT_EQ(manager.effectiveAppearance(&window), Appearance::light);
  EXPECT_TRUE(window.received.empty());
  EXPECT_EQ(control->received, std::vector<Appearance>{Appearance::dark});

  // The panel keeps its own when the application turns dark, then light again.
  manager.setApplicationAppearance(Appearance::dark);
  manager.setApplicationAppearance(Appearance::light);
  EXPECT_EQ(control->received.size(), 1u);
  EXPECT_EQ(window.received, (std::vector<Appearance>{Appearance::dark, Appearance::light}));

  // Setting the same application appearance again sends nothing.
  manager.setApplicationAppearance(Appearance::light);
  EXPECT_EQ(window.received.size(), 2u);
}

TEST_F(AppearanceTest, DynamicColorsResolveAtDrawingTime) {
  const DynamicColor color = dynamicColor(0xFF0675FF, 0x2AB4FF);
  {
    DrawingAppearanceScope scope(Appearance::light);
    EXPECT_EQ(color.resolved(), QColor(6, 117, 255));
    {
      DrawingAppearanceScope inner(Appearance::dark);
      EXPECT_EQ(color.resolved(), QColor(42, 180, 255));
    }
    EXPECT_EQ(color.resolved(), QColor(6, 117, 255));
  }
  EXPECT_NEAR(color.resolved(0.5).alphaF(), 0.5, 0.001);
  EXPECT_NE(SystemColors::label().light, SystemColors::label().dark);
}

TEST(AccessibilityOptionsTest, OverrideReplacesTheDesktopAndSignalsOnlyChanges) {
  AccessibilityOptions& options = AccessibilityOptions::shared();
  options.setOverride(AccessibilityOptionValues{});
  int changes = 0;
  auto connection = QObject::connect(&options, &AccessibilityOptions::changed,
                                     [&](const AccessibilityOptionValues&) { ++changes; });
  options.setOverride(AccessibilityOptionValues{true, false, false});
  EXPECT_TRUE(options.reduceMotion());
  options.setOverride(AccessibilityOptionValues{true, false, false});
  options.setOverride(AccessibilityOptionValues{true, true, true});
  EXPECT_TRUE(options.increaseContrast());
  EXPECT_TRUE(options.reduceTransparency());
  EXPECT_EQ(changes, 2);
  QObject::disconnect(connection);
  options.setOverride(AccessibilityOptionValues{});
}

}  // namespace
}  // namespace quillmark
