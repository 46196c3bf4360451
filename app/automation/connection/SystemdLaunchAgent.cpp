/*
 * Installs, recognises, renews and removes the pair of systemd user units, a socket and a service,
 * through which the broker is started on demand. SystemdUnits::make renders both texts from the
 * installation, and SystemdLaunchAgent compares them with the files in the unit folder to tell its
 * state, so the files themselves are the record of registration. Files that differ are replaced by
 * renewAgent when writtenByUs recognises both. Without a user manager no units are written, and
 * unregistering ends the running broker directly instead.
 */
#include "app/automation/connection/SystemdLaunchAgent.h"

#include "app/automation/connection/BrokerProcess.h"
#include "platform/files/AtomicWrite.h"
#include "platform/files/StandardLocations.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

extern char** environ;

namespace quillmark {

namespace fs = std::filesystem;

namespace {

AutomationFailure agentFailure(std::string message) {
  return AutomationFailure("CONNECTION_FAILED", std::move(message), Committed::no, Retryable::no);
}

// These names become file names, words of unit settings and systemctl arguments. Refusing '/'
// keeps a unit inside its folder, refusing '%' and spaces keeps the settings literal, and refusing
// a leading '-' keeps systemctl from reading a name as an option.
bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == ':';
  });
}

// The executable word of an ExecStart line, quoted: specifiers kept literal.
// systemd takes no variables there and refuses quotes and backslashes in an
// executable's name, and a control character would end the setting, so such
// paths cannot be written at all.
std::optional<std::string> quotedExecutable(const std::string& path) {
  std::string quoted = "\"";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '"' || c == '\\') return std::nullopt;
    // A doubled '%' stands for one literal '%' in a unit file: /opt/50%/broker is written as
    // "/opt/50%%/broker".
    if (c == '%') quoted += '%';
    quoted += c;
  }
  return quoted + "\"";
}

std::optional<std::string> readText(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Every unit we write starts with this line, whatever else a build changes;
// a later build takes a file with this line anywhere in it for its own.
constexpr std::string_view unitMarker =
    "# Written by Quillmark for its assistants; Quillmark replaces this file.";

bool hasMarkerLine(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    // On a last line without a newline, find gives npos and min brings it down to the text's size;
    // start then passes the end and the loop stops.
    const std::size_t end = std::min(text.find('\n', start), text.size());
    if (text.substr(start, end - start) == unitMarker) return true;
    start = end + 1;
  }
  return false;
}

std::string unmarkedSocket(const std::string& serviceUnit,
                           const AutomationInstallation& installation) {
  // writtenByUs compares this text as a whole with socket files that have no marker, so a change
  // of wording here makes such files count as foreign.
  std::ostringstream socket;
  socket << "[Unit]\n"
         << "Description=Quillmark assistant service sockets\n\n"
         << "[Socket]\n"
         << "ListenStream=%t/quillmark/" << installation.helperService() << "\n"
         << "ListenStream=%t/quillmark/" << installation.hostService() << "\n"
         << "DirectoryMode=0700\n"
         << "SocketMode=0600\n"
         << "Service=" << serviceUnit << "\n\n"
         << "[Install]\n"
         << "WantedBy=sockets.target\n";
  return socket.str();
}

// Up to the executable word, which comes last on the last line.
std::string serviceTextBeforeCommand(const std::string& socketUnit) {
  // Used both to write the service and to recognise unmarked ones, so the wording has to stay the
  // same for both.
  return "[Unit]\n"
         "Description=Quillmark assistant service\n"
         "Requires=" +
         socketUnit +
         "\n\n"
         "[Service]\n"
         "ExecStart=";
}

