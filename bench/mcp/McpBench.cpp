// The round trip of a `tools/list` request through the real helper binary:
// write the request to its standard input, read the whole answer line from
// its standard output. The latencies of 1,000 calls give the median and the
// tail. The helper ends a connection after 240 messages a minute, so the
// calls are spread over five sessions of 200, each started and initialised
// outside the measurement.
//
// The same for a `tools/call` of get_app_state through copies of the helper
// and the broker in an installation made in a temporary folder, answered by
// the test host (a fixed result and one image), with the runtime and home
// folders pointed there too so that no other broker is reached.
//
// And get_operation the same way, answered by the application's own listener
// and a real workspace (the workspace bench host), each call paired with one
// to the test host so that the quotient of the two medians holds under the
// same load.
//
// And sixteen assistants of eight calls at once, and eight of eight, counted
// by how each call was answered.
//
// And 1,000 pings written before any answer is read, as a busy client sends
// them: five sessions of 200, each written in one go and then read back,
// against the same lines through a socket pair whose far end only echoes
// each line from a thread (framing and copying, no JSON-RPC). The ratio of
// the two is the cost of the helper over the bare transport.

#include "tests/broker/BrokerTestInstallation.h"
#include "tests/mcp/HelperProcess.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using quillmark::test::BrokerTestInstallation;
using quillmark::test::ChildProcess;
using quillmark::test::HelperProcess;

constexpr int callsPerSession = 200;

std::filesystem::path helperExecutable() {
  return std::filesystem::path(QUILLMARK_BINARY_DIR) /
         "Quillmark.app/Contents/Library/Helpers/QuillmarkMCP.app/Contents/MacOS/QuillmarkMCP";
}

std::unique_ptr<HelperProcess> startSession(const std::filesystem::path& helperProgram) {
  auto helper = std::make_unique<HelperProcess>(helperProgram, std::vector<std::string>{});
  helper->sendLine(
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
      R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})");
  if (!helper->readLine()) return nullptr;
  helper->sendLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  return helper;
}

double percentile(const std::vector<double>& sorted, double fraction) {
  const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1));
  return sorted[index];
}

// Microsecond latencies, reported as the median and the tail.
class Latencies {
 public:
  explicit Latencies(std::size_t expected) { m_values.reserve(expected); }
  void add(double seconds) { m_values.push_back(seconds * 1e6); }
  bool empty() const { return m_values.empty(); }
  double median() {
    sort();
    return percentile(m_values, 0.5);
  }
  void report(benchmark::State& state, const std::string& prefix = {}) {
    if (m_values.empty()) return;
    sort();
    state.counters[prefix + "median_us"] = percentile(m_values, 0.5);
    state.counters[prefix + "p90_us"] = percentile(m_values, 0.9);
    state.counters[prefix + "p99_us"] = percentile(m_values, 0.99);
    state.counters[prefix + "max_us"] = m_values.back();
  }

 private:
  void sort() { std::sort(m_values.begin(), m_values.end()); }
  std::vector<double> m_values;
};

void BM_ToolsListRoundTrip(benchmark::State& state) {
  Latencies latencies(static_cast<std::size_t>(state.max_iterations));
  std::unique_ptr<HelperProcess> helper;
  int callsInSession = callsPerSession;
  int id = 0;
  std::size_t answerBytes = 0;
  for (auto _ : state) {
    if (callsInSession == callsPerSession) {
      helper.reset();
      helper = startSession(helperExecutable());
      callsInSession = 0;
      if (!helper) {
        state.SkipWithError("the helper did not initialise");
        break;
      }
    }
    const std::string request =
        R"({"jsonrpc":"2.0","id":)" + std::to_string(++id) + R"(,"method":"tools/list"})";
    const auto start = std::chrono::steady_clock::now();
    helper->sendLine(request);
    const auto answer = helper->readLine();
    const auto end = std::chrono::steady_clock::now();
    if (!answer) {
      state.SkipWithError("the helper did not answer");
      break;
    }
    answerBytes = answer->size();
    const double seconds = std::chrono::duration<double>(end - start).count();
    state.SetIterationTime(seconds);
    latencies.add(seconds);
    ++callsInSession;
  }
  latencies.report(state);
  state.counters["answer_bytes"] = static_cast<double>(answerBytes);
}

