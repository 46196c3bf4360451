/*
 * Checks the inspectors for shapes and for the spotlight: swatches, border styles, sliders,
 * readouts and the dim switch. ShapeFixture configures a view with a selection, acts on widgets
 * found by tag, and compares the change in the log with the state the view then displays. A few
 * tests read single pixels of rendered previews or measure the rows' margins. Another writes
 * screenshots when a folder is given in the environment.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"

#include "app/chrome/AnnotationSettingButton.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/BannerGallery.h"
#include "app/editor/options/ShapeChoiceButton.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/SpotlightColorPreset.h"

#include "app/chrome/EditorSurface.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quillmark {
namespace {

using test::EditorLog;

using test::tagged;

// Matches the whole title exactly, so part of a longer label does not count as a row.
bool hasRowTitled(EditorToolOptionsView& view, const QString& title) {
  bool found = false;
  walkViews(view.optionsRoot(), [&](QWidget& widget) {
    if (auto* label = dynamic_cast<QLabel*>(&widget); label && label->text() == title) {
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

// Adds to the log a record of the dim switch, which the view reports through a callback of its own
// and not as a style change.
class ShapeFixture : public ::testing::Test {
 protected:
  ShapeFixture() {
    view.resize(300, 1400);
    log.attach(view);
    view.onDimBackgroundChange = [this](bool on) { dims.push_back(on); };
  }
  void show(Tool tool, const Annotation& annotation, bool dim = true,
            Size imageSize = Size{1600, 900}) {
    view.configure(tool, annotation, dim, std::optional<Uuid>(Uuid::random()), imageSize, 2);
  }
  // Goes through the slider's signal, so the view's connection is tested along with its handler.
  // setValue alone must send nothing, as callers expect exactly one change. A missing slider ends
  // this helper but not the calling test, which then fails on its empty log.
  void slide(int tag, double value) {
    auto* slider = tagged<MagnitudeSlider>(view, tag);
    ASSERT_NE(slider, nullptr) << tag;
    slider->setValue(value);
    emit slider->triggered();
  }
  test::OptionsEnvironment environment;
  EditorToolOptionsView view;
  EditorLog log;
  std::vector<bool> dims;
};

// `color` is a copy, so the caller's ink keeps its alpha.
Ink withAlpha(Ink color, double alpha) {
  color.a = alpha;
  return color;
}

// --- Shapes ------------------------------------------------------------------

TEST_F(ShapeFixture, RoundingRowOnlyForRectangleAndKindChangeRebuildsKeepingTheDimFlag) {
  // Starts with dim off, which differs from the fixture's default, so a rebuild that lost the flag
  // would show up below.
  Annotation rectangle(Tool::rectangle, {10, 10}, {200, 120});
  show(Tool::rectangle, rectangle, /*dim=*/false);
  EXPECT_TRUE(hasRowTitled(view, QStringLiteral("Corner Rounding")));
  // A kind button's tag is 4620 plus the raw value of its Tool.
  EXPECT_TRUE(tagged<AnnotationSettingButton>(view, 4620 + int(Tool::rectangle))->state());

  // The current kind sends nothing and does not rebuild.
  int rebuilds = view.rebuildCount();
  tagged<QAbstractButton>(view, 4620 + int(Tool::rectangle))->click();
  EXPECT_TRUE(log.changes.empty());
  EXPECT_EQ(view.rebuildCount(), rebuilds);

  tagged<QAbstractButton>(view, 4620 + int(Tool::circle))->click();
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second, ToolStyleChange::shapeKind(Tool::circle));
  EXPECT_EQ(view.rebuildCount(), rebuilds + 1);
  // Changing the kind changes the view's tool as well, and the rows follow it: the rounding row of
  // the rectangle is gone for a circle.
  EXPECT_EQ(view.tool(), Tool::circle);
  EXPECT_FALSE(view.displayedDimBackground());
  QApplication::processEvents();
  EXPECT_FALSE(hasRowTitled(view, QStringLiteral("Corner Rounding")));
  EXPECT_TRUE(tagged<AnnotationSettingButton>(view, 4620 + int(Tool::circle))->state());
}

