#pragma once

// The bottom layer of the editor's drawing surface: the composed document
// image (backdrop, matte and shadow, checkerboard, the screenshot with its
// border and a faint outline) under the transparent annotation canvas.
//
// While a composition slider is dragged the view shows a geometry preview: a
// reduced image of the whole view rendered off the main thread, with the
// inside of the screenshot kept sharp by one full-resolution interior per
// preview epoch. Requests coalesce into one slot; results of another epoch or
// of other bounds are dropped. A crop pan draws from a reduced copy of the
// screenshot (longer side at most 2048 pixels). Main thread only.

#include "app/model/CaptureSnapshot.h"
#include "platform/coding/Uuid.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/Clock.h"
#include "platform/tasks/Task.h"

#include <QImage>
#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <optional>

class QVariantAnimation;

namespace quillmark {

class GraphicsContext;

class ImageBaseView : public QWidget {
 public:
  struct GeometryPreviewRequest {
    CaptureSnapshot snapshot;
    QRectF bounds;
    double margin = 22;
    // Pixels per point of the reduced image.
    double scale = 1;
    // Device pixels per point.
    QSizeF backingScale;
    Uuid epoch;
  };

  struct GeometryPreviewInterior {
    // Premultiplied sRGB at backing resolution, covering `rect` (view points).
    QImage image;
    QRectF rect;
    // The inner region of the screenshot that no rounding, border or frame
    // reaches, in view points.
    QPainterPath clip;
    // Every pixel inside `clip` has alpha 255.
    bool opaque = false;
  };

  struct GeometryPreviewResult {
    std::optional<QImage> image;
    std::optional<GeometryPreviewInterior> interior;
  };

  // The render job: runs off the main thread on values only.
  using PreviewRenderer = std::function<GeometryPreviewResult(
      const GeometryPreviewRequest&, const std::optional<GeometryPreviewInterior>&,
      const std::optional<QImage>& cropSource, const CancellationToken&)>;

  explicit ImageBaseView(QWidget* parent = nullptr);
  ~ImageBaseView() override;

  const std::optional<CaptureSnapshot>& snapshot() const { return m_snapshot; }
  // Resets the preview, stores the snapshot, drops or keeps the crop source
  // and redraws.
  void setSnapshot(std::optional<CaptureSnapshot> snapshot);

  void previewGeometry(const CaptureSnapshot& snapshot, bool tracking);
  void resetGeometryPreview();
  void endGeometryPreviewTracking();
  void updateCropPreview(bool force);

  bool interactiveCropPreview() const { return m_interactiveCropPreview; }
  void setInteractiveCropPreview(bool on);
  double previewMargin() const { return m_previewMargin; }
  void setPreviewMargin(double margin);

  // What the tests and the benchmarks look at.
  void setPreviewRenderer(PreviewRenderer renderer) { m_renderer = std::move(renderer); }
  bool showsGeometryPreview() const { return m_previewImage.has_value(); }
  const std::optional<std::int64_t>& geometryPreviewRevision() const { return m_previewRevision; }
  bool hasPendingRequest() const { return m_request.has_value(); }
  bool previewTaskRunning() const { return m_previewTask.isValid(); }
  bool settlingScheduled() const { return m_settling != 0; }
  const std::optional<QImage>& cropPreviewSource() const { return m_cropSource; }
  // Full-quality renders of the view so far.
  int fullRenderCount() const { return m_fullRenders; }

  // The composition for `bounds` and `margin`, drawn into a context whose user
  // space is view points (y down).
  static void drawComposition(GraphicsContext& context, const CaptureSnapshot& snapshot,
                              const QRectF& bounds, double margin,
                              const std::optional<QImage>& cropSource);
  static std::optional<GeometryPreviewInterior> computeInterior(
      const GeometryPreviewRequest& request, const CancellationToken& token);
  static GeometryPreviewResult renderPreview(const GeometryPreviewRequest& request,
                                             const std::optional<GeometryPreviewInterior>& interior,
                                             const std::optional<QImage>& cropSource,
                                             const CancellationToken& token);
  // The screenshot reduced to at most 2048 pixels on its longer side; the
  // image itself when it is no larger.
  static std::optional<QImage> reducedCropSource(const QImage& image,
                                                 const CancellationToken& token);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  static Task<> runPreviewTask(QPointer<ImageBaseView> view, CancellationToken token);
  static Task<> runCropTask(QPointer<ImageBaseView> view, QImage original, CancellationToken token);
  void applyPreviewResult(const GeometryPreviewRequest& request, GeometryPreviewResult result);
  void cancelSettling();
  std::optional<QImage> cropSourceInUse() const;
  void paintComposition(QPainter& painter, const QRect& area);

  std::optional<CaptureSnapshot> m_snapshot;
  Uuid m_epoch = Uuid::random();
  std::optional<GeometryPreviewRequest> m_request;
  TaskHandle<> m_previewTask;
  std::optional<QImage> m_previewImage;
  std::optional<GeometryPreviewInterior> m_interior;
  Clock* m_settlingClock = nullptr;
  Clock::TimerId m_settling = 0;
  bool m_tracking = false;
  std::optional<std::int64_t> m_previewRevision;
  bool m_interactiveCropPreview = false;
  std::optional<ImageRef> m_cropOriginal;
  std::optional<QImage> m_cropSource;
  TaskHandle<> m_cropTask;
  double m_previewMargin = 22;
  PreviewRenderer m_renderer;

  // The fade between two preview images.
  std::optional<QImage> m_fadeFrom;
  double m_fadeProgress = 1;
  QVariantAnimation* m_fade = nullptr;

  // The last full-quality render: the device-pixel area it covers and what
  // it was made from, the view's size included (the layout depends on it).
  QImage m_rendered;
  QRect m_renderedArea;
  QSize m_renderedViewSize;
  double m_renderedMargin = 0;
  std::uint64_t m_snapshotGeneration = 0;
  std::uint64_t m_renderedGeneration = 0;
  bool m_renderedWithCropSource = false;
  int m_fullRenders = 0;
};

}  // namespace quillmark
