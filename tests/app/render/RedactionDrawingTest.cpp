#include "RenderTestSupport.h"
#include "app/model/RedactStyle.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/RedactionDrawing.h"
#include "platform/text/FontRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quillmark {
namespace {

using test::bareComposition;
using test::makeSnapshot;
using test::windowImage;

Annotation redaction(const Rect& bounds, RedactionTreatment treatment, RedactionColor color) {
  Annotation a(Tool::redact, bounds.origin,
               Point{bounds.minX() + bounds.width(), bounds.minY() + bounds.height()});
  a.redactionTreatment = treatment;
  a.redactionColor = color;
  return a;
}

// The label's face is a bundled font.
void registerFonts() {
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
}

QImage render(const Annotation& annotation, int width = 440, int height = 180) {
  registerFonts();
  CaptureSnapshot snapshot = makeSnapshot(windowImage(width, height), bareComposition(), 2);
  snapshot.annotations = {annotation};
  Expected<QImage, RenderError> image =
      CompositionRenderer::renderImage(snapshot, 0, RenderResolution::full);
  EXPECT_TRUE(image);
  return image ? *image : QImage();
}

struct ReferenceCase {
  std::string name;
  RedactionTreatment treatment;
  RedactionColor color;
  double rounding;
};

class RedactionReferenceTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(RedactionReferenceTest, MatchesReference) {
  const ReferenceCase& row = GetParam();
  Annotation a = redaction(Rect(20, 20, 180, 50), row.treatment, row.color);
  a.rectangleRounding = row.rounding;
  a.redactionShowsLabel = true;
  EXPECT_EQ(test::compareWithReference(render(a), "redaction/" + row.name, 12), "");
}

INSTANTIATE_TEST_SUITE_P(
    TreatmentsAndColours, RedactionReferenceTest,
    ::testing::Values(
        ReferenceCase{"solid-black", RedactionTreatment::solid, RedactionColor::black, 0},
        ReferenceCase{"labeled-yellow", RedactionTreatment::labeled, RedactionColor::yellow, 0},
        ReferenceCase{"labeled-white-rounded", RedactionTreatment::labeled, RedactionColor::white,
                      0.5},
        ReferenceCase{"pattern-red", RedactionTreatment::pattern, RedactionColor::red, 0},
        ReferenceCase{"pattern-charcoal-rounded", RedactionTreatment::pattern,
                      RedactionColor::charcoal, 0.4}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

TEST(RedactionDrawingTest, LabelShowsOnlyWhereWantedAndFits) {
  const Rect bounds(20, 20, 180, 50);
  const QImage solid = render(redaction(bounds, RedactionTreatment::solid, RedactionColor::black));
  const QImage labeled =
      render(redaction(bounds, RedactionTreatment::labeled, RedactionColor::black));
  EXPECT_NE(test::compareImages(labeled, solid, 0), "");

  Annotation hidden = redaction(bounds, RedactionTreatment::labeled, RedactionColor::black);
  hidden.redactionShowsLabel = false;
  EXPECT_EQ(test::compareImages(render(hidden), solid, 0), "");

  Annotation shown = redaction(bounds, RedactionTreatment::solid, RedactionColor::black);
  shown.redactionShowsLabel = true;
  EXPECT_EQ(test::compareImages(render(shown), labeled, 0), "");

  // Only control characters: the default label.
  Annotation control = redaction(bounds, RedactionTreatment::labeled, RedactionColor::black);
  control.redactionLabelText = QString::fromUtf8("\x01\x02\t\n");
  EXPECT_EQ(test::compareImages(render(control), labeled, 0), "");

  // Too small for a 4-point label: the box alone.
  const Rect tiny(20, 20, 30, 2);
  const QImage tinySolid =
      render(redaction(tiny, RedactionTreatment::solid, RedactionColor::black));
  EXPECT_EQ(test::compareImages(
                render(redaction(tiny, RedactionTreatment::labeled, RedactionColor::black)),
                tinySolid, 0),
            "");

  // An empty rectangle draws nothing.
  Annotation empty =
      redaction(Rect(40, 40, 0, 0), RedactionTreatment::labeled, RedactionColor::red);
  CaptureSnapshot plain = makeSnapshot(windowImage(440, 180), bareComposition(), 2);
  Expected<QImage, RenderError> none =
      CompositionRenderer::renderImage(plain, 0, RenderResolution::full);
  ASSERT_TRUE(none);
  EXPECT_EQ(test::compareImages(render(empty), *none, 0), "");
}

TEST(RedactionDrawingTest, LabelPointSizeScalesWithTextSize) {
  registerFonts();
  Annotation a =
      redaction(Rect(0, 0, 400, 200), RedactionTreatment::labeled, RedactionColor::black);
  const Rect box(0, 0, 400, 200);
  a.redactionTextSize = RedactStyle::minimumTextSize;
  EXPECT_NEAR(CompositionRenderer::redactionLabelPointSize(a, box), 12, 1e-9);
  a.redactionTextSize = 1;
  const double standard = CompositionRenderer::redactionLabelPointSize(a, box);
  a.redactionTextSize = 1.5;
  const double large = CompositionRenderer::redactionLabelPointSize(a, box);
  EXPECT_GT(standard, 12);
  EXPECT_GT(large, standard);
  EXPECT_LE(large, 1.5 * standard + 1e-9);
  EXPECT_EQ(CompositionRenderer::redactionLabelPointSize(a, Rect(0, 0, 0, 20)), 0);
}

}  // namespace
}  // namespace quillmark
