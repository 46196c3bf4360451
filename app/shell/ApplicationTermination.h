#pragma once

// Asking before the application ends. A quit request asks `shouldTerminate`
// once; its reply ends the application now, cancels the quit, or leaves it
// waiting (the event loop runs on) until `replyToShouldTerminate` decides.
// Main thread only.

#include <functional>

namespace quillmark {

enum class TerminateReply { cancel = 0, now = 1, later = 2 };

class ApplicationTermination {
 public:
  ApplicationTermination();

  // Asks for the reply; a request while a later reply is awaited is ignored.
  void requestTermination();
  // The awaited reply: true ends the application, false keeps it running.
  // Without a pending question it does nothing.
  void replyToShouldTerminate(bool terminate);
  bool awaitingReply() const { return m_awaitingReply; }

  std::function<TerminateReply()> shouldTerminate;
  // Leaves the event loop with every window still open, unless replaced.
  std::function<void()> terminate;

 private:
  bool m_awaitingReply = false;
};

}  // namespace quillmark
