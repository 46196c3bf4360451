/*
 * Drives the options panel for the highlight and freehand tools and checks both directions of the
 * traffic: what the controls show for a given annotation, and which style change each control
 * sends back. A test configures the view with a tool and an annotation, finds controls by numeric
 * tag, operates them, then compares the changes gathered by the log. A separate test counts how
 * often brush samples are really drawn, to pin down their caching. The last one renders the panels
 * for redact, highlight and freehand to PNG files in light and dark, and runs only when an output
 * folder is given.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/editor/options/ColorPaletteButton.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/FreehandInkStyle.h"
#include "app/model/HighlightStyle.h"
#include "app/model/RedactionTreatment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::EditorLog;

using test::tagged;

// Gathers the text of every label below the options root, so read-outs and status lines are in the
// list beside the row titles. Callers use contains(), which matches whole strings: "Color" is not
// found just because "Inner Color" is there.
QStringList rowTitles(EditorToolOptionsView& view) {
  QStringList titles;
  for (QLabel* label : descendantsOfType<QLabel>(view.optionsRoot())) titles << label->text();
  return titles;
}

// Members are built in declaration order, so the environment exists before the view, and the view
// before the log is attached to it. Keep that order when adding members.
class ToolRowsFixture : public ::testing::Test {
 protected:
  ToolRowsFixture() {
    view.resize(300, 1100);
    log.attach(view);
  }
  // Can be called repeatedly on the same view, each time with a fresh random id. Look controls up
  // again afterwards, because the rows may belong to another tool or state.
  void show(Tool tool, const Annotation& annotation) {
    view.configure(tool, annotation, true, Uuid::random(), Size{1600, 900}, 2);
  }
  // Drops the tool from each logged pair and keeps the order of sending. The log accumulates, so a
  // test that wants only the result of its latest action clears log.changes first.
  std::vector<ToolStyleChange> sent() const {
    std::vector<ToolStyleChange> out;
    for (const auto& [tool, change] : log.changes) out.push_back(change);
    return out;
  }
  test::OptionsEnvironment environment;
  EditorToolOptionsView view;
  EditorLog log;
};

// --- Highlight ---------------------------------------------------------------

TEST_F(ToolRowsFixture, HighlightStatusForRecognisingFoundAndNone) {
  show(Tool::highlight, Annotation(Tool::highlight, {0, 0}, {100, 20}));
  // The same label pointer is read after every update below, so an update has to change the text
  // in place and not replace the label.
  auto* status = tagged<QLabel>(view, 715);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text(), QStringLiteral("Click a word or drag across lines. Hold Alt to "
                                           "highlight an image area."));
  struct Case {
    bool recognizing, hasLines;
    QString text;
  };
  // Recognition in progress wins over hasLines: both rows with recognizing set expect the same
  // text. Only once it is over does hasLines choose between the two other messages.
  const Case cases[] = {
      {true, false,
       QStringLiteral("Finding words and lines\u2026 You can draw an area while this finishes.")},
      {true, true,
       QStringLiteral("Finding words and lines\u2026 You can draw an area while this finishes.")},
      {false, false, QStringLiteral("No text detected. Drag to highlight an area.")},
      {false, true,
       QStringLiteral(
           "Click a word or drag across lines. Hold Alt to highlight an image area.")},
  };
  for (const Case& c : cases) {
    view.updateHighlightRecognitionStatus(c.recognizing, c.hasLines);
    EXPECT_EQ(status->text(), c.text) << c.recognizing << c.hasLines;
  }
  // Another tool's rows are left alone.
  show(Tool::freehand, Annotation(Tool::freehand, {0, 0}, {10, 10}));
  // No highlight status label exists while the freehand rows are up, so this call must cope with
  // its absence and must not create one.
  view.updateHighlightRecognitionStatus(true, false);
  EXPECT_EQ(tagged<QLabel>(view, 715), nullptr);
}

TEST_F(ToolRowsFixture, HighlightControlsShowTheStyleAndSendEachChange) {
  Annotation mark(Tool::highlight, {0, 0}, {100, 20});
  // Any rounding above zero is meant to select button 719; the counterpart 718 sends a rounding of
  // 0 when clicked below.
  mark.rectangleRounding = 0.5;
  show(Tool::highlight, mark);
  EXPECT_TRUE(tagged<QAbstractButton>(view, 719)->isChecked());
  EXPECT_FALSE(tagged<QAbstractButton>(view, 718)->isChecked());
  EXPECT_TRUE(tagged<QAbstractButton>(view, 716)->isChecked());
  EXPECT_TRUE(tagged<QCheckBox>(view, 714)->isChecked());
  EXPECT_DOUBLE_EQ(tagged<MagnitudeSlider>(view, 711)->value(), 35);
  EXPECT_EQ(tagged<QLabel>(view, 712)->text(), QStringLiteral("35%"));

  tagged<QAbstractButton>(view, 718)->click();
  tagged<QAbstractButton>(view, 717)->click();
  tagged<QCheckBox>(view, 714)->click();
  auto* slider = tagged<MagnitudeSlider>(view, 711);
  slider->setValue(42.6);
  // The handler is called directly after setValue. The expected list holds a single intensity
  // change, so setting the value in code must not send one of its own.
  view.highlightIntensityChanged(*slider);
  // The list is compared whole, so order and count matter as well as content. The slider's 42.6 is
  // rounded to 43 before it is divided by 100, giving 0.43; the slider itself then snaps to 43 and
  // the label reads 43%.
  const std::vector<ToolStyleChange> expected{
      ToolStyleChange::rectangleRounding(0), ToolStyleChange::highlightStyle(HighlightStyle::handmade),
      ToolStyleChange::highlightSnap(false), ToolStyleChange::highlightIntensity(0.43)};
  EXPECT_EQ(sent(), expected);
  EXPECT_TRUE(tagged<QAbstractButton>(view, 718)->isChecked());
  EXPECT_FALSE(tagged<QAbstractButton>(view, 719)->isChecked());
  EXPECT_TRUE(tagged<QAbstractButton>(view, 717)->isChecked());
  EXPECT_FALSE(tagged<QAbstractButton>(view, 716)->isChecked());
  // The rounded value is written back to the slider, so its position agrees with the percentage
  // shown and the value sent.
  EXPECT_DOUBLE_EQ(slider->value(), 43);
  EXPECT_EQ(tagged<QLabel>(view, 712)->text(), QStringLiteral("43%"));
}

TEST_F(ToolRowsFixture, HighlightColourSwatchesSendTheHighlightColourKeepingItsAlpha) {
  const auto withAlpha = [](Ink color, double alpha) {
    color.a = alpha;
    return color;
  };
  const Ink blue = ink(AnnotationColorPreset::blue);
  const Ink green = ink(AnnotationColorPreset::green);
  const Ink orange = ink(AnnotationColorPreset::orange);
  struct Case {
    const char* name;
    Ink shown;
    int onBefore;  // the swatch on for `shown`
    int tag;
    Ink sent;
  };
  // Picking a colour takes over the current alpha: green at 0.6 becomes blue at 0.6. With an alpha
  // of 0 that would leave the new colour invisible, so the preset goes out unchanged. Swatch 800
  // works the other way, keeping the green and setting only its alpha to 0, so "none" is judged by
  // alpha alone.
  const std::vector<Case> cases{
      {"blue keeps the alpha", withAlpha(green, 0.6), 806, 805, withAlpha(blue, 0.6)},
      {"a colour on a clear highlight is opaque", Ink::clear, 800, 802, orange},
      {"none keeps the colour", withAlpha(green, 0.5), 806, 800, withAlpha(green, 0)},
  };
  for (const Case& c : cases) {
    Annotation mark(Tool::highlight, {0, 0}, {100, 20});
    mark.highlightColor = c.shown;
    show(Tool::highlight, mark);
    auto* palette = tagged<ColorPaletteButton>(view, 0);
    ASSERT_NE(palette, nullptr) << c.name;
    EXPECT_EQ(palette->showsNone(), c.shown.a == 0) << c.name;
    // Highlight offers a single colour, so no palette button may turn up under tag 3.
    EXPECT_EQ(tagged<ColorPaletteButton>(view, 3), nullptr) << c.name;
    for (int tag = 800; tag <= 806; ++tag) {
      auto* swatch = tagged<AnnotationSettingButton>(view, tag);
      ASSERT_NE(swatch, nullptr) << c.name << " " << tag;
      EXPECT_EQ(swatch->state(), tag == c.onBefore) << c.name << " " << tag;
    }
    // Cleared after configuring, so the size check below counts only what the click sends.
    log.changes.clear();
    tagged<QAbstractButton>(view, c.tag)->click();
    ASSERT_EQ(log.changes.size(), 1u) << c.name;
    EXPECT_EQ(log.changes[0].second, ToolStyleChange::highlightColor(c.sent)) << c.name;
    for (int tag = 800; tag <= 806; ++tag) {
      EXPECT_EQ(tagged<AnnotationSettingButton>(view, tag)->state(), tag == c.tag)
          << c.name << " " << tag;
    }
    // The palette pointer was fetched before the click, so choosing a swatch must update that
    // button and leave it in place.
    EXPECT_EQ(palette->showsNone(), c.sent.a == 0) << c.name;
  }
  EXPECT_TRUE(rowTitles(view).contains(QStringLiteral("Fill Color")));
}

TEST_F(ToolRowsFixture, HighlightPreviewCardsAreDrawnWithTheRounding) {
  QImage square(112, 132, QImage::Format_ARGB32_Premultiplied);
  QImage soft = square;
  // The soft image starts as a copy sharing the square one's pixels; Qt gives it its own buffer on
  // the first write. Filling comes before painting because a new QImage holds undefined pixels.
  // The painter ends with each pass, so both images are finished when they are compared.
  for (auto [image, rounding] : {std::pair{&square, 0.0}, std::pair{&soft, 0.15}}) {
    image->fill(Qt::transparent);
    QPainter painter(image);
    EXPECT_TRUE(EditorToolOptionsView::drawHighlightStylePreview(painter, HighlightStyle::clean,
                                                                 rounding));
  }
  // The mark's corner is painted only with crisp ends.
  EXPECT_GT(qAlpha(square.pixel(9, 15)), 0);
  // Less alpha is asked for, not zero, since a rounded corner may still cover part of this pixel.
  EXPECT_LT(qAlpha(soft.pixel(9, 15)), qAlpha(square.pixel(9, 15)));
  EXPECT_NE(square, soft);
}

// --- Freehand ----------------------------------------------------------------

TEST_F(ToolRowsFixture, FreehandRowsPerBrushAndRebuildsOnlyIntoAndOutOfGlow) {
  Annotation stroke(Tool::freehand, {0, 0}, {50, 50});
  show(Tool::freehand, stroke);
  struct Case {
    int clickTag;  // 0: as built
    FreehandInkStyle brush;
    bool glowRows;
    bool rebuilt;
  };
  // The rows run in sequence on one view, each starting from the brush the previous one left.
  // Marker to glow and glow to pencil rebuild the controls, pen to marker does not. The last row
  // clicks the brush already on: the change is still sent, but nothing is rebuilt.
  const Case cases[] = {
      {0, FreehandInkStyle::pen, false, false},
      {761, FreehandInkStyle::marker, false, false},
      {765, FreehandInkStyle::atomicGlow, true, true},
      {762, FreehandInkStyle::pencil, false, true},
      {762, FreehandInkStyle::pencil, false, false},  // the brush already on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.brush));
    // Kept only to compare addresses after the click. It must not be dereferenced then, because a
    // rebuild may have deleted the widget.
    QWidget* sizeSlider = tagged(view, 742);
    if (c.clickTag) {
      log.changes.clear();
      tagged<QAbstractButton>(view, c.clickTag)->click();
      EXPECT_EQ(sent(), std::vector<ToolStyleChange>{ToolStyleChange::freehandStyle(c.brush)});
      EXPECT_EQ(view.heading().text(), QString::fromUtf8(title(c.brush).data()));
      // Lets queued events run before the rows are inspected, so that a rebuild put off to the
      // event loop has happened by then.
      QApplication::processEvents();
    }
    EXPECT_EQ(tagged(view, 742) != sizeSlider, c.rebuilt);
    for (int raw = 0; raw < 6; ++raw) {
      // Brush buttons are tagged 760 plus the enum's number, so reordering FreehandInkStyle
      // changes which button stands for which brush.
      EXPECT_EQ(tagged<QAbstractButton>(view, 760 + raw)->isChecked(), raw == int(c.brush)) << raw;
    }
    const QStringList titles = rowTitles(view);
    EXPECT_EQ(titles.contains(QStringLiteral("Inner Color")), c.glowRows);
    EXPECT_EQ(titles.contains(QStringLiteral("Outer Color")), c.glowRows);
    EXPECT_EQ(titles.contains(QStringLiteral("Color")), !c.glowRows);
    EXPECT_NE(tagged<ColorPaletteButton>(view, 681), nullptr);  // outer colour or glow's button
    EXPECT_EQ(tagged<ColorPaletteButton>(view, 682) != nullptr, c.glowRows);
    if (c.glowRows) {
      EXPECT_EQ(tagged<ColorPaletteButton>(view, 682)->color(), QColor(Qt::white));
      EXPECT_EQ(tagged<ColorPaletteButton>(view, 681)->color(), stroke.color.color());
    }
  }
}

// Each drawing mode tells what it does when the pointer rests on it.
TEST_F(ToolRowsFixture, FreehandModeSegmentsHaveATipEach) {
  show(Tool::freehand, Annotation(Tool::freehand, {0, 0}, {50, 50}));
  auto* mode = tagged<HandCursorSegmentedControl>(view, 740);
  ASSERT_NE(mode, nullptr);
  const QString tips[] = {QStringLiteral("Draw a continuous brush stroke"),
                          QStringLiteral("Lock the stroke horizontally or vertically")};
  const std::vector<QRectF> segments = mode->segmentHitRects();
  ASSERT_EQ(segments.size(), 2u);
  for (int segment = 0; segment < 2; ++segment) {
    SCOPED_TRACE(segment);
    EXPECT_EQ(mode->toolTipForSegment(segment).toStdString(), tips[segment].toStdString());
    // The centre of the segment's hit rectangle is in the control's own coordinates. The help
    // event carries both that and the global position.
    const QPoint at = segments[std::size_t(segment)].center().toPoint();
    QHelpEvent help(QEvent::ToolTip, at, mode->mapToGlobal(at));
    // sendEvent delivers synchronously, so the tooltip text can be read on the next line.
    QCoreApplication::sendEvent(mode, &help);
    EXPECT_EQ(QToolTip::text().toStdString(), tips[segment].toStdString());
  }
  // Tooltip state is shared by the whole application, so it is dismissed here and not left to
  // later tests.
  QToolTip::hideText();
}

TEST_F(ToolRowsFixture, FreehandSlidersSendTheirUnitsAndReadOutsFollow) {
  Annotation stroke(Tool::freehand, {0, 0}, {50, 50});
  // The read-out rounds to "12 px" while the slider keeps 12.4: showing a stroke must not alter
  // its stored width.
  stroke.shapeWidth = 12.4;
  AnnotationShadow strong;
  strong.elevation = ShadowElevation::custom;
  // Deliberately beyond the slider's full scale. Since 50% stands for 1.5 below, 100% is 3, and an
  // intensity of 6 is shown capped at 100%.
  strong.intensity = 6;
  stroke.shadow = strong;
  show(Tool::freehand, stroke);
  EXPECT_EQ(tagged<QLabel>(view, 752)->text(), QStringLiteral("12 px"));
  EXPECT_DOUBLE_EQ(tagged<MagnitudeSlider>(view, 742)->value(), 12.4);
  EXPECT_EQ(tagged<QLabel>(view, 755)->text(), QStringLiteral("100%"));
  EXPECT_EQ(tagged<QLabel>(view, 756)->text(), QStringLiteral("0%"));
  EXPECT_EQ(tagged<QLabel>(view, 754)->text(), QStringLiteral("100%"));

  // Starts from the stroke's effective shadow so that every field apart from elevation and
  // intensity equals what the slider sends; the comparison covers the whole shadow.
  AnnotationShadow half = stroke.effectiveShadow();
  half.elevation = ShadowElevation::custom;
  half.intensity = 1.5;
  struct Case {
    int tag;
    double value;
    ToolStyleChange expected;
    int readOutTag;
    QString readOut;
  };
  // Width is sent in whole pixels, 20.6 becoming 21, while the other sliders run in percent: 40 is
  // sent as an opacity of 0.4. The shadow slider scales to its own range, so 50 gives an intensity
  // of 1.5.
  const Case cases[] = {
      {742, 20.6, ToolStyleChange::width(21), 752, QStringLiteral("21 px")},
      {745, 40, ToolStyleChange::freehandOpacity(0.4), 755, QStringLiteral("40%")},
      {746, 75, ToolStyleChange::freehandSmoothing(0.75), 756, QStringLiteral("75%")},
      {743, 30, ToolStyleChange::shapeGlow(0.3), 753, QStringLiteral("30%")},
      {744, 50, ToolStyleChange::shadow(half), 754, QStringLiteral("50%")},
  };
  for (const Case& c : cases) {
    log.changes.clear();
    auto* slider = tagged<MagnitudeSlider>(view, c.tag);
    slider->setValue(c.value);
    view.freehandSliderChanged(*slider);
    EXPECT_EQ(sent(), std::vector<ToolStyleChange>{c.expected}) << c.tag;
    EXPECT_EQ(tagged<QLabel>(view, c.readOutTag)->text(), c.readOut) << c.tag;
  }

  log.changes.clear();
  auto* mode = tagged<HandCursorSegmentedControl>(view, 740);
  // Segments count from zero, so 1 is the second one, which must send the straight line mode.
  mode->setSelectedSegment(1);
  view.freehandModeChanged(*mode);
  EXPECT_EQ(sent(),
            std::vector<ToolStyleChange>{ToolStyleChange::freehandMode(FreehandMode::straightLine)});
}

TEST_F(ToolRowsFixture, FreehandClearStrokeColourShowsNone) {
  Annotation stroke(Tool::freehand, {0, 0}, {50, 50});
  stroke.color = Ink::clear;
  show(Tool::freehand, stroke);
  EXPECT_TRUE(tagged<ColorPaletteButton>(view, 0)->showsNone());
}

TEST(FreehandBrushSampleTest, CachedPerBrushAppearanceAndRatio) {
  // The draw count is shared by all uses in the process, so only differences from this starting
  // value mean anything. The expected 3 also requires that none of these three brush, appearance
  // and ratio combinations was drawn earlier in the same process.
  const int before = EditorToolOptionsView::freehandBrushSampleDraws();
  auto light = EditorToolOptionsView::freehandBrushPreview(FreehandInkStyle::marker, false, 3);
  auto dark = EditorToolOptionsView::freehandBrushPreview(FreehandInkStyle::marker, true, 3);
  auto other = EditorToolOptionsView::freehandBrushPreview(FreehandInkStyle::dashed, false, 3);
  ASSERT_TRUE(light && dark && other);
  const int drawn = EditorToolOptionsView::freehandBrushSampleDraws() - before;
  EXPECT_EQ(drawn, 3);
  auto again = EditorToolOptionsView::freehandBrushPreview(FreehandInkStyle::marker, false, 3);
  EXPECT_EQ(EditorToolOptionsView::freehandBrushSampleDraws() - before, 3);
  // The ratio is part of the cache key: the same brush and appearance at 1.5 costs a fourth draw,
  // whereas the repeat at 3 above cost none.
  EditorToolOptionsView::freehandBrushPreview(FreehandInkStyle::marker, false, 1.5);
  EXPECT_EQ(EditorToolOptionsView::freehandBrushSampleDraws() - before, 4);

  const QImage lightImage = test::render(*light, QSize(216, 96));
  const QImage darkImage = test::render(*dark, QSize(216, 96));
  const QImage againImage = test::render(*again, QSize(216, 96));
  EXPECT_EQ(lightImage, againImage);
  EXPECT_NE(lightImage, darkImage);
  EXPECT_NE(lightImage, test::render(*other, QSize(216, 96)));
  // Something is drawn along the wave's middle.
  bool painted = false;
  // Scans the column at half the 216 pixel width and stops at the first pixel with any alpha, so
  // the wave may cross it at any height.
  for (int y = 0; y < 96 && !painted; ++y) painted = qAlpha(lightImage.pixel(108, y)) > 0;
  EXPECT_TRUE(painted);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Each panel state is saved once per appearance, under names such as highlight-none-dark.png.
// Without the environment variable the skip returns at once, before any view is made or file
// written.
TEST(RedactionHighlightFreehandInspectors, SavesScreenshotsLightAndDark) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  test::OptionsEnvironment environment;
  const QString out = QString::fromUtf8(folder);
  for (const auto& [appearance, name] :
       {std::pair{Appearance::light, "light"}, {Appearance::dark, "dark"}}) {
    // Set before shoot builds its view, so the view is constructed and configured under the
    // appearance its file name states.
    AppearanceManager::shared().setSystemAppearanceOverride(appearance);
    // Makes a new view for every picture, so no state carries over from one to the next. The
    // callback runs after configure, which would otherwise replace the status it sets; passing
    // nullptr gives an empty function, which is skipped.
    const auto shoot = [&](Tool tool, const Annotation& a, const QString& file,
                           const std::function<void(EditorToolOptionsView&)>& then) {
      EditorToolOptionsView view;
      view.resize(300, 1250);
      view.configure(tool, a, true, Uuid::random(), Size{1600, 900}, 2);
      if (then) then(view);
      view.show();
      // Gives the shown view a chance to handle its pending layout and paint events before it is
      // grabbed.
      QCoreApplication::processEvents();
      view.grab().save(out + QStringLiteral("/%1-%2.png").arg(file, QString::fromUtf8(name)));
    };
    Annotation labeled(Tool::redact, {0, 0}, {200, 60});
    labeled.redactionTreatment = RedactionTreatment::labeled;
    shoot(Tool::redact, labeled, QStringLiteral("redact-labeled"), nullptr);
    Annotation pattern(Tool::redact, {0, 0}, {200, 60});
    pattern.redactionTreatment = RedactionTreatment::pattern;
    pattern.redactionCustomColor = Ink::opaque(0.1, 0.4, 0.8);
    shoot(Tool::redact, pattern, QStringLiteral("redact-pattern"), nullptr);
    const Annotation mark(Tool::highlight, {0, 0}, {100, 20});
    shoot(Tool::highlight, mark, QStringLiteral("highlight-found"), nullptr);
    shoot(Tool::highlight, mark, QStringLiteral("highlight-recognising"),
          [](EditorToolOptionsView& view) { view.updateHighlightRecognitionStatus(true, false); });
    shoot(Tool::highlight, mark, QStringLiteral("highlight-none"),
          [](EditorToolOptionsView& view) { view.updateHighlightRecognitionStatus(false, false); });
    for (FreehandInkStyle brush : allCases<FreehandInkStyle>()) {
      Annotation stroke(Tool::freehand, {0, 0}, {50, 50});
      stroke.freehandStyle = brush;
      stroke.shapeWidth = 6;
      // The spaces are stripped after the title is inserted, so a brush title of several words
      // still gives a file name without spaces.
      shoot(Tool::freehand, stroke,
            QStringLiteral("freehand-%1").arg(QString::fromUtf8(title(brush).data())).remove(' '),
            nullptr);
    }
  }
}

}  // namespace
}  // namespace quillmark
