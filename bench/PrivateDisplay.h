#pragma once

// A private X display for the benchmarks that need a real one: Xvfb on a free
// display number, with openbox when windows must be managed, and the programs
// they start. Every process started here is killed when the benchmark dies,
// so a crash or a timeout leaves no server behind.

#include <sys/types.h>
#include <xcb/xcb.h>

#include <memory>
#include <string>
#include <vector>

class QImage;

namespace quillmark::bench {

// Starts `arguments` with exactly `environment`, standard output and error
// going to `output` (or /dev/null when it is negative); 0 when it could not
// start. The child gets SIGKILL when this process ends.
pid_t spawnProcess(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment, int output = -1);

// Ends a child: SIGTERM, then SIGKILL after `graceMilliseconds`; always
// reaped. Whether it ended of its own accord within the grace.
bool stopProcess(pid_t pid, int graceMilliseconds = 3000);

// This process's environment with `overrides` ("NAME=value") put in and the
// session's desktop (D-Bus, Wayland) left out.
std::vector<std::string> environmentWith(const std::vector<std::string>& overrides);

// Makes HOME, the XDG folders and TMPDIR private folders under `root`
// (0700) and answers them as "NAME=path" entries.
std::vector<std::string> privateUserFolders(const std::string& root);

class PrivateDisplay {
 public:
  enum class WindowManager : int { none = 0, openbox = 1 };

  // Nothing when Xvfb is missing or does not come up.
  static std::unique_ptr<PrivateDisplay> start(int width, int height, WindowManager manager);
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // ":N", for DISPLAY.
  const std::string& name() const { return m_name; }

 private:
  PrivateDisplay() = default;

  std::string m_name;
  pid_t m_server = 0;
  pid_t m_windowManager = 0;
};

// Makes `image` (scaled to the screen) the root window's background, which
// the server draws itself, so no window of ours is in the way of a grab.
bool paintRoot(xcb_connection_t* connection, const QImage& image);

}  // namespace quillmark::bench
