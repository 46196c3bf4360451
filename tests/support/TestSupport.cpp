/*
 * Holds the process-wide state that the test main fills in before the tests run, and hands it out
 * through plain accessors. makeTemporaryFolder builds on the private root, so that must be set
 * first. The process queries read /proc afresh at each call and keep nothing.
 */
#include "tests/support/TestSupport.h"

#include <QFile>

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

namespace quillmark::test {

namespace detail {
std::filesystem::path g_privateRoot;
bool g_displayAvailable = false;
std::string g_displayUnavailableReason = "this test needs an X display";
int g_windowManager = 0;
}  // namespace detail

const std::filesystem::path& privateRoot() {
  return detail::g_privateRoot;
}

std::filesystem::path makeTemporaryFolder(const std::string& prefix) {
  // One count serves every prefix: "case" then "x" gives case-1 and x-2. Being atomic, it keeps
  // names distinct across threads.
  static std::atomic<int> counter{0};
  auto folder = detail::g_privateRoot / "tmp" / (prefix + "-" + std::to_string(++counter));
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  return folder;
}

std::filesystem::path fixturePath(const std::string& name) {
  return std::filesystem::path(QUILLMARK_SOURCE_DIR) / "tests" / "fixtures" / name;
}

bool displayAvailable() {
  return detail::g_displayAvailable;
}

const std::string& displayUnavailableReason() {
  return detail::g_displayUnavailableReason;
}

int windowManagerProcess() {
  return detail::g_windowManager;
}

QByteArray mappedFiles(pid_t pid) {
  QFile maps(pid > 0 ? QStringLiteral("/proc/%1/maps").arg(pid) : QStringLiteral("/proc/self/maps"));
  return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

std::vector<int> childProcesses() {
  std::vector<int> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name in parentheses may hold spaces; the fields follow it.
    const auto close = line.rfind(')');
    // A process that ended since the listing leaves the line empty, and is skipped here.
    if (close == std::string::npos) continue;
    // Skips the parenthesis and the space: "42 (a b) S 7 …" leaves "S 7 …", so the state is S and
    // the parent 7.
    std::istringstream fields(line.substr(close + 2));
    char state;
    int parent = 0;
    fields >> state >> parent;
    if (parent == ::getpid()) children.push_back(std::stoi(name));
  }
  return children;
}

}  // namespace quillmark::test
