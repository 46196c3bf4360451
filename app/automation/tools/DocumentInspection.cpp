/*
 * Renders a bounded PNG preview of a document and answers with the numbers that map preview pixels
 * back to the source. inspect notes a snapshot and the version at the start, has renderPreview
 * draw from the snapshot in the background, then adds the output of transforms and has
 * requireBoundedResult measure the whole. The live document can change while either background
 * step runs, so access, cancellation and version are checked after both. Crops are fractions of
 * the source widened to whole pixels, and the transforms use the widened crop.
 */
#include "app/automation/tools/DocumentInspection.h"

#include "app/automation/commands/AnnotationDescription.h"
#include "app/automation/commands/CompositionSettings.h"
#include "app/automation/commands/CoordinateSpaces.h"
#include "app/automation/workspace/BackgroundWork.h"
#include "app/model/AutomationGeometry.h"
#include "app/model/CaptureDocument.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/PNGCompression.h"
#include "platform/graphics/GraphicsContext.h"
#include "shared/automation/AutomationArguments.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quillmark::DocumentInspection {

namespace {

AutomationValue pair(double x, double y) {
  return AutomationValue::Array{x, y};
}

// The pixels of `rect` (in pixels of a width × height image), edges rounded
// outwards, within the image; null or empty when it holds none of them.
Rect pixelRectangle(const Rect& rect, int width, int height) {
  // Edges a rounding error away from a whole pixel count as on it.
  const auto snap = [](double edge) {
    // Fractions times a size can just miss a whole pixel: 0.29 × 100 gives 28.999999999999996,
    // which rounding outwards would turn into 28 and one extra column. The crop inspect has
    // aligned passes through here again in sourcePreview, and snapping returns it to the same
    // pixels.
    const double whole = std::round(edge);
    return std::abs(edge - whole) < 1e-7 ? whole : edge;
  };
  const double left = snap(rect.minX());
  const double top = snap(rect.minY());
  // The far edges are snapped on their own and the size is taken from them. A span from 10.4 to
  // 20.2 ends up covering 10 to 21.
  const Rect snapped(left, top, snap(rect.minX() + rect.width()) - left,
                     snap(rect.minY() + rect.height()) - top);
  return snapped.integral().intersection(Rect(0, 0, width, height));
}

// Marked retryable, since a new inspection starts from the changed document.
AutomationFailure conflict(const char* message) {
  return AutomationFailure("REVISION_CONFLICT", message, Committed::no, Retryable::yes);
}

QImage sourcePreview(const QImage& source, const Rect& crop) {
  const Rect cut =
      pixelRectangle(Rect(crop.minX() * source.width(), crop.minY() * source.height(),
                          crop.width() * source.width(), crop.height() * source.height()),
                     source.width(), source.height());
  if (cut.isEmpty()) throw AutomationFailure::invalid("The crop is outside the source.");
  const QImage piece = source.copy(static_cast<int>(cut.minX()), static_cast<int>(cut.minY()),
                                   static_cast<int>(cut.width()), static_cast<int>(cut.height()));
  // Capped at 1, so small pieces are not enlarged. Sides round down but not below 1: at a factor
  // of 0.05 a 4000 × 10 piece becomes 200 × 1.
  const double longer = std::max(piece.width(), piece.height());
  const double factor = std::min(maximumPreviewSide / longer, 1.0);
  const auto side = [factor](int pixels) {
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(factor * pixels)));
  };
  auto context = CompositionRenderer::makeBitmapContext(side(piece.width()), side(piece.height()));
  if (!context) throw std::runtime_error("The preview bitmap could not be allocated.");
  context->setInterpolationQuality(InterpolationQuality::high);
  context->drawImage(Rect(0, 0, context->width(), context->height()), piece);
  return context->makeImage();
}

}  // namespace

