// Resident memory of the built program over rounds of a full-screen capture,
// three annotations and Copy + Close: once the editor is closed nothing of its
// frames stays, so the tenth round ends where the first did. And what the
// started program holds before any of its later features is used.

#include "tests/e2e/ProgramUnderTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <thread>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

TEST(IdleMemory, TheStartedProgramHoldsOnlyWhatItUsesIdle) {
  QUILLMARK_REQUIRE_DISPLAY();
  test::ProgramUnderTest program;
  ASSERT_TRUE(program.start());
  // Launching has finished once its first window is on screen.
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (!test::windowShown(QStringLiteral("^(Welcome to )?Quillmark$")) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  ASSERT_TRUE(test::windowShown(QStringLiteral("^(Welcome to )?Quillmark$")))
      << program.log().toStdString();
  std::this_thread::sleep_for(1s);
  const QByteArray mapped = program.mappings();
  ASSERT_TRUE(mapped.contains("libQt6Gui")) << "the program's mappings were not read";
  EXPECT_FALSE(mapped.contains("libQt6Pdf"));
  EXPECT_FALSE(mapped.contains("libqpdf"));
  EXPECT_FALSE(mapped.contains("libgio-2.0"));
  EXPECT_FALSE(mapped.contains("libquillmark_desktop_applications"));
  // One instance per user needs a socket, not a network library.
  EXPECT_FALSE(mapped.contains("libQt6Network"));
}

TEST(CopyMemory, TenCopyAndCloseRoundsKeepNoFrame) {
  QUILLMARK_REQUIRE_DISPLAY();
#ifdef __SANITIZE_ADDRESS__
  // Resident memory there is AddressSanitizer's too: freed blocks it holds
  // back and the stack of every allocation it records.
  GTEST_SKIP() << "resident memory is not the program's alone under AddressSanitizer";
#endif
  test::ProgramUnderTest program;
  ASSERT_TRUE(program.start());
  const QString editorShown = QStringLiteral("Capture to editor: [0-9.]+ seconds");
  const QString copyEnded = QStringLiteral("CopyToClipboard end");
  const QSize screen = QGuiApplication::primaryScreen()->size();
  // One full-screen frame as the capture holds it, 4 bytes a pixel.
  const qint64 frameBytes = qint64(screen.width()) * screen.height() * 4;

  std::vector<qint64> resident;
  for (int round = 1; round <= 10; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    program.pressHotKey("ctrl+shift+1", editorShown);
    ASSERT_FALSE(HasFatalFailure());
    const QPoint centre = program.editorImageCentre();
    // The keys below go to the editor once it has the keyboard.
    ASSERT_TRUE(test::waitForActiveWindow(QStringLiteral(" px$")))
        << program.output().toStdString();
    test::drag(centre + QPoint(-80, -60), centre + QPoint(40, 10));
    test::sendInput({"key", "s"});
    test::drag(centre + QPoint(-20, 20), centre + QPoint(90, 70));
    test::drag(centre + QPoint(-90, 40), centre + QPoint(-30, 90));
    test::sendInput({"key", "ctrl+c"});
    ASSERT_TRUE(program.waitForCount(copyEnded, round, 20s)) << program.output().toStdString();
    // The closed editor goes on the next turns of the program's event loop.
    std::this_thread::sleep_for(700ms);
    resident.push_back(program.residentBytes());
    ASSERT_GT(resident.back(), 0);
  }
  // A frame kept per round would be nine frames more by now; caches that
  // settle after the first round stay well under one and a half.
  QStringList rounds;
  for (qint64 bytes : resident) rounds << QString::number(bytes / 1024);
  RecordProperty("resident_kib_by_round", rounds.join(", ").toStdString());
  EXPECT_LE(resident.back() - resident.front(), frameBytes * 3 / 2)
      << "resident KiB by round: " << rounds.join(", ").toStdString() << "; frame "
      << frameBytes / 1024 << " KiB";
}

}  // namespace
}  // namespace quillmark