// A private home and runtime folder for the programs this process starts
// next; each route has its own, since an installation's broker services are
// named by its bundle, not by its folder.
class PrivateFolders {
 public:
  PrivateFolders() {
    std::string pattern = "/tmp/quillmark-bench-XXXXXX";
    if (mkdtemp(pattern.data())) m_root = pattern;
  }
  ~PrivateFolders() {
    std::error_code ignored;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
  }
  PrivateFolders(const PrivateFolders&) = delete;
  PrivateFolders& operator=(const PrivateFolders&) = delete;

  const std::filesystem::path& root() const { return m_root; }

  // Points this process's environment at the folders, making them first.
  void use() const {
    const std::pair<const char*, const char*> folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "home/.config"},
        {"XDG_DATA_HOME", "home/.local/share"},
        {"XDG_CACHE_HOME", "home/.cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
    };
    for (const auto& [variable, relative] : folders) {
      const std::filesystem::path folder = m_root / relative;
      std::filesystem::create_directories(folder);
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
      setenv(variable, folder.c_str(), 1);
    }
  }

 private:
  std::filesystem::path m_root;
};

// tools/call requests through copies of the helper and the broker in an
// installation of their own, answered by `hostProgram` as the application.
class ToolCallRoute {
 public:
  // nullptr when the broker or the host did not start.
  static std::unique_ptr<ToolCallRoute> start(const std::filesystem::path& hostProgram) {
    auto route = std::unique_ptr<ToolCallRoute>(new ToolCallRoute());
    if (route->m_folders.root().empty()) return nullptr;
    route->m_folders.use();
    route->m_installation = BrokerTestInstallation::create(route->m_folders.root() / "install");
    BrokerTestInstallation::installCopy(helperExecutable(), route->m_installation.helperExecutable);
    BrokerTestInstallation::installCopy(hostProgram, route->m_installation.appExecutable);
    route->m_broker = route->m_installation.startBroker();
    if (!route->m_broker) return nullptr;
    route->m_host = ChildProcess::start(route->m_installation.appExecutable);
    if (!route->m_host || route->m_host->readLine() != "registered") return nullptr;
    return route;
  }

  // Seconds from writing the call of `tool` with `arguments` (a JSON object)
  // to reading its whole answer; nullopt unless the answer holds `expected`.
  // A new helper session, started outside the time, every 200 calls.
  std::optional<double> call(const std::string& tool, const std::string& arguments,
                             std::string_view expected) {
    if (!m_helper || m_callsInSession == callsPerSession) {
      m_helper.reset();
      m_folders.use();
      m_helper = startSession(m_installation.helperExecutable);
      m_callsInSession = 0;
      if (!m_helper) return std::nullopt;
    }
    const std::string request = R"({"jsonrpc":"2.0","id":)" + std::to_string(++m_id) +
                                R"(,"method":"tools/call","params":{"name":")" + tool +
                                R"(","arguments":)" + arguments + "}}";
    const auto start = std::chrono::steady_clock::now();
    m_helper->sendLine(request);
    const auto answer = m_helper->readLine();
    const auto end = std::chrono::steady_clock::now();
    ++m_callsInSession;
    if (!answer || answer->find(expected) == std::string::npos) return std::nullopt;
    m_answerBytes = answer->size();
    return std::chrono::duration<double>(end - start).count();
  }

  std::size_t answerBytes() const { return m_answerBytes; }
  pid_t hostProcess() const { return m_host->pid(); }

  // A helper session of its own, initialised, in this route's folders.
  std::unique_ptr<HelperProcess> session() {
    m_folders.use();
    return startSession(m_installation.helperExecutable);
  }

 private:
  ToolCallRoute() = default;

  // Declared in the order of need: the helper ends before the host and the
  // broker it talks to, and the folders go last.
  PrivateFolders m_folders;
  BrokerTestInstallation m_installation;
  std::unique_ptr<ChildProcess> m_broker;
  std::unique_ptr<ChildProcess> m_host;
  std::unique_ptr<HelperProcess> m_helper;
  int m_callsInSession = 0;
  int m_id = 0;
  std::size_t m_answerBytes = 0;
};

// The installation's own peer program is the test host.
const std::filesystem::path& testHostProgram = BrokerTestInstallation::peerProgram();
constexpr const char* hostAnswer = R"("isError":false)";

void BM_ToolCallRoundTrip(benchmark::State& state) {
  const auto route = ToolCallRoute::start(testHostProgram);
  if (!route) {
    state.SkipWithError("the broker or the test host did not start");
    return;
  }
  Latencies latencies(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    const auto seconds = route->call("get_app_state", "{}", hostAnswer);
    if (!seconds) {
      state.SkipWithError("the helper did not answer with the host's result");
      break;
    }
    state.SetIterationTime(*seconds);
    latencies.add(*seconds);
  }
  latencies.report(state);
  state.counters["answer_bytes"] = static_cast<double>(route->answerBytes());
}

