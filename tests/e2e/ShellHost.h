#pragma once

// The shell test host driven through its command channel: one run of it in
// a test's own home, its status menu as a model, its editor's document.

#include "tests/e2e/HelperExit.h"
#include "tests/e2e/ShellHostHome.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace quillmark::test {

using namespace std::chrono_literals;

struct MenuItem {
  int depth = 0;
  bool enabled = false;
  bool checked = false;
  QString action;
  QString document;
  QString title;
};

struct StatusMenu {
  std::vector<MenuItem> items;
  QString lastCapture;

  const MenuItem* titled(const QString& title) const {
    for (const MenuItem& item : items)
      if (item.title == title) return &item;
    return nullptr;
  }
  // The Documents submenu's entries.
  std::vector<MenuItem> documents() const {
    std::vector<MenuItem> found;
    for (const MenuItem& item : items)
      if (item.action == "restoreRetainedEditor:") found.push_back(item);
    return found;
  }
  bool offersInDocuments(const QString& id) const {
    for (const MenuItem& item : documents())
      if (item.document == id) return true;
    return false;
  }
};

// One run of the host, in the test's own home.
class Host {
 public:
  using Clock = std::chrono::steady_clock;

  Host(const std::filesystem::path& home, const QStringList& arguments = {}) {
    m_process.setProcessEnvironment(test::shellHostEnvironment(home));
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(QUILLMARK_SHELL_HOST_PROGRAM), arguments);
    m_started = m_process.waitForStarted(10000);
  }
  ~Host() {
    if (m_process.state() == QProcess::NotRunning) {
      // Ended by itself: a crash or a failure fails the test that ran it.
      if (m_started) expectCleanExit(m_process, QStringLiteral("the shell host"));
      return;
    }
    m_process.kill();
    m_process.waitForFinished(5000);
  }

  bool started() const { return m_started; }
  QProcess& process() { return m_process; }

  void send(const QString& command) {
    m_process.write(command.toUtf8() + '\n');
    m_process.waitForBytesWritten(1000);
  }

  // The next answer line that begins with `prefix` (after "host "), its rest.
  std::optional<QString> expect(const QString& prefix, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
      while (m_process.canReadLine()) {
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (!line.startsWith("host ")) continue;
        const QString answer = line.mid(5);
        if (answer == prefix || answer.startsWith(prefix + ' '))
          return answer.mid(prefix.size()).trimmed();
      }
      if (Clock::now() >= deadline || m_process.state() == QProcess::NotRunning)
        return std::nullopt;
      m_process.waitForReadyRead(100);
    }
  }

  std::optional<QString> ask(const QString& command, const QString& prefix) {
    send(command);
    return expect(prefix);
  }

  StatusMenu menu() {
    send("menu");
    StatusMenu menu;
    const auto deadline = Clock::now() + 10s;
    while (Clock::now() < deadline && m_process.state() != QProcess::NotRunning) {
      if (!m_process.canReadLine()) {
        m_process.waitForReadyRead(100);
        continue;
      }
      const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
      if (line == "host menu-end") return menu;
      if (line.startsWith("host last ")) menu.lastCapture = line.mid(10);
      if (!line.startsWith("host item ")) continue;
      QStringList words = line.mid(10).split(' ');
      MenuItem item;
      item.depth = words.takeFirst().toInt();
      item.enabled = words.takeFirst() == "enabled";
      item.checked = words.takeFirst() == "on";
      item.action = words.takeFirst();
      if (item.action == "restoreRetainedEditor:") item.document = words.takeFirst();
      item.title = words.join(' ');
      menu.items.push_back(item);
    }
    ADD_FAILURE() << "no status menu from the host";
    return menu;
  }

  // The status menu, asked again until `holds` says it shows what is awaited.
  StatusMenu menuOnce(const std::function<bool(const StatusMenu&)>& holds,
                      std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    StatusMenu shown = menu();
    while (!holds(shown) && Clock::now() < deadline) {
      QThread::msleep(200);
      shown = menu();
    }
    return shown;
  }

  // Asks "editor" until the answer matches, or gives the last answer.
  QString editorOnce(const std::function<bool(const QString&)>& holds,
                     std::chrono::milliseconds timeout = 15s) {
    const auto deadline = Clock::now() + timeout;
    QString answer;
    do {
      answer = ask("editor", "editor").value_or(QString());
      if (holds(answer)) break;
      QThread::msleep(200);
    } while (Clock::now() < deadline);
    return answer;
  }

  // The editor comes to show the document with this size and centre colour.
  bool shows(const QString& id, const QString& image) {
    const QString answer = editorOnce([&](const QString& a) { return a.startsWith(id); });
    EXPECT_EQ(answer, id + " " + image + " shown");
    return answer == id + " " + image + " shown";
  }

  // Presents a document and answers its identifier.
  QString present(const QString& name, QSize size, const QString& colour) {
    send(QStringLiteral("present %1 %2 %3 %4")
             .arg(name)
             .arg(size.width())
             .arg(size.height())
             .arg(colour));
    const std::optional<QString> answer = expect("presented " + name);
    EXPECT_TRUE(answer) << "not presented: " << name.toStdString();
    return answer.value_or(QString());
  }

  // Whether the host ended within `timeout`, by itself and with status 0.
  bool finished(std::chrono::milliseconds timeout = 15s) {
    return m_process.waitForFinished(int(timeout.count())) &&
           m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
  }

  // Saved in the given appearance when QUILLMARK_SCREENSHOT_DIR is set.
  void screenshot(const QString& window, const QString& name, const QString& look) {
    const QString folder = qEnvironmentVariable("QUILLMARK_SCREENSHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    ASSERT_TRUE(ask("appearance " + look, "appearance"));
    EXPECT_TRUE(ask(QStringLiteral("shoot %1 %2/%3-%4.png").arg(window, folder, name, look),
                    "shot " + window));
  }

 private:
  QProcess m_process;
  bool m_started = false;
};

}  // namespace quillmark::test
