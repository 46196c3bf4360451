/*
 * Starts and ends child processes, and builds on them a private Xvfb server with an optional
 * openbox. PrivateDisplay::start reads the display number from a pipe the server inherits, then
 * hands it to openbox through environmentWith; the destructor stops both. paintRoot stands apart
 * and works on an xcb connection its caller has already opened.
 */
#include "bench/PrivateDisplay.h"

#include <QImage>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace quillmark::bench {

namespace {

bool onPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string rest = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= rest.size()) {
    // The last entry has no colon, so npos is clamped to the length: "/usr/bin:/bin" gives 8, then
    // 13, and start becomes 14, which ends the loop.
    const std::size_t colon = std::min(rest.find(':', start), rest.size());
    const std::string candidate = rest.substr(start, colon - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    start = colon + 1;
  }
  return false;
}

pid_t spawnWithDescriptor(const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, int output, int fd3) {
  // Everything the child needs is prepared before fork: after it only
  // async-signal-safe calls are allowed.
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int sink = output >= 0 ? output : devNull;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The death signal covers only a parent that ends after this call. If the parent went between
    // fork and prctl, getppid has changed and the child leaves by itself.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // In a group of its own the child does not get the terminal's Ctrl+C.
    setpgid(0, 0);
    // Copies made by dup2 do not inherit close-on-exec, so they survive exec while the O_CLOEXEC
    // originals close.
    dup2(devNull, 0);
    dup2(sink, 1);
    dup2(sink, 2);
    if (fd3 >= 0) dup2(fd3, 3);
    // The program is searched for on this process's PATH, not on the one in envp.
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(devNull);
  // Answers as soon as fork succeeds; a failed exec shows only later, as exit status 127.
  return pid > 0 ? pid : 0;
}

}  // namespace

pid_t spawnProcess(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, int output) {
  return spawnWithDescriptor(arguments, environment, output, -1);
}

bool stopProcess(pid_t pid, int graceMilliseconds) {
  // A pid of 0 means nothing was started. Passed to kill, it would signal this process's own
  // group.
  if (pid <= 0) return true;
  kill(pid, SIGTERM);
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMilliseconds);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // May block, but not for long: SIGKILL cannot be caught or ignored, and the wait reaps the
  // child.
  waitpid(pid, nullptr, 0);
  return false;
}

std::vector<std::string> environmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> environment;
  const auto nameOf = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = nameOf(text);
    if (name == "DBUS_SESSION_BUS_ADDRESS" || name == "WAYLAND_DISPLAY") continue;
    // An inherited variable gives way to its override, so each overridden name is not listed
    // twice: DISPLAY=:0 is dropped when DISPLAY=:7 is given. The two session names are dropped
    // only when inherited; an override may still set them.
    if (std::any_of(overrides.begin(), overrides.end(),
                    [&](const std::string& override) { return nameOf(override) == name; }))
      continue;
    environment.push_back(text);
  }
  environment.insert(environment.end(), overrides.begin(), overrides.end());
  return environment;
}

std::vector<std::string> privateUserFolders(const std::string& root) {
  namespace fs = std::filesystem;
  std::vector<std::string> entries;
  for (const auto& [variable, relative] :
       std::initializer_list<std::pair<const char*, const char*>>{
           {"HOME", "home"},
           {"XDG_CONFIG_HOME", "home/.config"},
           {"XDG_DATA_HOME", "home/.local/share"},
           {"XDG_CACHE_HOME", "home/.cache"},
           {"XDG_RUNTIME_DIR", "runtime"},
           {"TMPDIR", "tmp"}}) {
    const fs::path folder = fs::path(root) / relative;
    fs::create_directories(folder);
    // Only the listed folder becomes 0700. A parent made on the way, such as home/.local, keeps
    // its default mode but lies inside home, which is closed first. Both calls throw on failure.
    fs::permissions(folder, fs::perms::owner_all);
    entries.push_back(std::string(variable) + "=" + folder.string());
  }
  return entries;
}

std::unique_ptr<PrivateDisplay> PrivateDisplay::start(int width, int height,
                                                      WindowManager manager) {
  if (!onPath("Xvfb")) return nullptr;
  if (manager == WindowManager::openbox && !onPath("openbox")) return nullptr;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return nullptr;
  // Created before the server starts, so an early return below also stops the server through the
  // destructor.
  std::unique_ptr<PrivateDisplay> display(new PrivateDisplay);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -noreset keeps the server from resetting, and losing its root background, when the last client
  // disconnects. The depth of 24 is the one paintRoot requires.
  display->m_server = spawnWithDescriptor(
      {"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
      environmentWith({}), -1, fds[1]);
  // Has to close before the read: while this process held a write end, a failed server would never
  // bring end of file.
  close(fds[1]);
  // Xvfb writes the number it chose once it accepts clients; a server that
  // fails closes the pipe.
  std::string number;
  char c;
  while (display->m_server && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (display->m_server == 0 || number.empty()) return nullptr;
  display->m_name = ":" + number;
  if (manager == WindowManager::openbox) {
    display->m_windowManager =
        spawnProcess({"openbox", "--sm-disable"}, environmentWith({"DISPLAY=" + display->m_name}));
    // openbox needs a moment to take over the root window.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  return display;
}

PrivateDisplay::~PrivateDisplay() {
  // The window manager goes first, while its server still runs. stopProcess accepts the 0 of one
  // that was not started.
  stopProcess(m_windowManager, 2000);
  stopProcess(m_server, 2000);
}

bool paintRoot(xcb_connection_t* connection, const QImage& source) {
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
  if (source.isNull() || screen->root_depth != 24) return false;
  const int width = screen->width_in_pixels;
  const int height = screen->height_in_pixels;
  const QImage image = source.convertToFormat(QImage::Format_RGB32)
                           .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  const xcb_pixmap_t pixmap = xcb_generate_id(connection);
  xcb_create_pixmap(connection, screen->root_depth, pixmap, screen->root, width, height);
  const xcb_gcontext_t context = xcb_generate_id(connection);
  xcb_create_gc(connection, context, pixmap, 0, nullptr);
  // Rows in bands that stay within the server's request size.
  const int rows = std::max(1, 65536 / width);
  for (int top = 0; top < height; top += rows) {
    const int count = std::min(rows, height - top);
    // RGB32 rows are width * 4 bytes without padding, so a whole band can be sent from its first
    // scan line.
    xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, context, width, count, 0, top, 0,
                  screen->root_depth, width * 4 * count, image.constScanLine(top));
  }
  const std::uint32_t background = pixmap;
  xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXMAP, &background);
  // A width and height of 0 reach to the window's far edges, so the whole root is redrawn with the
  // new background.
  xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
  xcb_free_gc(connection, context);
  // The server keeps the pixmap's contents for as long as the root uses them; only the client's
  // name for it goes.
  xcb_free_pixmap(connection, pixmap);
  // Waiting for any reply flushes the requests and returns only after the server has handled them,
  // so a grab made next finds the image.
  free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
  return true;
}

}  // namespace quillmark::bench
