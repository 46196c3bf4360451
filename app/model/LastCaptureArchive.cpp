#include "app/model/LastCaptureArchive.h"

#include "app/model/AnnotationLimit.h"
#include "app/model/RasterBudget.h"
#include "app/model/TextCoding.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"
#include "platform/coding/PropertyList.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace quillmark {

// What a document holds is what its stored form takes.
static_assert(LastCaptureArchive::maximumAnnotations == AnnotationLimit::maximumAnnotations);

namespace {

constexpr std::int64_t largestPageNumber = std::numeric_limits<CaptureDocument::PageNumber>::max();

// Optional minus sign and decimal digits, nothing else, within the range of
// page numbers.
std::optional<CaptureDocument::PageNumber> pageNumberFromKey(const std::string& key) {
  CaptureDocument::PageNumber number = 0;
  const char* end = key.data() + key.size();
  const auto [last, error] = std::from_chars(key.data(), end, number);
  if (key.empty() || error != std::errc() || last != end) return std::nullopt;
  return number;
}

// The reader refuses a longer list, so the writer never writes one.
KeyedValue encodeAnnotations(const std::vector<Annotation>& annotations) {
  AnnotationLimit::requireStorable(annotations.size());
  KeyedValue::Array list;
  list.reserve(annotations.size());
  for (const Annotation& annotation : annotations) list.push_back(annotation.encode());
  return KeyedValue(std::move(list));
}

}  // namespace

std::vector<Annotation> LastCaptureArchive::decodeAnnotations(const ValueReader& reader) {
  const std::size_t count = reader.readArray().size();
  if (count > maximumAnnotations)
    reader.fail(std::to_string(count) + " annotations, more than " +
                std::to_string(maximumAnnotations));
  std::vector<Annotation> annotations;
  annotations.reserve(count);
  for (std::size_t index = 0; index < count; ++index)
    annotations.push_back(Annotation::decode(reader.element(index)));
  return annotations;
}

KeyedValue LastCaptureArchive::encode() const {
  KeyedValue value = KeyedValue::dictionary();
  value.set("version", version);
  value.set("imageData", imageData);
  value.set("id", id.string());
  value.set("density", density);
  value.set("annotations", encodeAnnotations(annotations));
  value.set("composition", composition.encode());
  if (displayName) value.set("displayName", encodeText(*displayName));
  if (pdfData) value.set("pdfData", *pdfData);
  if (pdfPageCount) value.set("pdfPageCount", *pdfPageCount);
  if (pdfPageNumber) value.set("pdfPageNumber", *pdfPageNumber);
  KeyedValue edits = KeyedValue::dictionary();
  for (const auto& [page, pageEdit] : pageEdits) edits.set(std::to_string(page), pageEdit.encode());
  value.set("pageEdits", std::move(edits));
  if (history) value.set("history", history->encode());
  if (isScreenCapture) value.set("isScreenCapture", *isScreenCapture);
  if (cleanReview) value.set("cleanReview", *cleanReview);
  if (cleanReviewSourceID) value.set("cleanReviewSourceID", cleanReviewSourceID->string());
  return value;
}

LastCaptureArchive LastCaptureArchive::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  LastCaptureArchive archive;
  archive.version = keys.requireInteger("version");
  archive.imageData = keys.require("imageData").readData();
  archive.id = keys.require("id").readUuid();
  archive.density = keys.requireDouble("density");
  archive.annotations = decodeAnnotations(keys.require("annotations"));
  archive.composition = Composition::decode(keys.require("composition"));
  if (const auto name = keys.optional("displayName")) archive.displayName = decodeText(*name);

  if (const auto data = keys.optional("pdfData")) {
    archive.pdfData = data->readData();
    if (archive.pdfData->size() > RasterBudget::maximumSourceBytes)
      data->fail("PDF data larger than " + std::to_string(RasterBudget::maximumSourceBytes) +
                 " bytes");
  }
  if (const auto count = keys.optional("pdfPageCount"))
    archive.pdfPageCount = count->readInteger(1, largestPageNumber);
  if (const auto number = keys.optional("pdfPageNumber"))
    archive.pdfPageNumber =
        number->readInteger(1, archive.pdfPageCount.value_or(largestPageNumber));

  const ValueReader editsReader = keys.require("pageEdits");
  const KeyedReader editKeys = editsReader.readDictionary();
  for (const auto& [key, value] : editsReader.value().asDictionary()) {
    const std::optional<CaptureDocument::PageNumber> page = pageNumberFromKey(key);
    if (!page) editKeys.fail("page key \"" + key + "\" is not a decimal page number");
    // "1" and "01" would otherwise overwrite each other silently.
    if (archive.pageEdits.contains(*page)) editKeys.fail("page " + key + " appears twice");
    archive.pageEdits[*page] = CaptureDocument::PageEdits::decode(editKeys.require(key));
  }

  if (const auto history = keys.optional("history"))
    archive.history = CaptureHistory::decode(*history);
  archive.isScreenCapture = keys.optionalBool("isScreenCapture");
  archive.cleanReview = keys.optionalBool("cleanReview");
  if (const auto source = keys.optional("cleanReviewSourceID"))
    archive.cleanReviewSourceID = source->readUuid();
  return archive;
}

QByteArray LastCaptureArchive::propertyListData() const {
  return writeBinaryPropertyList(encode());
}

LastCaptureArchive LastCaptureArchive::fromPropertyList(const QByteArray& data) {
  // The store writes binary lists only; XML would reach libplist's reader.
  const KeyedValue value = readBinaryPropertyList(data);
  return decode(ValueReader(value));
}

}  // namespace quillmark
