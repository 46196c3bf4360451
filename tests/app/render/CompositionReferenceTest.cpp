// Whole renders of small documents compared with committed reference images
// (tests/fixtures/render). Every channel of every pixel must lie within 3 of
// 255 of the reference. QUILLMARK_UPDATE_REFERENCES=1 rewrites the references.

#include "RenderTestSupport.h"
#include "app/render/BackdropDrawing.h"
#include "app/render/CompositionRenderer.h"
#include "platform/graphics/GraphicsContext.h"

#include <gtest/gtest.h>

#include <functional>

namespace quillmark {
namespace {

using test::compareWithReference;
using test::makeSnapshot;
using test::windowImage;
using test::windowImageWithHole;

struct BackdropCase {
  const char* name;
  Background background;
};

class BackdropReference : public testing::TestWithParam<BackdropCase> {};

// Each painter family: glow (with ribbon, rays, rings, bands), plain gradient,
// the image designs' fallbacks, the ray design, the angled designs with grain,
// and the flat designs.
TEST_P(BackdropReference, MatchesReference) {
  Expected<GraphicsContext, RenderError> context = CompositionRenderer::makeBitmapContext(160, 100);
  ASSERT_TRUE(context);
  context->translateBy(0, 100);
  context->scaleBy(1, -1);
  CompositionRenderer::drawBackdrop(GetParam().background, *context, Rect(0, 0, 160, 100));
  const std::string failure =
      compareWithReference(context->makeImage(), std::string("backdrop-") + GetParam().name);
  EXPECT_EQ(failure, "");
}

INSTANTIATE_TEST_SUITE_P(Families, BackdropReference,
                         testing::Values(BackdropCase{"ocean", Background::ocean},
                                         BackdropCase{"aurora", Background::aurora},
                                         BackdropCase{"orbit", Background::orbit},
                                         BackdropCase{"dune", Background::dune},
                                         BackdropCase{"holographic", Background::holographic},
                                         BackdropCase{"gold", Background::gold},
                                         BackdropCase{"coral", Background::coral},
                                         BackdropCase{"midnight", Background::midnight},
                                         BackdropCase{"chromatic", Background::chromatic},
                                         BackdropCase{"quillmark", Background::quillmark},
                                         BackdropCase{"alabaster", Background::alabaster},
                                         BackdropCase{"boreal", Background::boreal},
                                         BackdropCase{"quicksilver", Background::quicksilver},
                                         BackdropCase{"solid", Background::solid}),
                         [](const testing::TestParamInfo<BackdropCase>& info) {
                           return std::string(info.param.name);
                         });

struct DocumentCase {
  const char* name;
  std::function<CaptureSnapshot()> make;
};

Composition framedOn(Background background) {
  Composition composition;
  composition.background = background;
  composition.presentationMode = ScreenshotPresentationMode::framed;
  composition.padding = 20;
  composition.cornerRadius = 12;
  composition.innerCornerRadius = std::nullopt;
  return composition;
}

const DocumentCase documentCases[] = {
    // The standard composition: floating over the ray design, with its shadow.
    {"floating-default",
     [] {
       Composition composition;
       composition.padding = 20;
       return makeSnapshot(windowImage(120, 60), composition);
     }},
    // A strong shadow on a flat backdrop, where it shows best.
    {"floating-shadow",
     [] {
       Composition composition;
       composition.background = Background::solid;
       composition.padding = 24;
       composition.floatingShadow = 150;
       composition.innerCornerRadius = 6;
       return makeSnapshot(windowImage(112, 52), composition);
     }},
    // Framed without a border: square image corners on a glow backdrop.
    {"framed-ocean",
     [] { return makeSnapshot(windowImage(120, 60), framedOn(Background::ocean)); }},
    // Wider padding and large outer and image radii.
    {"padding-rounding",
     [] {
       Composition composition;
       composition.background = Background::aurora;
       composition.padding = 30;
       composition.cornerRadius = 40;
       composition.innerCornerRadius = 14;
       return makeSnapshot(windowImage(100, 40), composition);
     }},
    // Half crop panned to the right and down: the right bottom of the image fills the frame.
    {"crop",
     [] {
       Composition composition = framedOn(Background::coral);
       composition.crop = 0.5;
       composition.cropOffset = {-1, -1};
       return makeSnapshot(windowImage(120, 60), composition);
     }},
    // Widescreen level 2, image at the left; the backdrop widens on the right.
    {"widescreen-left",
     [] {
       Composition composition = framedOn(Background::boreal);
       composition.padding = 10;
       composition.widescreenLevel = 2;
       composition.widescreenAlignment = WidescreenAlignment::left;
       return makeSnapshot(windowImage(80, 60), composition);
     }},
    // No backdrop: only the rounded image, transparent around it.
    {"transparent",
     [] {
       Composition composition;
       composition.background = Background::transparent;
       composition.innerCornerRadius = 16;
       return makeSnapshot(windowImage(160, 100), composition);
     }},
    // A framed image with a transparent band: the backdrop shows through it.
    {"framed-alpha",
     [] { return makeSnapshot(windowImageWithHole(120, 60), framedOn(Background::quicksilver)); }},
    // Density 2: the render scales to the 160-pixel limit.
    {"density-two",
     [] {
       Composition composition = framedOn(Background::midnight);
       composition.padding = 40;
       return makeSnapshot(windowImage(480, 300), composition, 2);
     }},
};

class DocumentReference : public testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentReference, MatchesReference) {
  const CaptureSnapshot snapshot = GetParam().make();
  Expected<QImage, RenderError> image =
      CompositionRenderer::renderImage(snapshot, 160, RenderResolution::limited);
  ASSERT_TRUE(image);
  EXPECT_EQ(compareWithReference(*image, std::string("document-") + GetParam().name), "");
}

INSTANTIATE_TEST_SUITE_P(Documents, DocumentReference, testing::ValuesIn(documentCases),
                         [](const testing::TestParamInfo<DocumentCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace quillmark
