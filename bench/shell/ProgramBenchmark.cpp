// The application as a user meets it, against a bare Qt program doing the
// least that looks the same: both resident on a private Xvfb of 2560 × 1440
// with openbox and a real desktop screenshot as the root, each with private
// XDG folders, the keys typed through XTEST.
//
// - Hot key to area overlay: from the key press to the moment a strip of the
//   root (read with MIT-SHM) shows the dimmed overlay.
// - Full-screen hot key to window: from the key press to the strip holding
//   the new window's final pixels (unchanged for a while afterwards).
// - The same two with the keys held 100 ms, as a person holds them: from the
//   press, so a program that waits for the release shows it.
// - Full-screen hot key to a second window while the first is shown.
// - The application alone, with its last editor open against with no window
//   of its own up, in turns in one run, on the desktop screenshot and on a
//   plain desktop; with its own account of each wait for the windows below.
// - Resident memory: VmRSS and Pss, idle 5 s after the start and with the
//   full-screen capture shown (the application's with 20 annotations drawn
//   on it); and what the idle figures are made of, mapping by mapping.
// - Memory given back: the application's VmRSS idle, after a full-screen
//   capture, three annotations and Copy + Close, and after ten such rounds,
//   against the bytes of the last capture that it keeps.
// - Memory after use: the application's VmRSS idle with the welcome window
//   closed, then after one full-screen capture whose editor was closed, once
//   the materials a closed editor leaves (a minute) have gone; and what the
//   difference is made of.
//
// The timed benchmarks run the two programs in alternating blocks, so that
// the machine's load falls on both alike, and report each one's median and
// spread and their ratio; the program ends with a summary of the run.