// The service as builds before the marker wrote it, for whatever broker:
// its wording with one quoted executable.
bool isUnmarkedService(std::string_view text, const std::string& socketUnit) {
  const std::string before = serviceTextBeforeCommand(socketUnit);
  if (!text.starts_with(before) || !text.ends_with('\n')) return false;
  // The subtraction cannot wrap: the prefix ends in '=' and the text in a newline, so the text is
  // at least one character longer. The final 1 drops that newline.
  const std::string_view command = text.substr(before.size(), text.size() - before.size() - 1);
  // The size check keeps a single quote character from passing as both the opening and the closing
  // one.
  if (command.size() < 2 || command.front() != '"' || command.back() != '"') return false;
  const std::string_view path = command.substr(1, command.size() - 2);
  return std::none_of(path.begin(), path.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || c == '"' || c == '\\';
  });
}

}  // namespace

std::optional<int> runCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers lead into the strings of `arguments`, which outlive the spawn; the cast is there
  // because posix_spawnp takes non-const pointers.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    return std::nullopt;
  }
  int status = 0;
  // A signal to this process can interrupt the wait; trying again is what gets the child reaped
  // and its status read.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Follows the shell's convention for a child ended by a signal: SIGKILL, number 9, gives 137.
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool userManagerAvailable() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  std::error_code error;
  // The socket's presence stands for a running user manager. The overload with an error code makes
  // a missing or unreadable path false instead of throwing.
  return fs::is_socket(fs::path(runtime) / "systemd" / "private", error);
}

std::optional<fs::path> systemdUserUnitFolder() {
  // A relative XDG_CONFIG_HOME is passed over like an unset one, and the folder under home is
  // used.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
    return fs::path(config) / "systemd" / "user";
  }
  auto home = homeFolder();
  if (!home) return std::nullopt;
  return *home / ".config" / "systemd" / "user";
}

std::optional<SystemdUnits> SystemdUnits::make(const AutomationInstallation& installation) {
  std::string name = installation.agentPlist();
  constexpr std::string_view suffix = ".plist";
  if (name.ends_with(suffix)) name.erase(name.size() - suffix.size());
  if (!isPlainName(name) || !isPlainName(installation.helperService()) ||
      !isPlainName(installation.hostService())) {
    return std::nullopt;
  }
  const auto command = quotedExecutable(installation.brokerExecutable().string());
  if (!command) return std::nullopt;

  SystemdUnits units;
  units.name = name;
  const std::string marker = std::string(unitMarker) + "\n";
  units.unmarkedSocketText = unmarkedSocket(units.serviceUnit(), installation);
  // Both forms are kept: the marked text is what gets written and what status expects, the
  // unmarked one serves to recognise older files.
  units.socketText = marker + units.unmarkedSocketText;
  units.serviceText = marker + serviceTextBeforeCommand(units.socketUnit()) + *command + "\n";
  return units;
}

bool SystemdUnits::writtenByUs(std::string_view socket, std::string_view service) const {
  const bool socketOurs = hasMarkerLine(socket) || socket == unmarkedSocketText;
  // Both files have to pass. A marked socket beside a service written by hand gives false, so the
  // pair is left alone.
  const bool serviceOurs = hasMarkerLine(service) || isUnmarkedService(service, socketUnit());
  return socketOurs && serviceOurs;
}

// The units are made from `installation` before it is moved into its member. Members are
// initialised in the order of their declaration, so m_units has to stay declared ahead of
// m_installation.
SystemdLaunchAgent::SystemdLaunchAgent(AutomationInstallation installation, fs::path unitFolder,
                                       bool userManager, CommandRunner runner,
                                       BrokerEnder endBroker)
    : m_units(SystemdUnits::make(installation)),
      m_installation(std::move(installation)),
      m_folder(std::move(unitFolder)),
      m_userManager(userManager),
      m_runner(std::move(runner)),
      m_endBroker(endBroker ? std::move(endBroker) : BrokerEnder(endOurListeningBroker)) {}

