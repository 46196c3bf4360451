/*
 * Checks the RedrawsOnAppearanceChange wrapper from both sides. RecordingWidget is the base
 * beneath the wrapper and logs the events that get through to it, while PaintCounter sits on top
 * and counts paints. An appearance change must raise the paint count without showing up in the
 * log, and an ordinary event must show up in the log.
 */
#include "app/chrome/EditorSurface.h"
#include "platform/appearance/Appearance.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace quillmark {
namespace {

// Records what reaches the class below the redraw.
class RecordingWidget : public QWidget {
 public:
  using QWidget::QWidget;
  std::vector<QEvent::Type> received;

 protected:
  bool event(QEvent* event) override {
    received.push_back(event->type());
    return QWidget::event(event);
  }
};

class PaintCounter : public RedrawsOnAppearanceChange<RecordingWidget> {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

// Runs the event loop until the widget has painted or a second has passed.
bool paintsWithinASecond(PaintCounter& widget) {
  QElapsedTimer timer;
  timer.start();
  // Ends at the first paint, so a passing wait is short; expecting no paint costs the full second.
  while (widget.paints == 0 && timer.elapsed() < 1000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return widget.paints > 0;
}

bool contains(const std::vector<QEvent::Type>& types, QEvent::Type type) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

TEST(RedrawOnAppearanceChangeTest, TheChangeSchedulesARepaintAndStopsThere) {
  test::ChromeEnvironment environment;
  PaintCounter widget;
  widget.resize(40, 20);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  ASSERT_TRUE(paintsWithinASecond(widget));

  // Settled: nothing else asks for a paint.
  widget.paints = 0;
  widget.received.clear();
  // Showing a window can cause more than one paint. A quiet second here proves that the paint seen
  // after the change event comes from that event and not from a late exposure.
  EXPECT_FALSE(paintsWithinASecond(widget));

  AppearanceChangeEvent change(Appearance::dark);
  EXPECT_TRUE(QCoreApplication::sendEvent(&widget, &change));
  EXPECT_TRUE(paintsWithinASecond(widget));
  EXPECT_FALSE(contains(widget.received, AppearanceChangeEvent::eventType()));
}

TEST(RedrawOnAppearanceChangeTest, OtherEventsGoOnToTheWidgetBelow) {
  test::ChromeEnvironment environment;
  PaintCounter widget;
  QEvent enabled(QEvent::EnabledChange);
  QCoreApplication::sendEvent(&widget, &enabled);
  EXPECT_TRUE(contains(widget.received, QEvent::EnabledChange));
  // The widget was never shown, so no paint can come from exposure.
  EXPECT_EQ(widget.paints, 0);
}

}  // namespace
}  // namespace quillmark