// Works from the snapshot alone, so it can run in the background while the live document changes.
// The crop affects the source view only; annotations are described for both views.
InspectionPreview renderPreview(const CaptureSnapshot& snapshot, InspectionView view,
                                const Rect& crop, const CancellationToken& cancellation) {
  cancellation.throwIfCancelled();
  QImage image;
  if (view == InspectionView::source) {
    image = sourcePreview(snapshot.image.image(), crop);
  } else {
    auto rendered =
        CompositionRenderer::renderImage(snapshot, maximumPreviewSide, RenderResolution::limited);
    if (!rendered) throw std::runtime_error("The preview could not be rendered.");
    image = std::move(*rendered);
  }
  auto png = PNGCompression::pngData(image);
  if (!png) throw std::runtime_error("The preview could not be encoded.");
  // Rendering and encoding are given no token, so a cancellation during them is noticed here.
  cancellation.throwIfCancelled();
  InspectionPreview preview{AutomationImage(*png, "image/png"), image.width(), image.height(), {}};
  preview.annotations.reserve(snapshot.annotations.size());
  for (const Annotation& annotation : snapshot.annotations) {
    preview.annotations.push_back(AutomationCommands::describe(annotation, snapshot));
  }
  return preview;
}

AutomationValue::Object transforms(const CaptureSnapshot& snapshot, InspectionView view,
                                   const Rect& crop, int previewWidth, int previewHeight) {
  const double pw = previewWidth;
  const double ph = previewHeight;
  // Source equals preview times scale plus offset on each axis. A crop from x 0.25 with width 0.5
  // in a preview 1000 pixels wide gives scale 0.0005 and offset 0.25, so x 1000 lands on 0.75.
  if (view == InspectionView::source) {
    return {{"preview_to_source",
             AutomationValue::Object{{"scale", pair(crop.width() / pw, crop.height() / ph)},
                                     {"offset", pair(crop.minX(), crop.minY())}}}};
  }
  const Size canvas = snapshot.canvasSize();
  const double kx = canvas.width / pw;
  const double ky = canvas.height / ph;
  const double d = snapshot.density;
  const Point origin = snapshot.imageOrigin();
  const Size image = snapshot.imageSize();
  const double s = snapshot.composition.cropScale();
  const Point q = snapshot.composition.effectiveCropOffset();
  // Where the top-left corner of the magnified source lies on the canvas.
  const double tx = origin.x + image.width * (1 - s) * 0.5 + image.width * (s - 1) * 0.5 * q.x;
  // Worked for x: with origin 40, image width 800, s 2 and q.x 0, tx is 40 - 400 = -360 and the
  // shown width 1600, so canvas x 440, the middle, maps to (440 + 360) / 1600 = 0.5. With q.x 1,
  // tx is 40 and the source's left edge meets the origin; with -1 it is -760 and the right edges
  // meet.
  const double ty = origin.y + image.height * (1 - s) * 0.5 + image.height * (s - 1) * 0.5 * q.y;
  const double shownWidth = image.width * s;
  const double shownHeight = image.height * s;
  return {
      {"preview_to_source",
       AutomationValue::Object{{"scale", pair(kx / shownWidth, ky / shownHeight)},
                               {"offset", pair(-tx / shownWidth, -ty / shownHeight)}}},
      {"preview_to_document",
       AutomationValue::Object{{"scale", pair(kx, ky)},
                               {"source_origin", AutomationGeometry::pointValue(origin)},
                               {"units", "points"}}},
      {"preview_to_composition_pixels", AutomationValue::Object{{"scale", pair(kx * d, ky * d)}}},
  };
}

void requireBoundedResult(const AutomationValue& result) {
  // Counts the serialized values only; the preview image travels beside them and is not included.
  if (result.canonicalData().size() > maximumResultBytes) {
    throw AutomationFailure("LIMIT_EXCEEDED",
                            "This document has too much annotation metadata for one MCP response. "
                            "Reduce its path/region complexity before editing it through MCP.",
                            Committed::no, Retryable::no);
  }
}

