#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "app/render/RenderError.h"

namespace quillmark {

// Every capture failure the user can be told about.
enum class CaptureError : int {
  permission = 0,
  display = 1,
  empty = 2,
  window = 3,
};

// The text shown to the user.
std::string_view errorDescription(CaptureError error);

// A failure reported by the window system's capture layer itself, with its
// domain and code. The capture layer reports a refused screen-recording
// permission as screenCaptureErrorDomain / userDeclinedCode.
struct PlatformCaptureError {
  std::string domain;
  std::int64_t code = 0;
  std::string message;

  bool operator==(const PlatformCaptureError&) const = default;
};

inline constexpr std::string_view screenCaptureErrorDomain = "SCStreamErrorDomain";
inline constexpr std::int64_t userDeclinedCode = -3801;

// The capture was cancelled (its task or a partner's failure).
struct CaptureCancelled {
  bool operator==(const CaptureCancelled&) const = default;
};

// What a capture operation fails with.
struct CaptureFailure {
  std::variant<CaptureError, RenderError, PlatformCaptureError, CaptureCancelled> value;

  // Only so a failure slot can exist before it is filled.
  CaptureFailure() : value(CaptureError::display) {}
  CaptureFailure(CaptureError error) : value(error) {}
  CaptureFailure(RenderError error) : value(error) {}
  CaptureFailure(PlatformCaptureError error) : value(std::move(error)) {}
  CaptureFailure(CaptureCancelled cancelled) : value(cancelled) {}

  bool is(CaptureError error) const {
    const auto* own = std::get_if<CaptureError>(&value);
    return own && *own == error;
  }
  bool is(RenderError error) const {
    const auto* own = std::get_if<RenderError>(&value);
    return own && *own == error;
  }
  bool isCancellation() const { return std::holds_alternative<CaptureCancelled>(value); }

  // The text for the user.
  std::string description() const;

  bool operator==(const CaptureFailure&) const = default;
};

}  // namespace quillmark
