/*
 * Reads and writes a screen-capture mark kept as a small property list in an extended attribute of
 * the file. Reading turns a failed or unparsable read into false, while writing and clearing log a
 * failure and return, so callers get no error from either.
 */
#include "app/editor/import/ScreenshotFileMetadata.h"

#include "platform/coding/PropertyList.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/log/Logger.h"

#include <QString>

#include <exception>

namespace quillmark::ScreenshotFileMetadata {

namespace {
constexpr std::size_t kMaximumMarkerBytes = 256;
}

bool isScreenCapture(const std::filesystem::path& file) {
  const auto value = readExtendedAttribute(file, kScreenCaptureAttributeName, kMaximumMarkerBytes);
  // Tells a failed read apart from one that succeeded but found nothing; both end as no mark.
  if (!value || !value->has_value() || (*value)->isEmpty()) return false;
  try {
    const KeyedValue marker = readPropertyList(**value);
    // A property list of another kind, such as an array, matches none of the three tests and
    // reaches the false at the end.
    if (marker.isBool()) return marker.asBool();
    if (marker.isNumber()) return marker.asNumber() != 0;
    if (marker.isString()) {
      const QString text = QString::fromStdString(marker.asString()).toLower();
      return text == QLatin1String("true") || text == QLatin1String("1");
    }
  } catch (const std::exception&) {
    // Not a property list: not a marker we wrote or recognise.
  }
  return false;
}

void setScreenCapture(const std::filesystem::path& file, bool isScreenCapture) {
  static const Logger log("ScreenshotFileMetadata");
  if (isScreenCapture) {
    const auto written = writeExtendedAttribute(file, kScreenCaptureAttributeName,
                                                writeBinaryPropertyList(KeyedValue(true)));
    if (!written)
      log.error("Could not mark a file as a screen capture: {}", written.error().message);
    return;
  }
  const auto removed = removeExtendedAttribute(file, kScreenCaptureAttributeName);
  if (!removed)
    log.error("Could not clear a file's screen-capture mark: {}", removed.error().message);
}

}  // namespace quillmark::ScreenshotFileMetadata