Task<AutomationToolResult> inspect(AutomationWorkspace& workspace,
                                   AutomationWorkspace::Document document,
                                   AutomationValue::Object arguments, CancellationToken token) {
  const std::string viewName = stringArgument("view", "composition", arguments);
  if (viewName != "source" && viewName != "composition") {
    throw AutomationFailure::invalid("view must be source or composition.");
  }
  const InspectionView view =
      viewName == "source" ? InspectionView::source : InspectionView::composition;
  const std::shared_ptr<CaptureDocument> model = document.model;
  const CaptureSnapshot snapshot = model->snapshot();
  // Taken with the snapshot before any await, so a different value later means the preview shows
  // an older state.
  const std::string version = document.version();
  // No grant is handed in, so the generation at entry stands for it.
  const Uuid generation = workspace.generation;

  Rect crop(0, 0, 1, 1);
  if (const auto given = arguments.find("crop"); given != arguments.end()) {
    const Rect region = AutomationGeometry::convertRegion(given->second);
    const int width = snapshot.image.width();
    const int height = snapshot.image.height();
    // The crop reported is the one cut, not the one asked for. In an image 1000 pixels wide, x
    // 0.1004 with width 0.2 spans 100.4 to 300.4, becomes 100 to 301, and is reported as 0.1 with
    // width 0.201.
    const Rect aligned = pixelRectangle(Rect(region.minX() * width, region.minY() * height,
                                             region.width() * width, region.height() * height),
                                        width, height);
    if (view != InspectionView::source) {
      throw AutomationFailure::invalid(
          "crop is expressed in source coordinates; request view source.");
    }
    // A crop holding no pixel is refused by the rendering, as every crop is cut there.
    crop = aligned.isNull() ? Rect(region.minX(), region.minY(), 0, 0)
                            : Rect(aligned.minX() / width, aligned.minY() / height,
                                   aligned.width() / width, aligned.height() / height);
  }

  // Snapshot, view and crop are captured by value, so the work does not depend on this coroutine's
  // locals.
  std::function<InspectionPreview(const CancellationToken&)> render =
      [snapshot, view, crop](const CancellationToken& cancellation) {
        return renderPreview(snapshot, view, crop, cancellation);
      };
  InspectionPreview preview = co_await awaitBackgroundWork(std::move(render), token);
  workspace.requireAccess(generation, Committed::no);
  token.throwIfCancelled();
  // Some fields below come from the live model and others from the snapshot; an equal version is
  // what lets them stand in one answer.
  if (document.version() != version) {
    throw conflict("The document changed while rendering. Inspect it again.");
  }

  const std::optional<ImportedPDFPage>& page = model->pdfPage();
  // nativeView and isBusy are optional hooks: without them the answer carries null and false.
  const std::optional<AutomationValue> nativeView =
      workspace.nativeView ? workspace.nativeView(*model) : std::nullopt;
  AutomationValue::Object result{
      {"document_id", model->id().string()},
      {"incarnation", document.incarnation.string()},
      {"version", version},
      {"source_hash", document.sourceHash},
      {"source_width", model->image().width()},
      {"source_height", model->image().height()},
      {"density", model->density()},
      {"view", viewName},
      {"preview_width", preview.width},
      {"preview_height", preview.height},
      {"coordinate_space", "source_normalized"},
      {"composition",
       AutomationValue(AutomationCatalog::compositionSettings(snapshot.composition))},
      {"annotations", AutomationValue(std::move(preview.annotations))},
      {"is_clean_review", model->isCleanReview()},
      {"clean_review_source_id", model->cleanReviewSourceID()
                                     ? AutomationValue(model->cleanReviewSourceID()->string())
                                     : AutomationValue(nullptr)},
      {"busy", workspace.isBusy ? workspace.isBusy(*model) : false},
      {"page", page ? AutomationValue(page->number) : AutomationValue(nullptr)},
      {"page_count", page && page->source ? AutomationValue(page->source->pageCount())
                                          : AutomationValue(nullptr)},
      {"native_view", nativeView ? *nativeView : AutomationValue(nullptr)},
      {"committed", true},
  };
  // Uses the preview's actual size, since rounding its sides to whole pixels changes the scale.
  result.merge(transforms(snapshot, view, crop, preview.width, preview.height));
  AutomationValue value(std::move(result));

  // Measured to its end even when the request is cancelled meanwhile.
  std::function<bool(const CancellationToken&)> measure = [value](const CancellationToken&) {
    requireBoundedResult(value);
    return true;
  };
  // The new token is not tied to the request, whose own token is checked right after. An oversized
  // result surfaces as a failure from this await.
  co_await awaitBackgroundWork(std::move(measure), CancellationToken());
  workspace.requireAccess(generation, Committed::no);
  token.throwIfCancelled();
  // The second await may have let an edit in, so the version is compared once more before the
  // result is released.
  if (document.version() != version) throw conflict("The document changed during inspection.");
  co_return AutomationToolResult{std::move(value), {std::move(preview.image)}};
}

}  // namespace quillmark::DocumentInspection
