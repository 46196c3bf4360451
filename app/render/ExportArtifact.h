#pragma once

#include <QByteArray>
#include <QImage>

#include <cstdint>

namespace quillmark {

// One rendered snapshot: the full-resolution PNG (size-reduced) and a
// thumbnail of at most 180 pixels.
struct ExportArtifact {
  QByteArray png;
  QImage thumbnail;

  bool operator==(const ExportArtifact&) const = default;

  // The PNG's bytes and the thumbnail's bytes per row × height.
  std::int64_t cost() const {
    return std::int64_t(png.size()) + std::int64_t(thumbnail.bytesPerLine()) * thumbnail.height();
  }
};

}  // namespace quillmark
