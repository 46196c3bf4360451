#pragma once

// The records of an assistant journal folder and the names of their files.
// Each record's JSON keys are its field names; absent optionals have no key,
// and a key present with null reads as absent.

#include "app/model/LastCaptureArchive.h"
#include "platform/coding/KeyedValue.h"
#include "platform/coding/Uuid.h"
#include "shared/automation/AutomationValue.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

class ValueReader;

// The stored outcome of one mutating assistant call, keyed by its idempotency key.
struct AutomationReceipt {
  std::string key;
  std::string fingerprint;
  std::string tool;
  Date created;
  AutomationValue result;
  std::optional<Uuid> grantID;

  bool operator==(const AutomationReceipt&) const = default;

  KeyedValue encode() const;
  static AutomationReceipt decode(const ValueReader& reader);
};

// A markup annotation tied to a target within a group.
struct AutomationLink {
  Uuid group;
  Uuid target;
  Uuid annotation;
  std::string role;
  std::optional<std::string> label;

  bool operator==(const AutomationLink&) const = default;

  KeyedValue encode() const;
  static AutomationLink decode(const ValueReader& reader);
};

// The journal's copy of one document; its archive's id names the record file.
struct AutomationStoredDocument {
  static constexpr std::int64_t currentSchema = 1;

  std::int64_t schema = currentSchema;
  std::optional<Uuid> grantID;
  std::optional<Uuid> incarnation;
  // Save order; an older save never replaces a newer record of the same
  // grant and incarnation.
  std::optional<std::int64_t> sequence;
  std::optional<bool> owned;
  // Lowercase hexadecimal SHA-256 of the source PNG, which it names.
  std::string sourceHash;
  LastCaptureArchive archive;
  std::vector<AutomationLink> links;
  std::vector<AutomationReceipt> receipts;
  Date modified;

  bool operator==(const AutomationStoredDocument&) const = default;

  KeyedValue encode() const;
  static AutomationStoredDocument decode(const ValueReader& reader);
};

// What a document record becomes once its document is released, so that its
// receipts stay answerable.
struct AutomationReleasedDocument {
  bool released = true;
  std::optional<Uuid> grantID;
  std::vector<AutomationReceipt> receipts;

  bool operator==(const AutomationReleasedDocument&) const = default;

  KeyedValue encode() const;
  static AutomationReleasedDocument decode(const ValueReader& reader);
};

// Record JSON: compact, "/" escaped, dates as seconds since 2001. Encoding
// throws EncodingError (a non-finite number) before anything is written;
// decoding throws DecodingError.
template <typename Record>
QByteArray recordJson(const Record& record);
template <typename Record>
Record decodeRecord(const QByteArray& json);

namespace JournalFiles {
inline constexpr const char* documentSuffix = ".document.json";
inline constexpr const char* intentSuffix = ".intent.json";
inline constexpr const char* operationSuffix = ".operation.json";
inline constexpr const char* sourceSuffix = ".png";

// "<UUID>.document.json".
std::string documentFileName(const Uuid& document);
// The 64 digits shared by a call's intent and operation records: the SHA-256
// of the grant's UUID string (empty without a grant) directly followed by the
// idempotency key.
std::string recordKey(const std::optional<Uuid>& grant, const std::string& idempotencyKey);
// "<hash>.png".
std::string sourceFileName(const std::string& sourceHash);
}  // namespace JournalFiles

}  // namespace quillmark
