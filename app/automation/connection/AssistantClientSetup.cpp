#include "app/automation/connection/AssistantClientSetup.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedValue.h"

#include <exception>

namespace quillmark {

std::optional<std::string> codexSetupText(const std::filesystem::path& helperPath) {
  std::string command;
  try {
    command = writeJson(KeyedValue(helperPath.string()), JsonForm::canonical);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // A JSON string is a TOML basic string but for DEL, which TOML forbids raw
  // and both read as this escape. In UTF-8 the byte is never part of another
  // character.
  std::string escaped;
  for (const char c : command) {
    if (c == '\x7f') {
      escaped += "\\u007F";
    } else {
      escaped += c;
    }
  }
  return "[mcp_servers.quillmark]\ncommand = " + escaped +
         "\nargs = []\nstartup_timeout_sec = 15\ntool_timeout_sec = 60\n";
}

std::optional<std::string> claudeDesktopSetupText(const std::filesystem::path& helperPath) {
  KeyedValue server = KeyedValue::dictionary();
  server.set("command", KeyedValue(helperPath.string()));
  server.set("args", KeyedValue::array());
  KeyedValue servers = KeyedValue::dictionary();
  servers.set("quillmark", server);
  KeyedValue root = KeyedValue::dictionary();
  root.set("mcpServers", servers);
  try {
    return writeJson(root, JsonForm::prettySorted);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace quillmark