// get_operation of a retained commit through the application's own listener
// and a real workspace, each call followed by the test host's get_app_state
// above through an installation of its own, so that both see the same load
// on the machine. The time is the workspace's; host_ratio is the quotient of
// the two medians.
void BM_GetOperationRoundTrip(benchmark::State& state) {
  const auto workspace = ToolCallRoute::start(QUILLMARK_WORKSPACE_BENCH_HOST);
  const auto host = ToolCallRoute::start(testHostProgram);
  if (!workspace || !host) {
    state.SkipWithError("a broker or an application host did not start");
    return;
  }
  const auto expected = static_cast<std::size_t>(state.max_iterations);
  Latencies latencies(expected);
  Latencies hostLatencies(expected);
  for (auto _ : state) {
    const auto seconds = workspace->call("get_operation", R"({"idempotency_key":"bench-commit"})",
                                         R"("status":"committed")");
    const auto hostSeconds = host->call("get_app_state", "{}", hostAnswer);
    if (!seconds || !hostSeconds) {
      state.SkipWithError("a helper did not answer with its application's result");
      break;
    }
    state.SetIterationTime(*seconds);
    latencies.add(*seconds);
    hostLatencies.add(*hostSeconds);
  }
  if (latencies.empty()) return;
  state.counters["host_ratio"] = latencies.median() / hostLatencies.median();
  latencies.report(state);
  hostLatencies.report(state, "host_");
  state.counters["answer_bytes"] = static_cast<double>(workspace->answerBytes());
}

std::string pingLines(int count) {
  std::string lines;
  for (int id = 1; id <= count; ++id)
    lines += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"ping"})" + "\n";
  return lines;
}

