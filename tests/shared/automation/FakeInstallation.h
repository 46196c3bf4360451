#pragma once

// Builds an installed application in a temporary folder, laid out as the build
// lays out the real one: Quillmark.app with its two helper bundles, each with
// its Info.plist, and executables that are copies of the ipc test peer (so
// that a test can run "the helper" or "the application" as a real process).

#include "platform/coding/KeyedValue.h"
#include "platform/coding/PropertyList.h"
#include "tests/platform/ipc/TestPeer.h"

#include <QByteArray>

#include <filesystem>
#include <fstream>
#include <string>

namespace quillmark::test {

// The five installation keys with valid values, for `role`, plus the bundle's
// own executable and identifier.
inline KeyedValue installationInfo(const std::string& role) {
  KeyedValue info = KeyedValue::dictionary();
  const char* executable = role == "app"      ? "Quillmark"
                           : role == "helper" ? "QuillmarkMCP"
                                              : "QuillmarkAutomationBroker";
  const char* identifier = role == "app"      ? "com.torvanel.quillmark"
                           : role == "helper" ? "com.torvanel.quillmark.mcp"
                                              : "com.torvanel.quillmark.automation-broker";
  info.set("CFBundleExecutable", executable);
  info.set("CFBundleIdentifier", identifier);
  info.set("QuillmarkAutomationRole", role);
  info.set("QuillmarkAutomationMachService", "com.torvanel.quillmark.automation");
  info.set("QuillmarkAutomationAppIdentifier", "com.torvanel.quillmark");
  info.set("QuillmarkAutomationAppExecutable", "Quillmark");
  info.set("QuillmarkAutomationTeamIdentifier", "TORVANEL01");
  return info;
}

inline void writeBundle(const std::filesystem::path& bundle, const KeyedValue& info) {
  std::filesystem::create_directories(bundle / "Contents");
  const QByteArray bytes = writeXmlPropertyList(info);
  std::ofstream(bundle / "Contents" / "Info.plist", std::ios::binary)
      .write(bytes.constData(), bytes.size());
}

struct FakeInstallation {
  std::filesystem::path app;
  std::filesystem::path helper;
  std::filesystem::path broker;
  std::filesystem::path appExecutable;
  std::filesystem::path helperExecutable;
  std::filesystem::path brokerExecutable;

  // Under `folder`/Quillmark.app; the executables are installed only when asked.
  static FakeInstallation create(const std::filesystem::path& folder,
                                 bool installExecutables = false) {
    FakeInstallation installation;
    installation.app = folder / "Quillmark.app";
    installation.helper = installation.app / "Contents/Library/Helpers/QuillmarkMCP.app";
    installation.broker =
        installation.app / "Contents/Library/Helpers/QuillmarkAutomationBroker.app";
    installation.appExecutable = installation.app / "Contents/MacOS/Quillmark";
    installation.helperExecutable = installation.helper / "Contents/MacOS/QuillmarkMCP";
    installation.brokerExecutable =
        installation.broker / "Contents/MacOS/QuillmarkAutomationBroker";
    writeBundle(installation.app, installationInfo("app"));
    writeBundle(installation.helper, installationInfo("helper"));
    writeBundle(installation.broker, installationInfo("broker"));
    if (installExecutables) {
      for (const auto& executable : {installation.appExecutable, installation.helperExecutable,
                                     installation.brokerExecutable}) {
        TestPeer::installProgram(executable);
      }
    }
    return installation;
  }
};

}  // namespace quillmark::test
