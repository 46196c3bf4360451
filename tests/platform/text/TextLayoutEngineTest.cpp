#include "platform/text/FontRegistry.h"
#include "platform/text/TextLayoutEngine.h"

#include <QPainterPath>
#include <QRawFont>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace quillmark {
namespace {

TextAttributes attributesOf(const QString& name, double size) {
  TextAttributes attributes;
  attributes.face = FontRegistry::face(name);
  EXPECT_TRUE(attributes.face.has_value()) << name.toStdString();
  attributes.fontSize = size;
  return attributes;
}

TextAttributes sans(double size = 20) {
  return attributesOf(QStringLiteral("Helvetica"), size);
}

double usedWidth(const TextFrameLine& line) {
  return line.typographicWidth - line.trailingWhitespaceWidth;
}

QString lineText(const TextFrame& frame, const TextFrameLine& line) {
  return frame.text().mid(line.start, line.length);
}

TEST(TextLayoutEngineTest, WrapsAtWordsWithinTheWidthAndBreaksLongWords) {
  const TextAttributes attributes = sans();
  const QString text = QStringLiteral("alpha beta gamma delta epsilon");
  const double width =
      TextLayoutEngine::measure(QStringLiteral("alpha beta"), attributes, 1e6).width + 1;
  const auto frame = TextLayoutEngine::frame(text, attributes, {width, 1000});
  ASSERT_GE(frame->lines().size(), 3u);
  EXPECT_EQ(lineText(*frame, frame->lines()[0]), QStringLiteral("alpha beta "));
  int covered = 0;
  for (const TextFrameLine& line : frame->lines()) {
    EXPECT_EQ(line.start, covered);
    covered += line.length;
    EXPECT_LE(usedWidth(line), width);
  }
  EXPECT_EQ(covered, text.size());

  // A word wider than the container breaks inside the word.
  const auto narrow =
      TextLayoutEngine::frame(QStringLiteral("abcdefghijkl"), attributes, {30, 1000});
  EXPECT_GT(narrow->lines().size(), 2u);
  for (const TextFrameLine& line : narrow->lines()) EXPECT_GE(line.length, 1);
}

struct LineRange {
  int start = 0;
  int length = 0;
  bool operator==(const LineRange&) const = default;
};

void PrintTo(const LineRange& range, std::ostream* out) {
  *out << "[" << range.start << "+" << range.length << "]";
}

std::vector<LineRange> lineRanges(const TextFrame& frame) {
  std::vector<LineRange> ranges;
  for (const TextFrameLine& line : frame.lines()) ranges.push_back({line.start, line.length});
  return ranges;
}

// Boxed texts shrink their container to the measured size, so a frame of
// exactly that size must lay out the same lines, every character included,
// however far the last glyph of a line overhangs its advance (italic and
// handwritten faces).
TEST(TextLayoutEngineTest, MeasuredSizeHoldsItsOwnLines) {
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  struct Face {
    const char* name;
    std::vector<double> sizes;
  };
  const std::vector<Face> faces = {
      {"HelveticaNeue-BoldItalic", {58, 23.5}},
      {"Helvetica-Oblique", {40, 13}},
      {"Gelasio-Italic", {50, 17}},
      {"Gelasio-BoldItalic", {37}},
      {"Caveat", {40, 130}},
      {"Caveat-Bold", {31}},
      {"Kalam", {44, 130}},
      {"Kalam-Bold", {28}},
      {"Helvetica", {58, 12}},
  };
  const QStringList texts = {
      QStringLiteral("NICE"),
      QStringLiteral("A NICE"),
      QStringLiteral("NICE "),
      QStringLiteral("Hello world"),
      QStringLiteral("Wolf of the fjord, half a leaf"),
      QStringLiteral("first line f\nsecond elf\n\nlast"),
      QStringLiteral("Jellyfish"),
      QStringLiteral("tab\tstop f  wide   gaps"),
  };
  // Fractions of the text's natural width: unwrapped, then wrapped harder.
  const std::vector<double> fractions = {0, 1, 0.75, 0.5, 0.3};
  for (const Face& face : faces) {
    for (double size : face.sizes) {
      const TextAttributes attributes = attributesOf(QString::fromUtf8(face.name), size);
      for (const QString& text : texts) {
        const double natural = TextLayoutEngine::measure(text, attributes, 1e6).width;
        for (double fraction : fractions) {
          const double constraint = fraction > 0 ? fraction * natural : 1e6;
          SCOPED_TRACE(testing::Message() << face.name << " " << size << " \"" << text.toStdString()
                                          << "\" at " << constraint);
          const Size measured = TextLayoutEngine::measure(text, attributes, constraint);
          const auto atConstraint = TextLayoutEngine::frame(text, attributes, {constraint, 1e6});
          const auto atMeasured = TextLayoutEngine::frame(text, attributes, measured);
          EXPECT_EQ(lineRanges(*atMeasured), lineRanges(*atConstraint));
          int covered = 0;
          for (const TextFrameLine& line : atMeasured->lines()) covered += line.length;
          EXPECT_EQ(covered, text.size());
          for (const TextFrameLine& line : atMeasured->lines()) {
            EXPECT_LE(usedWidth(line), measured.width + 1e-9);
          }
        }
      }
    }
  }
}

// The overhang is counted, and no more than Qt needs: a 64th of a point less
// and the last letter no longer fits.
TEST(TextLayoutEngineTest, MeasuredWidthCountsTheOverhangOfTheLastGlyph) {
  const TextAttributes attributes = attributesOf(QStringLiteral("HelveticaNeue-BoldItalic"), 58);
  const QString text = QStringLiteral("NICE");
  const Size measured = TextLayoutEngine::measure(text, attributes, 1e6);
  const double advance = TextLayoutEngine::singleLine(text, attributes).typographicWidth;
  EXPECT_GT(measured.width, advance + 1);
  EXPECT_EQ(lineRanges(*TextLayoutEngine::frame(text, attributes, measured)),
            (std::vector<LineRange>{{0, 4}}));
  const auto narrower = TextLayoutEngine::frame(text, attributes, {measured.width - 1.0 / 64, 1e6});
  EXPECT_EQ(narrower->lines().size(), 2u);
}

TEST(TextLayoutEngineTest, HonoursEveryLineBreakForm) {
  struct Row {
    QString text;
    std::vector<QString> lines;
  };
  const std::vector<Row> rows = {
      {QStringLiteral("a\nb"), {QStringLiteral("a\n"), QStringLiteral("b")}},
      {QStringLiteral("a\r\nb"), {QStringLiteral("a\r\n"), QStringLiteral("b")}},
      {QStringLiteral("a\rb"), {QStringLiteral("a\r"), QStringLiteral("b")}},
      {QStringLiteral("a\n\nb"),
       {QStringLiteral("a\n"), QStringLiteral("\n"), QStringLiteral("b")}},
      {QStringLiteral("abc\n"), {QStringLiteral("abc\n")}},
  };
  for (const Row& row : rows) {
    const auto frame = TextLayoutEngine::frame(row.text, sans(), {500, 500});
    std::vector<QString> lines;
    for (const TextFrameLine& line : frame->lines()) lines.push_back(lineText(*frame, line));
    EXPECT_EQ(lines, row.lines) << row.text.toStdString();
  }
}

TEST(TextLayoutEngineTest, PlacesBaselinesFromTheTopInFrameCoordinates) {
  const TextAttributes attributes = sans(20);
  const auto frame =
      TextLayoutEngine::frame(QStringLiteral("one\ntwo\nthree"), attributes, {400, 300});
  ASSERT_EQ(frame->lines().size(), 3u);
  const TextFrameLine& first = frame->lines()[0];
  // y up from the container's bottom: the first baseline lies one ascent below the top.
  EXPECT_NEAR(first.origin.y, 300 - first.ascent, 1e-9);
  const double step = first.ascent + first.descent + first.leading;
  EXPECT_NEAR(frame->lines()[1].origin.y, first.origin.y - step, 1e-9);
  EXPECT_NEAR(frame->lines()[2].origin.y, first.origin.y - 2 * step, 1e-9);
  // The ascent is that of the face at 20 points: one unit is one point.
  EXPECT_GT(first.ascent, 12);
  EXPECT_LT(first.ascent, 25);

  const Size measured =
      TextLayoutEngine::measure(QStringLiteral("one\ntwo\nthree"), attributes, 400);
  EXPECT_NEAR(measured.height, 3 * step, 1e-9);
}

TEST(TextLayoutEngineTest, KeepsOnlyTheLinesThatFitTheHeight) {
  const TextAttributes attributes = sans(20);
  const QString text = QStringLiteral("one\ntwo\nthree");
  const Size measured = TextLayoutEngine::measure(text, attributes, 400);
  EXPECT_EQ(TextLayoutEngine::frame(text, attributes, {400, measured.height})->lines().size(), 3u);
  EXPECT_EQ(TextLayoutEngine::frame(text, attributes, {400, measured.height / 2})->lines().size(),
            1u);
  EXPECT_TRUE(TextLayoutEngine::frame(text, attributes, {400, 1})->lines().empty());
}

TEST(TextLayoutEngineTest, AlignsLinesWithoutTheirTrailingWhitespace) {
  for (TextLayoutAlignment alignment :
       {TextLayoutAlignment::left, TextLayoutAlignment::center, TextLayoutAlignment::right}) {
    TextAttributes attributes = sans();
    attributes.alignment = alignment;
    const auto frame = TextLayoutEngine::frame(QStringLiteral("word   "), attributes, {300, 100});
    ASSERT_EQ(frame->lines().size(), 1u);
    const TextFrameLine& line = frame->lines()[0];
    EXPECT_GT(line.trailingWhitespaceWidth, 0);
    const double factor = static_cast<int>(alignment) * 0.5;
    EXPECT_NEAR(line.origin.x, factor * (300 - usedWidth(line)), 1e-9);
  }
}

TEST(TextLayoutEngineTest, UnderlinesStopBeforeTrailingWhitespace) {
  TextAttributes attributes = sans(40);
  attributes.underline = true;
  const auto frame = TextLayoutEngine::frame(QStringLiteral("ab   "), attributes, {500, 200});
  const std::vector<Rect> underlines = frame->underlineRects();
  ASSERT_EQ(underlines.size(), 1u);
  const TextFrameLine& line = frame->lines()[0];
  EXPECT_NEAR(underlines[0].width(), usedWidth(line), 1e-9);
  EXPECT_GE(underlines[0].height(), 1);
  // Below the baseline.
  EXPECT_LT(underlines[0].maxY(), line.origin.y);
}

TEST(TextLayoutEngineTest, ReportsGlyphBoundsOnlyForInkedLines) {
  const TextAttributes attributes = sans(30);
  const auto spaces = TextLayoutEngine::frame(QStringLiteral("   "), attributes, {300, 100});
  ASSERT_EQ(spaces->lines().size(), 1u);
  EXPECT_TRUE(spaces->lines()[0].glyphBounds.isNull());
  EXPECT_TRUE(spaces->glyphBounds().isNull());

  const auto empty = TextLayoutEngine::frame(QString(), attributes, {300, 100});
  EXPECT_TRUE(empty->lines().empty());
  EXPECT_EQ(TextLayoutEngine::measure(QString(), attributes, 300), (Size{0, 0}));

  const auto word = TextLayoutEngine::frame(QStringLiteral("Hg"), attributes, {300, 100});
  const Rect bounds = word->glyphBounds();
  const TextFrameLine& line = word->lines()[0];
  // Cap height above the baseline, descender below it.
  EXPECT_GT(bounds.maxY(), line.origin.y + 15);
  EXPECT_LT(bounds.minY(), line.origin.y);
  // The outlines themselves have the same extent.
  const QRectF path = word->glyphPath().boundingRect();
  EXPECT_NEAR(path.left(), bounds.minX(), 1e-6);
  EXPECT_NEAR(path.top(), bounds.minY(), 1e-6);
  EXPECT_NEAR(path.width(), bounds.width(), 1e-6);
  EXPECT_NEAR(path.height(), bounds.height(), 1e-6);
}

TEST(TextLayoutEngineTest, OffsetsAtWordEdges) {
  const TextAttributes attributes = sans(20);
  const QString text = QStringLiteral("ab cd");
  const auto frame = TextLayoutEngine::frame(text, attributes, {500, 100});
  const TextFrameLine& line = frame->lines()[0];
  const double ab = TextLayoutEngine::singleLine(QStringLiteral("ab"), attributes).typographicWidth;
  const double abSpace =
      TextLayoutEngine::singleLine(QStringLiteral("ab "), attributes).typographicWidth;
  EXPECT_NEAR(line.offsetForStringIndex(2), ab, 1e-6);
  EXPECT_NEAR(line.offsetForStringIndex(3), abSpace, 1e-6);
  EXPECT_NEAR(line.offsetForStringIndex(5), line.typographicWidth, 1e-9);
  EXPECT_EQ(line.offsetForStringIndex(0), 0);
}

TEST(TextLayoutEngineTest, HoldsLinesToTheLineSpacing) {
  TextAttributes attributes = sans(20);
  attributes.lineSpacing = {0.78, 20, 20};
  const auto frame = TextLayoutEngine::frame(QStringLiteral("a\nb\nc"), attributes, {300, 300});
  ASSERT_EQ(frame->lines().size(), 3u);
  EXPECT_NEAR(frame->lines()[0].origin.y - frame->lines()[1].origin.y, 20, 1e-9);
  EXPECT_NEAR(TextLayoutEngine::measure(QStringLiteral("a\nb\nc"), attributes, 300).height, 60,
              1e-9);
}

TEST(TextLayoutEngineTest, LaysOutNothingForUnusableNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  const QString text = QStringLiteral("text");
  for (double size : {nan, infinity, 0.0, -3.0}) {
    EXPECT_TRUE(TextLayoutEngine::frame(text, sans(size), {100, 100})->lines().empty()) << size;
    EXPECT_EQ(TextLayoutEngine::measure(text, sans(size), 100), (Size{0, 0})) << size;
  }
  for (Size container :
       {Size{nan, 100}, Size{100, nan}, Size{-1, 100}, Size{100, -1}, Size{0, 100}}) {
    EXPECT_TRUE(TextLayoutEngine::frame(text, sans(), container)->lines().empty());
  }
  // Unbounded sizes still lay out, held to finite limits.
  const auto wide = TextLayoutEngine::frame(text, sans(), {infinity, infinity});
  ASSERT_EQ(wide->lines().size(), 1u);
  EXPECT_TRUE(std::isfinite(wide->lines()[0].origin.y));
  EXPECT_GT(TextLayoutEngine::measure(text, sans(), infinity).width, 0);
  EXPECT_GT(TextLayoutEngine::measure(text, sans(1e9), 100).height, 0);
}

TEST(TextLayoutEngineTest, CachesFramesAndSizesByTheirKeys) {
  TextLayoutEngine::clearCaches();
  const QString text = QStringLiteral("cached text");
  TextAttributes attributes = sans(18);
  attributes.foreground = TextColor{1, 1, 1, 1};

  const TextLayoutStatistics before = TextLayoutEngine::statistics();
  const auto first = TextLayoutEngine::frame(text, attributes, {200, 100});
  const auto again = TextLayoutEngine::frame(text, attributes, {200, 100});
  EXPECT_EQ(first.get(), again.get());
  TextLayoutStatistics after = TextLayoutEngine::statistics();
  EXPECT_EQ(after.frameMisses - before.frameMisses, 1u);
  EXPECT_EQ(after.frameHits - before.frameHits, 1u);

  // Another colour is another frame; its size is the same entry.
  TextAttributes red = attributes;
  red.foreground = TextColor{1, 0, 0, 1};
  EXPECT_NE(TextLayoutEngine::frame(text, red, {200, 100}).get(), first.get());
  EXPECT_NE(TextLayoutEngine::frame(text, attributes, {201, 100}).get(), first.get());
  TextLayoutEngine::measure(text, attributes, 200);
  TextLayoutEngine::measure(text, red, 200);
  const TextLayoutStatistics sizes = TextLayoutEngine::statistics();
  EXPECT_EQ(sizes.sizeMisses - after.sizeMisses, 1u);
  EXPECT_EQ(sizes.sizeHits - after.sizeHits, 1u);
}

TEST(TextLayoutEngineTest, NeverCachesTextsOverTheLengthLimit) {
  const TextAttributes attributes = sans(12);
  for (int length : {8192, 8193}) {
    const QString text(length, u'x');
    const auto first = TextLayoutEngine::frame(text, attributes, {2000, 1e6});
    const auto second = TextLayoutEngine::frame(text, attributes, {2000, 1e6});
    EXPECT_EQ(first.get() == second.get(), length == 8192) << length;
    EXPECT_FALSE(first->lines().empty());
    EXPECT_EQ(*first->lines().data(), *second->lines().data());
  }
}

TEST(TextLayoutEngineTest, LaysOutTheSameOnEveryThread) {
  TextLayoutEngine::clearCaches();
  const TextAttributes attributes = sans(22);
  const QString text = QStringLiteral("several threads lay this out at once");
  const Size expected = TextLayoutEngine::measure(text, attributes, 150);
  TextLayoutEngine::clearCaches();
  std::vector<std::thread> threads;
  std::vector<Size> results(8);
  // A frame keeps its outlines once made: every thread, every round, gets
  // the same ones.
  std::vector<QPainterPath> outlines(8);
  for (std::size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] {
      for (int round = 0; round < 20; ++round) {
        results[i] = TextLayoutEngine::measure(text, attributes, 150);
        const QPainterPath outline =
            TextLayoutEngine::frame(text, attributes, {150, 500})->glyphPath();
        if (round > 0 && outline != outlines[i]) outlines[i] = QPainterPath();
        if (round == 0) outlines[i] = outline;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i], expected);
    EXPECT_GT(outlines[i].boundingRect().width(), 0);
    EXPECT_TRUE(outlines[i] == outlines[0]) << i;
  }
}

TEST(TextLayoutEngineTest, RunFontsRebuildTheSameFaceOnAnotherThread) {
  const auto frame = TextLayoutEngine::frame(QStringLiteral("Q"), sans(50), {300, 100});
  const TextGlyphRun& run = frame->lines()[0].runs.at(0);
  EXPECT_TRUE(run.font.face.has_value());
  QByteArray here = run.font.rawFont().fontTable("head");
  QByteArray there;
  std::thread([&] { there = run.font.rawFont().fontTable("head"); }).join();
  EXPECT_FALSE(here.isEmpty());
  EXPECT_EQ(here, there);
}

}  // namespace
}  // namespace quillmark
