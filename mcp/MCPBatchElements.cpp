#include "mcp/MCPBatchElements.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace quillmark {
namespace {

bool isJsonSpace(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
}

std::size_t skipSpace(std::string_view text, std::size_t cursor) {
  while (cursor < text.size() && isJsonSpace(text[cursor])) ++cursor;
  return cursor;
}

}  // namespace

bool MCPBatchElements::isBatch(std::string_view line) {
  const std::size_t start = skipSpace(line, 0);
  if (start == line.size() || line[start] != '[') return false;
  const std::size_t first = skipSpace(line, start + 1);
  if (first < line.size() && line[first] == ']') return false;
  // Validates without building a tree: a line of millions of tiny elements
  // costs no more than its bytes.
  return nlohmann::json::accept(line.begin(), line.end());
}

MCPBatchElements::MCPBatchElements(std::string line) : m_line(std::move(line)) {
  m_cursor = skipSpace(m_line, 0) + 1;
}

std::optional<MCPMessage> MCPBatchElements::next() {
  if (m_atEnd) return std::nullopt;
  const std::size_t start = skipSpace(m_line, m_cursor);
  // The line is valid JSON, so brackets balance and strings close: the
  // element ends at the first comma or closing bracket outside any string at
  // its own depth.
  int depth = 0;
  bool inString = false;
  std::size_t cursor = start;
  for (; cursor < m_line.size(); ++cursor) {
    const char byte = m_line[cursor];
    if (inString) {
      if (byte == '\\') {
        ++cursor;
      } else if (byte == '"') {
        inString = false;
      }
      continue;
    }
    if (byte == '"') {
      inString = true;
    } else if (byte == '[' || byte == '{') {
      ++depth;
    } else if (byte == ']' || byte == '}') {
      if (depth == 0) break;
      --depth;
    } else if (byte == ',' && depth == 0) {
      break;
    }
  }
  std::size_t end = cursor;
  while (end > start && isJsonSpace(m_line[end - 1])) --end;
  const bool first = !m_started;
  m_started = true;
  m_atEnd = cursor >= m_line.size() || m_line[cursor] == ']';
  m_cursor = cursor + 1;
  return MCPMessage{m_line.substr(start, end - start), MCPMessage::BatchPosition{first, m_atEnd}};
}

}  // namespace quillmark