#include "bench/PrivateDisplay.h"
#include "bench/shell/MappingBreakdown.h"
#include "platform/coding/KeyedValue.h"
#include "platform/coding/PropertyList.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <X11/keysym.h>

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quillmark::bench {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int screenWidth = 2560;
constexpr int screenHeight = 1440;
// Timed trials per program and benchmark: blocks of each program in turn.
constexpr int blocks = 3;
constexpr int trialsPerBlock = 5;

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// The benchmark's own connection to the private display.
struct Session {
  std::unique_ptr<PrivateDisplay> display;
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  xcb_key_symbols_t* symbols = nullptr;
  fs::path screenshots;
};
Session g_session;

void roundTrip() {
  free(xcb_get_input_focus_reply(g_session.connection, xcb_get_input_focus(g_session.connection),
                                 nullptr));
}

// A full-width band across the middle of the screen, read through shared
// memory so that polling it costs little of the machine.
class Strip {
 public:
  static constexpr int top = screenHeight / 2 - 4;
  static constexpr int rows = 8;
  static constexpr int pixels = screenWidth * rows;

  Strip() {
    m_id = shmget(IPC_PRIVATE, pixels * 4, IPC_CREAT | 0600);
    m_address = static_cast<const std::uint32_t*>(shmat(m_id, nullptr, SHM_RDONLY));
    m_segment = xcb_generate_id(g_session.connection);
    // The server writes the pixels, so it attaches the segment writable.
    xcb_shm_attach(g_session.connection, m_segment, m_id, 0);
    roundTrip();
    shmctl(m_id, IPC_RMID, nullptr);
  }
  ~Strip() {
    xcb_shm_detach(g_session.connection, m_segment);
    roundTrip();
    shmdt(m_address);
  }

  bool read(std::vector<std::uint32_t>& into) {
    xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
        g_session.connection,
        xcb_shm_get_image(g_session.connection, g_session.root, 0, top, screenWidth, rows, ~0u,
                          XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
        nullptr);
    if (!reply) return false;
    free(reply);
    into.assign(m_address, m_address + pixels);
    return true;
  }

 private:
  int m_id = -1;
  const std::uint32_t* m_address = nullptr;
  xcb_shm_seg_t m_segment = 0;
};

// The share of pixels that differ clearly (more than a rounding step in a
// channel) between two reads of the strip.
double changedShare(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
  int changed = 0;
  for (std::size_t index = 0; index < a.size(); ++index) {
    const std::uint32_t x = a[index], y = b[index];
    for (int shift = 0; shift < 24; shift += 8) {
      if (std::abs(int((x >> shift) & 0xff) - int((y >> shift) & 0xff)) > 12) {
        ++changed;
        break;
      }
    }
  }
  return double(changed) / double(a.size());
}

xcb_keycode_t keycode(xcb_keysym_t symbol) {
  xcb_keycode_t* codes = xcb_key_symbols_get_keycode(g_session.symbols, symbol);
  const xcb_keycode_t code = codes ? codes[0] : 0;
  free(codes);
  return code;
}

std::vector<xcb_keycode_t> chordCodes(std::initializer_list<xcb_keysym_t> chord) {
  std::vector<xcb_keycode_t> codes;
  for (xcb_keysym_t symbol : chord) codes.push_back(keycode(symbol));
  return codes;
}

// Presses the keys in order, the last once the others are down; answers when
// the last key's press was sent.
Clock::time_point pressChord(const std::vector<xcb_keycode_t>& codes) {
  for (std::size_t index = 0; index + 1 < codes.size(); ++index) {
    xcb_test_fake_input(g_session.connection, XCB_KEY_PRESS, codes[index], XCB_CURRENT_TIME,
                        XCB_NONE, 0, 0, 0);
  }
  roundTrip();
  xcb_test_fake_input(g_session.connection, XCB_KEY_PRESS, codes.back(), XCB_CURRENT_TIME, XCB_NONE,
                      0, 0, 0);
  xcb_flush(g_session.connection);
  return Clock::now();
}

void releaseChord(const std::vector<xcb_keycode_t>& codes) {
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
    xcb_test_fake_input(g_session.connection, XCB_KEY_RELEASE, *code, XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
  }
  xcb_flush(g_session.connection);
}

// Presses the chord's keys in order and releases them in reverse at once.
Clock::time_point typeChord(std::initializer_list<xcb_keysym_t> chord) {
  const std::vector<xcb_keycode_t> codes = chordCodes(chord);
  const Clock::time_point pressed = pressChord(codes);
  releaseChord(codes);
  return pressed;
}

// The same, the keys kept down for `hold` and released on a thread of its
// own (which the caller joins), as a hand holds them.
Clock::time_point holdChord(std::initializer_list<xcb_keysym_t> chord, Clock::duration hold,
                            std::thread& releaser) {
  const std::vector<xcb_keycode_t> codes = chordCodes(chord);
  const Clock::time_point pressed = pressChord(codes);
  releaser = std::thread([codes, pressed, hold] {
    std::this_thread::sleep_until(pressed + hold);
    releaseChord(codes);
  });
  return pressed;
}

void movePointer(int x, int y) {
  xcb_test_fake_input(g_session.connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, g_session.root,
                      std::int16_t(x), std::int16_t(y), 0);
  roundTrip();
}

void drag(int fromX, int fromY, int toX, int toY) {
  movePointer(fromX, fromY);
  std::this_thread::sleep_for(30ms);
  xcb_test_fake_input(g_session.connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                      0);
  roundTrip();
  for (int step = 1; step <= 4; ++step) {
    std::this_thread::sleep_for(20ms);
    movePointer(fromX + (toX - fromX) * step / 4, fromY + (toY - fromY) * step / 4);
  }
  std::this_thread::sleep_for(30ms);
  xcb_test_fake_input(g_session.connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                      0);
  roundTrip();
  std::this_thread::sleep_for(80ms);
}

// What a strip shows while the program answers a key.
struct Watch {
  // First read with at least the asked share of pixels changed.
  std::optional<Clock::time_point> reached;
  // Last read that differed from the one before, once reached.
  std::optional<Clock::time_point> settled;
};

// Reads the strip until `share` of it differs from `before`; then, when
// `quiet` is positive, until it has not changed for that long.
Watch watchStrip(Strip& strip, const std::vector<std::uint32_t>& before, double share,
                 Clock::duration quiet, Clock::duration timeout) {
  Watch watch;
  std::vector<std::uint32_t> now, previous;
  const Clock::time_point deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (!strip.read(now)) break;
    const Clock::time_point at = Clock::now();
    if (!watch.reached) {
      if (changedShare(now, before) >= share) {
        watch.reached = watch.settled = at;
        if (quiet <= Clock::duration::zero()) return watch;
      }
    } else if (now != previous) {
      watch.settled = at;
    } else if (at - *watch.settled >= quiet) {
      return watch;
    }
    previous.swap(now);
    std::this_thread::sleep_for(1ms);
  }
  if (watch.reached && quiet > Clock::duration::zero()) watch.settled.reset();
  return watch;
}