LaunchAgentStatus SystemdLaunchAgent::status() {
  std::error_code error;
  // Comes first because the comparisons below dereference m_units.
  if (!m_units || !fs::is_regular_file(m_installation.brokerExecutable(), error)) {
    return LaunchAgentStatus::notFound;
  }
  // Nobody would read the units: the application starts the broker itself.
  if (!m_userManager) return LaunchAgentStatus::enabled;
  // A file that cannot be read gives an empty optional, which equals no text, so a missing unit
  // counts as not registered just as a changed one does.
  const bool ours = readText(m_folder / m_units->socketUnit()) == m_units->socketText &&
                    readText(m_folder / m_units->serviceUnit()) == m_units->serviceText;
  return ours ? LaunchAgentStatus::enabled : LaunchAgentStatus::notRegistered;
}

void SystemdLaunchAgent::registerAgent() {
  // Passing this check also guarantees that m_units holds a value for the rest of the method.
  if (status() == LaunchAgentStatus::notFound) {
    throw agentFailure("The assistant service is not part of this installation.");
  }
  if (!m_userManager) return;
  std::error_code error;
  fs::create_directories(m_folder, error);
  AtomicWriteOptions options;
  options.permissions = FilePermissions::standard;
  // The service goes first, so the socket unit never lands in the folder ahead of the service it
  // names. If the second write fails, status still reads as not registered, since it needs both
  // files.
  for (const auto& [unit, text] : {std::pair{m_units->serviceUnit(), m_units->serviceText},
                                   std::pair{m_units->socketUnit(), m_units->socketText}}) {
    if (auto written =
            writeFileAtomically(m_folder / unit, QByteArray::fromStdString(text), options);
        !written) {
      throw agentFailure("The assistant service could not be installed: " +
                         written.error().message);
    }
  }
  // Just the socket is enabled and started; systemd starts the service when a connection arrives.
  const auto exit = m_runner({"systemctl", "--user", "enable", "--now", m_units->socketUnit()});
  // An empty result, from a command that could not be run, also differs from 0 and is handled as a
  // failure.
  if (exit != 0) {
    // Leave nothing that would read as enabled.
    fs::remove(m_folder / m_units->socketUnit(), error);
    fs::remove(m_folder / m_units->serviceUnit(), error);
    throw agentFailure("The assistant service could not be enabled.");
  }
}

bool SystemdLaunchAgent::renewAgent() {
  // Units that match this build need no renewal, and without a user manager status never gives
  // notRegistered, so nothing is rewritten there.
  if (status() != LaunchAgentStatus::notRegistered) return false;
  const auto socket = readText(m_folder / m_units->socketUnit());
  const auto service = readText(m_folder / m_units->serviceUnit());
  // One missing file is enough to decline: renewal replaces a complete pair and does not install a
  // new one.
  if (!socket || !service || !m_units->writtenByUs(*socket, *service)) return false;
  registerAgent();
  return true;
}

void SystemdLaunchAgent::unregisterAgent() {
  if (!m_units) return;
  if (!m_userManager) {
    // The broker the application started runs in a session of its own and
    // outlives it; switching off is what ends it.
    if (!m_endBroker(m_installation)) {
      throw agentFailure("The assistant service could not be stopped.");
    }
    // Units an earlier build wrote here anyway are of no use.
    const auto socket = readText(m_folder / m_units->socketUnit());
    const auto service = readText(m_folder / m_units->serviceUnit());
    // Returning here still counts as success: the broker has ended, and files not recognised as
    // ours stay where they are.
    if (!socket || !service || !m_units->writtenByUs(*socket, *service)) return;
  } else {
    // Stops and disables both units while their files still exist; a failure throws before either
    // file is removed.
    const auto exit = m_runner(
        {"systemctl", "--user", "disable", "--now", m_units->socketUnit(), m_units->serviceUnit()});
    if (exit != 0) throw agentFailure("The assistant service could not be disabled.");
  }
  for (const auto& unit : {m_units->socketUnit(), m_units->serviceUnit()}) {
    std::error_code error;
    // Removing a file that is already gone sets no error, so unregistering twice does not fail at
    // this step.
    fs::remove(m_folder / unit, error);
    if (error) {
      throw agentFailure("The assistant service could not be removed: " +
                         (m_folder / unit).string());
    }
  }
}

}  // namespace quillmark