TEST_F(ShapeFixture, SwatchesSendTheirChangeKeepingAlpha) {
  struct Case {
    const char* name;
    Ink border;
    bool filled;
    Ink fill;
    int tag;
    ToolStyleChange sent;
    bool filledAfter;  // in `displayed`
  };
  const Ink blue = ink(AnnotationColorPreset::blue);
  const Ink green = ink(AnnotationColorPreset::green);
  const Ink yellow = ink(AnnotationColorPreset::yellow);
  // A swatch replaces the colour but keeps the alpha, so green over blue at 0.5 is green at 0.5. A
  // fully clear border is the exception: keeping 0 would leave the new colour invisible, so it
  // becomes opaque. "None" differs between the rows: a border keeps its colour with alpha 0, while
  // a fill is switched off by its flag and its colour is not sent.
  const std::vector<Case> cases{
      {"green keeps the border alpha", withAlpha(blue, 0.5), false, Ink::white, 906,
       ToolStyleChange::color(withAlpha(green, 0.5)), false},
      {"green on a clear border is opaque", Ink::clear, false, Ink::white, 906,
       ToolStyleChange::color(green), false},
      {"border none keeps the colour", withAlpha(blue, 0.5), false, Ink::white, 900,
       ToolStyleChange::color(withAlpha(blue, 0)), false},
      {"yellow fill turns the fill on with its alpha", blue, false, withAlpha(Ink::white, 0.4),
       801, ToolStyleChange::shapeFillColor(withAlpha(yellow, 0.4)), true},
      {"fill none", blue, true, green, 800, ToolStyleChange::filled(false), false},
  };
  for (const Case& c : cases) {
    Annotation shape(Tool::rectangle, {10, 10}, {200, 120});
    shape.shapeColor = c.border;
    shape.shapeFilled = c.filled;
    shape.shapeFillColor = c.fill;
    show(Tool::rectangle, shape);
    // Drops whatever configuring may have logged, so the one change expected below comes from the
    // click.
    log.changes.clear();
    tagged<QAbstractButton>(view, c.tag)->click();
    ASSERT_EQ(log.changes.size(), 1u) << c.name;
    EXPECT_EQ(log.changes[0].second, c.sent) << c.name;
    EXPECT_EQ(view.displayed().shapeFilled, c.filledAfter) << c.name;
    // Only the clicked swatch of its row is on afterwards.
    const int base = c.tag / 100 * 100;
    for (int tag = base; tag <= base + 6; ++tag) {
      EXPECT_EQ(tagged<AnnotationSettingButton>(view, tag)->state(), tag == c.tag)
          << c.name << " " << tag;
    }
  }
}

TEST_F(ShapeFixture, SwatchStatesFollowTheDisplayedColours) {
  Annotation shape(Tool::circle, {10, 10}, {200, 120});
  // Blue in its components at half alpha still selects "Blue".
  shape.shapeColor = withAlpha(ink(AnnotationColorPreset::blue), 0.5);
  // With the fill off, the "none" swatch 800 is on and the fill's palette button shows none,
  // whatever fill colour is stored.
  shape.shapeFilled = false;
  show(Tool::circle, shape);
  EXPECT_TRUE(tagged<AnnotationSettingButton>(view, 905)->state());
  EXPECT_FALSE(tagged<AnnotationSettingButton>(view, 900)->state());
  EXPECT_TRUE(tagged<AnnotationSettingButton>(view, 800)->state());
  auto* fillButton = tagged<ColorPaletteButton>(view, 3);
  ASSERT_NE(fillButton, nullptr);
  EXPECT_TRUE(fillButton->showsNone());
  auto* borderButton = tagged<ColorPaletteButton>(view, 0);
  ASSERT_NE(borderButton, nullptr);
  EXPECT_TRUE(borderButton->circularBorderPreview());
  // Half alpha is still a border; the button must not treat it as none.
  EXPECT_FALSE(borderButton->showsNone());

  // The circle's border swatches are rings: the middle is empty.
  const QImage ring =
      test::render(tagged<AnnotationSettingButton>(view, 905)->originalImage(), QSize(20, 20));
  // In the 20 by 20 image the centre is (10, 10). The point 8 above it lies on the ring, while the
  // corner point (2, 2) is about 11 away and so beyond a circle that fits the image.
  EXPECT_EQ(qAlpha(ring.pixel(10, 10)), 0);
  EXPECT_GT(qAlpha(ring.pixel(10, 2)), 0);
  EXPECT_EQ(qAlpha(ring.pixel(2, 2)), 0);  // outside the ring's curve
}