bool waitForStrip(Strip& strip, const std::vector<std::uint32_t>& expected,
                  Clock::duration timeout) {
  std::vector<std::uint32_t> now;
  const Clock::time_point deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (strip.read(now) && changedShare(now, expected) < 0.002) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

enum class Program : int { bare = 0, application = 1 };

const char* programName(Program program) {
  return program == Program::bare ? "BareQt" : "Quillmark";
}

// One resident program with private XDG folders and its log.
class Running {
 public:
  explicit Running(Program program) {
    std::string pattern = (fs::temp_directory_path() / "quillmark-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return;
    m_root = pattern;
    std::vector<std::string> overrides = privateUserFolders(m_root);
    // A user who has set the application up: no first-run window over the
    // desktop, as at every start after the first.
    if (program == Program::application) {
      const fs::path folder = m_root / "home/.config/Quillmark";
      fs::create_directories(folder);
      const QByteArray settings = writeBinaryPropertyList(
          KeyedValue(KeyedValue::Dictionary{{"setupWizardCompleted", KeyedValue(true)}}));
      std::ofstream(folder / "com.torvanel.quillmark.plist", std::ios::binary)
          .write(settings.constData(), settings.size());
    }
    overrides.push_back("DISPLAY=" + g_session.display->name());
    overrides.push_back("QT_QPA_PLATFORM=xcb");
    const std::string executable =
        program == Program::bare ? QUILLMARK_BARE_GRABBER : QUILLMARK_APPLICATION_EXECUTABLE;
    m_log = m_root / "output.log";
    const int output = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_pid = spawnProcess({executable}, environmentWith(overrides), output);
    close(output);
  }
  ~Running() {
    stopProcess(m_pid);
    std::error_code ignored;
    if (!m_root.empty()) fs::remove_all(m_root, ignored);
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;

  bool alive() const { return m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0; }
  pid_t pid() const { return m_pid; }
  std::string log() const {
    std::ifstream file(m_log);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

 private:
  fs::path m_root;
  fs::path m_log;
  pid_t m_pid = 0;
};

// Kibibytes of a /proc field ("VmRSS:" in status, "Pss:" in smaps_rollup).
double procKibibytes(pid_t pid, const char* file, const std::string& field) {
  std::ifstream input("/proc/" + std::to_string(pid) + "/" + file);
  std::string line;
  while (std::getline(input, line)) {
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + field.size());
  }
  return 0;
}

struct Samples {
  std::vector<double> values;
  double quantile(double q) const {
    if (values.empty()) return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const double position = q * double(sorted.size() - 1);
    const std::size_t below = std::size_t(std::floor(position));
    const std::size_t above = std::min(below + 1, sorted.size() - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (position - double(below));
  }
  double median() const { return quantile(0.5); }
};

// Medians and memory by benchmark and program, for the closing summary.
std::map<std::string, std::map<Program, Samples>> g_results;
std::map<Program, std::map<std::string, double>> g_memory;
// The idle figures' breakdowns, after the start and with the welcome window
// closed.
std::map<Program, MappingBreakdown> g_idleBreakdown, g_closedBreakdown;

std::vector<std::uint32_t> g_desktop;

// Presses `chord` until the strip changes by `share`, for a program that
// registers its keys a little after it starts.
bool pressUntilShown(Strip& strip, std::initializer_list<xcb_keysym_t> chord, double share) {
  for (int attempt = 0; attempt < 12; ++attempt) {
    typeChord(chord);
    if (watchStrip(strip, g_desktop, share, 0s, 1500ms).reached) return true;
  }
  return false;
}

constexpr std::initializer_list<xcb_keysym_t> areaKeys = {XK_Control_L, XK_Shift_L, XK_2};
constexpr std::initializer_list<xcb_keysym_t> fullKeys = {XK_Control_L, XK_Shift_L, XK_1};
constexpr std::initializer_list<xcb_keysym_t> closeKeys = {XK_Alt_L, XK_F4};
// The overlay dims every pixel but the darkest; a window covers about half
// the strip, but where it shows the desktop scaled down many of its pixels
// may match the desktop behind it.
constexpr double overlayShare = 0.6;
constexpr double windowShare = 0.05;

void saveRoot(const fs::path& file) {
  if (file.empty()) return;
  xcb_get_image_reply_t* reply =
      xcb_get_image_reply(g_session.connection,
                          xcb_get_image(g_session.connection, XCB_IMAGE_FORMAT_Z_PIXMAP,
                                        g_session.root, 0, 0, screenWidth, screenHeight, ~0u),
                          nullptr);
  if (!reply) return;
  QImage image(xcb_get_image_data(reply), screenWidth, screenHeight, QImage::Format_RGB32);
  image.copy().save(QString::fromStdString(file.string()));
  free(reply);
}

// One timed step: from the desktop, the milliseconds from a key to what is
// watched for; nothing with a reason when it failed.
using Trial = std::function<std::optional<double>(Strip&, std::string& failure)>;

// The two programs in alternating blocks (bare, application, bare, …), each
// started afresh, shown once untimed, then timed `trialsPerBlock` times, so
// that the machine's load falls on both alike. The application's logs are
// appended to `applicationLog`.
std::map<Program, Samples> alternate(benchmark::State& state, const std::string& name,
                                     std::initializer_list<xcb_keysym_t> firstKeys,
                                     double firstShare, const Trial& trial,
                                     const std::function<void(Strip&)>& finish,
                                     std::string* applicationLog = nullptr) {
  std::map<Program, Samples> results;
  for (int block = 0; block < blocks; ++block) {
    for (Program program : {Program::bare, Program::application}) {
      Running running(program);
      Strip strip;
      movePointer(4, 4);
      if (!pressUntilShown(strip, firstKeys, firstShare)) {
        state.SkipWithError(
            (std::string(programName(program)) + " showed nothing; log:\n" + running.log())
                .c_str());
        return {};
      }
      if (block == 0 && !g_session.screenshots.empty()) {
        std::this_thread::sleep_for(700ms);
        saveRoot(g_session.screenshots / (name + "-" + programName(program) + ".png"));
      }
      for (int index = 0; index < trialsPerBlock; ++index) {
        std::string failure;
        const std::optional<double> elapsed = trial(strip, failure);
        if (!elapsed) {
          state.SkipWithError((std::string(programName(program)) + ": " + failure).c_str());
          return {};
        }
        results[program].values.push_back(*elapsed);
      }
      finish(strip);
      if (program == Program::application && applicationLog) *applicationLog += running.log();
    }
  }
  return results;
}

// Milliseconds from the keys to `share` of the strip changed, or with a
// positive `quiet` to its last change before that long without one.
std::optional<double> timeKeys(Strip& strip, std::initializer_list<xcb_keysym_t> keys, double share,
                               Clock::duration quiet, Clock::duration timeout, std::string& failure,
                               Clock::duration hold = {}) {
  std::thread releaser;
  const Clock::time_point pressed =
      hold > Clock::duration::zero() ? holdChord(keys, hold, releaser) : typeChord(keys);
  const Watch watch = watchStrip(strip, g_desktop, share, quiet, timeout);
  if (releaser.joinable()) releaser.join();
  const std::optional<Clock::time_point> end = quiet > 0s ? watch.settled : watch.reached;
  if (!end) {
    failure = "nothing appeared (and settled) in time";
    return std::nullopt;
  }
  return milliseconds(*end - pressed);
}

// Counters for both programs and their ratio, kept for the summary.
void report(benchmark::State& state, const char* name, std::map<Program, Samples> results) {
  for (const auto& [program, samples] : results) {
    const std::string prefix = program == Program::bare ? "bare_" : "app_";
    state.counters[prefix + "median_ms"] = samples.median();
    state.counters[prefix + "p25_ms"] = samples.quantile(0.25);
    state.counters[prefix + "p75_ms"] = samples.quantile(0.75);
  }
  if (results.size() == 2) {
    state.counters["ratio"] =
        results[Program::application].median() / std::max(1e-9, results[Program::bare].median());
  }
  g_results[name] = std::move(results);
}

// The keys tapped (range 0) or held for range(0) milliseconds.
std::string heldName(const char* name, const benchmark::State& state) {
  return state.range(0) > 0 ? std::string(name) + "Held" + std::to_string(state.range(0)) + "ms"
                            : std::string(name);
}

void HotKeyToAreaOverlay(benchmark::State& state) {
  const Clock::duration hold = std::chrono::milliseconds(state.range(0));
  const std::string name = heldName("HotKeyToAreaOverlay", state);
  for (auto _ : state) {
    const Trial trial = [hold](Strip& strip, std::string& failure) -> std::optional<double> {
      typeChord({XK_Escape});
      if (!waitForStrip(strip, g_desktop, 5s)) {
        failure = "the overlay did not close on Escape";
        return std::nullopt;
      }
      std::this_thread::sleep_for(300ms);
      return timeKeys(strip, areaKeys, overlayShare, 0s, 5s, failure, hold);
    };
    const auto finish = [](Strip& strip) {
      typeChord({XK_Escape});
      waitForStrip(strip, g_desktop, 5s);
    };
    report(state, name.c_str(), alternate(state, name, areaKeys, overlayShare, trial, finish));
  }
}
BENCHMARK(HotKeyToAreaOverlay)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// Closes the focused window through the window manager and waits for the
// desktop to show again.
bool closeWindow(Strip& strip) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    typeChord(closeKeys);
    if (waitForStrip(strip, g_desktop, 3s)) return true;
  }
  return false;
}

void FullScreenHotKeyToWindow(benchmark::State& state) {
  const Clock::duration hold = std::chrono::milliseconds(state.range(0));
  const std::string name = heldName("FullScreenHotKeyToWindow", state);
  for (auto _ : state) {
    const Trial trial = [hold](Strip& strip, std::string& failure) -> std::optional<double> {
      std::this_thread::sleep_for(500ms);
      if (!closeWindow(strip)) {
        failure = "the window did not close";
        return std::nullopt;
      }
      // The application writes its last capture in the background a moment
      // after the editor closes; let that end before the next key.
      std::this_thread::sleep_for(1s);
      return timeKeys(strip, fullKeys, windowShare, 700ms, 10s, failure, hold);
    };
    const auto finish = [](Strip& strip) { closeWindow(strip); };
    std::string log;
    report(state, name.c_str(), alternate(state, name, fullKeys, windowShare, trial, finish, &log));
    // The application's own account of the request up to the editor's
    // creation, which leaves the rest to showing and the first paint.
    Samples logged;
    const std::regex line("Capture to editor: ([0-9.]+) seconds");
    for (auto match = std::sregex_iterator(log.begin(), log.end(), line);
         match != std::sregex_iterator(); ++match)
      logged.values.push_back(std::stod((*match)[1]) * 1000);
    if (!logged.values.empty()) state.counters["app_logged_capture_to_editor_ms"] = logged.median();
  }
}
BENCHMARK(FullScreenHotKeyToWindow)->Arg(0)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// A second window while the first is on screen: from the keys to the
// strip's last change before it rests, against what it showed before. The
// application's new editor takes the place of the one shown; the bare
// program opens another window over its last.
void FullScreenHotKeyOverWindow(benchmark::State& state) {
  for (auto _ : state) {
    const Trial trial = [](Strip& strip, std::string& failure) -> std::optional<double> {
      // Let the last capture be written in the background before the key.
      std::this_thread::sleep_for(1500ms);
      std::vector<std::uint32_t> shown;
      if (!strip.read(shown)) {
        failure = "the screen could not be read";
        return std::nullopt;
      }
      const Clock::time_point pressed = typeChord(fullKeys);
      const Watch watch = watchStrip(strip, shown, windowShare, 700ms, 10s);
      if (!watch.settled) {
        failure = "no second window appeared (and settled) in time";
        return std::nullopt;
      }
      return milliseconds(*watch.settled - pressed);
    };
    // Closes the windows one by one until the desktop shows.
    const auto finish = [](Strip& strip) {
      for (int window = 0; window <= 2 * trialsPerBlock; ++window) {
        if (waitForStrip(strip, g_desktop, 300ms)) return;
        typeChord(closeKeys);
      }
    };
    report(state, "FullScreenHotKeyOverWindow",
           alternate(state, "FullScreenHotKeyOverWindow", fullKeys, windowShare, trial, finish));
  }
}
BENCHMARK(FullScreenHotKeyOverWindow)->Iterations(1)->Unit(benchmark::kMillisecond);

// What the application's log says of the waits for the windows below
// between `from` and the end: milliseconds of each, and how many ran out.
struct Waits {
  Samples redrawn;
  int unsettled = 0;
};
void readWaits(const std::string& log, std::size_t from, Waits& waits) {
  const std::regex line("windows below (redrawn|not settled) in ([0-9]+) ms");
  const std::string text = log.substr(std::min(from, log.size()));
  for (auto match = std::sregex_iterator(text.begin(), text.end(), line);
       match != std::sregex_iterator(); ++match) {
    waits.redrawn.values.push_back(std::stod((*match)[2]));
    waits.unsettled += (*match)[1] == "not settled";
  }
}

// Each trial's milliseconds, in the order taken.
std::string listed(const Samples& samples) {
  std::string all;
  for (double value : samples.values) {
    all += (all.empty() ? "" : " ") + std::to_string(int(std::lround(value)));
  }
  return all;
}

std::string loadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string first;
  file >> first;
  return first;
}

// The full-screen hot key with the application's last editor open, against
// with no window of its own up (its editor closed a second before), in turns
// in one run: from the key to the new editor's final pixels. On the desktop
// screenshot (range 0) and on a plain desktop (range 1).
void FullScreenHotKeyEditorOpenOrNone(benchmark::State& state) {
  constexpr int turns = 3;
  const bool plain = state.range(0) == 1;
  const std::string name =
      plain ? "FullScreenHotKeyEditorOpenOrNonePlain" : "FullScreenHotKeyEditorOpenOrNone";
  for (auto _ : state) {
    const std::vector<std::uint32_t> picture = g_desktop;
    if (plain) {
      QImage flat(screenWidth, screenHeight, QImage::Format_RGB32);
      flat.fill(0xff3c6e9a);
      paintRoot(g_session.connection, flat);
      Strip reading;
      reading.read(g_desktop);
    }
    Samples open, none;
    Waits openWaits, noneWaits;
    {
      Running running(Program::application);
      Strip strip;
      movePointer(4, 4);
      if (!pressUntilShown(strip, fullKeys, windowShare)) {
        state.SkipWithError(("nothing showed; log:\n" + running.log()).c_str());
        break;
      }
      for (int turn = 0; turn < turns; ++turn) {
        // Let the last capture be written in the background before the key.
        std::this_thread::sleep_for(1500ms);
        std::vector<std::uint32_t> shown;
        std::size_t logged = running.log().size();
        if (!strip.read(shown)) break;
        const Clock::time_point pressed = typeChord(fullKeys);
        const Watch watch = watchStrip(strip, shown, windowShare, 700ms, 10s);
        if (!watch.settled) {
          state.SkipWithError("no new editor with the last one open");
          break;
        }
        open.values.push_back(milliseconds(*watch.settled - pressed));
        readWaits(running.log(), logged, openWaits);

        std::this_thread::sleep_for(500ms);
        if (!closeWindow(strip)) {
          state.SkipWithError("the editor did not close");
          break;
        }
        std::this_thread::sleep_for(1s);
        logged = running.log().size();
        std::string failure;
        const std::optional<double> elapsed =
            timeKeys(strip, fullKeys, windowShare, 700ms, 10s, failure);
        if (!elapsed) {
          state.SkipWithError(("with no window up: " + failure).c_str());
          break;
        }
        none.values.push_back(*elapsed);
        readWaits(running.log(), logged, noneWaits);
      }
      closeWindow(strip);
    }
    if (plain) {
      paintRoot(g_session.connection,
                QImage(QUILLMARK_SOURCE_DIR "/tests/fixtures/desktop-2560x1440.png"));
      g_desktop = picture;
    }
    state.counters["editor_open_median_ms"] = open.median();
    state.counters["none_up_median_ms"] = none.median();
    state.counters["open_minus_none_ms"] = open.median() - none.median();
    state.counters["open_wait_median_ms"] = openWaits.redrawn.median();
    state.counters["none_wait_median_ms"] = noneWaits.redrawn.median();
    state.counters["waits_not_settled"] = openWaits.unsettled + noneWaits.unsettled;
    std::printf(
        "%s: editor open %.0f ms (%s), none up %.0f ms (%s), +%.0f ms (aim ≤ +150 ms) %s; waits "
        "for the windows below %.0f ms open, %.0f ms none, %d not settled; load %s\n",
        name.c_str(), open.median(), listed(open).c_str(), none.median(), listed(none).c_str(),
        open.median() - none.median(), open.median() - none.median() <= 150 ? "met" : "MISSED",
        openWaits.redrawn.median(), noneWaits.redrawn.median(),
        openWaits.unsettled + noneWaits.unsettled, loadAverage().c_str());
  }
}
BENCHMARK(FullScreenHotKeyEditorOpenOrNone)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The geometry of the focused window's frame, from the window manager's
// active-window property.
std::optional<std::array<int, 4>> activeWindowGeometry() {
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      g_session.connection, xcb_intern_atom(g_session.connection, 0, 18, "_NET_ACTIVE_WINDOW"),
      nullptr);
  if (!atom) return std::nullopt;
  xcb_get_property_reply_t* property = xcb_get_property_reply(
      g_session.connection,
      xcb_get_property(g_session.connection, 0, g_session.root, atom->atom, XCB_ATOM_WINDOW, 0, 1),
      nullptr);
  free(atom);
  if (!property) return std::nullopt;
  std::optional<std::array<int, 4>> result;
  if (xcb_get_property_value_length(property) == 4) {
    const xcb_window_t window = *static_cast<xcb_window_t*>(xcb_get_property_value(property));
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(
        g_session.connection, xcb_get_geometry(g_session.connection, window), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        g_session.connection,
        xcb_translate_coordinates(g_session.connection, window, g_session.root, 0, 0), nullptr);
    if (geometry && origin)
      result = std::array<int, 4>{origin->dst_x, origin->dst_y, geometry->width, geometry->height};
    free(geometry);
    free(origin);
  }
  free(property);
  return result;
}

