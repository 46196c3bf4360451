/*
 * Draws one fixed capture twice, on the canvas widget and through the export renderer, and counts
 * the pixels in which two images differ. The capture carries a labelled redaction and a line of
 * text, both passed through the archive's stored form before they reach the document. Both
 * drawings come from the same document and end in the same pixel format, so a caller can compare
 * them area by area.
 */
#include "tests/app/canvas/BundledFaceDrawing.h"

#include "app/model/Annotation.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/LastCaptureArchive.h"
#include "app/model/ToolStyleChange.h"
#include "app/render/CompositionRenderer.h"
#include "tests/app/canvas/CanvasTestHost.h"

#include <QColor>

#include <algorithm>
#include <cstdlib>

namespace quillmark {

namespace {

std::vector<Annotation> annotations() {
  const Rect& box = bundledFaceRedactionArea;
  Annotation redaction(Tool::redact, box.origin, Point{box.maxX(), box.maxY()});
  redaction.redactionShowsLabel = true;
  const Rect& area = bundledFaceTextArea;
  Annotation text(Tool::text, area.origin, Point{area.maxX(), area.maxY()});
  // Applied before the text, font and size are set, so the defaults cannot replace them.
  text.apply(ToolStyleChange::defaultChanges(Tool::text));
  text.text = QStringLiteral("Quillmark");
  text.fontName = QStringLiteral("Impact");
  text.fontSize = 56;
  return {redaction, text};
}

// As Open Last Capture finds them: through the stored form.
std::vector<Annotation> restored(std::vector<Annotation> list) {
  // Writes the list out and reads it back, so the drawing uses only what survives storage.
  LastCaptureArchive archive;
  archive.id = Uuid::random();
  archive.annotations = std::move(list);
  return LastCaptureArchive::fromPropertyList(archive.propertyListData()).annotations;
}

}  // namespace

BundledFaceDrawing drawLabelledRedactionAndImpactText() {
  QImage image(400, 240, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(236, 239, 244));
  CanvasTestHost host(image.size(), image, 1, false);
  host.document->setAnnotations(restored(annotations()), QStringLiteral("Restore"));
  BundledFaceDrawing drawing;
  drawing.canvas = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage has undefined contents, and DrawChildren alone does not paint the window
  // background.
  drawing.canvas.fill(Qt::transparent);
  host.canvas->markForDisplay();
  host.base->render(&drawing.canvas, QPoint(0, 0), QRegion(host.base->rect()),
                    QWidget::DrawChildren);
  // If the export gives no image, drawing.exported is left as it was constructed.
  if (auto exported =
          CompositionRenderer::renderImage(host.document->snapshot(), 0, RenderResolution::full)) {
    drawing.exported = exported->convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  return drawing;
}

long long differingPixels(const QImage& a, const QImage& b, const Rect& area, int tolerance) {
  // Clipped to the first image, so the loops below stay within its rows.
  const QRect pixels =
      QRect(int(area.minX()), int(area.minY()), int(area.width()), int(area.height()))
          .intersected(a.rect());
  if (a.size() != b.size() || a.isNull()) return pixels.width() * 1ll * pixels.height();
  const QImage first = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage second = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  long long count = 0;
  // QRect's bottom() and right() are the last pixels inside it, hence <= in both loops.
  for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
    const QRgb* row1 = reinterpret_cast<const QRgb*>(first.constScanLine(y));
    const QRgb* row2 = reinterpret_cast<const QRgb*>(second.constScanLine(y));
    for (int x = pixels.left(); x <= pixels.right(); ++x) {
      const QRgb p = row1[x];
      const QRgb q = row2[x];
      // The largest channel difference decides. Channels that differ by 2, 0, 5 and 0 give 5,
      // which counts at a tolerance of 4 but not at 5.
      const int difference =
          std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      if (difference > tolerance) ++count;
    }
  }
  return count;
}

}  // namespace quillmark
