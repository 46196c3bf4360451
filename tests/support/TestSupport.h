#pragma once

#include <QByteArray>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quillmark::test {

// The private folder this test process owns; HOME, the XDG folders and TMPDIR
// all lie inside it, so no test touches the real user's files.
const std::filesystem::path& privateRoot();

// A fresh, empty folder inside the private root.
std::filesystem::path makeTemporaryFolder(const std::string& prefix = "case");

// A file under tests/fixtures in the source tree.
std::filesystem::path fixturePath(const std::string& name);

// True in e2e tests once the harness's Xvfb and window manager run.
bool displayAvailable();

// Why there is no display, for a skip message.
const std::string& displayUnavailableReason();

// The process number of the harness's window manager, 0 without one.
int windowManagerProcess();

// The files mapped into a process now (this one without `pid`): its
// libraries, plugins and modules, from the kernel's account of it.
QByteArray mappedFiles(pid_t pid = 0);

// The process numbers of this process's children that are still there,
// zombies included.
std::vector<int> childProcesses();

}  // namespace quillmark::test

// Skips an e2e test, with the reason, where no X display could be started.
#define QUILLMARK_REQUIRE_DISPLAY()                                  \
  do {                                                               \
    if (!::quillmark::test::displayAvailable())                      \
      GTEST_SKIP() << ::quillmark::test::displayUnavailableReason(); \
  } while (false)
