#include "app/shell/ApplicationTermination.h"

#include <QCoreApplication>

namespace quillmark {

ApplicationTermination::ApplicationTermination() : terminate([] { QCoreApplication::quit(); }) {}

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
