#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorRootController.h"
#include "app/chrome/EditorToolbar.h"
#include "app/chrome/ImageDragHandle.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <vector>

namespace quillmark {
namespace {

class ToolbarTest : public ::testing::Test {
 protected:
  test::ChromeEnvironment environment;
};

// A push button whose cell asks for a fixed natural width.
class NaturalButton : public SidebarChoiceButton {
 public:
  explicit NaturalButton(int natural) : natural(natural) {}
  QSize sizeHint() const override { return QSize(natural, 20); }
  int natural;
};

TEST_F(ToolbarTest, HostsFollowTheButtonsNaturalWidthButNeverShrinkBelowTheControl) {
  struct Row {
    int natural;
    std::optional<double> padding;
    double controlWidth;
    double inset;
    int hostWidth;
  };
  const Row rows[] = {
      {60, 10, 50, 4, 74},    // 60 + 10, plus the inset
      {120, 10, 50, 4, 134},  // a longer title widens it
      {20, 10, 50, 4, 54},    // never below the control width
      {60, std::nullopt, 50, 4, 54},
  };
  for (const Row& row : rows) {
    EditorToolbarHost host(new NaturalButton(row.natural), false, row.padding,
                           QSizeF(row.controlWidth, 38), row.inset);
    EXPECT_EQ(host.sizeHint(), QSize(row.hostWidth, 44));
    host.resize(host.sizeHint());
    EXPECT_EQ(host.content()->geometry(), QRect(static_cast<int>(row.inset), 3,
                                                row.hostWidth - static_cast<int>(row.inset), 38));
  }
}

TEST_F(ToolbarTest, ADividerSetsTheInsetToTwelveAndIsCentred) {
  EditorToolbarHost host(new NaturalButton(40), true, std::nullopt, QSizeF(40, 38), 30);
  EXPECT_EQ(host.leadingInset(), 12);
  ASSERT_NE(host.divider(), nullptr);
  host.resize(52, 44);
  EXPECT_EQ(host.divider()->geometry(), QRect(0, 9, 1, 26));
}

class RecordingHandle : public ImageDragHandle {
 public:
  std::vector<QPointF> presses;

 protected:
  void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->position()); }
};

TEST_F(ToolbarTest, PressesAnywhereInTheDragHandlesHostGoToTheHandle) {
  auto* handle = new RecordingHandle();
  EditorToolbarHost host(handle, true, std::nullopt, QSizeF(60, 38), 0);
  host.resize(host.sizeHint());
  EXPECT_FALSE(host.mouseDownCanMoveWindow());
  EXPECT_EQ(host.hitTest(QPointF(2, 2)), handle);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(4, 20), QPointF(), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&host, &press);
  ASSERT_EQ(handle->presses.size(), 1u);
  EXPECT_EQ(handle->presses[0], QPointF(-8, 17));

  EditorToolbarHost plain(new NaturalButton(40), false, std::nullopt, QSizeF(40, 38), 6);
  EXPECT_TRUE(plain.mouseDownCanMoveWindow());
  EXPECT_EQ(plain.hitTest(QPointF(2, 2)), &plain);
}

TEST_F(ToolbarTest, PlainButtonsGetTheCardFillInTheDarkAndTheSystemBezelInTheLight) {
  QWidget window;
  auto* button = new NaturalButton(40);
  auto* host = new EditorToolbarHost(button, false, std::nullopt, QSizeF(40, 38), 0, &window);
  EXPECT_FALSE(button->bezelColor());
  AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
  ASSERT_TRUE(button->bezelColor());
  EXPECT_EQ(*button->bezelColor(), EditorPalette::cardFill().dark);
  AppearanceManager::shared().setApplicationAppearance(Appearance::light);
  EXPECT_FALSE(button->bezelColor());
  (void)host;

  auto* action = new EditorActionButton("Copy", "doc.on.doc", std::nullopt);
  EditorToolbarHost actionHost(action, false, std::nullopt, QSizeF(40, 38), 0);
  AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
  EXPECT_FALSE(action->bezelColor());
}

TEST_F(ToolbarTest, DisabledToolbarControlsCastAFainterShadow) {
  auto shadowAlpha = [](bool enabled) {
    QImage image(80, 88, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    DrawingAppearanceScope scope(Appearance::light);
    drawToolbarControl(painter, QRectF(0, 0, 40, 44), enabled, false);
    painter.end();
    // Just below the capsule's bottom edge.
    return qAlpha(image.pixel(40, 2 * 41 + 1));
  };
  EXPECT_GT(shadowAlpha(true), shadowAlpha(false));
  EXPECT_GT(shadowAlpha(false), 0);
}

TEST_F(ToolbarTest, TheBrandViewNamesTheProductAndOpensSettings) {
  EditorBrandView brand;
  EXPECT_EQ(brand.toolTip(), "Open Quillmark Settings");
  EXPECT_EQ(brand.accessibleName(), "Open Quillmark Settings");
  EXPECT_GT(brand.contentWidth(), 56);
  EXPECT_EQ(brand.sizeHint().height(), 38);
}

TEST_F(ToolbarTest, WidthReportsSkipChangesOfHalfAPointOrLess) {
  EditorRootController controller;
  std::vector<double> reports;
  controller.onLayout = [&](const EditorMetrics& metrics) { reports.push_back(metrics.width); };
  controller.layoutDidReachWidth(1000);
  controller.layoutDidReachWidth(1000.4);
  controller.layoutDidReachWidth(1000.6);
  controller.layoutDidReachWidth(1000.9);
  EXPECT_EQ(reports, (std::vector<double>{1000, 1000.6}));

  EditorRootController viewController;
  std::vector<double> sizes;
  viewController.onLayout = [&](const EditorMetrics& metrics) { sizes.push_back(metrics.width); };
  viewController.view()->resize(800, 600);
  viewController.view()->show();
  viewController.view()->resize(801, 600);
  EXPECT_EQ(sizes, (std::vector<double>{800, 801}));
}

}  // namespace
}  // namespace quillmark
