/*
 * Turns raw bytes into acquire_image calls and reads fields back out of the answers. acquireBytes
 * encodes the bytes, adds the key and sends both through the inherited call. The static readers
 * then look into the response and give empty values, rather than failing, when it holds an error.
 */
#pragma once

// A workspace with the acquisition tools installed, and the images and PDFs
// the tool tests hand it.

#include "app/automation/tools/AcquisitionTools.h"
#include "app/editor/import/ImportedImage.h"
#include "platform/coding/Base64.h"
#include "tests/app/automation/workspace/WorkspaceTestSupport.h"
#include "tests/app/editor/import/ImportFixtures.h"

#include <QBuffer>

#include <string>

namespace quillmark::test {

inline QByteArray pngBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

inline std::string base64(const QByteArray& bytes) {
  return encodeBase64(bytes).toStdString();
}

// Three US-letter pages.
inline QByteArray threePagePDF() {
  return makePDF({{}, {}, {}});
}

class ToolsHarness : public WorkspaceHarness {
 public:
  explicit ToolsHarness(std::shared_ptr<AutomationJournal> journal = nullptr)
      : WorkspaceHarness(std::move(journal)) {
    installAcquisitionTools(workspace);
  }

  AutomationResponse acquireBytes(const QByteArray& bytes, const std::string& key,
                                  AutomationValue::Object extra = {}) {
    // The bytes and the key replace entries of the same name in extra.
    extra["image_base64"] = base64(bytes);
    extra["idempotency_key"] = key;
    return call("acquire_image", AutomationValue(std::move(extra)));
  }

  // The reference points into the response, which must outlive it. Without a result it points to a
  // static empty object, which stays valid.
  static const AutomationValue::Object& object(const AutomationResponse& response) {
    static const AutomationValue::Object empty;
    const AutomationValue::Object* result = response.result ? response.result->object() : nullptr;
    return result ? *result : empty;
  }
  static std::string text(const AutomationResponse& response, const std::string& key) {
    const auto& fields = object(response);
    const auto found = fields.find(key);
    const std::string* value = found != fields.end() ? found->second.string() : nullptr;
    return value ? *value : std::string();
  }
};

}  // namespace quillmark::test
