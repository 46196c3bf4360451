#pragma once

// The image base under the annotation canvas: the matte, the checkerboard
// and the document's base pass (image, background, border), drawn once per
// snapshot and size and then blitted. The annotation canvas is its child and
// covers it. Zoom, pan and the floating buttons come with the canvas
// container; this view shows the composition fitted to its bounds.

#include "app/model/Composition.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace quillmark {

class AnnotationCanvas;
class CaptureDocument;
struct CaptureSnapshot;

class CanvasBaseView : public QWidget {
 public:
  CanvasBaseView(std::shared_ptr<CaptureDocument> document, QWidget* parent = nullptr);

  void setCanvas(AnnotationCanvas* canvas);
  AnnotationCanvas* overlay() const;

  // The image object and density the base shows, none before the first
  // snapshot: the editor tells a new image from an edit by these.
  std::optional<std::uint64_t> shownImage() const { return m_shownImage; }
  double shownDensity() const { return m_shownDensity; }
  void updateSnapshot(const CaptureSnapshot& snapshot);
  double magnification() const { return 1; }
  void resetMagnification() {}

  // After each paint; the benchmark waits for the first.
  std::function<void()> onPainted;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::shared_ptr<CaptureDocument> m_document;
  QPointer<AnnotationCanvas> m_canvas;
  QImage m_cache;
  std::optional<Composition> m_cachedComposition;
  std::optional<std::uint64_t> m_shownImage;
  double m_shownDensity = 1;
  std::uint64_t m_cachedImage = 0;
};

}  // namespace quillmark
