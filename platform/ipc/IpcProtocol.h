#pragma once

#include <cstdint>
#include <string>

namespace quillmark {

// What both ends of a connection must speak. Each end names its protocol in
// the hello frame it sends first; an end that reads another name or version
// closes the connection.
struct IpcProtocol {
  std::string name;  // 1 to 255 bytes
  std::int64_t version = 1;

  bool operator==(const IpcProtocol&) const = default;
};

}  // namespace quillmark
