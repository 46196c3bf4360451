#pragma once

#include "platform/tasks/Job.h"

namespace quillmark {

// Queues `job` to run on the main thread from the event loop, after every job
// queued before it (from any thread). Callable from any thread. The job must
// not throw. Jobs queued before the Qt application object exists run only
// under a test loop.
void runOnMainThread(detail::Job job);

// True on the thread that owns the Qt application object.
bool isMainThread();

namespace detail {

// Brackets work running off the main thread that will report back to it, so
// that the test loop can wait for it instead of calling the loop idle.
void beginBackgroundWork();
void endBackgroundWork();

}  // namespace detail

}  // namespace quillmark
