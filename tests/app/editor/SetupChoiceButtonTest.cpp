/*
 * Checks the choice cards of the setup screen: their texts, the sample arrow drawn on them and the
 * demo picture behind them. Texts are read from a built button, while the arrow and the crop come
 * from static functions that can be tested without one. The crop is optional throughout, so a
 * missing or unreadable picture gives an empty result instead of an error. The last test changes
 * the working directory of the whole process and puts it back.
 */
#include "app/editor/SetupChoiceButton.h"
#include "app/model/Annotation.h"
#include "app/model/AnnotationColorPreset.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TestSupport.h"

namespace quillmark {
namespace {

using Choice = SetupChoiceButton::Choice;

TEST(SetupChoiceButton, TitlesAndAccessibilityTexts) {
  struct Case {
    Choice choice;
    const char* title;
    const char* help;
  };
  const Case cases[] = {
      {Choice::background(true), "With background",
       "Polished screenshots for sharing and presentations."},
      {Choice::background(false), "No background",
       "Clean captures for documents and quick copying."},
      {Choice::arrowPreset(ArrowPreset::basic), "Standard", "Use standard arrows"},
      {Choice::arrowPreset(ArrowPreset::handDrawn), "Hand-drawn", "Use hand-drawn arrows"},
      {Choice::arrowPreset(ArrowPreset::cartoon), "Cartoon", "Use cartoon arrows"},
      {Choice::arrowPreset(ArrowPreset::marker), "Marker", "Use marker arrows"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.title);
    SetupChoiceButton card(item.choice, 0);
    EXPECT_EQ(card.title(), QString::fromUtf8(item.title));
    EXPECT_EQ(card.accessibleName(), QString::fromUtf8(item.title));
    EXPECT_EQ(card.accessibleDescription(), QString::fromUtf8(item.help));
    // A text set on the button as well would be at risk of being painted a second time by the base
    // class.
    EXPECT_TRUE(card.text().isEmpty()) << "the card draws its own texts";
  }
}

TEST(SetupChoiceButton, EachPresetsArrowIsAdjustedForTheCard) {
  struct Case {
    ArrowPreset preset;
    ArrowHeadStyle head;
    double width;
    bool flipped;
    bool straightAndShort;
    double border;
  };
  // A border of −1 marks rows where the border is not compared; it is read just for the two
  // straight, short arrows. The head is likewise compared for the basic preset alone.
  const Case cases[] = {
      {ArrowPreset::basic, ArrowHeadStyle::open, 4.5, false, false, -1},
      {ArrowPreset::handDrawn, ArrowHeadStyle::open, 4.5, true, false, -1},
      {ArrowPreset::cartoon, ArrowHeadStyle::open, 18, false, true, 2.5},
      {ArrowPreset::marker, ArrowHeadStyle::open, 18, false, true, 0},
  };
  for (const Case& item : cases) {
    // Two widths tell fixed offsets from those that follow the card.
    for (const double cardWidth : {150.0, 290.0}) {
      SCOPED_TRACE(std::string(title(item.preset)) + " " + std::to_string(cardWidth));
      const Annotation arrow = SetupChoiceButton::previewArrow(item.preset, cardWidth);
      EXPECT_EQ(arrow.tool, Tool::arrow);
      EXPECT_EQ(arrow.color, ink(AnnotationColorPreset::blue));
      EXPECT_EQ(arrow.arrowWidth, item.width);
      EXPECT_EQ(arrow.flipCurve, item.flipped);
      EXPECT_EQ(arrow.shadow, AnnotationShadow::defaultShadow);
      if (item.preset == ArrowPreset::basic) {
        EXPECT_EQ(arrow.arrowHead, item.head);
      }
      if (item.straightAndShort) {
        // The short arrow is placed from the middle and keeps its span of 60: it runs from 43 to
        // 103 on a card 150 wide and from 113 to 173 on one 290 wide.
        EXPECT_EQ(arrow.start, (Point{cardWidth / 2 - 32, 67}));
        EXPECT_EQ(arrow.end, (Point{cardWidth / 2 + 28, 40}));
        EXPECT_EQ(arrow.arrowPathStyle, ArrowPathStyle::standard);
        EXPECT_EQ(arrow.resolvedArrowBorderWidth(), item.border);
      } else {
        // The long arrow is tied to both edges and grows with the card: it runs from 27 to 105 at
        // 150 wide and to 245 at 290.
        EXPECT_EQ(arrow.start, (Point{27, 75}));
        EXPECT_EQ(arrow.end, (Point{cardWidth - 45, 37}));
      }
    }
  }
}

TEST(SetupChoiceButton, TheDemoCropIsTakenFromTheShippedImage) {
  const std::optional<QImage> crop = SetupChoiceButton::makeDemoCrop(
      QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Images/demo_image.png"));
  ASSERT_TRUE(crop.has_value());
  // 4608 × 3072 becomes a 1200 × 800 thumbnail; 0.23 × 0.175 of it.
  EXPECT_EQ(crop->size(), QSize(276, 140));
  // An empty path is how a missing resource is passed on, so it must give no crop.
  EXPECT_FALSE(SetupChoiceButton::makeDemoCrop(QString()).has_value());
  const auto folder = test::makeTemporaryFolder("demo-crop");
  // The name looks right but the contents do not, which tests decoding and not the lookup of the
  // file.
  const QString broken = QString::fromStdString((folder / "demo_image.png").string());
  QFile file(broken);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("not a picture");
  // Closing flushes the bytes to disk before the crop function opens the file.
  file.close();
  EXPECT_FALSE(SetupChoiceButton::makeDemoCrop(broken).has_value());
}

TEST(SetupChoiceButton, AFileInTheWorkingDirectoryIsNeverTheDemoImage) {
  // The test program has no resource folder; a decoy where a relative
  // lookup would find it must not be read.
  const auto folder = test::makeTemporaryFolder("decoy");
  std::filesystem::create_directories(folder / "Quillmark" / "Resources");
  // The decoy is a valid picture, so a lookup that found it would yield a crop and fail the checks
  // below.
  QImage decoy(400, 300, QImage::Format_RGB32);
  decoy.fill(Qt::red);
  ASSERT_TRUE(decoy.save(
      QString::fromStdString((folder / "Quillmark" / "Resources" / "demo_image.png").string())));
  const QString previous = QDir::currentPath();
  // This affects every relative path in the process, so the old folder is kept above and restored
  // at the end.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.string())));
  EXPECT_TRUE(SetupChoiceButton::demoImagePath().isEmpty());
  // Feeds the empty path on to the crop function, the two steps a card needs to get its picture.
  EXPECT_FALSE(SetupChoiceButton::makeDemoCrop(SetupChoiceButton::demoImagePath()).has_value());
  EXPECT_FALSE(SetupChoiceButton::demoCrop().has_value()) << "no photo area without the resource";
  QDir::setCurrent(previous);
}

}  // namespace
}  // namespace quillmark