// Annotations on the editor's image, each in a cell of its own (five to a
// row) so that no drag starts on an earlier one: the first half arrows, the
// rest shapes.
bool drawAnnotations(int count) {
  const auto frame = activeWindowGeometry();
  if (!frame) return false;
  const auto [x, y, width, height] = *frame;
  // The image sits between the tool dock (92 points) and the sidebar (300),
  // about 680 × 380 for a 2560 × 1440 capture in the editor's first frame.
  const int left = x + (width - 300 + 92) / 2 - 320;
  const int top = y + height / 2 - 170;
  for (int index = 0; index < count; ++index) {
    if (index == count / 2) {
      typeChord({XK_s});
      std::this_thread::sleep_for(200ms);
    }
    const int fromX = left + (index % 5) * 128 + 10, fromY = top + (index / 5) * 85 + 10;
    drag(fromX, fromY, fromX + 60, fromY + 40);
    // A new annotation stays selected, and a press beside it only clears
    // the selection.
    typeChord({XK_Escape});
    std::this_thread::sleep_for(80ms);
  }
  movePointer(4, 4);
  return true;
}

void ResidentMemory(benchmark::State& state) {
  const auto program = Program(state.range(0));
  state.SetLabel(programName(program));
  for (auto _ : state) {
    Running running(program);
    Strip strip;
    movePointer(4, 4);
    std::this_thread::sleep_for(5s);
    if (!running.alive()) {
      state.SkipWithError("the program ended");
      return;
    }
    std::map<std::string, double>& memory = g_memory[program];
    memory["idle_rss"] = procKibibytes(running.pid(), "status", "VmRSS:");
    memory["idle_pss"] = procKibibytes(running.pid(), "smaps_rollup", "Pss:");
    g_idleBreakdown[program] = readMappingBreakdown(running.pid());
    // The application greets with its welcome window: idle again once it
    // was closed (the bare program has none, and the desktop shows already).
    if (!closeWindow(strip)) {
      state.SkipWithError("the welcome window did not close");
      return;
    }
    std::this_thread::sleep_for(2s);
    memory["closed_rss"] = procKibibytes(running.pid(), "status", "VmRSS:");
    g_closedBreakdown[program] = readMappingBreakdown(running.pid());
    if (!pressUntilShown(strip, fullKeys, windowShare)) {
      state.SkipWithError(("no window appeared; log:\n" + running.log()).c_str());
      return;
    }
    std::this_thread::sleep_for(1s);
    if (program == Program::application && !drawAnnotations(20)) {
      state.SkipWithError("no focused editor to draw in");
      return;
    }
    // Saves and caches that follow the edits have run by now.
    std::this_thread::sleep_for(2s);
    memory["shown_rss"] = procKibibytes(running.pid(), "status", "VmRSS:");
    memory["shown_pss"] = procKibibytes(running.pid(), "smaps_rollup", "Pss:");
    if (!g_session.screenshots.empty())
      saveRoot(g_session.screenshots / (std::string("memory-") + programName(program) + ".png"));
    for (const auto& [name, kibibytes] : memory) state.counters[name + "_MiB"] = kibibytes / 1024;
    closeWindow(strip);
  }
}
BENCHMARK(ResidentMemory)
    ->Arg(int(Program::bare))
    ->Arg(int(Program::application))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The application's VmRSS in KiB: idle, then after each round of a
