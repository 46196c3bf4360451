#pragma once

// The one way a journal reads a file back, and the fingerprint that makes an
// idempotency key stand for one argument set.

#include "shared/automation/AutomationValue.h"

#include <QByteArray>

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmark {

// The whole file as it was when opened. Refuses (AutomationFailure
// CORRUPT_WORKSPACE, neither committed nor retryable) a missing file or a
// symbolic link, anything that is not a regular file of the real user within
// `limit` bytes, and a file that shrinks while it is read.
QByteArray readPrivateRecord(const std::filesystem::path& file, std::int64_t limit);

// 64 lowercase hexadecimal digits: the SHA-256 of the canonical JSON of
// {"tool": tool, "arguments": arguments}.
std::string requestFingerprint(const std::string& tool, const AutomationValue& arguments);

}  // namespace quillmark
