#pragma once

// How a helper program of a test ended. A helper that crashed or failed
// fails the test that ran it, even when the test already had what it wanted
// from the helper: its fault would go unseen otherwise.

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>

namespace quillmark::test {

// Closes the helper's input, which tells the helpers that wait on it to end,
// and expects it to end by itself with status 0.
inline void expectCleanExit(QProcess& helper, const QString& name, int timeoutMs = 10000) {
  helper.closeWriteChannel();
  if (helper.state() != QProcess::NotRunning && !helper.waitForFinished(timeoutMs)) {
    ADD_FAILURE() << name.toStdString() << " did not end within " << timeoutMs << " ms";
    helper.kill();
    helper.waitForFinished(3000);
    return;
  }
  EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit)
      << name.toStdString() << " crashed: " << helper.readAllStandardError().toStdString();
  if (helper.exitStatus() == QProcess::NormalExit) {
    EXPECT_EQ(helper.exitCode(), 0) << name.toStdString() << " failed";
  }
}

}  // namespace quillmark::test
