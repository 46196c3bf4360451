#include "app/shell/ApplicationTermination.h"

#include <QCoreApplication>

namespace quillmark {

// Not Qt's quit: that closes every window first, and an editor window's
// close runs its own close sequence instead, which keeps the application
// running and lets go of a document that was just saved for the next launch.
ApplicationTermination::ApplicationTermination() : terminate([] { QCoreApplication::exit(0); }) {}

void ApplicationTermination::requestTermination() {
  if (m_awaitingReply) return;
  const TerminateReply reply = shouldTerminate ? shouldTerminate() : TerminateReply::now;
  switch (reply) {
    case TerminateReply::now:
      if (terminate) terminate();
      break;
    case TerminateReply::later:
      m_awaitingReply = true;
      break;
    case TerminateReply::cancel:
      break;
  }
}

void ApplicationTermination::replyToShouldTerminate(bool shouldEnd) {
  if (!m_awaitingReply) return;
  m_awaitingReply = false;
  if (shouldEnd && terminate) terminate();
}

}  // namespace quillmark
