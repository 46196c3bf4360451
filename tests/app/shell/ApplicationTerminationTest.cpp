/*
 * Drives ApplicationTermination through its two callbacks, shouldTerminate and terminate, and
 * checks when an ending follows a request. The first two tests call requestTermination and
 * replyToShouldTerminate directly and count what the callbacks see. The last two run a real event
 * loop and deliver the request and the answer from timers, since a deferred answer must leave
 * events flowing. The final test sets no terminate callback, so it exercises the ending that the
 * class provides itself.
 */
#include "app/shell/ApplicationTermination.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

struct ReplyCase {
  const char* name;
  TerminateReply reply;
  int endsAtOnce;
  bool waits;
};

TEST(ApplicationTermination, EachReplyEndsNowNeverOrAfterTheAnswer) {
  const ReplyCase cases[] = {
      {"now", TerminateReply::now, 1, false},
      {"cancel", TerminateReply::cancel, 0, false},
      {"later", TerminateReply::later, 0, true},
  };
  for (const ReplyCase& item : cases) {
    SCOPED_TRACE(item.name);
    ApplicationTermination termination;
    int asked = 0;
    int ended = 0;
    termination.shouldTerminate = [&] {
      ++asked;
      return item.reply;
    };
    termination.terminate = [&] { ++ended; };
    termination.requestTermination();
    // Only `now` ends inside the request itself, so ended is 1 there and 0 for `cancel` and
    // `later`; of those two, only `later` leaves a question open.
    EXPECT_EQ(ended, item.endsAtOnce);
    EXPECT_EQ(termination.awaitingReply(), item.waits);
    // A second Quit while the answer is awaited asks nothing.
    termination.requestTermination();
    // After `now` or `cancel` nothing is pending, so the second request asks again and asked
    // reaches 2; with `later` it stays at 1.
    EXPECT_EQ(asked, item.waits ? 1 : 2);
  }
}

TEST(ApplicationTermination, OnlyAPendingQuestionTakesAReply) {
  ApplicationTermination termination;
  int ended = 0;
  termination.terminate = [&] { ++ended; };
  termination.replyToShouldTerminate(true);
  EXPECT_EQ(ended, 0) << "no question was asked";

  termination.shouldTerminate = [] { return TerminateReply::later; };
  termination.requestTermination();
  termination.replyToShouldTerminate(false);
  EXPECT_EQ(ended, 0);
  EXPECT_FALSE(termination.awaitingReply());
  termination.replyToShouldTerminate(true);
  EXPECT_EQ(ended, 0) << "the refused question is over";

  // A refusal does not block later requests: this one asks anew, and the single accepted reply
  // takes ended from 0 to 1.
  termination.requestTermination();
  termination.replyToShouldTerminate(true);
  EXPECT_EQ(ended, 1);
}

TEST(ApplicationTermination, ALaterReplyKeepsTheEventLoopRunningUntilAnswered) {
  QEventLoop loop;
  ApplicationTermination termination;
  termination.shouldTerminate = [] { return TerminateReply::later; };
  termination.terminate = [&] { loop.quit(); };
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(5);
  // Bound to the loop: the fallback must not fire in a later test.
  QTimer::singleShot(0, &loop, [&] { termination.requestTermination(); });
  QTimer::singleShot(80, &loop, [&] { termination.replyToShouldTerminate(true); });
  // If the answer never ends the loop, exec returns 1 after two seconds and the test fails instead
  // of hanging.
  QTimer::singleShot(2000, &loop, [&] { loop.exit(1); });
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(loop.exec(), 0);
  EXPECT_GE(clock.elapsed(), 75);
  EXPECT_GE(ticks, 3) << "events went on being handled while the answer was awaited";
}

// Like an editor window, it answers a close with a close sequence of its own.
class RefusingWindow : public QWidget {
 public:
  int closeRequests = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++closeRequests;
    // An ignored close event keeps the window open, so an ending that closed the windows first
    // would show up in closeRequests.
    event->ignore();
  }
};

TEST(ApplicationTermination, TheApplicationEndsWithoutAskingItsWindowsToClose) {
  RefusingWindow window;
  window.show();
  ApplicationTermination termination;
  termination.shouldTerminate = [] { return TerminateReply::later; };
  QTimer::singleShot(0, &window, [&] { termination.requestTermination(); });
  QTimer::singleShot(20, &window, [&] { termination.replyToShouldTerminate(true); });
  QTimer::singleShot(3000, &window, [] { QCoreApplication::exit(1); });
  EXPECT_EQ(QApplication::exec(), 0) << "the application did not end";
  EXPECT_EQ(window.closeRequests, 0);
  EXPECT_TRUE(window.isVisible());
}

}  // namespace
}  // namespace quillmark
