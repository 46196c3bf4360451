// A copy of the bundle runs only the PDF worker it holds: without one it
// starts none (not the build's, wherever the build lies) and its log says the
// worker is missing; given its own, it starts that one.

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kBundle = QUILLMARK_BINARY_DIR "/Quillmark.app";
// Relative, so the same suffix finds the worker in the build's bundle and in the copy.
const char* const kWorker = "Contents/MacOS/QuillmarkPDFWorker";

// The programs `pid` started, by the files they run.
std::vector<std::string> childPrograms(qint64 pid) {
  std::vector<std::string> programs;
  // Linux lists children per thread, under task/<thread>/children, so every thread's list is read:
  // a child started off the main thread would not appear in the main thread's list.
  const fs::path tasks = fs::path("/proc") / std::to_string(pid) / "task";
  std::error_code ignored;
  for (const auto& task : fs::directory_iterator(tasks, ignored)) {
    std::ifstream children(task.path() / "children");
    int child = 0;
    while (children >> child) {
      // The exe link gives the resolved path of the running file. If the child has already gone,
      // the result is an empty string, which matches no real program.
      programs.push_back(
          fs::read_symlink(fs::path("/proc") / std::to_string(child) / "exe", ignored).string());
    }
  }
  return programs;
}

bool runsProgram(qint64 pid, const fs::path& program) {
  for (const std::string& running : childPrograms(pid))
    if (running == program.string()) return true;
  return false;
}

// One run of a bundle's program on `file`, with its settings and data under `home`; the process
// ends with the object.
struct Program {
  QProcess process;
  QString log;
  Program(const fs::path& bundle, const QString& file, const fs::path& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                       QString::fromStdString((home / "config").string()));
    environment.insert(QStringLiteral("XDG_DATA_HOME"),
                       QString::fromStdString((home / "data").string()));
    process.setProcessEnvironment(environment);
    process.start(QString::fromStdString((bundle / "Contents/MacOS/Quillmark").string()), {file});
    process.waitForStarted(5000);
  }
  ~Program() {
    process.kill();
    process.waitForFinished(5000);
  }
  // Waits up to ten seconds for `done`, reading the log meanwhile.
  template <typename Predicate>
  bool waitFor(Predicate done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
      // Waiting here also pumps the process's output, as no event loop runs in this test. The log
      // accumulates, so `done` can match text that arrived over several reads.
      process.waitForReadyRead(100);
      log += QString::fromUtf8(process.readAllStandardError());
      if (done()) return true;
    }
    return false;
  }
};

TEST(CopiedBundleEndToEnd, RunsOnlyItsOwnPDFWorkerAndLogsAMissingOne) {
  QUILLMARK_REQUIRE_DISPLAY();
  const fs::path folder = test::makeTemporaryFolder("copied-bundle");
  const fs::path copy = folder / "Quillmark.app";
  fs::copy(kBundle, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::remove(copy / kWorker);
  // The build's worker has to exist, or the check that the first run does not start it would pass
  // without proving anything.
  ASSERT_TRUE(fs::exists(kBundle / kWorker));

  const QString pdf = QString::fromStdString((folder / "page.pdf").string());
  {
    // The block closes the PDF before the program opens it: the painter is destroyed first, then
    // the writer.
    QPdfWriter writer(pdf);
    QPainter painter(&writer);
    painter.drawText(100, 100, QStringLiteral("A page"));
  }

  {
    // The scope ends this run before the worker is put into the copy and the second run starts.
    Program program(copy, pdf, folder / "first");
    ASSERT_TRUE(program.waitFor([&] {
      return program.log.contains("QuillmarkPDFWorker is missing");
    })) << program.log.toStdString();
    EXPECT_FALSE(runsProgram(program.process.processId(), kBundle / kWorker));
  }

  fs::copy_file(kBundle / kWorker, copy / kWorker);
  // A home folder of its own keeps the first run's settings and data out of this one.
  Program program(copy, pdf, folder / "second");
  EXPECT_TRUE(program.waitFor([&] {
    return runsProgram(program.process.processId(), copy / kWorker);
  })) << program.log.toStdString();
  EXPECT_FALSE(program.log.contains("QuillmarkPDFWorker is missing"));
}

}  // namespace
}  // namespace quillmark
