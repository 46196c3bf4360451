// What the canvas keeps drawn between two changes. The document's own
// drawing is kept at the view's scale and changed only where an annotation
// changed; a pointer step copies the part it changed from it (or, while an
// annotation of the document is moved, from that drawing without the one in
// hand) and draws the annotation in hand, those over it and the outline on
// the copy. Each layer is drawn by the one overlay pass, so the canvas shows
// what the export gives.

#include "app/canvas/AnnotationCanvas.h"

#include "app/canvas/AnnotationInteractionOverlay.h"
#include "app/canvas/CanvasPainting.h"
#include "app/model/AnnotationInteraction.h"
#include "app/model/CaptureDocument.h"
#include "app/render/AnnotationBounds.h"
#include "platform/appearance/Appearance.h"
#include "platform/geometry/QtGeometry.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <span>

namespace quillmark {

namespace {

// More changed rectangles than this are drawn as one pass over the view.
constexpr int mostChangedRects = 64;
// View points drawn around a part drawn anew beyond what the annotations
// there paint.
constexpr int reachMargin = 8;

// The device pixels of `viewRect` in a bitmap of `dpr` that holds the view
// from `origin` on.
QRect devicePixels(const QRect& viewRect, QPoint origin, double dpr, const QRect& bitmap) {
  const QRect local = viewRect.translated(-origin);
  const QRect device(
      QPoint(int(std::floor(local.left() * dpr)), int(std::floor(local.top() * dpr))),
      QPoint(int(std::ceil((local.right() + 1) * dpr)) - 1,
             int(std::ceil((local.bottom() + 1) * dpr)) - 1));
  return device.intersected(bitmap);
}

void blit(QImage& target, const QImage& part, QPoint at) {
  QImage unscaled = part;
  unscaled.setDevicePixelRatio(1);
  QPainter painter(&target);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  // Draw in device pixels, whatever the target's ratio.
  painter.resetTransform();
  painter.scale(1 / target.devicePixelRatio(), 1 / target.devicePixelRatio());
  painter.drawImage(at, unscaled);
}

// The frame of a snapshot as a layer keeps it: what draws the same whatever
// the revision and the annotations.
CaptureSnapshot layerFrame(CaptureSnapshot frame) {
  frame.revision = 0;
  frame.annotations.clear();
  return frame;
}

bool changesEverything(const Annotation& annotation) {
  return annotation.tool == Tool::redact || annotation.tool == Tool::spotlight;
}

}  // namespace

AnnotationCanvas::LayerKey AnnotationCanvas::layerKey() const {
  return {m_renderedArea,  m_rendered.devicePixelRatio(), size(), magnification(),
          m_previewMargin, isDarkDrawingAppearance()};
}

QRect AnnotationCanvas::paintedViewRect(const Annotation& annotation,
                                        const CaptureSnapshot& frame) const {
  const double scale = geometry().scale * m_rendered.devicePixelRatio();
  const Rect painted =
      CompositionRenderer::paintedBounds(frame.normalizedAnnotation(annotation), frame, scale);
  if (isDegenerateRect(painted)) return {};
  return viewRect(painted).adjusted(-2, -2, 2, 2).toAlignedRect();
}

void AnnotationCanvas::redrawLayer(QImage& layer, const QRegion& viewArea,
                                   const CaptureSnapshot& snapshot,
                                   std::span<const Annotation> alsoDrawn,
                                   const std::function<void(GraphicsContext&)>& draw) {
  const double dpr = layer.devicePixelRatio();
  const QPoint origin = m_renderedArea.topLeft();
  std::vector<QRect> painted;
  for (const auto list : {std::span<const Annotation>(snapshot.annotations), alsoDrawn}) {
    for (const Annotation& annotation : list) {
      painted.push_back(paintedViewRect(annotation, snapshot));
    }
  }
  for (const QRect& rect : viewArea) {
    const QRect area = devicePixels(rect, origin, dpr, layer.rect());
    if (area.isEmpty()) continue;
    // Drawn as far as the annotations that reach the area paint, and a
    // margin, so that their shadows and layers are made whole as in a
    // drawing of the view; only the area is kept.
    QRect reach = rect;
    for (const QRect& each : painted) {
      if (each.intersects(rect)) reach |= each;
    }
    const QRect drawn =
        devicePixels(reach.adjusted(-reachMargin, -reachMargin, reachMargin, reachMargin), origin,
                     dpr, layer.rect());
    GraphicsContext context =
        viewContext(drawn.size(), QPointF(drawn.topLeft()) / dpr + QPointF(origin), dpr);
    draw(context);
    blit(layer, context.image().copy(area.translated(-drawn.topLeft())), area.topLeft());
  }
}

void AnnotationCanvas::redrawLayer(QImage& layer, const QRegion& viewArea,
                                   const CaptureSnapshot& snapshot,
                                   const CompositionRenderer::OverlayPassOptions& options) {
  redrawLayer(layer, viewArea, snapshot, {},
              [&](GraphicsContext& context) { drawDocumentPass(context, snapshot, options); });
}

QRegion AnnotationCanvas::updateDocumentLayer(const LayerKey& key) {
  DocumentLayer& layer = m_documentLayer;
  const CaptureDocument& document = *m_document;
  CaptureSnapshot frame = layerFrame(documentFrame());
  const bool current =
      !layer.image.isNull() && !m_documentLayerStale && layer.key == key && layer.frame == frame;
  if (current && layer.revision == document.revision() && layer.hiddenID == m_editingID) {
    return {};
  }

  // The annotation whose text is edited is not drawn: its leaving and its
  // return change the drawing where it lies.
  std::vector<Annotation> shown;
  if (m_editingID) {
    for (const Annotation& annotation : document.annotations()) {
      if (annotation.id != *m_editingID) shown.push_back(annotation);
    }
  }
  const std::vector<Annotation>& now = m_editingID ? shown : document.annotations();
  QRegion changed;
  bool whole = !current;
  // Drawn over the layer: annotations added on top of all it holds.
  std::span<const Annotation> added;
  if (!whole) {
    const std::vector<Annotation>& was = layer.annotations;
    std::size_t prefix = 0;
    while (prefix < was.size() && prefix < now.size() && was[prefix] == now[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < was.size() - prefix && suffix < now.size() - prefix &&
           was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix]) {
      ++suffix;
    }
    std::span<const Annotation> removed(was.data() + prefix, was.size() - prefix - suffix);
    std::span<const Annotation> inserted(now.data() + prefix, now.size() - prefix - suffix);
    // One annotation brought to the front or sent to the back: only where
    // it lies is the order of the drawing changed.
    const auto movedAlone = [](std::span<const Annotation> from, std::span<const Annotation> to) {
      return from.size() == to.size() && from.size() > 1 && from.front() == to.back() &&
             std::equal(from.begin() + 1, from.end(), to.begin());
    };
    if (movedAlone(removed, inserted)) {
      removed = removed.first(1);
      inserted = {};
    } else if (movedAlone(inserted, removed)) {
      removed = removed.last(1);
      inserted = {};
    }
    const bool onTop = removed.empty() && suffix == 0 &&
                       std::ranges::all_of(inserted, [](const Annotation& annotation) {
                         return CompositionRenderer::splitsLayers(annotation);
                       });
    const auto anyEverywhere = [](std::span<const Annotation> list) {
      return std::ranges::any_of(list, changesEverything);
    };
    whole = anyEverywhere(removed) || anyEverywhere(inserted) ||
            removed.size() + inserted.size() > std::size_t(mostChangedRects);
    if (!whole) {
      for (const auto list : {removed, inserted}) {
        for (const Annotation& annotation : list) changed += paintedViewRect(annotation, frame);
      }
      changed &= m_renderedArea;
      if (changed.rectCount() > mostChangedRects) whole = true;
      if (onTop) added = inserted;
    }
  }

  ++m_renderCount;
  if (whole) {
    ++m_documentRenderCount;
    const double dpr = key.devicePixelRatio;
    const QSize pixels(int(std::ceil(m_renderedArea.width() * dpr)),
                       int(std::ceil(m_renderedArea.height() * dpr)));
    QImage image = layer.image;
    layer.image = QImage();
    if (image.size() != pixels || image.devicePixelRatio() != dpr) {
      image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    }
    GraphicsContext context = viewContext(std::move(image), QPointF(m_renderedArea.topLeft()), dpr);
    drawDocumentPass(context, m_document->snapshot(), {});
    layer.image = context.image();
    layer.image.setDevicePixelRatio(dpr);
    changed = QRegion(m_renderedArea);
  } else if (!added.empty()) {
    // What the layer holds lies under them: only they are drawn, on it.
    CaptureSnapshot snapshot = documentFrame();
    snapshot.annotations.assign(added.begin(), added.end());
    CompositionRenderer::OverlayPassOptions options;
    options.layers = CompositionRenderer::OverlayLayers::inHandAndOver;
    options.inHandID = added.front().id;
    const double dpr = layer.image.devicePixelRatio();
    for (const QRect& rect : changed) {
      const QRect area = devicePixels(rect, m_renderedArea.topLeft(), dpr, layer.image.rect());
      if (area.isEmpty()) continue;
      GraphicsContext context =
          viewContextOver(layer.image.copy(area),
                          QPointF(area.topLeft()) / dpr + QPointF(m_renderedArea.topLeft()), dpr);
      drawDocumentPass(context, snapshot, options);
      blit(layer.image, context.image(), area.topLeft());
    }
  } else if (!changed.isEmpty()) {
    redrawLayer(layer.image, changed, m_document->snapshot(), {});
  }
  layer.key = key;
  layer.frame = std::move(frame);
  layer.annotations = now;
  layer.revision = document.revision();
  layer.hiddenID = m_editingID;
  m_documentLayerStale = false;
  return changed;
}

std::optional<AnnotationCanvas::InHand> AnnotationCanvas::annotationInHand(bool& layered) const {
  layered = true;
  std::optional<InHand> inHand;
  if (m_draft) {
    inHand = InHand{*m_draft, false};
  } else if (m_textResize) {
    inHand = InHand{m_textResize->current, true};
  } else if (m_movement) {
    inHand = InHand{m_movement->current, true};
  } else if (m_highlightResize) {
    layered = false;
    return std::nullopt;
  }
  if (!inHand) return std::nullopt;
  if (inHand->stored) {
    // An edited copy of what is not stored (a text not yet added) is not drawn.
    const std::vector<Annotation>& stored = m_document->annotations();
    if (std::ranges::find(stored, inHand->annotation.id, &Annotation::id) == stored.end()) {
      return std::nullopt;
    }
  }
  if (!CompositionRenderer::splitsLayers(inHand->annotation)) {
    layered = false;
    return std::nullopt;
  }
  return inHand;
}

const QImage& AnnotationCanvas::heldLayer(const InHand& inHand, const LayerKey& key) {
  if (!inHand.stored) return m_documentLayer.image;
  HeldLayer& held = m_heldLayer;
  const std::int64_t revision = m_document->revision();
  if (!held.image.isNull() && held.inHandID == inHand.annotation.id && held.key == key &&
      held.revision == revision) {
    return held.image;
  }
  // The document's layer without the annotation in hand and those over it,
  // drawn again where they lie.
  const CaptureSnapshot snapshot = m_document->snapshot();
  const CaptureSnapshot frame = documentFrame();
  QRegion area;
  bool over = false;
  for (const Annotation& annotation : snapshot.annotations) {
    over = over || annotation.id == inHand.annotation.id;
    if (over) area += paintedViewRect(annotation, frame);
  }
  area &= m_renderedArea;
  if (area.rectCount() > mostChangedRects) area = area.boundingRect();
  held.image = m_documentLayer.image.copy();
  held.image.setDevicePixelRatio(m_documentLayer.image.devicePixelRatio());
  held.inHandID = inHand.annotation.id;
  held.key = key;
  held.revision = revision;
  ++m_renderCount;
  CompositionRenderer::OverlayPassOptions options;
  options.layers = CompositionRenderer::OverlayLayers::under;
  options.inHandID = inHand.annotation.id;
  redrawLayer(held.image, area, snapshot, options);
  return held.image;
}

void AnnotationCanvas::composeInto(const QImage& under, const QRect& viewRect,
                                   const std::optional<InHand>& inHand) {
  const double dpr = m_rendered.devicePixelRatio();
  const QRect area = devicePixels(viewRect, m_renderedArea.topLeft(), dpr, m_rendered.rect());
  if (area.isEmpty()) return;
  GraphicsContext context = viewContextOver(
      under.copy(area), QPointF(area.topLeft()) / dpr + QPointF(m_renderedArea.topLeft()), dpr);
  if (inHand) {
    ++m_renderCount;
    // The annotation in hand and those stored over it, each in its place.
    CaptureSnapshot snapshot = documentFrame();
    CompositionRenderer::OverlayPassOptions options;
    options.layers = CompositionRenderer::OverlayLayers::inHandAndOver;
    options.inHandID = inHand->annotation.id;
    if (inHand->stored) {
      const std::vector<Annotation>& stored = m_document->annotations();
      const auto from = std::ranges::find(stored, inHand->annotation.id, &Annotation::id);
      snapshot.annotations.assign(from, stored.end());
      options.replacementAnnotation = inHand->annotation;
    } else {
      options.liveAnnotation = inHand->annotation;
    }
    drawDocumentPass(context, snapshot, std::move(options));
  }
  drawChrome(context);
  blit(m_rendered, context.image(), area.topLeft());
}

void AnnotationCanvas::paintEvent(QPaintEvent* event) {
  const double dpr = devicePixelRatioF();
  // Magnified in the zoom container the canvas is many screens large: only
  // what is visible is kept.
  QRect kept = visibleRegion().boundingRect();
  if (kept.isEmpty()) kept = rect();
  kept = kept.united(event->rect()).intersected(rect());
  // A bitmap of more than is visible now still serves while it lies within
  // the view (drawn hidden, then shown partly covered), and is made anew
  // when the view shrinks or scrolls past it.
  const bool serves = !m_rendered.isNull() && m_rendered.devicePixelRatio() == dpr &&
                      m_renderedArea.contains(kept) && rect().contains(m_renderedArea);
  if (!serves) {
    const QSize pixels(int(std::ceil(kept.width() * dpr)), int(std::ceil(kept.height() * dpr)));
    m_rendered = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_rendered.fill(Qt::transparent);
    m_rendered.setDevicePixelRatio(dpr);
    m_renderedArea = kept;
    m_staleRegion = QRegion(rect());
  }
  QRegion stale = m_staleRegion.intersected(m_renderedArea);
  if (!stale.isEmpty()) {
    DrawingAppearanceScope appearance(this);
    bool layered = true;
    const std::optional<InHand> inHand = annotationInHand(layered);
    if (!layered) {
      // What lies under the annotation in hand depends on it: the pass is
      // drawn whole where it changed.
      const QRegion exposed = stale.intersected(event->region());
      if (!exposed.isEmpty()) {
        ++m_renderCount;
        std::vector<Annotation> edited;
        if (m_draft) edited.push_back(*m_draft);
        if (m_highlightResize) edited.push_back(m_highlightResize->current);
        if (m_movement) edited.push_back(m_movement->current);
        if (m_textResize) edited.push_back(m_textResize->current);
        redrawLayer(m_rendered, exposed.boundingRect(), m_document->snapshot(), edited,
                    [&](GraphicsContext& context) { drawCanvas(context); });
        m_staleRegion -= exposed.boundingRect();
      }
    } else {
      const LayerKey key = layerKey();
      const QRegion changed = updateDocumentLayer(key);
      // Where the document's drawing changed the view is drawn again too,
      // also beyond what was marked.
      const QRegion unmarked = changed - m_staleRegion;
      if (!unmarked.isEmpty()) update(unmarked);
      stale += changed;
      if (!inHand) m_heldLayer = {};
      const QImage& under = inHand ? heldLayer(*inHand, key) : m_documentLayer.image;
      const bool chrome = !alignmentGuides().empty() || selectionFrame().has_value();
      if (!inHand && !chrome && (QRegion(m_renderedArea) - stale).isEmpty()) {
        // The document alone: its layer is the view.
        m_rendered = m_documentLayer.image;
      } else {
        const QRegion drawn =
            stale.rectCount() > mostChangedRects ? QRegion(stale.boundingRect()) : stale;
        for (const QRect& rect : drawn) composeInto(under, rect, inHand);
      }
      m_staleRegion -= stale;
    }
  }
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  const QRect area = event->rect().intersected(kept);
  const QPoint from = area.topLeft() - m_renderedArea.topLeft();
  painter.drawImage(
      QRectF(area), m_rendered,
      QRectF(from.x() * dpr, from.y() * dpr, area.width() * dpr, area.height() * dpr));
}

}  // namespace quillmark
