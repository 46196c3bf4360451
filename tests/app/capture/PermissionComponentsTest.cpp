// The permission guide's components: palette, panels, buttons, icons, the
// step row's layout and the reference preview's crop.

#include "app/capture/PermissionActionButton.h"
#include "app/capture/PermissionCopy.h"
#include "app/capture/PermissionPalette.h"
#include "app/capture/PermissionReferencePreview.h"
#include "app/capture/PermissionSettingsIllustration.h"
#include "app/capture/PermissionStepRow.h"
#include "app/capture/PermissionStyledView.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "tests/app/capture/PermissionTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace quillmark {
namespace {

using test::near;
using test::render;

// Builds each component on its own, gives it a size where one matters, and reads back its getters,
// the geometry of its children or the pixels of a picture drawn by render. No window is ever
// shown, so layout and painting are driven by direct calls such as resize and layoutRow. The
// fixture's environment puts the light appearance in force first, which is why the tests can
// compare with resolved(). Pixel colours are compared through near with a tolerance, and geometry
// mostly to within one point, because widgets sit on whole pixels while the design lengths are
// scaled fractions.
class PermissionComponents : public ::testing::Test {
 protected:
  // As a fixture member it is built before the test body and destroyed after the body's local
  // widgets, so no widget outlives the appearance it was made under.
  test::PermissionEnvironment environment;
};

TEST_F(PermissionComponents, PaletteHoldsTheLightAndDarkValues) {
  struct Row {
    const DynamicColor& color;
    std::uint32_t light;
    std::uint32_t dark;
  };
  namespace P = PermissionPalette;
  const Row rows[] = {
      {P::surface(), 0xFFFFFF, 0x151F2D},     {P::backdrop(), 0xFAFBFF, 0x0F1823},
      {P::primaryText(), 0x10182A, 0xF4F7FD}, {P::secondaryText(), 0x59657D, 0xBCC8DA},
      {P::panelTop(), 0xF5F7FC, 0x202D3D},    {P::panelBottom(), 0xECEFF6, 0x192432},
      {P::border(), 0xDCE3EF, 0x3A4A60},      {P::tintTop(), 0xEEF2FF, 0x142D51},
      {P::tintBottom(), 0xF4F6FF, 0x12253E},  {P::badgeTop(), 0xE9E6FF, 0x2356AD},
      {P::badgeBottom(), 0xE7EDFF, 0x323F83}, {P::badgeInk(), 0x3632ED, 0xFFFFFF},
      {P::footer(), 0xF2F5FC, 0x131D2B},      {P::accent(), 0x006AFF, 0x0879FF},
      {P::link(), 0x0066E5, 0x38A4FF},
  };
  for (const Row& row : rows) {
    // rgb() carries the alpha in its top byte; the mask drops it, so an opaque 0xFF006AFF is
    // compared as 0x006AFF and the alpha itself is not checked here.
    EXPECT_EQ(row.color.resolve(Appearance::light).rgb() & 0xFFFFFF, row.light);
    EXPECT_EQ(row.color.resolve(Appearance::dark).rgb() & 0xFFFFFF, row.dark);
  }
  // One shared object per colour.
  EXPECT_EQ(&P::accent(), &P::accent());
}

TEST_F(PermissionComponents, TintedPanelsLowerThan32PointsHaveRoundEnds) {
  struct Row {
    bool tinted;
    int height;
    double radius;
  };
  // A tinted panel's radius is half its height up to a limit of 16: 20 gives 10, 31 gives 15.5,
  // and 40 gives 16 rather than 20. An untinted panel keeps 12 even at a height of 20, where half
  // the height would be 10.
  const Row rows[] = {
      {true, 20, 10}, {true, 31, 15.5}, {true, 40, 16}, {false, 20, 12}, {false, 200, 12}};
  for (const Row& row : rows) {
    PermissionPanel panel;
    panel.tinted = row.tinted;
    panel.resize(200, row.height);
    EXPECT_DOUBLE_EQ(panel.cornerRadius(), row.radius) << row.tinted << " " << row.height;
  }
}

TEST_F(PermissionComponents, ButtonBezelsFollowStyleAndState) {
  struct Row {
    PermissionButtonStyle style;
    bool enabled;
    bool down;
    // Empty means the style has no bezel at all, which differs from a bezel with an alpha of zero.
    std::optional<double> alpha;
  };
  // Disabled fades the fill to 0.45 and pressed to 0.8, the same for primary and secondary. Link
  // and settings buttons have no fill even when enabled.
  const Row rows[] = {
      {PermissionButtonStyle::primary, true, false, 1.0},
      {PermissionButtonStyle::primary, false, false, 0.45},
      {PermissionButtonStyle::primary, false, true, 0.8},
      {PermissionButtonStyle::secondary, true, true, 0.8},
      {PermissionButtonStyle::secondary, false, false, 0.45},
      {PermissionButtonStyle::link, true, false, std::nullopt},
      {PermissionButtonStyle::settings, true, false, std::nullopt},
  };
  for (const Row& row : rows) {
    // The factory returns a raw pointer and the button gets no parent here, so the unique_ptr has
    // to delete it.
    std::unique_ptr<PermissionActionButton> button(makePermissionButton("Go", row.style));
    button->setEnabled(row.enabled);
    button->setDown(row.down);
    const std::optional<QColor> fill = button->bezelFill();
    // Stops the test when only one side has a value, so that inside the block below both optionals
    // may be dereferenced.
    ASSERT_EQ(fill.has_value(), row.alpha.has_value()) << static_cast<int>(row.style);
    if (fill) {
      EXPECT_NEAR(fill->alphaF(), *row.alpha, 0.01) << static_cast<int>(row.style);
    }
  }
  std::unique_ptr<PermissionActionButton> primary(
      makePermissionButton("Go", PermissionButtonStyle::primary));
  // A content tint must not reach a primary button's title, which stays white on the accent fill.
  primary->contentTint = PermissionPalette::link();
  EXPECT_EQ(primary->titleColor(), QColor(Qt::white));
  std::unique_ptr<PermissionActionButton> secondary(
      makePermissionButton("Go", PermissionButtonStyle::secondary));
  EXPECT_EQ(secondary->titleColor(), PermissionPalette::primaryText().resolved());
  std::unique_ptr<PermissionActionButton> link(
      makePermissionButton("Go", PermissionButtonStyle::link));
  EXPECT_EQ(link->titleColor(), PermissionPalette::link().resolved());
  EXPECT_DOUBLE_EQ(link->font().pointSizeF(), systemFont(17).pointSizeF());
}

TEST_F(PermissionComponents, ADisabledPrimaryButtonIsDrawnFaded) {
  std::unique_ptr<PermissionActionButton> button(
      makePermissionButton("Go", PermissionButtonStyle::primary));
  button->resize(120, 44);
  // The point lies at half the 44-point height and close to the left edge, so it reads the bezel's
  // fill and not the centred title.
  const QColor enabled = render(*button).pixelColor(8, 22);
  button->setEnabled(false);
  const QColor disabled = render(*button).pixelColor(8, 22);
  EXPECT_TRUE(near(enabled, PermissionPalette::accent().resolved(), 2));
  // The picture starts out transparent, so the alpha left in a pixel is the opacity with which the
  // button itself was painted.
  EXPECT_NEAR(disabled.alphaF(), 0.45, 0.02);
}

TEST_F(PermissionComponents, NumberIconsCentreAllTheirDigits) {
  // One, two and three digits, since a wider number is the one that could be cut off or pushed off
  // centre.
  for (int number : {3, 12, 108}) {
    PermissionIcon icon(PermissionIcon::Artwork::step(number), 96);
    const QImage image = render(icon);
    // The ink is the disc's darkest colour: find its extent.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        // The red channel is enough to tell ink from disc: in the light palette badgeInk has red
        // 0x36, which is 54, while badgeTop and badgeBottom have 233 and 231. The alpha test
        // leaves out the transparent corners and the soft outer edge.
        if (pixel.alpha() > 200 && pixel.red() < 120) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    // With no ink found, right is still -1 and left the image's width, so this fails before the
    // averages below are taken from meaningless limits.
    ASSERT_GE(right, left) << number;
    EXPECT_NEAR((left + right) / 2.0, 48, 3) << number;
    EXPECT_NEAR((top + bottom) / 2.0, 48, 4) << number;
    // The font is 0.56 of the icon's side, 53.76 for 96, however many digits there are.
    EXPECT_DOUBLE_EQ(icon.numberFont().pointSizeF(), systemFont(0.56 * 96).pointSizeF());
  }
}

// One layout to check: the width and stacked flag go to layoutRow as they are, while scale
// multiplies the design lengths. Stacked puts the example picture below the text instead of beside
// it.
struct RowCase {
  int step;
  double width;
  double scale;
  bool stacked;
};

TEST_F(PermissionComponents, StepRowLaysOutByStepWidthAndScale) {
  const RowCase cases[] = {
      {1, 1020, 1, false},    {2, 1020, 1, false},  {3, 1020, 1, false},
      {1, 1320, 1.15, false}, {2, 760, 0.76, true}, {3, 760, 0.76, true},
  };
  for (const RowCase& c : cases) {
    // Only the first step gets a button here; the row has to accept null for the others.
    auto* button =
        c.step == 1 ? makePermissionButton("Open", PermissionButtonStyle::primary) : nullptr;
    PermissionStepRow row(c.step, "Title", "Detail", button);
    const double s = c.scale;
    // The layout is done when this returns, so the children's geometry can be read at once without
    // showing the row or running an event loop.
    const double height = row.layoutRow(c.width, s, c.stacked);
    // The example's design width by step, scaled: step 1 at 1.15 gives 338 × 1.15 = 388.7.
    const double d = (c.step == 1 ? 338 : c.step == 2 ? 426 : 522) * s;
    // The example's design height for steps 2 and 3; step 1 uses 188, chosen where the height is
    // compared.
    const double e = c.step == 2 ? 164 : 144;
    const QRect example = row.example->geometry();
    SCOPED_TRACE(testing::Message() << "step " << c.step << " width " << c.width);
    EXPECT_NEAR(example.width(), d, 1);
    // The example is set against the right edge with a margin of 26 × s. For step 1 at width 1020
    // and scale 1 that is 1020 − 26 − 338 = 656.
    EXPECT_NEAR(example.x(), c.width - 26 * s - d, 1);
    EXPECT_NEAR(example.height(), (c.step == 1 ? 188 : e) * s, 1);
    if (c.stacked) {
      EXPECT_GE(example.y(), row.detailLabel->geometry().bottom() + 18 * s - 1);
      // The stacked text column has the full width less 156 × s, which is the 130 to its left and
      // the 26 to its right. At 760 and 0.76 that leaves about 641.
      EXPECT_NEAR(row.titleLabel->width(), c.width - 156 * s, 1);
    } else {
      EXPECT_NEAR(example.y(), (c.step == 1 ? 13 : 12) * s, 1);
    }
    // A lower bound only, since longer text may make the row taller than its minimum.
    const double minimum = (c.step == 1 ? 214 : c.step == 2 ? 188 : 168) * s;
    EXPECT_GE(height, minimum - 0.001);
    EXPECT_EQ(row.width(), std::lround(c.width));
    // The row is never shown, so isVisible would be false for the panel in any case; isVisibleTo
    // asks whether it would appear together with the row.
    EXPECT_EQ(row.notePanel->isVisibleTo(&row), c.step == 2);
    EXPECT_NEAR(row.badge->geometry().width(), 72 * s, 1);
    if (button) {
      // The width left for text beside the example: 1020 − 26 − 338 − 130 − 26 = 500 at scale 1.
      // The button takes the smaller of this and 342 × s, so here 342.
      const double tw = c.stacked ? c.width - 156 * s : c.width - 26 * s - d - 130 * s - 26 * s;
      EXPECT_NEAR(button->width(), std::min(tw, 342 * s), 1);
      EXPECT_GE(button->height(), 44);
    }
  }
}

TEST_F(PermissionComponents, ShortStepRowsKeepTheirMinimumHeight) {
  for (int step : {1, 2, 3}) {
    PermissionStepRow row(step, "T", "D", nullptr);
    const double minimum = step == 1 ? 214 : step == 2 ? 188 : 168;
    // One-letter texts in a wide row need less than the minimum, so the returned height must be
    // exactly that minimum. Step 1 is laid out without a button here, which is allowed too.
    EXPECT_NEAR(row.layoutRow(1400, 1, false), minimum, 0.001) << step;
  }
}

TEST_F(PermissionComponents, ANarrowColumnShrinksTheStepButtonButNotBelow44Points) {
  auto* button = makePermissionButton("Open", PermissionButtonStyle::primary);
  PermissionStepRow row(1, "Title", "Detail", button);
  row.layoutRow(600, 0.5, true);
  // The column is 600 − 156 × 0.5 = 522, wider than the button's scaled 342 × 0.5 = 171, so the
  // button's own width decides.
  EXPECT_NEAR(button->width(), std::min(600 - 78.0, 171.0), 1);
  EXPECT_EQ(button->height(), 44);
  // The same row is laid out again, so no size may linger from the first call. Now the column, 380
  // − 156 = 224, is narrower than 342 and limits the button.
  row.layoutRow(380, 1, true);
  EXPECT_NEAR(button->width(), 380 - 156, 1);
}

TEST_F(PermissionComponents, CopyLabelsCarryTheirIdentifierFontAndColour) {
  std::unique_ptr<ChromeLabel> label(makeCopyLabel("Hello", 21, QFont::Normal, true));
  EXPECT_EQ(label->objectName(), "permission-copy");
  EXPECT_TRUE(label->wordWrap());
  // Compares the dynamic colour itself and not one resolved value, so the label can still follow a
  // change of appearance.
  EXPECT_EQ(label->textColor(), PermissionPalette::secondaryText());
  EXPECT_DOUBLE_EQ(label->font().pointSizeF(), systemFont(21).pointSizeF());
}

// A screenshot whose switch row is red and the rest grey, at the crop's design size.
QString writeScreenshot(const std::filesystem::path& folder, QSize size, QColor band) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::gray);
  QPainter painter(&image);
  // The band is taken from cropRect itself, so the picture's coloured part matches the crop at
  // whatever size is asked for.
  painter.fillRect(PermissionReferencePreview::cropRect(size), band);
  // Painting has to end before the image is saved, as the painter still holds the image until
  // then.
  painter.end();
  const QString path = QString::fromStdString((folder / "shot.png").string());
  image.save(path);
  return path;
}

