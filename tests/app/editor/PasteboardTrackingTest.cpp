/*
 * Tests how the Paste command learns whether the pasteboard holds something to import.
 * PasteboardTracking polls on a clock, classifies the contents when they have changed, and
 * combines the result with its owner's canImport answer before it reports through setPasteEnabled.
 * The first test runs the tracker alone with time moved by hand; the second runs it inside an
 * editor, where the import hook, the busy state and closing decide the outcome. The clock and the
 * in-memory pasteboard come from a shared fixture.
 */
#include "EditorTestSupport.h"

#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/PasteboardTracking.h"
#include "platform/tasks/TestClock.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QMimeData>

namespace quillmark {
namespace {

// Real encoded bytes are needed because the editor test decodes them in an actual paste.
QByteArray pngBytes() {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::green);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

std::unique_ptr<QMimeData> withPNG() {
  auto data = std::make_unique<QMimeData>();
  data->setData("image/png", pngBytes());
  return data;
}

std::unique_ptr<QMimeData> withText() {
  auto data = std::make_unique<QMimeData>();
  data->setText("hello");
  return data;
}

class PasteboardTrackingTest : public testing::Test {
 protected:
  // The current clock is a process-wide pointer to a member of this fixture.
  void SetUp() override { Clock::setCurrent(&clock); }
  void TearDown() override {
    // Leftover work runs while the test clock is still installed. The pointer is cleared
    // afterwards, before the clock itself is destroyed.
    runLeftoverMainThreadWork();
    Clock::setCurrent(nullptr);
  }
  TestClock clock;
  MemoryImportPasteboard pasteboard;
};

TEST_F(PasteboardTrackingTest, PasteFollowsThePasteboardWithinOnePoll) {
  PasteboardTracking tracking(pasteboard, clock);
  // The callbacks read these flags afresh, so changing one changes the tracker's next answer. The
  // list records what was reported, and its last entry is the current state.
  bool onScreen = true, importable = true;
  std::vector<bool> states;
  tracking.isOnScreen = [&] { return onScreen; };
  tracking.canImport = [&] { return importable; };
  tracking.setPasteEnabled = [&](bool enabled) { states.push_back(enabled); };

  tracking.startMonitoring();
  ASSERT_TRUE(tracking.isMonitoring());
  // Starting reports a state at once, without waiting for the first poll.
  EXPECT_EQ(states.back(), false);
  pasteboard.setContents(withPNG());
  clock.advance(PasteboardTracking::pollInterval);
  EXPECT_EQ(states.back(), true);

  // Exporting (or a missing import hook) disables Paste with the image still there.
  importable = false;
  // The pasteboard is unchanged, yet the refresh asks canImport again and turns Paste off.
  tracking.refresh(false);
  EXPECT_EQ(states.back(), false);
  importable = true;

  // A poll that finds nothing new classifies nothing.
  const int classified = tracking.classifications();
  for (int poll = 0; poll < 10; ++poll) clock.advance(PasteboardTracking::pollInterval);
  EXPECT_EQ(tracking.classifications(), classified);

  // Types changed in place without a new count still count as a change.
  pasteboard.editInPlace().setData("application/pdf", "%PDF-1.4");
  clock.advance(PasteboardTracking::pollInterval);
  // Exactly one more: the new type is noticed once.
  EXPECT_EQ(tracking.classifications(), classified + 1);

  pasteboard.setContents(withText());
  clock.advance(PasteboardTracking::pollInterval);
  EXPECT_EQ(states.back(), false);

  // Off screen the next poll stops the timer.
  onScreen = false;
  // Stopping happens inside a poll, so a tracker that goes off screen still runs until the next
  // tick.
  clock.advance(PasteboardTracking::pollInterval);
  EXPECT_FALSE(tracking.isMonitoring());
}

TEST_F(PasteboardTrackingTest, EditorEnablesPasteOnlyWithTheImportHook) {
  EditorFixture fixture;
  fixture.editor->setClipboard(pasteboard);
  pasteboard.setContents(withPNG());
  fixture.editor->pasteTracking().refresh(false);
  EXPECT_TRUE(fixture.editor->pasteTracking().pasteboardHasImage());
  EXPECT_FALSE(fixture.editor->pasteTracking().pasteEnabled());  // no hook yet
  int imports = 0;
  fixture.editor->setOnImport([&](const ImportedImage&) { ++imports; });
  // Setting the hook updates Paste by itself; no refresh or poll comes between.
  EXPECT_TRUE(fixture.editor->pasteTracking().pasteEnabled());
  fixture.editor->setExporting(true);
  EXPECT_FALSE(fixture.editor->pasteTracking().pasteEnabled());
  fixture.editor->setExporting(false);

  // Polling runs only while the editor is on screen.
  EXPECT_FALSE(fixture.editor->pasteTracking().isMonitoring());
  fixture.editor->present();
  QCoreApplication::processEvents();
  EXPECT_TRUE(fixture.editor->pasteTracking().isMonitoring());

  // Command-V pastes from the tracked pasteboard.
  fixture.window().pasteImage();
  // The loop is bounded, so an import that hangs ends in a failed count below and not in a test
  // that runs forever.
  for (int step = 0; step < 500 && fixture.editor->isImporting(); ++step)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(imports, 1);

  fixture.editor->closeEditor();
  EXPECT_FALSE(fixture.editor->pasteTracking().isMonitoring());
  // The PNG is still on the pasteboard; closing alone turns Paste off.
  EXPECT_FALSE(fixture.editor->pasteTracking().pasteEnabled());
}

}  // namespace
}  // namespace quillmark
