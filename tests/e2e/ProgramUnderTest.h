#pragma once

// The built program started on the harness's display, its log read as it
// comes, and the user's input sent through xdotool as a second X client.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <chrono>
#include <thread>

namespace quillmark::test {

using namespace std::chrono_literals;

// Runs a tool to its end: an empty string when it succeeded, else why not.
inline QString run(const QString& program, const QStringList& arguments,
                   QByteArray* output = nullptr) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(10000)) return QStringLiteral("timed out");
  if (output) *output = process.readAllStandardOutput();
  return process.exitCode() == 0 ? QString() : QString::fromUtf8(process.readAllStandardError());
}

inline void sendInput(const QStringList& arguments) {
  EXPECT_EQ(run(QStringLiteral("xdotool"), arguments), QString())
      << arguments.join(' ').toStdString();
}

inline void drag(QPoint from, QPoint to) {
  sendInput({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
  const QPoint middle = (from + to) / 2;
  sendInput({"mousemove", QString::number(middle.x()), QString::number(middle.y())});
  sendInput({"mousemove", QString::number(to.x()), QString::number(to.y()), "mouseup", "1"});
}

// Whether a visible window's name matches `pattern`.
inline bool windowShown(const QString& pattern) {
  QProcess search;
  search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", pattern});
  // xdotool says nothing when it finds nothing: only its status tells.
  return search.waitForFinished(10000) && search.exitStatus() == QProcess::NormalExit &&
         search.exitCode() == 0;
}

// Until the window that has the keyboard is one whose name matches
// `pattern`: keys sent before then reach another window, or none.
inline bool waitForActiveWindow(const QString& pattern, std::chrono::milliseconds timeout = 20s) {
  const QRegularExpression name(pattern);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    QByteArray active;
    if (run(QStringLiteral("xdotool"), {"getactivewindow", "getwindowname"}, &active).isEmpty() &&
        name.match(QString::fromUtf8(active).trimmed()).hasMatch())
      return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

// The first visible window whose name matches `pattern`, waited for; empty
// when none showed in time.
inline QString waitForWindow(const QString& pattern, std::chrono::milliseconds timeout = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    QByteArray found;
    if (run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", pattern}, &found)
            .isEmpty() &&
        !found.trimmed().isEmpty())
      return QString::fromUtf8(found).section('\n', 0, 0).trimmed();
    std::this_thread::sleep_for(100ms);
  }
  return {};
}

// The window in `xdotool getwindowgeometry --shell` output; null without one.
inline QRect shellGeometry(const QByteArray& output) {
  int x = 0, y = 0, width = 0, height = 0;
  for (const QByteArray& line : output.split('\n')) {
    const QList<QByteArray> pair = line.split('=');
    if (pair.size() != 2) continue;
    if (pair[0] == "X") x = pair[1].toInt();
    if (pair[0] == "Y") y = pair[1].toInt();
    if (pair[0] == "WIDTH") width = pair[1].toInt();
    if (pair[0] == "HEIGHT") height = pair[1].toInt();
  }
  return width > 0 ? QRect(x, y, width, height) : QRect();
}

class ProgramUnderTest {
 public:
  using Clock = std::chrono::steady_clock;

  ProgramUnderTest() = default;
  ~ProgramUnderTest() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.terminate();
      if (!m_process.waitForFinished(5000)) m_process.kill();
    } else if (m_process.exitStatus() == QProcess::CrashExit) {
      // A program that crashed by itself: its last words say why.
      log();
      ADD_FAILURE() << "the program crashed; its output:\n" << m_output.toStdString();
    }
  }
  ProgramUnderTest(const ProgramUnderTest&) = delete;
  ProgramUnderTest& operator=(const ProgramUnderTest&) = delete;

  bool start(const QStringList& arguments = {}) {
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(QUILLMARK_BINARY_DIR "/Quillmark.app/Contents/MacOS/Quillmark"),
                    arguments);
    return m_process.waitForStarted(10000);
  }

  // The program's log so far.
  const QString& log() {
    m_process.waitForReadyRead(50);
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
  }
  int count(const QString& pattern) { return int(log().count(QRegularExpression(pattern))); }
  bool waitForCount(const QString& pattern, int wanted, std::chrono::milliseconds timeout = 8s) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (count(pattern) >= wanted) return true;
    }
    return false;
  }
  bool waitForLog(const QString& pattern, std::chrono::milliseconds timeout = 8s) {
    return waitForCount(pattern, 1, timeout);
  }
  // Until the program has grabbed its capture hot keys: a press before that
  // reaches no one.
  bool waitForHotKeys(std::chrono::milliseconds timeout = 30s) {
    return waitForLog(QStringLiteral("Capture shortcuts registered"), timeout);
  }
  // The hot key pressed once, as soon as the program has its keys, and the
  // wait for one more `pattern` than before. A slow program is waited for,
  // never pressed again: a second press would be a second capture.
  void pressHotKey(const QString& keys, const QString& pattern,
                   std::chrono::milliseconds timeout = 20s) {
    ASSERT_TRUE(waitForHotKeys()) << "no hot keys in\n" << m_output.toStdString();
    const int before = count(pattern);
    sendInput({"key", keys});
    ASSERT_TRUE(waitForCount(pattern, before + 1, timeout))
        << "no " << pattern.toStdString() << " after " << keys.toStdString() << " in\n"
        << m_output.toStdString();
    EXPECT_EQ(count(pattern), before + 1)
        << "one press, more than one " << pattern.toStdString() << " in\n"
        << m_output.toStdString();
  }

  // The centre of the editor's image: the window without its dock and
  // sidebar.
  QPoint editorImageCentre() {
    QByteArray geometry;
    const auto deadline = Clock::now() + 8s;
    while (Clock::now() < deadline) {
      if (run("xdotool",
              {"search", "--onlyvisible", "--name", "Quillmark|Image|Screenshot",
               "getwindowgeometry", "--shell"},
              &geometry)
              .isEmpty() &&
          geometry.contains("WIDTH"))
        break;
      std::this_thread::sleep_for(100ms);
    }
    const QRect window = shellGeometry(geometry);
    EXPECT_GT(window.width(), 0) << geometry.toStdString();
    return {window.x() + (window.width() - 300 + 92) / 2, window.y() + window.height() / 2};
  }

  // Resident memory now, from the kernel's account of the process.
  qint64 residentBytes() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:")) {
        return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
      }
    }
    return -1;
  }

  // The files mapped into the process now: its libraries and plugins.
  QByteArray mappings() const { return mappedFiles(pid_t(m_process.processId())); }

  const QString& output() const { return m_output; }

 private:
  QProcess m_process;
  QString m_output;
};

}  // namespace quillmark::test
