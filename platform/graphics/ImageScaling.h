#pragma once

// Image scaling and format conversion that never wait on Qt's global thread
// pool. Qt hands the stripes of a large smooth scale or conversion to that
// pool and waits for them; when a thread cannot start (an address-space or
// thread limit), the stripe given to it is lost and the caller waits for
// ever. These run on the caller's thread and our own band pool instead, whose
// caller works every band that no thread takes.

#include <QImage>
#include <QSize>

namespace quillmark {

// The image shrunk to `size` by an area filter: each pixel is the average of
// the part of the image it covers, alpha weighted. Premultiplied ARGB32; a
// null image when `size` is empty or larger than the image in either
// direction, or when memory runs out.
QImage reducedImage(const QImage& image, QSize size);

// image.convertToFormat(format), converted in pieces small enough that Qt
// converts each on the calling thread. A null image when memory runs out.
QImage convertedImage(const QImage& image, QImage::Format format);

}  // namespace quillmark
