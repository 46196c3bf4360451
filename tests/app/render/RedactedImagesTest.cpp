#include "RenderTestSupport.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/RedactedImages.h"
#include "app/render/RedactionDrawing.h"
#include "platform/text/FontRegistry.h"

#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using test::bareComposition;
using test::filledImage;
using test::makeSnapshot;
using test::near;
using test::pixel;

// A colour nothing else in these renders comes close to.
const QColor secret(13, 200, 77);

Annotation redaction(const Rect& bounds, RedactionTreatment treatment,
                     RedactionColor color = RedactionColor::black) {
  Annotation a(Tool::redact, bounds.origin,
               Point{bounds.minX() + bounds.width(), bounds.minY() + bounds.height()});
  a.redactionTreatment = treatment;
  a.redactionColor = color;
  return a;
}

// A grey image with `region` (in pixels) painted in the secret colour.
QImage imageWithSecret(int width, int height, const QRect& region) {
  QImage image = filledImage(width, height, QColor(120, 120, 120), QImage::Format_ARGB32);
  QPainter painter(&image);
  painter.fillRect(region, secret);
  return image;
}

// Where a pixel rectangle of the uncropped image lies in displayed points.
Rect displayedRect(const CaptureSnapshot& snapshot, const QRect& pixels) {
  const Composition& composition = snapshot.composition;
  const Size size = snapshot.imageSize();
  const double s = composition.cropScale();
  const Point offset = composition.effectiveCropOffset();
  const double oX = (offset.x - 1) * (s - 1) * size.width / 2;
  const double oY = (offset.y - 1) * (s - 1) * size.height / 2;
  const double k = snapshot.density / s;
  return Rect(pixels.x() / k + oX, pixels.y() / k + oY, pixels.width() / k, pixels.height() / k);
}

// The first pixel close to the secret colour, as text; empty when none is.
std::string findSecret(const QImage& image) {
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (near(pixel(image, x, y), secret, 40)) {
        return "secret pixel at " + std::to_string(x) + ", " + std::to_string(y);
      }
    }
  }
  return {};
}

struct PrivacyCase {
  RedactionTreatment treatment;
  double crop;
  Point cropOffset;
  double rounding;
};

std::string privacyCaseName(const ::testing::TestParamInfo<PrivacyCase>& info) {
  return std::string(title(info.param.treatment)) + "_" + std::to_string(info.index);
}

class RedactionPrivacyTest : public ::testing::TestWithParam<PrivacyCase> {};

