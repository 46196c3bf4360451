/*
 * Compares a frozen set of displays with the present screens and cuts a selection out of their
 * images. A crop picks the frames that share area with the rectangle, cuts a piece from each in
 * that display's own pixels, and has the pieces drawn together into one bitmap at a common scale.
 * Frames stay in screen list order, which the comparison relies on.
 */
#include "app/capture/AreaCaptureSnapshot.h"

#include "app/capture/ScreenList.h"
#include "app/model/DisplayCaptureGeometry.h"
#include "app/model/RasterBudget.h"
#include "app/render/CompositionRenderer.h"
#include "platform/graphics/GraphicsContext.h"

#include <cmath>

namespace quillmark {

bool sharesArea(const Rect& a, const Rect& b) {
  return !a.intersection(b).isEmpty();
}

Expected<QImage, CaptureFailure> composePieces(const std::vector<CapturedPiece>& pieces,
                                               std::int64_t width, std::int64_t height,
                                               const Rect& rect, double scale) {
  auto context = CompositionRenderer::makeBitmapContext(width, height);
  if (!context) return unexpected(CaptureFailure(RenderError::allocation));
  // Where pieces overlap, as with mirrored displays, the later one is drawn over the earlier.
  for (const CapturedPiece& piece : pieces) {
    context->drawImage(DisplayCaptureGeometry::pixelRect(piece.piece, rect, scale), piece.image);
  }
  QImage image = context->makeImage();
  if (image.isNull()) return unexpected(CaptureFailure(RenderError::allocation));
  return image;
}

std::vector<AreaCaptureSnapshot::Display> AreaCaptureSnapshot::Display::current() {
  return current(ScreenList::current());
}

std::vector<AreaCaptureSnapshot::Display> AreaCaptureSnapshot::Display::current(
    const ScreenList& screens) {
  std::vector<Display> displays;
  for (const ScreenDescription& screen : screens.screens()) {
    if (!screen.number) continue;
    displays.push_back({*screen.number, screen.frame, screen.density});
  }
  return displays;
}

bool AreaCaptureSnapshot::isCurrent() const {
  return isCurrent(ScreenList::current());
}

bool AreaCaptureSnapshot::isCurrent(const ScreenList& screens) const {
  const std::vector<Display> now = Display::current(screens);
  // Checked first so that one index is valid in both lists. The comparison goes by position, so
  // the same displays in another order count as a change.
  if (now.size() != frames.size()) return false;
  for (std::size_t index = 0; index < now.size(); ++index) {
    if (!(frames[index].display == now[index])) return false;
  }
  return true;
}

Expected<CapturedImage, CaptureFailure> AreaCaptureSnapshot::crop(const Rect& rect) const {
  // The finite checks also catch NaN, which would slip past the comparisons with 2.
  if (rect.isNull() || rect.isInfinite() || !std::isfinite(rect.width()) ||
      !std::isfinite(rect.height()) || rect.width() < 2 || rect.height() < 2) {
    return unexpected(CaptureFailure(CaptureError::empty));
  }
  std::vector<const Frame*> selected;
  for (const Frame& frame : frames) {
    if (sharesArea(frame.display.frame, rect)) selected.push_back(&frame);
  }
  if (selected.empty()) return unexpected(CaptureFailure(CaptureError::display));

  // Using the largest density keeps the sharpest display at full detail. A rectangle 100.5 points
  // wide across displays of density 1 and 2 gets scale 2 and a bitmap 201 pixels wide.
  double scale = selected.front()->display.density;
  for (const Frame* frame : selected) {
    if (frame->display.density > scale) scale = frame->display.density;
  }
  // Kept as doubles until the limits have been checked, because converting an out-of-range double
  // to an integer is undefined.
  const double width = std::ceil(scale * rect.width());
  const double height = std::ceil(scale * rect.height());
  if (!std::isfinite(width) || !std::isfinite(height) || width > RasterBudget::maximumSide ||
      height > RasterBudget::maximumSide ||
      !RasterBudget::acceptsSource(static_cast<std::int64_t>(width),
                                   static_cast<std::int64_t>(height), 4)) {
    return unexpected(CaptureFailure(RenderError::allocation));
  }

  std::vector<CapturedPiece> pieces;
  for (const Frame* frame : selected) {
    const Rect piece = rect.intersection(frame->display.frame);
    // Turns the y-up desktop piece into y-down coordinates from the display's top-left corner. On
    // a 900 point high display at the origin, a piece from y 100 to 300 starts 600 points down,
    // which is pixel row 1200 at density 2.
    const Rect local = DisplayCaptureGeometry::flippedRect(piece, frame->display.frame);
    const double d = frame->display.density;
    // Cut on whole pixels, within the image, as a sub-image cut does.
    const Rect pixels =
        Rect(local.minX() * d, local.minY() * d, local.width() * d, local.height() * d)
            .integral()
            .intersection(Rect(0, 0, frame->image.width(), frame->image.height()));
    // One piece that comes out empty fails the whole crop, so a selected display is never silently
    // left as a transparent gap.
    if (pixels.isEmpty()) return unexpected(CaptureFailure(CaptureError::display));
    QImage cut =
        frame->image.copy(static_cast<int>(pixels.minX()), static_cast<int>(pixels.minY()),
                          static_cast<int>(pixels.width()), static_cast<int>(pixels.height()));
    if (cut.isNull()) return unexpected(CaptureFailure(CaptureError::display));
    pieces.push_back({std::move(cut), piece});
  }

  Expected<QImage, CaptureFailure> image = composePieces(
      pieces, static_cast<std::int64_t>(width), static_cast<std::int64_t>(height), rect, scale);
  if (!image) return unexpected(std::move(image).error());
  return CapturedImage{std::move(*image), scale};
}

}  // namespace quillmark