TEST_F(ShapeFixture, BorderStylesGlowAndOpacity) {
  Annotation shape(Tool::rectangle, {10, 10}, {200, 120});
  shape.shapeOpacity = 0.5;
  show(Tool::rectangle, shape);
  EXPECT_EQ(tagged<QLabel>(view, 4612)->text(), QStringLiteral("50%"));
  EXPECT_TRUE(tagged<AnnotationSettingButton>(view, 4200)->state());

  // The action is stored as a function so that clicks and slides can share one loop.
  struct Case {
    std::function<void()> act;
    ToolStyleChange sent;
  };
  // The sliders work in percent and the changes in fractions: 35 is sent as 0.35 and 100 as 1.
  const std::vector<Case> cases{
      {[&] { tagged<QAbstractButton>(view, 4202)->click(); },
       ToolStyleChange::shapeBorderStyle(ShapeBorderStyle::dotted)},
      {[&] { slide(4610, 35); }, ToolStyleChange::shapeGlow(0.35)},
      {[&] { slide(4611, 100); }, ToolStyleChange::shapeOpacity(1)},
  };
  for (const Case& c : cases) {
    log.changes.clear();
    c.act();
    ASSERT_EQ(log.changes.size(), 1u);
    EXPECT_EQ(log.changes[0].second, c.sent);
  }
  // The view updates its own display after sending: the dotted button stays on after the later
  // slides, and the opacity readout has moved from 50% to 100%.
  EXPECT_TRUE(tagged<AnnotationSettingButton>(view, 4202)->state());
  EXPECT_FALSE(tagged<AnnotationSettingButton>(view, 4200)->state());
  EXPECT_EQ(tagged<QLabel>(view, 4612)->text(), QStringLiteral("100%"));
}

TEST_F(ShapeFixture, BorderWidthFollowsTheCanvasMinimum) {
  // Set before `show`, because the border slider takes its minimum from this callback when the
  // view is configured.
  view.minimumShapeBorderWidth = [](Tool, ShapeBorderStyle style) {
    return style == ShapeBorderStyle::handDrawn ? 4.0 : 2.0;
  };
  Annotation shape(Tool::rectangle, {10, 10}, {200, 120});
  // Below the minimum of 2 on purpose: the stored width must not pull the slider's lower end down.
  shape.shapeWidth = 1;
  show(Tool::rectangle, shape);
  MagnitudeSlider* width = view.shapeBorderWidthSlider();
  ASSERT_NE(width, nullptr);
  EXPECT_DOUBLE_EQ(width->minimum(), 2);
  EXPECT_DOUBLE_EQ(width->maximum(), 96);
  // Choosing the hand-drawn style raises the minimum from 2 to 4. The slider is fetched again
  // instead of reusing `width`, since the change may have replaced it.
  tagged<QAbstractButton>(view, 4203)->click();
  EXPECT_DOUBLE_EQ(view.shapeBorderWidthSlider()->minimum(), 4);
}

TEST(ShapePreviewTest, PreviewsDrawTheShape) {
  test::OptionsEnvironment environment;
  QImage image(132, 50, QImage::Format_ARGB32_Premultiplied);
  // Starts transparent, so a pixel with alpha was put there by the preview.
  image.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    EXPECT_TRUE(EditorToolOptionsView::drawShapeKindPreview(painter, Tool::circle));
  }
  // A ring around (66, 23): its edge is drawn, its middle is not.
  EXPECT_GT(qAlpha(image.pixel(66, 5)), 0);
  EXPECT_EQ(qAlpha(image.pixel(66, 23)), 0);
  EXPECT_EQ(qAlpha(image.pixel(10, 23)), 0);
}

// --- Spotlight -----------------------------------------------------------------

Annotation spotlightOfSide(double side) {
  // The frame is twice as wide as it is high: a side of 300 spans (100, 100) to (400, 250). The
  // stored size is set to match it.
  Annotation spotlight(Tool::spotlight, {100, 100}, {100 + side, 100 + side / 2});
  spotlight.shapeSize = side;
  return spotlight;
}

