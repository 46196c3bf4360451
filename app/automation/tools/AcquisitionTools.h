#pragma once

// The tools that bring images in and show them: inspect_document,
// acquire_image (with the admission that turns an acquired image into an
// assistant document) and set_document_page.

#include "app/automation/workspace/AutomationWorkspace.h"
#include "app/editor/import/ImportedImage.h"
#include "app/model/ImageRef.h"
#include "app/model/ImportedPDFPage.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Task.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmark {

class CaptureDocument;

// An import that failed for a reason of its own (unreadable, too large); the
// intake answers it as a failed operation.
class ImageImportFailureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the request half of acquire_image hands to the admission.
struct AcquiredSource {
  ImageRef image;
  double density = 1;
  std::optional<ImportedPDFPage> pdfPage;
  std::optional<QString> displayName;
  bool isScreenCapture = false;
  // The document the image was taken from, reused or copied; none for a new image.
  std::shared_ptr<CaptureDocument> existingModel;
  // The held document being re-based on the page its model now shows.
  std::optional<AutomationWorkspace::Document> rebased;
  bool cleanCopy = false;
  int requestedPage = 1;
  std::optional<std::string> sourceText;
  std::string key;
  std::string fingerprint;
  Uuid grant;
};

namespace AcquisitionLimits {
// UTF-8 bytes of image_base64 text.
inline constexpr std::size_t maximumBase64Bytes = 28'000'000;
// Raster and PDF bytes retained for assistants, over all documents.
inline constexpr std::int64_t retainedInputBytes = 268'435'456;
}  // namespace AcquisitionLimits

// Supplied base64 text to an image: strict base64, then the image import.
// INVALID_ARGUMENT for text that is no base64 or gives no bytes;
// ImageImportFailureError or CancellationError from the import.
ImportedImage decodeImageBytes(std::string_view text, const CancellationToken& cancellation);
// The page of a PDF, as the import renders it.
ImportedImage renderPDFPage(const std::shared_ptr<const ImportedPDF>& pdf, int page,
                            const CancellationToken& cancellation);
// Lowercase hex SHA-256 of the image's PNG.
std::string sourceImageHash(const QImage& image);

// The acquire_image handler and the end every acquisition of a key goes through.
Task<AutomationToolResult> acquireImage(AutomationWorkspace& workspace,
                                        AutomationValue::Object arguments, Uuid grant,
                                        CancellationToken token);
void endAcquisition(AutomationWorkspace& workspace, const std::string& key,
                    const std::optional<std::string>& source, const Uuid& grant,
                    const std::string& fingerprint);
// The admission half, once the image is fetched.
Task<AutomationToolResult> admitAcquiredSource(AutomationWorkspace& workspace,
                                               AcquiredSource source,
                                               AutomationValue::Object arguments,
                                               CancellationToken token);

// The set_document_page handler.
Task<AutomationToolResult> setDocumentPage(AutomationWorkspace& workspace,
                                           AutomationValue::Object arguments, Uuid grant,
                                           CancellationToken token);

void installAcquisitionTools(AutomationWorkspace& workspace);

}  // namespace quillmark