TEST_F(PermissionComponents, ReferencePreviewCropsTheSwitchRowAndCirclesTheSwitch) {
  // At half this size the top edge falls on 350.5 and the bottom on 417.5. Widening takes them to
  // 350 and 418, hence the height of 68 below, where half of 134 would be 67.
  EXPECT_EQ(PermissionReferencePreview::cropRect({976, 1244}), QRect(24, 701, 928, 134));
  // Fractional edges widen to whole pixels.
  EXPECT_EQ(PermissionReferencePreview::cropRect({488, 622}), QRect(12, 350, 464, 68));

  const auto folder = test::makeTemporaryFolder("preview");
  const QString path = writeScreenshot(folder, {976, 1244}, Qt::red);
  PermissionReferencePreview preview;
  preview.resize(700, 90);
  int asked = 0;
  preview.imageURL = [&] {
    ++asked;
    return std::optional<QUrl>(QUrl::fromLocalFile(path));
  };
  // Nothing has called updateSample yet, so drawing alone must fetch the URL and load the sample.
  const QImage image = render(preview);
  ASSERT_TRUE(preview.sample().has_value());
  EXPECT_EQ(preview.sample()->size(), QSize(928, 134));
  // Wider than the crop's aspect: full height, centred.
  const QRectF drawn = PermissionReferencePreview::drawnRect(QRectF(1, 1, 698, 88), {928, 134});
  // The crop's aspect is 928 / 134, about 6.9, and the area's is 698 / 88, about 7.9. The height
  // therefore limits the picture, which becomes about 609 wide with equal gaps on both sides.
  EXPECT_NEAR(drawn.height(), 88, 0.01);
  EXPECT_NEAR(drawn.center().x(), 350, 0.01);
  EXPECT_TRUE(near(image.pixelColor(drawn.center().toPoint()), Qt::red, 10));
  const QRectF circle = PermissionReferencePreview::switchCircle(drawn);
  // Reads the circle's line at its leftmost point. The wide tolerance leaves room for the smoothed
  // line mixing with the red beneath it.
  EXPECT_TRUE(near(image.pixelColor(QPoint(static_cast<int>(circle.left() + 0.5),
                                           static_cast<int>(circle.center().y()))),
                   PermissionPalette::accent().resolved(), 40));
  // Narrower: full width, centred.
  const QRectF tall = PermissionReferencePreview::drawnRect(QRectF(0, 0, 100, 90), {928, 134});
  // An area of 100 × 90 is narrower than the crop's aspect, so the picture is 100 wide and about
  // 14 high.
  EXPECT_NEAR(tall.width(), 100, 0.01);
  EXPECT_NEAR(tall.center().y(), 45, 0.01);

  // The same URL is not loaded again; a new one is cropped afresh; none shows the text.
  const QImage* before = &*preview.sample();
  preview.updateSample();
  EXPECT_EQ(&*preview.sample(), before);
  const auto other = test::makeTemporaryFolder("preview");
  const QString second = writeScreenshot(other, {488, 622}, Qt::blue);
  // The second file sits in another folder because writeScreenshot uses one fixed file name; the
  // differing URL is what makes updateSample load again.
  preview.imageURL = [&] { return std::optional<QUrl>(QUrl::fromLocalFile(second)); };
  preview.updateSample();
  ASSERT_TRUE(preview.sample().has_value());
  EXPECT_EQ(preview.sample()->size(), QSize(464, 68));
  preview.imageURL = [] { return std::optional<QUrl>(); };
  preview.updateSample();
  EXPECT_FALSE(preview.sample().has_value());
  const QImage text = render(preview);
  EXPECT_FALSE(near(text.pixelColor(350, 45), Qt::blue, 10));
}

