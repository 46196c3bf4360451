#include "shared/automation/AutomationInstallation.h"

#include "platform/ipc/PeerCredentials.h"
#include "shared/automation/AutomationBundle.h"
#include "shared/automation/LaunchStoppedStore.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <unistd.h>

#include <array>
#include <string_view>
#include <vector>

namespace quillmark {

namespace {

constexpr const char* helperBundleName = "QuillmarkMCP.app";
constexpr const char* brokerBundleName = "QuillmarkAutomationBroker.app";
constexpr const char* helperExecutableName = "QuillmarkMCP";
constexpr const char* brokerExecutableName = "QuillmarkAutomationBroker";

AutomationFailure failure(const char* code, const char* message) {
  return AutomationFailure(code, message, Committed::no, Retryable::no);
}

AutomationFailure unsupported() {
  return failure("INCOMPATIBLE_VERSION",
                 "This Quillmark installation does not contain assistant connection support.");
}

AutomationFailure unknownRole() {
  return failure("INCOMPATIBLE_VERSION", "Unknown assistant component role.");
}

AutomationFailure signaturesInvalid() {
  return failure("ACCESS_DENIED",
                 "The installed Quillmark components do not have valid matching signatures.");
}

bool isAlphanumeric(char32_t scalar) {
  switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
      return true;
    default:
      return false;
  }
}

// Every character a letter, mark or digit, or one of `extra`.
bool hasOnly(const std::string& text, std::u32string_view extra) {
  const QString string = QString::fromStdString(text);
  for (char32_t scalar : string.toUcs4()) {
    if (!isAlphanumeric(scalar) && extra.find(scalar) == std::u32string_view::npos) return false;
  }
  return true;
}

std::size_t graphemeCount(const std::string& text) {
  const QString string = QString::fromStdString(text);
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, string);
  std::size_t count = 0;
  while (clusters.toNextBoundary() > 0) ++count;
  return count;
}

bool validRole(const std::string& role) {
  return role == "app" || role == "helper" || role == "broker";
}

bool validMachService(const std::string& name) {
  const std::size_t length = graphemeCount(name);
  return length >= 11 && length <= 99 && hasOnly(name, U".-");
}

bool validAppIdentifier(const std::string& identifier) {
  return identifier.starts_with("com.torvanel.quillmark") && identifier.size() <= 149 &&
         hasOnly(identifier, U".-");
}

bool validExecutableName(const std::string& name) {
  return !name.empty() && name.size() <= 99 && name.find('/') == std::string::npos && name != "." &&
         name != "..";
}

bool validTeamIdentifier(const std::string& team) {
  return team.size() == 10 && hasOnly(team, U"");
}

std::string requirementText(const std::string& signingIdentifier, const std::string& team) {
  return "identifier \"" + signingIdentifier +
         "\" and anchor apple generic and certificate leaf[subject.OU] = \"" + team + "\"";
}

std::filesystem::path helperBundle(const std::filesystem::path& appURL, const char* bundleName) {
  return appURL / "Contents" / "Library" / "Helpers" / bundleName;
}

// The path's components without its root.
std::vector<std::string> components(const std::filesystem::path& path) {
  std::vector<std::string> parts;
  for (const auto& part : path.relative_path()) parts.push_back(part.string());
  return parts;
}

std::filesystem::path removingLastComponents(std::filesystem::path path, std::size_t count) {
  for (std::size_t index = 0; index < count && path.has_relative_path(); ++index) {
    path = path.parent_path();
  }
  return path;
}

}  // namespace

