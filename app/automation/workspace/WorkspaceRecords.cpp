/*
 * Turns journal records into JSON bytes and back, and derives the names of their files. recordJson
 * has a record build a KeyedValue tree with encode and writes it as text; decodeRecord parses text
 * and hands the tree to the record's static decode, which descends into nested links, receipts and
 * the archive. Each encode and its decode spell the same keys, so the two must change together. A
 * required member that is missing or malformed ends the decode with an exception, so a caller gets
 * a whole record or none.
 */
#include "app/automation/workspace/WorkspaceRecords.h"

#include "platform/coding/Json.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/Sha256.h"

#include <string_view>

namespace quillmark {
namespace {

// Leaves the key out when there is no value, rather than writing null.
void setOptionalUuid(KeyedValue& record, std::string key, const std::optional<Uuid>& value) {
  if (value) record.set(std::move(key), value->string());
}

// Gives nullopt for an absent key, but a value that is present and is not a UUID still fails in
// readUuid instead of passing as absent.
std::optional<Uuid> optionalUuid(const KeyedReader& reader, std::string_view key) {
  if (auto member = reader.optional(key)) return member->readUuid();
  return std::nullopt;
}

// Keeps the order of the vector. An empty one becomes an empty array, not a missing key, because
// the decoders require the key to be there.
template <typename Element>
KeyedValue encodeAll(const std::vector<Element>& elements) {
  KeyedValue array = KeyedValue::array();
  for (const Element& element : elements) array.append(element.encode());
  return array;
}

// Works through the array in stored order, giving each element its own reader. The first element
// that fails to decode throws, so no partly filled vector comes back.
template <typename Element>
std::vector<Element> decodeAll(const ValueReader& reader) {
  std::vector<Element> elements;
  const auto& array = reader.readArray();
  elements.reserve(array.size());
  for (std::size_t index = 0; index < array.size(); ++index) {
    elements.push_back(Element::decode(reader.element(index)));
  }
  return elements;
}

}  // namespace

KeyedValue AutomationReceipt::encode() const {
  KeyedValue record = KeyedValue::dictionary();
  record.set("key", key);
  record.set("fingerprint", fingerprint);
  record.set("tool", tool);
  record.set("created", created);
  record.set("result", result.toKeyedValue());
  setOptionalUuid(record, "grantID", grantID);
  return record;
}

AutomationReceipt AutomationReceipt::decode(const ValueReader& reader) {
  const KeyedReader members = reader.readDictionary();
  AutomationReceipt receipt;
  receipt.key = members.requireString("key");
  receipt.fingerprint = members.requireString("fingerprint");
  receipt.tool = members.requireString("tool");
  receipt.created = members.require("created").readDate();
  // A null result is a value of its own, not an absent key.
  const KeyedValue* result = reader.value().find("result");
  // fail has to throw, since the next line dereferences the pointer.
  if (!result) members.fail("missing key result");
  receipt.result = AutomationValue::fromKeyedValue(*result, members.path() + ".result");
  receipt.grantID = optionalUuid(members, "grantID");
  return receipt;
}

KeyedValue AutomationLink::encode() const {
  KeyedValue record = KeyedValue::dictionary();
  record.set("group", group.string());
  record.set("target", target.string());
  record.set("annotation", annotation.string());
  record.set("role", role);
  if (label) record.set("label", *label);
  return record;
}

AutomationLink AutomationLink::decode(const ValueReader& reader) {
  const KeyedReader members = reader.readDictionary();
  AutomationLink link;
  link.group = members.require("group").readUuid();
  link.target = members.require("target").readUuid();
  link.annotation = members.require("annotation").readUuid();
  link.role = members.requireString("role");
  link.label = members.optionalString("label");
  return link;
}

KeyedValue AutomationStoredDocument::encode() const {
  KeyedValue record = KeyedValue::dictionary();
  record.set("schema", schema);
  setOptionalUuid(record, "grantID", grantID);
  setOptionalUuid(record, "incarnation", incarnation);
  if (sequence) record.set("sequence", *sequence);
  if (owned) record.set("owned", *owned);
  record.set("sourceHash", sourceHash);
  record.set("archive", archive.encode());
  record.set("links", encodeAll(links));
  record.set("receipts", encodeAll(receipts));
  record.set("modified", modified);
  return record;
}

AutomationStoredDocument AutomationStoredDocument::decode(const ValueReader& reader) {
  const KeyedReader members = reader.readDictionary();
  AutomationStoredDocument document;
  // The number is kept as stored; decode itself does not compare it with currentSchema.
  document.schema = members.requireInteger("schema");
  document.grantID = optionalUuid(members, "grantID");
  document.incarnation = optionalUuid(members, "incarnation");
  // Neither sequence nor owned is required for a record to decode. restoreFromJournal reads a
  // missing owned as true.
  document.sequence = members.optionalInteger("sequence");
  document.owned = members.optionalBool("owned");
  document.sourceHash = members.requireString("sourceHash");
  document.archive = LastCaptureArchive::decode(members.require("archive"));
  document.links = decodeAll<AutomationLink>(members.require("links"));
  document.receipts = decodeAll<AutomationReceipt>(members.require("receipts"));
  document.modified = members.require("modified").readDate();
  return document;
}

KeyedValue AutomationReleasedDocument::encode() const {
  KeyedValue record = KeyedValue::dictionary();
  record.set("released", released);
  setOptionalUuid(record, "grantID", grantID);
  record.set("receipts", encodeAll(receipts));
  return record;
}

AutomationReleasedDocument AutomationReleasedDocument::decode(const ValueReader& reader) {
  const KeyedReader members = reader.readDictionary();
  AutomationReleasedDocument document;
  // A stored document's record has no released key and a released one has no schema, so reading
  // one kind as the other throws instead of yielding a half-empty record.
  document.released = members.requireBool("released");
  document.grantID = optionalUuid(members, "grantID");
  document.receipts = decodeAll<AutomationReceipt>(members.require("receipts"));
  return document;
}

template <typename Record>
QByteArray recordJson(const Record& record) {
  return QByteArray::fromStdString(writeJson(record.encode(), JsonForm::standard));
}

template <typename Record>
Record decodeRecord(const QByteArray& json) {
  // The tree has to stay alive until decode returns, as the receipt's decode follows a pointer
  // into it.
  const KeyedValue tree = parseJson(std::string_view(json.constData(), json.size()));
  return Record::decode(ValueReader(tree));
}

// The two templates are defined in this source file, so other files can link only against the
// instantiations listed here. A new top-level record type needs its own pair; AutomationLink has
// none because it is written only inside a stored document.
template QByteArray recordJson(const AutomationReceipt&);
template QByteArray recordJson(const AutomationStoredDocument&);
template QByteArray recordJson(const AutomationReleasedDocument&);
template AutomationReceipt decodeRecord(const QByteArray&);
template AutomationStoredDocument decodeRecord(const QByteArray&);
template AutomationReleasedDocument decodeRecord(const QByteArray&);

namespace JournalFiles {

std::string documentFileName(const Uuid& document) {
  return document.string() + documentSuffix;
}

// Without a grant, the key k1 hashes just the text k1; with one, it hashes the UUID string
// followed by k1, so two grants using the same key get different file names. Changing the order or
// the spelling of the UUID would make existing files impossible to find by key.
std::string recordKey(const std::optional<Uuid>& grant, const std::string& idempotencyKey) {
  const std::string text = (grant ? grant->string() : std::string()) + idempotencyKey;
  return sha256Hex(QByteArray::fromStdString(text)).toStdString();
}

std::string sourceFileName(const std::string& sourceHash) {
  return sourceHash + sourceSuffix;
}

}  // namespace JournalFiles
}  // namespace quillmark
