/*
 * Checks both halves of ending on a signal. TerminationSignals catches SIGTERM, SIGHUP and SIGINT
 * and passes the number to a callback that runs from the event loop, not inside the handler.
 * AppController::terminateOnSignal then saves the editor and ends without asking, even when work
 * is under way. SignalFixture keeps a real archive file, so the tests can read back what was
 * saved, and counts terminations instead of ending the process.
 */
#include "ShellTestSupport.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/LastCaptureArchive.h"
#include "app/model/LastCaptureStore.h"
#include "app/model/Tool.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "app/shell/TerminationSignals.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <functional>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

TEST(TerminationSignals, EachSignalReachesTheEventLoopAndNotTheDefaultAction) {
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(signal);
    // Declared outside the braces because the callback writes to it and must not outlive it.
    std::vector<int> received;
    {
      const TerminationSignals handled([&received](int number) { received.push_back(number); });
      ASSERT_TRUE(handled.installed());
      // raise() returns only after the handler has run on this thread, so the empty list that
      // follows shows the callback was put off.
      ASSERT_EQ(::raise(signal), 0);
      EXPECT_TRUE(received.empty()) << "nothing runs inside the handler";
      QElapsedTimer waited;
      waited.start();
      // Each wait lasts at most 50 ms and the whole at most about 5 seconds, so a lost signal
      // fails the test instead of hanging it.
      while (received.empty() && waited.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
      }
    }
    // Comparing the whole list also catches a signal that is delivered twice.
    EXPECT_EQ(received, std::vector<int>{signal});
  }
}

TEST(TerminationSignals, OnlyOneInstanceHandlesThem) {
  const TerminationSignals first([](int) {});
  const TerminationSignals second([](int) {});
  EXPECT_TRUE(first.installed());
  EXPECT_FALSE(second.installed());
  // With a null new action, sigaction only reports the present one. It must still be a handler
  // after the second instance was refused.
  struct sigaction current {};
  ::sigaction(SIGTERM, nullptr, &current);
  EXPECT_NE(current.sa_handler, SIG_DFL);
}

TEST(TerminationSignals, TheirEndPutsBackTheDefaultAction) {
  {
    const TerminationSignals handled([](int) {});
  }
  // Signal actions belong to the whole process, so a handler left behind would reach later tests.
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    struct sigaction current {};
    ::sigaction(signal, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << signal;
  }
}

struct SignalFixture {
  TestLoop loop;
  // Named after the fixture's own address, which no other living fixture in this process can
  // share.
  UserDefaults defaults{"signal-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))};
  AppSettings settings{defaults};
  std::filesystem::path lastCaptureFile = test::makeTemporaryFolder("signal") / "LastCapture";
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(
      lastCaptureFile, [](const QImage& image) -> Expected<QByteArray, std::string> {
        // Real PNG bytes, because savedAnnotations reads the archive back from disk.
        return test::pngBytes(image);
      });
  AppController controller{&settings, store, std::make_unique<test::NullHotKeyService>()};
  int terminations = 0;
  std::vector<QString> alerts;

  SignalFixture() {
    controller.presentEditor = [](EditorWindowController&) {};
    controller.termination().terminate = [this] { ++terminations; };
    controller.presentQuitFailure = [this](const QString& message) { alerts.push_back(message); };
  }

  // An archive that cannot be read counts as 0, so a result of 1 shows both that the file was
  // written and that it holds the annotation.
  std::size_t savedAnnotations() const {
    auto restored = LastCaptureStore::readArchive(lastCaptureFile);
    return restored ? restored->archive.annotations.size() : 0;
  }
};

// Work under way when the signal comes, and when (if ever) it ends by itself.
struct BusyCase {
  const char* name;
  std::function<void(SignalFixture&)> begin;
  std::function<void(SignalFixture&)> end;
  // How far the loop is advanced before end is called; 0ms calls it at once.
  std::chrono::milliseconds endsAfter;
};

TEST(SignalTermination, ASignalSavesTheEditorThenEndsWithoutAsking) {
  // The assistant's activity count is never lowered again, so that case passes only if a signal
  // does not wait for such work as a quit would.
  const BusyCase cases[] = {
      {"nothing under way", [](SignalFixture&) {}, [](SignalFixture&) {}, 0ms},
      {"assistant work that a quit waits for",
       [](SignalFixture& f) { f.controller.assistantActivityCount = 1; }, [](SignalFixture&) {},
       0ms},
      {"an export that ends soon",
       [](SignalFixture& f) { f.controller.editor()->setExporting(true); },
       [](SignalFixture& f) { f.controller.editor()->setExporting(false); }, 400ms},
  };
  for (const BusyCase& item : cases) {
    SCOPED_TRACE(item.name);
    SignalFixture fixture;
    const std::shared_ptr<CaptureDocument> document = test::picture(Qt::green);
    fixture.controller.openEditor(document);
    Annotation arrow = fixture.settings.defaultAnnotation(Tool::arrow, 4, 4);
    arrow.end = {30, 20};
    // The only annotation in the document, and so the 1 expected in the archive.
    document->addAnnotation(arrow);
    item.begin(fixture);

    fixture.controller.terminateOnSignal();
    // A second signal while the first is handled changes nothing.
    fixture.controller.terminateOnSignal();
    // The export case ends its work at 400 ms and then has 100 ms to finish; the other cases have
    // just the 100 ms.
    fixture.loop.advance(item.endsAfter);
    item.end(fixture);
    fixture.loop.advance(100ms);
    EXPECT_EQ(fixture.terminations, 1);
    EXPECT_TRUE(fixture.alerts.empty());
    EXPECT_FALSE(fixture.controller.termination().awaitingReply()) << "nothing was asked";
    EXPECT_EQ(fixture.savedAnnotations(), 1u) << "the editor's annotation is kept";
  }
}

TEST(SignalTermination, WorkThatNeverEndsDoesNotHoldTheEndBack) {
  SignalFixture fixture;
  fixture.controller.openEditor(test::picture(Qt::green));
  fixture.controller.editor()->setExporting(true);
  fixture.controller.terminateOnSignal();
  // The export flag is never cleared, so the end has to come from a limit on the waiting, within
  // these 10 seconds.
  fixture.loop.advance(10s);
  EXPECT_EQ(fixture.terminations, 1);
  EXPECT_TRUE(fixture.alerts.empty());
}

}  // namespace
}  // namespace quillmark