TEST_F(ShapeFixture, SpotlightSizeMaximumAndReadouts) {
  struct Case {
    double side;
    double zoom;
    Size image;
    double maximum;
    QString size;
    QString zoomText;
  };
  // The size readout is a percentage of the image's short edge: 900 / 1080 gives 83%, 300 gives
  // 28% and 480 gives 44%. The slider's maximum is 720 but grows with a larger spotlight, so a
  // side of 900 makes it 900.
  const std::vector<Case> cases{
      {900, 1, Size{1920, 1080}, 900, QStringLiteral("83%"), QStringLiteral("100%")},
      {300, 1.5, Size{1920, 1080}, 720, QStringLiteral("28%"), QStringLiteral("150%")},
      {480, 1, Size{1920, 1080}, 720, QStringLiteral("44%"), QStringLiteral("100%")},
      // Extreme stored coordinates: no number to show.
      {-1, 1, Size{1920, 1080}, 720, QStringLiteral("\u2014"), QStringLiteral("100%")},
  };
  for (const Case& c : cases) {
    Annotation spotlight = spotlightOfSide(c.side);
    // A negative side is a marker for the extreme case, not a real size.
    if (c.side < 0) {
      const double far = std::numeric_limits<double>::max();
      // The width from -max to max overflows a double to infinity, so no percentage can be formed
      // and the readout shows a dash. The maximum falls back to 720, and the stored size of 500
      // does not stand in for the missing measure.
      spotlight = Annotation(Tool::spotlight, {-far, -far}, {far, far});
      spotlight.shapeSize = 500;
    }
    spotlight.spotlightZoom = c.zoom;
    show(Tool::spotlight, spotlight, true, c.image);
    ASSERT_NE(view.spotlightSizeControl(), nullptr);
    EXPECT_DOUBLE_EQ(view.spotlightSizeControl()->maximum(), c.maximum) << c.side;
    EXPECT_EQ(view.spotlightSizeReadout()->text(), c.size) << c.side;
    EXPECT_EQ(view.spotlightZoomReadout()->text(), c.zoomText) << c.side;
  }
}

TEST_F(ShapeFixture, SpotlightSlidersSendRoundedValues) {
  show(Tool::spotlight, spotlightOfSide(300));
  struct Case {
    int tag;
    double value;
    ToolStyleChange sent;
  };
  // Percentages are rounded to whole numbers before they become fractions: 37.6 is sent as 0.38,
  // 57.5 as 0.58 and 150.2 as 1.5. The size is rounded to whole units, 401.5 to 402. Tags are
  // unique only within one tool's rows: 15 is the glow here but the padding for a redaction.
  const std::vector<Case> cases{
      {14, 37.6, ToolStyleChange::spotlightFillIntensity(0.38)},
      {15, 12.4, ToolStyleChange::spotlightGlowIntensity(0.12)},
      {10, 57.5, ToolStyleChange::spotlightIntensity(0.58)},
      {13, 150.2, ToolStyleChange::spotlightZoom(1.5)},
      {11, 401.5, ToolStyleChange::shapeSize(402)},
  };
  for (const Case& c : cases) {
    log.changes.clear();
    slide(c.tag, c.value);
    ASSERT_EQ(log.changes.size(), 1u) << c.tag;
    EXPECT_EQ(log.changes[0].first, Tool::spotlight);
    EXPECT_EQ(log.changes[0].second, c.sent) << c.tag;
  }
  EXPECT_EQ(view.spotlightZoomReadout()->text(), QStringLiteral("150%"));
  // After a zoom the size slider shows the current size, its maximum at least 720.
  EXPECT_GE(view.spotlightSizeControl()->maximum(), 720);
  // The size was the last slider moved, so the control has to agree with the annotation the view
  // now displays.
  EXPECT_DOUBLE_EQ(view.spotlightSizeControl()->value(), view.displayed().currentShapeSize());
}

