#include "platform/ipc/IpcError.h"

#include <cstring>

namespace quillmark {

IpcError makeIpcError(IpcErrorCode code, int errorNumber, const std::filesystem::path& path,
                      const std::string& description) {
  std::string message = description;
  if (!path.empty()) message += " " + path.string();
  if (errorNumber != 0) message += std::string(": ") + std::strerror(errorNumber);
  return IpcError{code, errorNumber, path, std::move(message)};
}

}  // namespace quillmark
