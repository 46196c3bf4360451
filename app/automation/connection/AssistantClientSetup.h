#pragma once

// The client configuration the Assistant Connections window copies: a Codex
// config.toml table and a Claude Desktop JSON entry, both running the MCP
// helper at `helperPath`. Each is nullopt when the path is not UTF-8 text.

#include <filesystem>
#include <optional>
#include <string>

namespace quillmark {

std::optional<std::string> codexSetupText(const std::filesystem::path& helperPath);
std::optional<std::string> claudeDesktopSetupText(const std::filesystem::path& helperPath);

}  // namespace quillmark
