#include "app/editor/import/ScreenshotFileMetadata.h"

#include "platform/coding/PropertyList.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/log/Logger.h"

#include <QString>

#include <exception>
#include <optional>

namespace quillmark::ScreenshotFileMetadata {

namespace {
constexpr std::size_t kMaximumMarkerBytes = 256;
}

bool isScreenCapture(const std::filesystem::path& file) {
  const auto value = readExtendedAttribute(file, kScreenCaptureAttributeName, kMaximumMarkerBytes);
  if (!value || !value->has_value() || (*value)->isEmpty()) return false;
  try {
    const KeyedValue marker = readPropertyList(**value);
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

const QByteArray& screenCaptureMarker() {
  static const QByteArray marker = writeBinaryPropertyList(KeyedValue(true));
  return marker;
}

void setScreenCapture(const std::filesystem::path& file, bool isScreenCapture) {
  std::optional<FileError> failure;
  if (isScreenCapture) {
    auto written = writeExtendedAttribute(file, kScreenCaptureAttributeName, screenCaptureMarker());
    if (!written) failure = std::move(written.error());
  } else {
    auto removed = removeExtendedAttribute(file, kScreenCaptureAttributeName);
    if (!removed) failure = std::move(removed.error());
  }
  if (failure) {
    static const Logger log("ScreenshotMetadata");
    log.error("Could not update screenshot classification (errno {})", failure->errorNumber);
  }
}

}  // namespace quillmark::ScreenshotFileMetadata
