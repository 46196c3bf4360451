#pragma once

#include "app/model/Annotation.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureHistory.h"
#include "app/model/Composition.h"
#include "platform/coding/Uuid.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillmark {

class KeyedValue;
class ValueReader;

// The stored form of one document: LastCapture.plist, the documents of the
// assistant journal and of retained editors. Everything that lives only while
// the application runs (undo manager, callbacks, revision, open gestures)
// stays out of it. Fields are in encoding order; each key is the field name.
struct LastCaptureArchive {
  static constexpr std::int64_t currentVersion = 1;
  // The most annotations one list of a stored document may hold (the shown
  // page's, a kept page's, a state of the history): what a document holds
  // (AnnotationLimit::maximumAnnotations), so whatever it holds comes back.
  // A longer list is refused when read, rather than opened into an editor
  // that cannot keep up, and when written.
  static constexpr std::size_t maximumAnnotations = 20'000;

  std::int64_t version = currentVersion;
  // The encoded image; empty in an archive that CaptureDocument::archive made.
  QByteArray imageData;
  Uuid id;
  // Pixels per point.
  double density = 1;
  // Of the shown image or page, in list order.
  std::vector<Annotation> annotations;
  Composition composition;
  std::optional<QString> displayName;
  // The three describe a shown PDF page only when all three are present.
  std::optional<QByteArray> pdfData;
  std::optional<std::int64_t> pdfPageCount;
  // Counted from 1.
  std::optional<std::int64_t> pdfPageNumber;
  // The edits kept for the pages that are not shown.
  CaptureDocument::PageEditMap pageEdits;
  std::optional<CaptureHistory> history;
  // Absent reads as false.
  std::optional<bool> isScreenCapture;
  std::optional<bool> cleanReview;
  std::optional<Uuid> cleanReviewSourceID;

  bool operator==(const LastCaptureArchive&) const = default;

  // Whether the three PDF fields are all present.
  bool describesPDFPage() const { return pdfData && pdfPageCount && pdfPageNumber; }

  // Absent fields have no key; pageEdits is keyed by decimal page numbers.
  // Throws EncodingError for text that is not valid Unicode and for a list
  // of more than maximumAnnotations annotations.
  KeyedValue encode() const;
  // Strict: version, imageData, id, density, annotations, composition and
  // pageEdits are required, a wrong kind fails, a page key must be a decimal
  // integer within the range of page numbers. Also refused, since a document could neither show nor
  // hold them: a page count below 1, a page number outside 1...count (or below 1), and PDF data
  // over RasterBudget::maximumSourceBytes, and a list of more than maximumAnnotations annotations.
  // Throws DecodingError.
  static LastCaptureArchive decode(const ValueReader& reader);
  // An array of annotations; one of more than maximumAnnotations fails
  // before any is decoded. Throws DecodingError.
  static std::vector<Annotation> decodeAnnotations(const ValueReader& reader);

  // The binary property list of encode(); throws EncodingError.
  QByteArray propertyListData() const;
  // Throws DecodingError for bytes that are not a binary property list or do
  // not hold an archive.
  static LastCaptureArchive fromPropertyList(const QByteArray& data);
};

}  // namespace quillmark
