// Every banner style as the canvas draws it: a text annotation with the
// style's look applied, body text and, on the styles that have one, a title.

#include "RenderTestSupport.h"
#include "app/model/Annotation.h"
#include "app/model/Enumeration.h"
#include "app/model/ShadowLighting.h"
#include "app/model/TextBannerStyle.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BannerSymbolDrawing.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/FontRegistry.h"

#include <QImage>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

constexpr int columns = 5;
constexpr int cellWidth = 176;
constexpr int cellHeight = 132;

Annotation bannerAnnotation(TextBannerStyle style, Point origin) {
  return test::bannerAnnotation(style, origin, 130, QStringLiteral("Banner text"), 16);
}

class BannerSheet : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
    CompositionRenderer::setBannerSymbolFolder(
        QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  }
};

TEST_F(BannerSheet, EveryStyleMatchesReference) {
  const auto styles = allCases<TextBannerStyle>();
  const int rows = (static_cast<int>(styles.size()) + columns - 1) / columns;
  GraphicsContext context =
      test::flippedContext(columns * cellWidth, rows * cellHeight, 1, QColor(214, 219, 228));
  for (std::size_t i = 0; i < styles.size(); ++i) {
    const Point origin{(i % columns) * double(cellWidth) + 22,
                       (i / columns) * double(cellHeight) + 26};
    const Annotation annotation = bannerAnnotation(styles[i], origin);
    CompositionRenderer::drawAnnotation(annotation, AnnotationPieces::all, context, 0,
                                        ShadowLighting::defaultLighting);
  }
  // Antialiased glyph edges move by a level or two between font rasterisers.
  EXPECT_EQ(test::compareWithReference(context.makeImage(), "banner-sheet", 6), "");
}

// No style loses its text, whichever layer draws it.
TEST_F(BannerSheet, EveryStyleDrawsSomething) {
  for (TextBannerStyle style : allCases<TextBannerStyle>()) {
    GraphicsContext context = test::flippedContext(cellWidth, cellHeight);
    CompositionRenderer::drawAnnotation(bannerAnnotation(style, Point{22, 26}),
                                        AnnotationPieces::all, context, 0,
                                        ShadowLighting::defaultLighting);
    EXPECT_FALSE(test::isBlank(context.makeImage())) << title(style);
  }
}

}  // namespace
}  // namespace quillmark
