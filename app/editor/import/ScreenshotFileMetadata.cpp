#include "app/editor/import/ScreenshotFileMetadata.h"

#include "platform/coding/PropertyList.h"
#include "platform/files/ExtendedAttributes.h"

#include <QString>

#include <exception>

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

}  // namespace quillmark::ScreenshotFileMetadata