// full-screen capture, three annotations and Copy + Close.
struct Rounds {
  double idle = 0;
  std::vector<double> after;
};
std::optional<Rounds> g_rounds;

void CopyAndCloseRounds(benchmark::State& state) {
  state.SetLabel(programName(Program::application));
  for (auto _ : state) {
    Running running(Program::application);
    Strip strip;
    movePointer(4, 4);
    std::this_thread::sleep_for(5s);
    Rounds rounds;
    rounds.idle = procKibibytes(running.pid(), "status", "VmRSS:");
    for (int round = 0; round < 10; ++round) {
      const bool shown =
          round == 0 ? pressUntilShown(strip, fullKeys, windowShare)
                     : (typeChord(fullKeys),
                        watchStrip(strip, g_desktop, windowShare, 700ms, 10s).settled.has_value());
      if (!shown) {
        state.SkipWithError(("no editor appeared; log:\n" + running.log()).c_str());
        return;
      }
      std::this_thread::sleep_for(300ms);
      if (!drawAnnotations(3)) {
        state.SkipWithError("no focused editor to draw in");
        return;
      }
      typeChord({XK_Control_L, XK_c});
      if (!waitForStrip(strip, g_desktop, 10s)) {
        state.SkipWithError("the editor did not close on Copy + Close");
        return;
      }
      // The closed editor goes, and the last capture is written, by now.
      std::this_thread::sleep_for(1500ms);
      rounds.after.push_back(procKibibytes(running.pid(), "status", "VmRSS:"));
    }
    state.counters["idle_rss_MiB"] = rounds.idle / 1024;
    state.counters["first_round_rss_MiB"] = rounds.after.front() / 1024;
    state.counters["tenth_round_rss_MiB"] = rounds.after.back() / 1024;
    g_rounds = std::move(rounds);
  }
}
BENCHMARK(CopyAndCloseRounds)->Iterations(1)->Unit(benchmark::kMillisecond);

