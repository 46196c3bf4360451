// Tesseract on a rendered page of known words: lines in reading order with
// word boxes where the words were drawn, and cancellation.

#include "platform/ocr/TextRecognition.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace quillmark {
namespace {

struct DrawnWord {
  QString text;
  QRectF box;  // pixels
};

// Two lines of serif text, black on white, and where each word's ink lies
// horizontally (the advance box of the word).
QImage page(std::vector<std::vector<DrawnWord>>& lines) {
  const int id = QFontDatabase::addApplicationFont(
      QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts/Gelasio-Regular.ttf"));
  QFont font(QFontDatabase::applicationFontFamilies(id).value(0));
  font.setPixelSize(44);
  QImage image(1200, 360, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  const QFontMetricsF metrics(font);
  const std::vector<QStringList> texts = {
      {QStringLiteral("Quick"), QStringLiteral("brown"), QStringLiteral("foxes")},
      {QStringLiteral("jump"), QStringLiteral("over"), QStringLiteral("lazy"),
       QStringLiteral("dogs")}};
  double baseline = 120;
  for (const QStringList& words : texts) {
    double x = 80;
    std::vector<DrawnWord> drawn;
    for (const QString& word : words) {
      painter.drawText(QPointF(x, baseline), word);
      const QRectF ink = metrics.tightBoundingRect(word).translated(x, baseline);
      drawn.push_back({word, ink});
      x += metrics.horizontalAdvance(word + QLatin1Char(' '));
    }
    lines.push_back(drawn);
    baseline += 140;
  }
  return image;
}

TEST(TextRecognition, RenderedWordsComeBackAsLinesWithTheirBoxes) {
  std::vector<std::vector<DrawnWord>> drawn;
  const QImage image = page(drawn);
  const auto lines = recognizeTextLines(image, 1, CancellationToken());
  ASSERT_EQ(lines.size(), drawn.size());
  // Within 6 pixels of where the ink was drawn.
  const double tx = 6.0 / image.width();
  const double ty = 6.0 / image.height();
  for (std::size_t l = 0; l < lines.size(); ++l) {
    EXPECT_GT(lines[l].confidence, 0.5);
    ASSERT_EQ(lines[l].words.size(), drawn[l].size()) << l;
    for (std::size_t w = 0; w < drawn[l].size(); ++w) {
      const QRectF expected(
          drawn[l][w].box.x() / image.width(), drawn[l][w].box.y() / image.height(),
          drawn[l][w].box.width() / image.width(), drawn[l][w].box.height() / image.height());
      const QRectF got = lines[l].words[w];
      EXPECT_NEAR(got.left(), expected.left(), tx) << drawn[l][w].text.toStdString();
      EXPECT_NEAR(got.right(), expected.right(), tx) << drawn[l][w].text.toStdString();
      EXPECT_NEAR(got.top(), expected.top(), ty) << drawn[l][w].text.toStdString();
      EXPECT_NEAR(got.bottom(), expected.bottom(), ty) << drawn[l][w].text.toStdString();
    }
  }
  EXPECT_LT(lines[0].bounds.top(), lines[1].bounds.top());
}

// Threads named as the process's own, which is how the engine's OpenMP
// workers appear (Qt names its threads).
int unnamedThreads() {
  const auto name = [](const std::string& task) {
    std::ifstream comm("/proc/self/task/" + task + "/comm");
    std::string text;
    std::getline(comm, text);
    return text;
  };
  const std::string own = name(std::to_string(::getpid()));
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    if (name(entry.path().filename().string()) == own) ++count;
  }
  return count;
}

// The engine's parallel loops spin on a busy machine until a page takes
// minutes: a recognition must stay on the thread that asked for it.
TEST(TextRecognition, APageIsRecognisedWithoutWorkerThreads) {
  std::vector<std::vector<DrawnWord>> drawn;
  const QImage image = page(drawn);
  const int before = unnamedThreads();
  ASSERT_FALSE(recognizeTextLines(image, 1.0, CancellationToken()).empty());
  EXPECT_EQ(unnamedThreads(), before);
}

TEST(TextRecognition, BlankImageGivesNoLines) {
  QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  EXPECT_TRUE(recognizeTextLines(image, 2, CancellationToken()).empty());
}

TEST(TextRecognition, CancelledTokenStopsTheEngine) {
  std::vector<std::vector<DrawnWord>> drawn;
  const QImage image = page(drawn);
  CancellationSource source;
  source.cancel();
  EXPECT_THROW(recognizeTextLines(image, 1, source.token()), CancellationError);
  // The engine stays usable afterwards.
  EXPECT_EQ(recognizeTextLines(image, 1, CancellationToken()).size(), 2u);
}

}  // namespace
}  // namespace quillmark
