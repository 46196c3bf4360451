#pragma once

#include <cstdint>
#include <memory>
#include <utility>

class QImage;

namespace quillmark {

// A document's image: an immutable QImage shared by every holder (snapshots,
// renders, undo steps, other threads) and never copied. Each made image gets
// a serial that the process never hands out again, and identity is that
// serial: two images with equal pixels are different images, and the copies
// of one ImageRef are the same image.
class ImageRef {
 public:
  // Takes the image over with a fresh serial.
  static ImageRef make(QImage image);

  const QImage& image() const { return *m_image; }
  std::uint64_t serial() const { return m_serial; }
  // In pixels.
  int width() const;
  int height() const;

  bool operator==(const ImageRef& other) const { return m_serial == other.m_serial; }

 private:
  ImageRef(std::shared_ptr<const QImage> image, std::uint64_t serial)
      : m_image(std::move(image)), m_serial(serial) {}

  std::shared_ptr<const QImage> m_image;
  std::uint64_t m_serial;
};

}  // namespace quillmark