// The application idle and fresh, and idle again after one capture and the
// minute a closed editor's materials are kept (70 s in all).
struct AfterUse {
  double fresh = 0;
  double after = 0;
  MappingBreakdown freshBreakdown;
  MappingBreakdown afterBreakdown;
};
std::optional<AfterUse> g_afterUse;

void MemoryAfterOneCapture(benchmark::State& state) {
  state.SetLabel(programName(Program::application));
  for (auto _ : state) {
    Running running(Program::application);
    Strip strip;
    movePointer(4, 4);
    std::this_thread::sleep_for(5s);
    if (!closeWindow(strip)) {
      state.SkipWithError("the welcome window did not close");
      return;
    }
    std::this_thread::sleep_for(2s);
    AfterUse use;
    use.fresh = procKibibytes(running.pid(), "status", "VmRSS:");
    use.freshBreakdown = readMappingBreakdown(running.pid());
    if (!pressUntilShown(strip, fullKeys, windowShare)) {
      state.SkipWithError(("no editor appeared; log:\n" + running.log()).c_str());
      return;
    }
    std::this_thread::sleep_for(1s);
    if (!closeWindow(strip)) {
      state.SkipWithError("the editor did not close");
      return;
    }
    std::this_thread::sleep_for(70s);
    use.after = procKibibytes(running.pid(), "status", "VmRSS:");
    use.afterBreakdown = readMappingBreakdown(running.pid());
    state.counters["fresh_rss_MiB"] = use.fresh / 1024;
    state.counters["after_use_rss_MiB"] = use.after / 1024;
    g_afterUse = std::move(use);
  }
}
BENCHMARK(MemoryAfterOneCapture)->Iterations(1)->Unit(benchmark::kMillisecond);

