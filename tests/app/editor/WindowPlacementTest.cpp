/*
 * Checks how an editor window's frame is turned into stored text and back, when that text is
 * written, and what an editor does with it on opening. The tests meet in one UserDefaults value:
 * some move a window and read the text back, others plant a text first and look at the geometry
 * that comes of it. Window changes arrive as events, so each one is followed by processEvents()
 * before its effect is checked.
 */
#include "EditorTestSupport.h"

#include "app/editor/EditorWindowPlacement.h"
#include "platform/window/WindowDelegatePort.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quillmark {
namespace {

int primaryHeight() {
  return QGuiApplication::primaryScreen()->geometry().height();
}

// Gives nothing both for an absent value and for one that is not a string, so a false result means
// there is no usable text.
std::optional<QString> stored(UserDefaults& defaults) {
  const auto value = defaults.objectForKey(EditorWindowPlacement::placementKey);
  if (!value || !value->isString()) return std::nullopt;
  return QString::fromStdString(value->asString());
}

TEST(EditorWindowPlacement, FramesConvertBetweenTopLeftAndBottomLeft) {
  const QRect frame(100, 50, 1000, 800);
  const QRect visible(0, 0, 1920, 1080);
  // The stored y runs from the bottom of the screen up to the frame's lower edge: 1080 - (50 +
  // 800) = 230. Parsing reverses this with the same screen height.
  EXPECT_EQ(EditorWindowPlacement::format(frame, visible, 1080),
            QStringLiteral("100 230 1000 800 0 0 1920 1080"));
  EXPECT_EQ(
      EditorWindowPlacement::parseFrame(QStringLiteral("100 230 1000 800 0 0 1920 1080"), 1080),
      frame);
  // Besides plain nonsense, these cover a zero width, four numbers where eight are needed, a value
  // that is not finite, and one that is finite but far beyond QRect's integer range.
  for (const char* bad : {"", "garbage", "100 230 0 800 0 0 1920 1080", "1 2 3 4",
                          "100 230 1000 800 0 0 1920 nan", "1e300 0 1000 800 0 0 1920 1080"})
    EXPECT_FALSE(EditorWindowPlacement::parseFrame(QString::fromLatin1(bad), 1080)) << bad;
}

TEST(EditorWindowPlacement, WrittenOnMoveAndResizeNotInFullScreenAndRestored) {
  UserDefaults defaults("placement-write");
  QWidget window;
  EditorWindowPlacement placement(window, defaults);
  // The window's moves and resizes reach the placement as they reach the editor.
  WindowDelegatePort port(window);
  port.didMove = port.didResize = [&] { placement.save(); };
  window.setGeometry(30, 40, 300, 200);
  window.show();
  QCoreApplication::processEvents();
  EXPECT_FALSE(stored(defaults));  // not while the controller still builds the window
  // The handlers above stay connected throughout; this flag alone separates the first, unsaved
  // geometry from the next, saved one.
  placement.setRemembers(true);
  const QRect moved(20, 10, 500, 400);
  window.setGeometry(moved);
  QCoreApplication::processEvents();
  auto text = stored(defaults);
  ASSERT_TRUE(text);
  // The origin stored is the frame's (decorations included), the size the content's.
  const QRect frame(window.frameGeometry().topLeft(), window.geometry().size());
  EXPECT_EQ(frame.size(), moved.size());
  EXPECT_EQ(EditorWindowPlacement::parseFrame(*text, primaryHeight()), frame);

  window.showFullScreen();
  QCoreApplication::processEvents();
  // A text is already stored by now, so a full-screen frame written over it would show up as a
  // difference.
  EXPECT_EQ(stored(defaults), text);  // the full-screen frame is never stored

  QWidget next;
  EditorWindowPlacement restored(next, defaults);
  ASSERT_TRUE(restored.restore(QMargins()));
  EXPECT_EQ(QRect(next.pos(), next.size()), frame);
  // A window yet to be framed: its client goes inside the frame to come, so
  // that the frame stands at the stored origin.
  ASSERT_TRUE(restored.restore(QMargins(1, 20, 2, 3)));
  // The left and top margins shift the client by (1, 20). The right and bottom ones change
  // nothing, since the stored size is already the client's.
  EXPECT_EQ(next.geometry(), QRect(frame.topLeft() + QPoint(1, 20), frame.size()));

  // A value that does not parse leaves the frame as it is.
  defaults.set(EditorWindowPlacement::placementKey, KeyedValue("12 12 12"));
  // This geometry differs from the one restored above, so a restore that took effect would be
  // noticed.
  next.setGeometry(5, 6, 300, 200);
  EXPECT_FALSE(restored.restore(QMargins()));
  EXPECT_EQ(next.geometry(), QRect(5, 6, 300, 200));
}

TEST(EditorWindowPlacement, EditorsWriteOnlyAfterConstruction) {
  EditorFixture editor;
  EXPECT_FALSE(stored(*editor.defaults));
  editor.window().show();
  QCoreApplication::processEvents();
  // The move is relative to the present position, so the position really changes and a move event
  // follows.
  editor.window().move(editor.window().pos() + QPoint(-10, -10));
  QCoreApplication::processEvents();
  EXPECT_TRUE(stored(*editor.defaults));
}

TEST(EditorWindowPlacement, UnparsableOrOffScreenPlacementsEndUpInsideTheScreen) {
  const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* name;
    QString text;
  };
  const Case cases[] = {
      {"garbage", QStringLiteral("not a frame")},
      {"zero size", QStringLiteral("10 10 0 0 0 0 1920 1080")},
      {"far off screen", EditorWindowPlacement::format(QRect(visible.right() + 5000, 0, 1000, 900),
                                                       visible, primaryHeight())},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    UserDefaults defaults("placement-case-" + std::string(row.name));
    // The text must be in place before the controller is built, because the geometry is checked
    // straight after construction with no further call.
    defaults.set(EditorWindowPlacement::placementKey, KeyedValue(row.text.toStdString()));
    AppSettings settings(defaults);
    EditorWindowController editor(makeTestDocument(), settings);
    const QRect frame = editor.window()->geometry();
    EXPECT_TRUE(visible.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    // The minimum gives way on a small screen: with 800 pixels available, a width of 800 is enough
    // instead of 940.
    EXPECT_GE(frame.width(), std::min(visible.width(), 940));
    EXPECT_GE(frame.height(), std::min(visible.height(), 810));
  }
}

}  // namespace
}  // namespace quillmark