// Every output made from a redacted snapshot — the full render, the limited
// render of a large image (drawn from the downscaled preview), the preview
// itself and the blurred backdrop — carries none of the hidden pixels.
TEST_P(RedactionPrivacyTest, NoHiddenPixelSurvives) {
  const PrivacyCase& row = GetParam();
  // Layouts of the label are cached for the process: made with the bundled face.
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  for (const int width : {400, 3000}) {
    SCOPED_TRACE("image width " + std::to_string(width));
    const int height = width / 2;
    const QRect region(width * 4 / 10, height * 4 / 10, width / 5, height / 5);
    Composition composition = bareComposition();
    composition.crop = row.crop;
    composition.cropOffset = row.cropOffset;
    CaptureSnapshot snapshot = makeSnapshot(imageWithSecret(width, height, region), composition, 2);
    // A rounded box leaves its corners uncovered: it is drawn around the
    // region so that the region lies within the rounded shape.
    Rect covered = displayedRect(snapshot, region);
    if (row.rounding > 0) {
      const double margin = 0.1 * std::min(covered.width(), covered.height()) + 2;
      covered = covered.insetBy(-margin, -margin);
    }
    Annotation a = redaction(covered, row.treatment);
    a.rectangleRounding = row.rounding;
    snapshot.annotations = {a};

    Expected<QImage, RenderError> full =
        CompositionRenderer::renderImage(snapshot, 0, RenderResolution::full);
    ASSERT_TRUE(full);
    EXPECT_EQ(findSecret(*full), "");

    Expected<QImage, RenderError> limited =
        CompositionRenderer::renderImage(snapshot, 500, RenderResolution::limited);
    ASSERT_TRUE(limited);
    EXPECT_EQ(findSecret(*limited), "");

    const std::vector<Annotation> redacts = snapshot.annotations;
    Expected<std::optional<QImage>, RenderError> preview =
        CompositionRenderer::redactionPreview(snapshot, redacts, 2048);
    ASSERT_TRUE(preview);
    ASSERT_TRUE(*preview);
    EXPECT_EQ(findSecret(**preview), "");

    // Told the caller handles redactions, and given no source, the backdrop
    // still blurs the redacted copy.
    for (const bool useSnapshotImage : {false, true}) {
      const std::optional<QImage> blurred = CompositionRenderer::blurredBackdropImage(
          snapshot, std::nullopt, useSnapshotImage, nullptr);
      ASSERT_TRUE(blurred);
      EXPECT_EQ(findSecret(*blurred), "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    TreatmentsAndCrops, RedactionPrivacyTest,
    ::testing::Values(PrivacyCase{RedactionTreatment::solid, 0, Point{0, 0}, 0},
                      PrivacyCase{RedactionTreatment::labeled, 0, Point{0, 0}, 0},
                      PrivacyCase{RedactionTreatment::pattern, 0, Point{0, 0}, 0},
                      PrivacyCase{RedactionTreatment::solid, 0.3, Point{0.2, -0.1}, 0},
                      PrivacyCase{RedactionTreatment::labeled, 0.3, Point{0.2, -0.1}, 0},
                      PrivacyCase{RedactionTreatment::pattern, 0.5, Point{0, 0}, 0},
                      PrivacyCase{RedactionTreatment::solid, 0.5, Point{-0.3, 0.4}, 0.5}),
    privacyCaseName);

TEST(RedactedImagesTest, PixelGeometryFollowsPaddingRoundingDensityAndCrop) {
  CaptureSnapshot snapshot = makeSnapshot(
      filledImage(400, 200, QColor(120, 120, 120), QImage::Format_ARGB32), bareComposition(), 2);
  Annotation a = redaction(Rect(20, 30, 60, 40), RedactionTreatment::solid);
  a.redactionPadding = 10;
  a.rectangleRounding = 0.5;
  const Annotation normalized = snapshot.normalizedAnnotation(a);
  const QRectF bounds = CompositionRenderer::redactionPath(snapshot, normalized).boundingRect();
  EXPECT_EQ(bounds, QRectF(2 * 9, 2 * 19, 2 * 82, 2 * 62));
  // A rounded path: the corner pixel lies outside it.
  const QPainterPath path = CompositionRenderer::redactionPath(snapshot, normalized);
  EXPECT_FALSE(path.contains(QPointF(2 * 9 + 1, 2 * 19 + 1)));
  EXPECT_TRUE(path.contains(bounds.center()));

  Composition cropped = bareComposition();
  cropped.crop = 0.5;
  CaptureSnapshot zoomed =
      makeSnapshot(filledImage(400, 200, QColor(120, 120, 120), QImage::Format_ARGB32), cropped, 1);
  const Annotation atOrigin =
      zoomed.normalizedAnnotation(redaction(Rect(1, 1, 20, 20), RedactionTreatment::solid));
  // Scale 2 about the centre: displayed x = 0 is a quarter of the width.
  EXPECT_DOUBLE_EQ(CompositionRenderer::redactionPath(zoomed, atOrigin).boundingRect().left(), 100);
}

TEST(RedactedImagesTest, CopiesAndPreviewSizes) {
  const QImage plain = filledImage(2048, 100, QColor(120, 120, 120), QImage::Format_ARGB32);
  CaptureSnapshot snapshot = makeSnapshot(plain, bareComposition(), 1);
  // Without redactions both producers give the image itself.
  Expected<QImage, RenderError> same = CompositionRenderer::redactedImage(snapshot, {});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->cacheKey(), snapshot.image.image().cacheKey());

  // Two overlapping boxes: the later is painted over the earlier.
  std::vector<Annotation> redacts = {
      redaction(Rect(10, 10, 40, 40), RedactionTreatment::solid, RedactionColor::red),
      redaction(Rect(30, 10, 40, 40), RedactionTreatment::solid, RedactionColor::yellow)};
  Expected<std::optional<QImage>, RenderError> atLimit =
      CompositionRenderer::redactionPreview(snapshot, redacts, 2048);
  ASSERT_TRUE(atLimit && *atLimit);
  EXPECT_EQ((*atLimit)->width(), 2048);
  const QColor red = redacts[0].resolvedRedactionColor().color();
  EXPECT_TRUE(near(pixel(**atLimit, 20, 30), red));
  EXPECT_TRUE(near(pixel(**atLimit, 40, 30), redacts[1].resolvedRedactionColor().color()));
  EXPECT_TRUE(near(pixel(**atLimit, 100, 30), QColor(120, 120, 120)));

  CaptureSnapshot larger = makeSnapshot(
      filledImage(2049, 100, QColor(120, 120, 120), QImage::Format_ARGB32), bareComposition(), 1);
  Expected<std::optional<QImage>, RenderError> preview =
      CompositionRenderer::redactionPreview(larger, redacts, 2048);
  ASSERT_TRUE(preview && *preview);
  EXPECT_EQ((*preview)->width(), 2048);

  // A new image object with the same pixels is a new key.
  CaptureSnapshot replaced = snapshot;
  replaced.image = ImageRef::make(plain.copy());
  EXPECT_NE(CompositionRenderer::redactionKey(snapshot, redacts),
            CompositionRenderer::redactionKey(replaced, redacts));
  EXPECT_EQ(CompositionRenderer::redactionKey(snapshot, redacts),
            CompositionRenderer::redactionKey(snapshot, redacts));
}

}  // namespace
}  // namespace quillmark
