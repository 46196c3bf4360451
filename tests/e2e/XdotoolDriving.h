#pragma once

// Driving a window on the harness's display as a user would: xdotool for
// the pointer and keys, with Qt's events processed around each step.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <chrono>

namespace quillmark::test {

inline void pump(std::chrono::milliseconds duration = std::chrono::milliseconds(120)) {
  const auto end = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

// Runs xdotool with the arguments, then lets the events it caused arrive.
inline bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral("xdotool"), arguments);
  const bool finished = process.waitForFinished(10000);
  pump();
  return finished && process.exitCode() == 0;
}

}  // namespace quillmark::test