void printSummary() {
  std::printf("\nSummary (medians of %d trials in %d alternating blocks; spread p25–p75)\n",
              blocks * trialsPerBlock, blocks);
  const std::pair<const char*, double> aims[] = {{"HotKeyToAreaOverlay", 1.5},
                                                 {"HotKeyToAreaOverlayHeld100ms", 1.5},
                                                 {"FullScreenHotKeyToWindow", 2.0},
                                                 {"FullScreenHotKeyToWindowHeld100ms", 2.0},
                                                 {"FullScreenHotKeyOverWindow", 2.0}};
  for (const auto& [name, aim] : aims) {
    auto& byProgram = g_results[name];
    if (!byProgram.count(Program::bare) || !byProgram.count(Program::application)) continue;
    const Samples& bare = byProgram[Program::bare];
    const Samples& application = byProgram[Program::application];
    const double ratio = application.median() / std::max(1e-9, bare.median());
    std::printf(
        "  %-34s Quillmark %.1f ms (%.1f–%.1f)  bare Qt %.1f ms (%.1f–%.1f)  "
        "%.2f× (aim ≤ %.1f×) %s\n",
        name, application.median(), application.quantile(0.25), application.quantile(0.75),
        bare.median(), bare.quantile(0.25), bare.quantile(0.75), ratio, aim,
        ratio <= aim ? "met" : "MISSED");
  }
  for (const auto& [program, memory] : g_memory) {
    std::printf(
        "  %-26s %-9s idle RSS %.1f MiB, Pss %.1f MiB; after the welcome window closed RSS %.1f "
        "MiB; shown RSS %.1f MiB, Pss %.1f MiB\n",
        "ResidentMemory", programName(program), memory.at("idle_rss") / 1024,
        memory.at("idle_pss") / 1024,
        memory.count("closed_rss") ? memory.at("closed_rss") / 1024 : 0.0,
        memory.count("shown_rss") ? memory.at("shown_rss") / 1024 : 0.0,
        memory.count("shown_pss") ? memory.at("shown_pss") / 1024 : 0.0);
  }
  if (g_memory.count(Program::bare) && g_memory.count(Program::application)) {
    const double ratio = g_memory[Program::application].at("idle_rss") /
                         std::max(1.0, g_memory[Program::bare].at("idle_rss"));
    std::printf("  %-34s %.2f× the bare tray program (aim ≤ 1.3×) %s\n", "Idle RSS", ratio,
                ratio <= 1.3 ? "met" : "MISSED");
    const double closed = g_memory[Program::application].at("closed_rss") /
                          std::max(1.0, g_memory[Program::bare].at("closed_rss"));
    std::printf("  %-34s %.2f× the bare tray program (aim ≤ 1.3×) %s\n",
                "Idle RSS, welcome window closed", closed, closed <= 1.3 ? "met" : "MISSED");
  }
  const auto breakdowns = [](const char* title, std::map<Program, MappingBreakdown>& taken) {
    // One program's alone when the filter ran only one.
    if (taken.empty()) return;
    std::printf("%s", formatBreakdowns(title, programName(Program::application),
                                       taken[Program::application], programName(Program::bare),
                                       taken[Program::bare])
                          .c_str());
  };
  breakdowns("Idle after the start, by mapping", g_idleBreakdown);
  breakdowns("Idle after the welcome window closed, by mapping", g_closedBreakdown);
  if (g_afterUse) {
    const double grown = (g_afterUse->after - g_afterUse->fresh) / 1024;
    std::printf("  %-34s fresh %.1f MiB, 70 s after one capture %.1f MiB (%+.1f MiB; aim ≤ +2) %s\n",
                "MemoryAfterOneCapture", g_afterUse->fresh / 1024, g_afterUse->after / 1024, grown,
                grown <= 2 ? "met" : "MISSED");
    std::printf("%s", formatBreakdowns("Idle 70 s after one capture against fresh, by mapping",
                                       "after", g_afterUse->afterBreakdown, "fresh",
                                       g_afterUse->freshBreakdown)
                          .c_str());
  }
  if (g_rounds && !g_rounds->after.empty()) {
    // The last capture is kept, in one bitmap of the screen's size.
    const double keptKiB = double(screenWidth) * screenHeight * 4 / 1024;
    const double first = g_rounds->after.front();
    const double tenth = g_rounds->after.back();
    const double allowed = g_rounds->idle + 1.5 * keptKiB;
    std::printf(
        "  %-34s idle %.1f MiB, after one round %.1f MiB (aim ≤ idle + 1.5 × %.1f MiB kept = "
        "%.1f MiB) %s, after ten %.1f MiB (%+.1f MiB on the first) %s\n",
        "CopyAndCloseRounds", g_rounds->idle / 1024, first / 1024, keptKiB / 1024, allowed / 1024,
        first <= allowed ? "met" : "MISSED", tenth / 1024, (tenth - first) / 1024,
        tenth <= first ? "met" : "MISSED");
  }
}

}  // namespace
}  // namespace quillmark::bench

