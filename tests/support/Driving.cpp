#include "tests/support/Driving.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

namespace quillmark::test {

bool waitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return done();
}

void settle(int milliseconds) {
  waitFor([] { return false; }, milliseconds);
}

bool xdotool(const QStringList& arguments, int milliseconds) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  QElapsedTimer timer;
  timer.start();
  while (tool.state() != QProcess::NotRunning && timer.elapsed() < milliseconds) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    tool.waitForFinished(20);
  }
  if (tool.state() != QProcess::NotRunning) {
    tool.kill();
    tool.waitForFinished(1000);
    return false;
  }
  return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

}  // namespace quillmark::test
