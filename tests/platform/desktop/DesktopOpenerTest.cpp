// The desktop opener refuses what no handler could take before it starts
// anything (invalid URLs, files that do not exist, schemes without a handler),
// and reports a handler that starts but fails, through stand-ins for xdg-open.

#include "platform/desktop/DesktopOpener.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace quillmark {
namespace {

TEST(DesktopOpener, RefusesWhatNoHandlerCouldTake) {
  const auto folder = test::makeTemporaryFolder("opener");
  const QUrl refused[] = {
      QUrl(),
      QUrl(QStringLiteral("no scheme at all")),
      QUrl::fromLocalFile(QString::fromStdString((folder / "missing.app").string())),
      QUrl::fromLocalFile(QStringLiteral("/System/Applications/System Settings.app")),
      // No desktop registers a handler for this one.
      QUrl(QStringLiteral("x-quillmark-test-unhandled:anything")),
  };
  for (const QUrl& url : refused) {
    EXPECT_FALSE(DesktopOpener::openURL(url)) << url.toString().toStdString();
    int failures = 0;
    EXPECT_FALSE(DesktopOpener::openURLReportingFailure(url, [&failures] { ++failures; }));
    EXPECT_EQ(failures, 1) << url.toString().toStdString();
  }
}

// PATH leads to a folder whose xdg-open is the given script (none: no xdg-open
// at all) for as long as it lives.
class StandInOpener {
 public:
  explicit StandInOpener(const std::optional<std::string>& script) {
    m_folder = test::makeTemporaryFolder("bin");
    if (script) {
      const auto program = m_folder / "xdg-open";
      std::ofstream(program) << "#!/bin/sh\n" << *script << "\n";
      ::chmod(program.c_str(), 0755);
    }
    const char* path = std::getenv("PATH");
    m_path = path ? std::optional<std::string>(path) : std::nullopt;
    ::setenv("PATH", m_folder.c_str(), 1);
  }
  ~StandInOpener() {
    if (m_path)
      ::setenv("PATH", m_path->c_str(), 1);
    else
      ::unsetenv("PATH");
  }
  StandInOpener(const StandInOpener&) = delete;
  StandInOpener& operator=(const StandInOpener&) = delete;

  const std::filesystem::path& folder() const { return m_folder; }

 private:
  std::filesystem::path m_folder;
  std::optional<std::string> m_path;
};

TEST(DesktopOpener, AHandlerThatFailsIsReportedAndOneThatRunsIsNot) {
  const struct {
    const char* name;
    std::optional<std::string> script;
    bool started;
    bool failed;
  } cases[] = {
      // xdg-open's own words and status where no program opens folders.
      {"no method", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3", true,
       true},
      {"action failed", "exit 4", true, true},
      {"killed", "kill -9 $$", true, true},
      {"opened", "echo \"$1\" > \"${0%/*}/opened\"; exit 0", true, false},
      // A handler that stays (a file manager run in the foreground) has succeeded.
      {"still running", "exec /bin/sleep 3", true, false},
      {"no xdg-open", std::nullopt, false, true},
  };
  const auto target = test::makeTemporaryFolder("target");
  const QUrl url = QUrl::fromLocalFile(QString::fromStdString(target.string()));
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    StandInOpener opener(row.script);
    int failures = 0;
    EXPECT_EQ(DesktopOpener::openURLReportingFailure(url, [&failures] { ++failures; }),
              row.started);
    // Long enough for a stand-in to end on a busy machine; a failure ends the wait.
    QElapsedTimer watchdog;
    watchdog.start();
    const bool opens = std::string(row.name) == "opened";
    const auto done = [&] {
      return failures > 0 || (opens && std::filesystem::exists(opener.folder() / "opened"));
    };
    const int wait = row.failed || opens ? 10'000 : 1'500;
    while (!done() && watchdog.elapsed() < wait) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      QThread::msleep(10);
    }
    EXPECT_EQ(failures, row.failed ? 1 : 0);
    if (opens) {
      std::ifstream opened(opener.folder() / "opened");
      std::string argument;
      std::getline(opened, argument);
      EXPECT_EQ(argument, url.toString(QUrl::FullyEncoded).toStdString());
    }
  }
}

}  // namespace
}  // namespace quillmark
