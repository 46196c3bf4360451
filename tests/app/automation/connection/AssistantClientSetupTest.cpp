// The copied client configurations, read back by the parsers the clients'
// formats define (Python's tomllib and json) to the very helper path.

#include "app/automation/connection/AssistantClientSetup.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// What Python reads from `text` with `reader`, as the hexadecimal bytes of
// its UTF-8 form, or the parser's complaint.
std::string readBack(const std::string& text, const char* reader) {
  // The text travels in a file because its quotes, backslashes and line breaks would not survive
  // the shell command line.
  const fs::path file = test::makeTemporaryFolder("setup") / "setup.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // Python opens it.
  std::ofstream(file, std::ios::binary) << text;
  // The reader expression lands inside a double-quoted shell argument, so it must use single
  // quotes and contain no double quote, dollar sign or backtick. Printing hexadecimal keeps line
  // breaks in a path apart from the newline trimmed below.
  const std::string command =
      std::string(
          "python3 -c \"import sys, json, tomllib\n"
          "text = open(sys.argv[1], encoding='utf-8').read()\n"
          "try:\n  value = ") +
      reader +
      "\nexcept Exception as error:\n  print('error', type(error).__name__); sys.exit()\n"
      "print(value.encode('utf-8').hex())\" '" +
      file.string() + "'";
  // pclose runs on leaving the function. If popen fails the pipe is null, the loop is skipped and
  // the empty result matches no path.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string output;
  std::array<char, 256> buffer{};
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe.get())) output += buffer.data();
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

std::string hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // The bytes must be unsigned: where char is signed, 0xC3 would be negative and index outside the
  // digits. As unsigned it splits into 12 and 3, giving "c3", in the lower case Python's hex()
  // uses.
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

TEST(AssistantClientSetup, BothTextsReadBackToTheHelperPath) {
  // A missing python3 or a Python without tomllib skips this test; the layout tests below still
  // run.
  if (std::system("python3 -c 'import tomllib' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3 with tomllib is not installed";
  }
  // Besides a plain path, these hold quotes, a backslash, DEL, a tab with a line break, and
  // multi-byte UTF-8. TOML requires DEL to be escaped while JSON does not, so the two writers need
  // different rules.
  const std::string paths[] = {
      "/opt/Quillmark.app/Contents/Library/Helpers/QuillmarkMCP.app/Contents/MacOS/QuillmarkMCP",
      "/home/ann/My \"Apps\"/QuillmarkMCP",
      "/home/ann/back\\slash/QuillmarkMCP",
      "/home/ann/del\x7f/QuillmarkMCP",
      "/home/ann/tab\tand\nline/QuillmarkMCP",
      "/home/z\xC3\xBC\x72ich/\xE7\x94\xBB\xE5\x83\x8F/QuillmarkMCP",
  };
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    const auto codex = codexSetupText(path);
    ASSERT_TRUE(codex);
    EXPECT_EQ(readBack(*codex, "tomllib.loads(text)['mcp_servers']['quillmark']['command']"),
              hex(path));
    const auto claude = claudeDesktopSetupText(path);
    ASSERT_TRUE(claude);
    EXPECT_EQ(readBack(*claude, "json.loads(text)['mcpServers']['quillmark']['command']"),
              hex(path));
  }
}

TEST(AssistantClientSetup, TextsHaveTheirClientsLayout) {
  const std::string path = "/opt/Q \"x\"/QuillmarkMCP";
  EXPECT_EQ(*codexSetupText(path),
            "[mcp_servers.quillmark]\n"
            "command = \"/opt/Q \\\"x\\\"/QuillmarkMCP\"\n"
            "args = []\n"
            "startup_timeout_sec = 15\n"
            "tool_timeout_sec = 60\n");
  // JSON allows "\/" for a slash, so this spelling still parses to the plain path. Unlike the TOML
  // text, this one ends without a newline.
  EXPECT_EQ(*claudeDesktopSetupText(path),
            "{\n"
            "  \"mcpServers\" : {\n"
            "    \"quillmark\" : {\n"
            "      \"args\" : [\n"
            "\n"
            "      ],\n"
            "      \"command\" : \"\\/opt\\/Q \\\"x\\\"\\/QuillmarkMCP\"\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_EQ(*codexSetupText("/a\x7f"),
            "[mcp_servers.quillmark]\ncommand = \"/a\\u007F\"\nargs = []\n"
            "startup_timeout_sec = 15\ntool_timeout_sec = 60\n");
}

TEST(AssistantClientSetup, APathThatIsNotUtf8GivesNoText) {
  // The bytes 0xFF and 0xFE never occur in UTF-8, so the path cannot be written faithfully in
  // either format.
  EXPECT_FALSE(codexSetupText("/home/\xff\xfe/QuillmarkMCP"));
  EXPECT_FALSE(claudeDesktopSetupText("/home/\xff\xfe/QuillmarkMCP"));
}

}  // namespace
}  // namespace quillmark