TEST_F(ShapeFixture, SpotlightSwatchesRebuildAndDimGoesToTheEditor) {
  show(Tool::spotlight, spotlightOfSide(300), /*dim=*/false);
  const int rebuilds = view.rebuildCount();
  tagged<QAbstractButton>(view, 602)->click();
  ASSERT_EQ(log.changes.size(), 1u);
  EXPECT_EQ(log.changes[0].second,
            ToolStyleChange::shapeFillColor(ink(SpotlightColorPreset::red)));
  EXPECT_EQ(view.rebuildCount(), rebuilds + 1);
  QApplication::processEvents();
  for (int tag = 600; tag <= 605; ++tag) {
    EXPECT_EQ(tagged<AnnotationSettingButton>(view, tag)->state(), tag == 602) << tag;
  }
  // The palette button takes on the preset's colour, so it and the swatches stay in step after the
  // rebuild.
  EXPECT_EQ(tagged<ColorPaletteButton>(view, 3)->color(), ink(SpotlightColorPreset::red).color());
  auto* dim = tagged<QCheckBox>(view, 12);
  ASSERT_NE(dim, nullptr);
  EXPECT_FALSE(dim->isChecked());
  dim->click();
  // The new state arrives once through onDimBackgroundChange, and the view's own flag has followed
  // it.
  EXPECT_EQ(dims, std::vector<bool>{true});
  EXPECT_TRUE(view.displayedDimBackground());

  // A colour equal to no preset leaves all six off.
  view.applyStyleChange(ToolStyleChange::shapeFillColor(Ink{0.5, 0.5, 0.5, 1}));
  for (int tag = 600; tag <= 605; ++tag) {
    EXPECT_FALSE(tagged<AnnotationSettingButton>(view, tag)->state()) << tag;
  }
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Screenshots for looking at, written only where asked.
TEST(InspectorScreenshots, SavesShapesSpotlightAndGalleryLightAndDark) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  // An unset variable and an empty one both skip the test, so ordinary runs write no files.
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  test::OptionsEnvironment environment;
  const QString out = QString::fromUtf8(folder);
  for (const auto& [appearance, name] :
       {std::pair{Appearance::light, "light"}, {Appearance::dark, "dark"}}) {
    // Set before the views are made. Dark comes last and stays in force until the next
    // OptionsEnvironment puts light back.
    AppearanceManager::shared().setSystemAppearanceOverride(appearance);
    const auto shoot = [&](Tool tool, Annotation annotation, const QString& file) {
      EditorToolOptionsView view;
      view.resize(300, 1300);
      view.show();
      view.configure(tool, annotation, true, Uuid::random(), Size{1920, 1080}, 2);
      QCoreApplication::processEvents();
      // Gives the content the viewport's width and its full preferred height, then lets the layout
      // settle before the picture is taken.
      view.optionsContent().resize(view.optionsScrollView().viewport()->width(),
                                   view.optionsContent().sizeHint().height());
      QCoreApplication::processEvents();
      // The file name joins subject and appearance, as in shapes-circle-dark.png.
      view.grab().save(out + QStringLiteral("/%1-%2.png").arg(file, QString::fromUtf8(name)));
    };
    Annotation rectangle(Tool::rectangle, {10, 10}, {300, 200});
    rectangle.shapeColor = ink(AnnotationColorPreset::blue);
    shoot(Tool::rectangle, rectangle, QStringLiteral("shapes-rectangle"));
    Annotation circle(Tool::circle, {10, 10}, {300, 200});
    circle.shapeFilled = true;
    circle.shapeFillColor = withAlpha(ink(AnnotationColorPreset::yellow), 0.5);
    shoot(Tool::circle, circle, QStringLiteral("shapes-circle"));
    Annotation spotlight(Tool::spotlight, {100, 100}, {580, 400});
    spotlight.shapeFillColor = ink(SpotlightColorPreset::cyan);
    spotlight.spotlightZoom = 1.5;
    shoot(Tool::spotlight, spotlight, QStringLiteral("spotlight"));
    shoot(Tool::arrow, Annotation(Tool::arrow, {20, 20}, {260, 140}), QStringLiteral("arrow"));
    // Takes the gallery twice, at its natural height and limited to 420 so that it scrolls; the
    // second file gets "-scrolled" in its name.
    for (const bool scrolled : {false, true}) {
      BannerGalleryViewController gallery(TextBannerStyle::titleSoft, {TextBannerStyle::neon});
      gallery.view();
      if (scrolled) gallery.limitHeight(420);
      gallery.view().show();
      QCoreApplication::processEvents();
      gallery.view().grab().save(out + QStringLiteral("/gallery%1-%2.png")
                                           .arg(scrolled ? QStringLiteral("-scrolled") : QString(),
                                                QString::fromUtf8(name)));
    }
  }
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

TEST_F(ShapeFixture, EveryRowKeepsTheColumnsMarginOnBothSides) {
  for (const int width : {300, 280}) {
    for (const Tool tool : {Tool::rectangle, Tool::circle}) {
      SCOPED_TRACE(width);
      // Resized before the rows are built, so both widths are tested from a fresh configure.
      view.resize(width, 1400);
      show(tool, Annotation(tool, {10, 10}, {110, 70}));
      view.show();
      QApplication::processEvents();
      // The column is inset 12 points on each side of the view.
      walkViews(view.optionsRoot(), [&](QWidget& widget) {
        // The root is the column's container and not a row, and hidden widgets take up no visible
        // space. Returning true still lets the walk go on to their children.
        if (&widget == &view.optionsRoot() || !widget.isVisibleTo(&view)) return true;
        // A widget's own position is relative to its parent, so it is mapped to the view before it
        // is compared with the margins.
        const QRect frame(widget.mapTo(&view, QPoint(0, 0)), widget.size());
        EXPECT_GE(frame.left(), 12) << widget.metaObject()->className();
        // QRect::right() is one less than the true edge. At a width of 300, a row from 12 that is
        // 276 wide has right() 287, and adding 1 gives 288, exactly 300 - 12.
        EXPECT_LE(frame.right() + 1, width - 12)
            << widget.metaObject()->className() << " " << widget.accessibleName().toStdString();
        return true;
      });
      view.hide();
    }
  }
}

}  // namespace
}  // namespace quillmark
