// Marked regions drawn the way the document shows them, on light and on dark
// screen content. Set QUILLMARK_MARKUP_RENDERS to a folder to keep the
// renders as PNG files, and QUILLMARK_MARKUP_FIXTURE to a screenshot to mark
// it as well.

#include "app/automation/commands/EditOperations.h"
#include "app/automation/commands/MarkupLayout.h"
#include "app/model/CaptureSnapshot.h"
#include "app/render/CompositionRenderer.h"
#include "tests/app/automation/commands/EditTestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace quillmark {
namespace {

// The test fills this by position, as window, bar, text, faint, button, buttonText, so a reordered
// field would silently recolour the drawn window.
struct Palette {
  QColor window, bar, text, faint, button, buttonText;
};

// A settings-like window: a title bar, labelled rows and a button; the
// regions below mark a label, a field and the button.
QImage screen(const Palette& colors) {
  // windowRegions is written as fractions of this 960 by 600 canvas, so a changed size or moved
  // element needs new fractions there.
  QImage image(960, 600, QImage::Format_ARGB32_Premultiplied);
  image.fill(colors.window);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(0, 0, 960, 48, colors.bar);
  QFont font(QStringLiteral("Nimbus Sans"));
  font.setPixelSize(20);
  painter.setFont(font);
  painter.setPen(colors.text);
  painter.drawText(QRect(0, 0, 960, 48), Qt::AlignCenter, QStringLiteral("Preferences"));
  const char* labels[] = {"Account name", "Server address", "Sync interval", "Storage used"};
  for (int row = 0; row < 4; ++row) {
    // Rows start at y 110, 200, 290 and 380. The first label at (80, 110) gives the region start
    // 80/960 = 0.0833 and 110/600 = 0.1833; the second row's field starts at x 360/960 = 0.375.
    const int y = 110 + row * 90;
    // The pen is set again for each row because the previous pass leaves it on the faint color.
    painter.setPen(colors.text);
    painter.drawText(QRect(80, y, 260, 36), Qt::AlignVCenter, QString::fromUtf8(labels[row]));
    painter.setPen(colors.faint);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(360, y, 480, 36), 6, 6);
    painter.drawText(QRect(376, y, 440, 36), Qt::AlignVCenter,
                     QStringLiteral("value %1").arg(row + 1));
  }
  // Without a pen the button is a plain fill with no outline. Text needs a pen, so one is set
  // again before the caption.
  painter.setPen(Qt::NoPen);
  painter.setBrush(colors.button);
  painter.drawRoundedRect(QRectF(700, 500, 140, 44), 8, 8);
  painter.setPen(colors.buttonText);
  painter.drawText(QRect(700, 500, 140, 44), Qt::AlignCenter, QStringLiteral("Apply"));
  return image;
}

// The snapshot starts with no annotations and a default composition, so a mark in a later render
// comes from the prepared edit.
CaptureSnapshot snapshotOf(QImage image) {
  return CaptureSnapshot{Uuid::random(), 1, ImageRef::make(std::move(image)), 1, {}, {}, false};
}

// A label, a field and the button of screen().
const char* windowRegions =
    R"([{"rect":[0.0833,0.1833,0.22,0.06],"label":"name"},)"
    R"({"rect":[0.375,0.33,0.5,0.06]},{"rect":[0.729,0.833,0.146,0.0733]}])";
// Small and scattered, for a full-screen screenshot.
const char* screenshotRegions =
    R"([{"rect":[0.352,0.8,0.24,0.05]},{"rect":[0.878,0.04,0.08,0.16]},)"
    R"({"rect":[0.038,0.38,0.13,0.02]},{"rect":[0.11,0.965,0.045,0.03]}])";

// The name goes into both the failure trace and the PNG file name. The regions pointer refers to a
// string literal, so nothing has to free it.
struct Fixture {
  std::string name;
  QImage image;
  const char* regions;
};

// The assertion is just that a treatment changes the picture; how the marks look is judged by eye
// from the saved PNGs.
TEST(MarkupRendering, EveryTreatmentOnLightAndDarkContent) {
  std::vector<Fixture> fixtures{
      {"light",
       screen({QColor(246, 246, 248), QColor(232, 232, 236), QColor(30, 30, 34),
               QColor(150, 150, 158), QColor(10, 108, 255), Qt::white}),
       windowRegions},
      {"dark",
       screen({QColor(30, 30, 34), QColor(44, 44, 50), QColor(235, 235, 240), QColor(110, 110, 120),
               QColor(10, 108, 255), Qt::white}),
       windowRegions}};
  if (const char* path = std::getenv("QUILLMARK_MARKUP_FIXTURE")) {
    QImage shot(QString::fromLocal8Bit(path));
    // A path that cannot be loaded gives a null image, and the test then runs on the two drawn
    // windows alone.
    if (!shot.isNull())
      fixtures.push_back({"screenshot", shot.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                          screenshotRegions});
  }
  const char* folder = std::getenv("QUILLMARK_MARKUP_RENDERS");
  if (folder) QDir().mkpath(QString::fromLocal8Bit(folder));

  for (const auto& [name, image, regions] : fixtures) {
    CaptureSnapshot snapshot = snapshotOf(image);
    // Rendered once per fixture, with the same 1600 limit and resolution mode as the marked
    // renders below, so a difference cannot come from scaling.
    const QImage unmarked =
        CompositionRenderer::renderImage(snapshot, 1600, RenderResolution::limited).value();
    for (const std::string_view treatment : MarkupLayout::treatments) {
      SCOPED_TRACE(name + " " + std::string(treatment));
      const auto operations =
          MarkupLayout::operations(test::arrayOf(regions), treatment, false, snapshot);
      const auto prepared = AutomationCommands::prepare(
          operations, snapshot, {}, AnnotationStyleEditing::Context::defaultContext(), {});
      // The prepared result goes onto a copy, so the marks of one treatment are not carried into
      // the next.
      CaptureSnapshot marked = snapshot;
      marked.annotations = prepared.annotations;
      marked.composition = prepared.composition;
      const auto render = CompositionRenderer::renderImage(marked, 1600, RenderResolution::limited);
      // A failed render ends the whole test here, before value() is read from it.
      ASSERT_TRUE(render);
      EXPECT_NE(render.value(), unmarked);
      if (folder)
        render.value().save(
            QDir(QString::fromLocal8Bit(folder))
                .filePath(QString::fromStdString(name + "-" + std::string(treatment) + ".png")));
    }
  }
}

}  // namespace
}  // namespace quillmark
