/*
 * Draws a labelled redaction and a text set in Impact, as canvas and as export, and compares the
 * pixels in the area of each. One test draws three times in one process, with the face Anton
 * present, hidden and present again, so the drawing has to change and then come back. The other
 * compares a drawing made here with two PNG files from a child process. Both register the fonts of
 * the source folder before they draw.
 */
#include "platform/text/FontRegistry.h"
#include "tests/app/canvas/BundledFaceDrawing.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStringList>

#include <filesystem>

namespace quillmark {
namespace {

void registerSourceFonts() {
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
}

// Both the label and the text must change with the face: a drawing that does
// not is drawn from something kept from before.
TEST(BundledFaceTest, TheLabelAndTheTextFollowAChangeOfTheFonts) {
  registerSourceFonts();
  const std::optional<FontFace> impact = FontRegistry::face(QStringLiteral("Impact"));
  ASSERT_TRUE(impact);
  // Hiding Anton below can change the drawing only while Impact resolves to it, so the test stops
  // here if it does not.
  ASSERT_EQ(impact->family, "Anton");
  const BundledFaceDrawing bundled = drawLabelledRedactionAndImpactText();
  FontRegistry::hideFacesForTesting({QStringLiteral("Anton")});
  const BundledFaceDrawing without = drawLabelledRedactionAndImpactText();
  // The empty list hides nothing, so Anton is back for the third drawing and for tests that run
  // later in this process.
  FontRegistry::hideFacesForTesting({});
  const BundledFaceDrawing again = drawLabelledRedactionAndImpactText();
  for (const auto& [name, first, second, third] :
       {std::tuple("canvas", bundled.canvas, without.canvas, again.canvas),
        std::tuple("export", bundled.exported, without.exported, again.exported)}) {
    EXPECT_GT(differingPixels(first, second, bundledFaceRedactionArea), 100) << name;
    EXPECT_GT(differingPixels(first, second, bundledFaceTextArea), 100) << name;
    EXPECT_EQ(differingPixels(first, third, bundledFaceRedactionArea), 0) << name;
    EXPECT_EQ(differingPixels(first, third, bundledFaceTextArea), 0) << name;
  }
}

// A start that shows no first-run window registers nothing before its first
// drawing; what it draws must still be in the bundled faces.
TEST(BundledFaceTest, AFreshProcessDrawsTheLabelAndARestoredImpactTextInTheBundledFace) {
  registerSourceFonts();
  const BundledFaceDrawing expected = drawLabelledRedactionAndImpactText();
  const std::filesystem::path folder = test::privateRoot() / "fresh-start";
  std::filesystem::create_directories(folder);
  const QString canvasPath = QString::fromStdString((folder / "canvas.png").string());
  const QString exportPath = QString::fromStdString((folder / "export.png").string());
  QProcess child;
  child.setProcessChannelMode(QProcess::ForwardedChannels);
  child.start(QStringLiteral(QUILLMARK_FRESH_START_DRAWING), {canvasPath, exportPath});
  ASSERT_TRUE(child.waitForStarted(10'000));
  ASSERT_TRUE(child.waitForFinished(60'000)) << "the drawing process did not end";
  // Checked before the exit code, which means something only after a normal exit.
  ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(child.exitCode(), 0);
  const QImage canvas(canvasPath);
  const QImage exported(exportPath);
  for (const auto& [name, drawn, wanted] : {std::tuple("canvas", canvas, expected.canvas),
                                            std::tuple("export", exported, expected.exported)}) {
    // An image that could not be read is null, so its size differs and every pixel counts as
    // different.
    EXPECT_EQ(differingPixels(drawn, wanted, bundledFaceRedactionArea), 0) << name;
    EXPECT_EQ(differingPixels(drawn, wanted, bundledFaceTextArea), 0) << name;
  }
}

}  // namespace
}  // namespace quillmark