int main(int argc, char** argv) {
  using namespace quillmark::bench;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  g_session.display =
      PrivateDisplay::start(screenWidth, screenHeight, PrivateDisplay::WindowManager::openbox);
  if (!g_session.display) {
    std::fprintf(stderr, "bench_shell_programs: Xvfb or openbox is missing, nothing measured\n");
    return 0;
  }
  if (const char* folder = std::getenv("QUILLMARK_SCREENSHOT_DIR")) g_session.screenshots = folder;
  int result = 0;
  g_session.connection = xcb_connect(g_session.display->name().c_str(), nullptr);
  if (xcb_connection_has_error(g_session.connection)) {
    std::fprintf(stderr, "bench_shell_programs: cannot connect to the private display\n");
    result = 1;
  } else {
    g_session.root = xcb_setup_roots_iterator(xcb_get_setup(g_session.connection)).data->root;
    g_session.symbols = xcb_key_symbols_alloc(g_session.connection);
    if (!paintRoot(g_session.connection,
                   QImage(QUILLMARK_SOURCE_DIR "/tests/fixtures/desktop-2560x1440.png"))) {
      std::fprintf(stderr, "bench_shell_programs: the desktop fixture is missing\n");
      result = 1;
    } else {
      movePointer(4, 4);
      Strip strip;
      strip.read(g_desktop);
      benchmark::RunSpecifiedBenchmarks();
      printSummary();
    }
    xcb_key_symbols_free(g_session.symbols);
  }
  xcb_disconnect(g_session.connection);
  benchmark::Shutdown();
  g_session.display.reset();
  return result;
}