Expected<AutomationInstallation, AutomationFailure> AutomationInstallation::make(
    const std::filesystem::path& appURL, const AutomationBundle& configuration) {
  // In the order of their rules; the first missing or broken key ends it.
  const std::string* role = configuration.string("QuillmarkAutomationRole");
  if (!role || !validRole(*role)) return unexpected(unsupported());
  const std::string* machService = configuration.string("QuillmarkAutomationMachService");
  if (!machService || !validMachService(*machService)) return unexpected(unsupported());
  const std::string* appIdentifier = configuration.string("QuillmarkAutomationAppIdentifier");
  if (!appIdentifier || !validAppIdentifier(*appIdentifier)) return unexpected(unsupported());
  const std::string* executable = configuration.string("QuillmarkAutomationAppExecutable");
  if (!executable || !validExecutableName(*executable)) return unexpected(unsupported());
  const std::string* team = configuration.string("QuillmarkAutomationTeamIdentifier");
  if (!team || !validTeamIdentifier(*team)) return unexpected(unsupported());

  AutomationInstallation installation;
  installation.m_appURL = standardizedPath(appURL);
  installation.m_helperURL = helperBundle(installation.m_appURL, helperBundleName);
  installation.m_brokerURL = helperBundle(installation.m_appURL, brokerBundleName);
  installation.m_hostService = *machService + ".app";
  installation.m_helperService = *machService + ".helper";
  installation.m_agentPlist = *appIdentifier + ".automation.plist";
  installation.m_appExecutable = installation.m_appURL / "Contents" / "MacOS" / *executable;
  installation.m_helperExecutable =
      installation.m_helperURL / "Contents" / "MacOS" / helperExecutableName;
  installation.m_appRequirement = requirementText(*appIdentifier, *team);
  installation.m_helperRequirement = requirementText(*appIdentifier + ".mcp", *team);
  installation.m_brokerRequirement = requirementText(*appIdentifier + ".automation-broker", *team);
  installation.m_componentRole = *role;
  return installation;
}

Expected<AutomationInstallation, AutomationFailure> AutomationInstallation::make(
    const std::filesystem::path& appURL) {
  auto bundle = AutomationBundle::open(appURL);
  if (!bundle) return unexpected(unsupported());
  return make(appURL, *bundle);
}

Expected<AutomationInstallation, AutomationFailure> AutomationInstallation::enclosingApp(
    const std::optional<std::filesystem::path>& bundleURL) {
  auto bundle = bundleURL ? AutomationBundle::open(*bundleURL) : AutomationBundle::main();
  const std::string* role = bundle ? bundle->string("QuillmarkAutomationRole") : nullptr;
  if (!role) {
    return unexpected(failure("SOURCE_UNAVAILABLE",
                              "Run the helper bundled inside the installed Quillmark app."));
  }
  std::filesystem::path appURL;
  if (*role == "app") {
    appURL = bundle->url;
  } else if (*role == "helper" || *role == "broker") {
    appURL = removingLastComponents(bundle->url, 4);
    const auto expected =
        helperBundle(appURL, *role == "helper" ? helperBundleName : brokerBundleName);
    if (bundle->url != expected) {
      return unexpected(
          failure("ACCESS_DENIED", "Run the helper from its associated Quillmark installation."));
    }
  } else {
    return unexpected(unknownRole());
  }
  auto installation = make(appURL, *bundle);
  if (!installation || bundleURL) return installation;
  return installation->currentProcessLocation();
}

Expected<AutomationInstallation, AutomationFailure> AutomationInstallation::currentProcessLocation()
    const {
  return locationFromExecutable(executableURL(::getpid()));
}

Expected<AutomationInstallation, AutomationFailure> AutomationInstallation::locationFromExecutable(
    const std::optional<std::filesystem::path>& executable) const {
  if (!executable) {
    return unexpected(
        failure("ACCESS_DENIED", "The running assistant component could not be located."));
  }
  auto located =
      appURLForExecutable(*executable, m_componentRole, m_appExecutable.filename().string());
  if (!located) return unexpected(std::move(located).error());
  if (*located == resolvingSymlinks(m_appURL)) return *this;
  return relocated(*located);
}

