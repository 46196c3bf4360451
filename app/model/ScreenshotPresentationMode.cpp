#include "app/model/ScreenshotPresentationMode.h"

namespace quillmark {

std::string_view title(ScreenshotPresentationMode mode) {
  switch (mode) {
    case ScreenshotPresentationMode::floating:
      return "Floating on Background";
    case ScreenshotPresentationMode::framed:
      return "Framed by Background";
  }
  return {};
}

std::string_view rawText(ScreenshotPresentationMode mode) {
  switch (mode) {
    case ScreenshotPresentationMode::floating:
      return "floating";
    case ScreenshotPresentationMode::framed:
      return "framed";
  }
  return {};
}

std::optional<ScreenshotPresentationMode> presentationModeFromRawText(std::string_view text) {
  for (ScreenshotPresentationMode mode : allCases<ScreenshotPresentationMode>()) {
    if (rawText(mode) == text) return mode;
  }
  return std::nullopt;
}

}  // namespace quillmark
