/*
 * Hands on the bytes of a bounded private file read or throws one kind of failure, and reduces a
 * tool name with its arguments to a hash, so that two requests can be compared by a short text.
 */
#include "app/automation/workspace/PrivateRecord.h"

#include "platform/coding/Sha256.h"
#include "platform/files/CheckedRead.h"
#include "shared/automation/AutomationFailure.h"

namespace quillmark {
namespace {

AutomationFailure corrupt(std::string message) {
  return AutomationFailure("CORRUPT_WORKSPACE", std::move(message), Committed::no, Retryable::no);
}

}  // namespace

QByteArray readPrivateRecord(const std::filesystem::path& file, std::int64_t limit) {
  Expected<QByteArray, FileError> data = readPrivateFile(file, limit);
  if (data) return std::move(*data);
  // The branches differ only in message; the code stays CORRUPT_WORKSPACE, so a caller that tests
  // the code cannot tell a missing file from an oversized one.
  switch (data.error().code) {
    case FileErrorCode::notRegularFile:
    case FileErrorCode::foreignOwner:
    case FileErrorCode::tooLarge:
      throw corrupt("A private workspace record has invalid ownership, type or size.");
    case FileErrorCode::readFailed:
    case FileErrorCode::changedWhileReading:
      throw corrupt("A private workspace record changed while reading.");
    default:
      throw corrupt("A private workspace record is missing or is not a regular file.");
  }
}

std::string requestFingerprint(const std::string& tool, const AutomationValue& arguments) {
  // The tool name is part of the hashed object, so equal arguments sent to two tools give
  // different fingerprints.
  const AutomationValue request(AutomationValue::Object{{"tool", tool}, {"arguments", arguments}});
  return sha256Hex(QByteArray::fromStdString(request.canonicalData())).toStdString();
}

}  // namespace quillmark
