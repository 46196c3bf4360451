#include "app/model/ImageRef.h"

#include <QImage>

#include <atomic>

namespace quillmark {
namespace {

// Serials start at 1 and a 64-bit counter does not wrap in any real run.
std::atomic<std::uint64_t> lastSerial{0};

}  // namespace

ImageRef ImageRef::make(QImage image) {
  const std::uint64_t serial = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  return ImageRef(std::make_shared<const QImage>(std::move(image)), serial);
}

int ImageRef::width() const {
  return m_image->width();
}

int ImageRef::height() const {
  return m_image->height();
}

}  // namespace quillmark