TEST_F(PermissionComponents, AnUnreadableScreenshotLeavesTheText) {
  const auto folder = test::makeTemporaryFolder("preview");
  const QString path = QString::fromStdString((folder / "broken.png").string());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The file exists and can be read but is no image, so it is the decoding that fails and not the
  // opening.
  file.write("not a png");
  file.close();
  PermissionReferencePreview preview;
  preview.imageURL = [&] { return std::optional<QUrl>(QUrl::fromLocalFile(path)); };
  preview.updateSample();
  EXPECT_FALSE(preview.sample().has_value());
  // The URL is remembered although the load failed, so the cache records what was tried and not
  // just what succeeded.
  EXPECT_EQ(preview.cachedURL(), QUrl::fromLocalFile(path));
}

TEST_F(PermissionComponents, PicturesAreImageElementsAndIconsArePassedOver) {
  PermissionSettingsIllustration illustration(2);
  // Qt keeps ownership of the returned interface, so the test must not delete it.
  QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(&illustration);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->role(), QAccessible::Graphic);
  EXPECT_EQ(picture->text(QAccessible::Name),
            PermissionSettingsIllustration::accessibilityLabel(2));
  PermissionReferencePreview preview;
  EXPECT_EQ(QAccessible::queryAccessibleInterface(&preview)->role(), QAccessible::Graphic);
  PermissionIcon icon(PermissionIcon::Artwork::step(1), 64);
  QAccessibleInterface* decoration = QAccessible::queryAccessibleInterface(&icon);
  ASSERT_NE(decoration, nullptr);
  // The invisible state is how a purely decorative widget tells assistive tools to pass over it.
  EXPECT_TRUE(decoration->state().invisible);
}

TEST_F(PermissionComponents, IllustrationsAreImageElementsLabelledByStep) {
  struct Row {
    int step;
    const char* label;
  };
  const Row rows[] = {
      {1, "Example settings window. On X11 no permission is asked."},
      {2, "Example: Quillmark’s screen capture switch is on. On X11 no such switch is needed."},
      {3, "Example: choose Quit & Reopen if Quillmark asks, then return to Quillmark."},
      {0, "Example: choose Quit & Reopen if Quillmark asks, then return to Quillmark."},
  };
  for (const Row& row : rows) {
    PermissionSettingsIllustration illustration(row.step);
    // The labels hold curly apostrophes, which take several bytes in a char string, so they are
    // decoded as UTF-8.
    EXPECT_EQ(illustration.accessibleName(), QString::fromUtf8(row.label));
    // A plain QWidget starts at 640 × 480; the illustration starts empty and takes its size from
    // whoever lays it out.
    EXPECT_EQ(illustration.size(), QSize(0, 0));
  }
}

}  // namespace
}  // namespace quillmark