Expected<std::filesystem::path, AutomationFailure> AutomationInstallation::appURLForExecutable(
    const std::filesystem::path& executable, const std::string& role,
    const std::string& appExecutableName) {
  std::vector<std::string> expected;
  if (role == "app") {
    expected = {"Contents", "MacOS", appExecutableName};
  } else if (role == "helper") {
    expected = {"Contents", "Library", "Helpers",           helperBundleName,
                "Contents", "MacOS",   helperExecutableName};
  } else if (role == "broker") {
    expected = {"Contents", "Library", "Helpers",           brokerBundleName,
                "Contents", "MacOS",   brokerExecutableName};
  } else {
    return unexpected(unknownRole());
  }
  const std::filesystem::path standardized = standardizedPath(executable);
  const std::vector<std::string> parts = components(standardized);
  bool matches = parts.size() >= expected.size();
  for (std::size_t index = 0; matches && index < expected.size(); ++index) {
    matches = parts[parts.size() - expected.size() + index] == expected[index];
  }
  if (!matches) {
    return unexpected(failure("ACCESS_DENIED",
                              "Run the component inside its associated Quillmark installation."));
  }
  std::filesystem::path appURL = removingLastComponents(standardized, expected.size());
  if (appURL.extension() != ".app") {
    return unexpected(failure("ACCESS_DENIED", "The associated Quillmark app is unavailable."));
  }
  return appURL;
}

std::optional<std::filesystem::path> AutomationInstallation::executableURL(
    pid_t processIdentifier) {
  return processExecutable(processIdentifier);
}

bool AutomationInstallation::matchesExecutable(pid_t processIdentifier,
                                               const std::filesystem::path& executable) {
  return processRunsExecutable(processIdentifier, executable);
}

Expected<std::string, AutomationFailure> AutomationInstallation::requirement(
    const std::filesystem::path& bundleURL) {
  auto bundle = AutomationBundle::open(bundleURL);
  if (!bundle) return unexpected(signaturesInvalid());
  const std::string* executable = bundle->string("CFBundleExecutable");
  const std::string* identifier = bundle->string("CFBundleIdentifier");
  const std::string* team = bundle->string("QuillmarkAutomationTeamIdentifier");
  if (!executable || !validExecutableName(*executable) || !identifier || identifier->empty() ||
      !team || team->empty()) {
    return unexpected(signaturesInvalid());
  }
  if (!isProtectedExecutable(bundle->url / "Contents" / "MacOS" / *executable)) {
    return unexpected(signaturesInvalid());
  }
  return requirementText(*identifier, *team);
}

std::string AutomationInstallation::launchStoppedSuite() const {
  // The host service without ".app": the base mach-service name.
  return m_hostService.substr(0, m_hostService.size() - 4);
}

std::string AutomationInstallation::launchStoppedKey() const {
  return "assistantStopped." + resolvingSymlinks(m_appURL).string();
}

bool AutomationInstallation::launchStopped(LaunchStoppedStore& store) const {
  return store.readFlag(launchStoppedSuite(), launchStoppedKey());
}

void AutomationInstallation::setLaunchStopped(bool stopped, LaunchStoppedStore& store) const {
  store.writeFlag(launchStoppedSuite(), launchStoppedKey(), stopped);
}

std::filesystem::path AutomationInstallation::brokerExecutable() const {
  return m_brokerURL / "Contents" / "MacOS" / brokerExecutableName;
}

AutomationInstallation AutomationInstallation::relocated(
    const std::filesystem::path& appURL) const {
  AutomationInstallation installation = *this;
  installation.m_appURL = appURL;
  installation.m_helperURL = helperBundle(appURL, helperBundleName);
  installation.m_brokerURL = helperBundle(appURL, brokerBundleName);
  installation.m_appExecutable = appURL / "Contents" / "MacOS" / m_appExecutable.filename();
  installation.m_helperExecutable =
      installation.m_helperURL / "Contents" / "MacOS" / helperExecutableName;
  return installation;
}

}  // namespace quillmark