// Seconds from writing the pings of one session to reading the last answer;
// negative when the helper did not answer them all.
double pipelinedSession(const std::string& lines, int count) {
  const auto helper = startSession(helperExecutable());
  if (!helper) return -1;
  const auto start = std::chrono::steady_clock::now();
  helper->sendLine(lines.substr(0, lines.size() - 1));
  for (int answered = 0; answered < count; ++answered) {
    if (!helper->readLine()) return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same lines through a socket pair that echoes them back whole.
double rawSession(const std::string& lines, int count) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  std::thread echo([far = ends[1], count] {
    std::vector<char> chunk(16'384);
    std::string pending;
    int echoed = 0;
    while (echoed < count) {
      const ssize_t got = ::read(far, chunk.data(), chunk.size());
      if (got <= 0) break;
      pending.append(chunk.data(), std::size_t(got));
      std::size_t start = 0;
      for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos;
           start = end + 1) {
        const std::string_view line(pending.data() + start, end - start + 1);
        if (::write(far, line.data(), line.size()) != ssize_t(line.size())) return;
        ++echoed;
      }
      pending.erase(0, start);
    }
  });
  const auto begin = std::chrono::steady_clock::now();
  bool complete = ::write(ends[0], lines.data(), lines.size()) == ssize_t(lines.size());
  std::vector<char> chunk(16'384);
  int received = 0;
  while (complete && received < count) {
    const ssize_t got = ::read(ends[0], chunk.data(), chunk.size());
    if (got <= 0) {
      complete = false;
      break;
    }
    received += int(std::count(chunk.data(), chunk.data() + got, '\n'));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ::shutdown(ends[0], SHUT_RDWR);
  echo.join();
  close(ends[0]);
  close(ends[1]);
  return complete ? seconds : -1;
}

void BM_PipelinedPings(benchmark::State& state) {
  constexpr int sessions = 5;
  const std::string lines = pingLines(callsPerSession);
  double helperTotal = 0;
  double rawTotal = 0;
  for (auto _ : state) {
    double helper = 0;
    double raw = 0;
    for (int session = 0; session < sessions; ++session) {
      const double helperSeconds = pipelinedSession(lines, callsPerSession);
      const double rawSeconds = rawSession(lines, callsPerSession);
      if (helperSeconds < 0 || rawSeconds < 0) {
        state.SkipWithError("the pings were not all answered");
        return;
      }
      helper += helperSeconds;
      raw += rawSeconds;
    }
    state.SetIterationTime(helper);
    helperTotal += helper;
    rawTotal += raw;
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["pings"] = sessions * callsPerSession;
  state.counters["helper_ms"] = helperTotal / iterations * 1e3;
  state.counters["raw_ms"] = rawTotal / iterations * 1e3;
  state.counters["ratio"] = helperTotal / rawTotal;
}

// A process's resident size ("VmRSS") or its peak since it started
// ("VmHWM"), in bytes.
double residentBytes(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(std::string(field) + ":", 0) == 0)
      return std::stod(line.substr(field.size() + 1)) * 1024;
  }
  return 0;
}

constexpr double mebibyte = 1024.0 * 1024.0;

// The arguments of the large calls, each about 30 MB (under the 32 MiB
// limit): one long string beside what get_app_state takes; 7.5 million
// `[1]` in one array (a message whose cost is its shape: every element a
// container of its own); 2.4 million keys.
enum class LargeShape { longString = 0, nestedArrays = 1, manyKeys = 2 };

std::string largeArguments(LargeShape shape) {
  switch (shape) {
    case LargeShape::longString:
      return R"({"padding":")" + std::string(30u * 1024 * 1024, 'a') + R"("})";
    case LargeShape::nestedArrays: {
      std::string text = R"({"x":[)";
      text.reserve(30'000'007);
      for (int index = 0; index < 7'500'000; ++index) text += index == 0 ? "[1]" : ",[1]";
      return text + "]}";
    }
    case LargeShape::manyKeys: {
      std::string text = "{";
      text.reserve(29'000'000);
      char key[16];
      for (int index = 0; index < 2'400'000; ++index) {
        std::snprintf(key, sizeof key, "%s\"%07d\":1", index == 0 ? "" : ",", index);
        text += key;
      }
      return text + "}";
    }
  }
  return "{}";
}

// Large tool calls through the helper, the broker and the application's own
// listener and workspace (the workspace bench host), as a heavy client sends
// them: one call, eight of them written before any answer is read, and two
// helpers with eight each, of each shape. get_app_state takes none of these
// arguments, so each call is refused: what is measured is what the layers
// keep of a message on its way.
//
// helper_peak_MiB is the highest peak of a helper (its VmHWM), helper_idle_MiB
// its size once initialised, largest_MiB the largest message in flight;
// helper_ratio = (peak - idle) / largest. app_growth_MiB is the application's
// peak above its size before the calls, app_ratio that over the bytes of the
// messages it held at once (a helper sends at most four ordinary calls at a
// time); app_after_MiB and helper_after_MiB are the sizes above those before,
// 5 s after the last answer.
void BM_LargeToolCallMemory(benchmark::State& state) {
  const int helpers = static_cast<int>(state.range(0));
  const int callsEach = static_cast<int>(state.range(1));
  const std::string arguments = largeArguments(static_cast<LargeShape>(state.range(2)));
  for (auto _ : state) {
    const auto route = ToolCallRoute::start(QUILLMARK_WORKSPACE_BENCH_HOST);
    if (!route) {
      state.SkipWithError("the broker or the workspace host did not start");
      return;
    }
    std::vector<std::unique_ptr<HelperProcess>> sessions;
    for (int index = 0; index < helpers; ++index) {
      sessions.push_back(route->session());
      if (!sessions.back()) {
        state.SkipWithError("a helper did not initialise");
        return;
      }
    }
    // Settled after the initialisation.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    double helperIdle = 0;
    for (const auto& session : sessions)
      helperIdle = std::max(helperIdle, residentBytes(session->pid(), "VmRSS"));
    const double appBefore = residentBytes(route->hostProcess(), "VmRSS");
    const auto start = std::chrono::steady_clock::now();
    int id = 0;
    std::vector<std::thread> writers;
    for (const auto& session : sessions) {
      std::vector<int> ids;
      for (int call = 0; call < callsEach; ++call) ids.push_back(++id);
      // Written from threads: a helper that stops reading must not hold the
      // other's calls back.
      writers.emplace_back([helper = session.get(), ids, &arguments] {
        for (const int call : ids) {
          helper->sendLine(R"({"jsonrpc":"2.0","id":)" + std::to_string(call) +
                           R"(,"method":"tools/call","params":{"name":"get_app_state",)"
                           R"("arguments":)" +
                           arguments + "}}");
        }
      });
    }
    bool answered = true;
    for (const auto& session : sessions) {
      for (int call = 0; call < callsEach; ++call)
        answered = answered && session->readLine(std::chrono::seconds(120)).has_value();
    }
    for (std::thread& writer : writers) writer.join();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!answered) {
      state.SkipWithError("a call was not answered");
      return;
    }
    double helperPeak = 0;
    for (const auto& session : sessions)
      helperPeak = std::max(helperPeak, residentBytes(session->pid(), "VmHWM"));
    const double appGrowth = residentBytes(route->hostProcess(), "VmHWM") - appBefore;
    std::this_thread::sleep_for(std::chrono::seconds(5));
    double helperAfter = 0;
    for (const auto& session : sessions)
      helperAfter = std::max(helperAfter, residentBytes(session->pid(), "VmRSS"));
    const double appAfter = residentBytes(route->hostProcess(), "VmRSS") - appBefore;
    const double message = static_cast<double>(arguments.size() + 100);
    const double held = message * std::min(callsEach, 4) * helpers;
    state.counters["largest_MiB"] = message / mebibyte;
    state.counters["helper_idle_MiB"] = helperIdle / mebibyte;
    state.counters["helper_peak_MiB"] = helperPeak / mebibyte;
    state.counters["helper_ratio"] = (helperPeak - helperIdle) / message;
    state.counters["helper_after_MiB"] = (helperAfter - helperIdle) / mebibyte;
    state.counters["app_growth_MiB"] = appGrowth / mebibyte;
    state.counters["app_ratio"] = appGrowth / held;
    state.counters["app_after_MiB"] = appAfter / mebibyte;
  }
}

// Many assistants calling at once: `sessions` helpers each write `calls`
// get_operation calls (a recovery tool, of which a helper lets 8 run) before
// any answer is read, through one broker to the application's own listener
// and workspace. Each answer is counted by what it says: the result, the
// workspace's DOCUMENT_BUSY (to retry), the transport's REQUEST_INTERRUPTED,
// or anything else. `answered` is the calls that the application answered
// (result or busy), per round.
void BM_ConcurrentAssistants(benchmark::State& state) {
  const int helpers = static_cast<int>(state.range(0));
  const int callsEach = static_cast<int>(state.range(1));
  const auto route = ToolCallRoute::start(QUILLMARK_WORKSPACE_BENCH_HOST);
  if (!route) {
    state.SkipWithError("the broker or the workspace host did not start");
    return;
  }
  double results = 0, busy = 0, interrupted = 0, other = 0;
  std::string otherExample;
  for (auto _ : state) {
    std::vector<std::unique_ptr<HelperProcess>> sessions;
    for (int index = 0; index < helpers; ++index) {
      sessions.push_back(route->session());
      if (!sessions.back()) {
        state.SkipWithError("a helper did not initialise");
        return;
      }
    }
    const auto start = std::chrono::steady_clock::now();
    std::string lines;
    for (int call = 1; call <= callsEach; ++call) {
      lines += R"({"jsonrpc":"2.0","id":)" + std::to_string(call) +
               R"(,"method":"tools/call","params":{"name":"get_operation",)"
               R"("arguments":{"idempotency_key":"bench-commit"}}})"
               "\n";
    }
    lines.pop_back();
    for (const auto& session : sessions) session->sendLine(lines);
    for (const auto& session : sessions) {
      for (int call = 0; call < callsEach; ++call) {
        const std::string answer = session->readLine(std::chrono::seconds(120)).value_or("");
        if (answer.find(R"("status":"committed")") != std::string::npos) {
          ++results;
        } else if (answer.find("DOCUMENT_BUSY") != std::string::npos) {
          ++busy;
        } else if (answer.find("REQUEST_INTERRUPTED") != std::string::npos) {
          ++interrupted;
        } else {
          ++other;
          if (otherExample.empty()) otherExample = answer.substr(0, 300);
        }
      }
    }
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["calls"] = helpers * callsEach;
  state.counters["answered"] = (results + busy) / rounds;
  state.counters["results"] = results / rounds;
  state.counters["busy"] = busy / rounds;
  state.counters["interrupted"] = interrupted / rounds;
  state.counters["other"] = other / rounds;
  if (!otherExample.empty()) state.SetLabel(otherExample);
}

BENCHMARK(BM_ToolsListRoundTrip)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToolCallRoundTrip)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetOperationRoundTrip)
    ->Iterations(1000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipelinedPings)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeToolCallMemory)
    ->ArgNames({"helpers", "calls", "shape"})
    ->ArgsProduct({{1}, {1, 8}, {0, 1, 2}})
    ->Args({2, 8, 0})
    ->Args({2, 8, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConcurrentAssistants)
    ->ArgNames({"sessions", "calls"})
    ->Args({8, 8})
    ->Args({16, 8})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
