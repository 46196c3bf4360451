#pragma once

namespace quillmark {

class CancellationError;
class CancellationRegistration;
class CancellationSource;
class CancellationToken;
class Clock;
class SerialExecutor;
class SleepAwaiter;
class SystemClock;
class TestClock;
class TestLoop;
class Timer;
template <typename T>
class Completion;
template <typename T>
class TaskHandle;

}  // namespace quillmark
