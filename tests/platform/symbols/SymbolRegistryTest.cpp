#include "platform/symbols/SymbolEntry.h"
#include "platform/symbols/SymbolRegistry.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSet>

#include <gtest/gtest.h>

#include <cstdlib>

namespace quillmark {
namespace {

const QString kSymbolsFolder = QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols");

// The tools' symbols and the dock's shapes entry, then the 37 banner icons.
const char* const kRequiredNames[] = {"arrow.up.right",
                                      "textformat",
                                      "rectangle",
                                      "number.circle",
                                      "circle",
                                      "circle.inset.filled",
                                      "rectangle.fill",
                                      "highlighter",
                                      "pencil.tip",
                                      "square.on.circle",
                                      "info.circle.fill",
                                      "sparkles",
                                      "doc.text",
                                      "checkmark.circle.fill",
                                      "lock.fill",
                                      "exclamationmark.triangle.fill",
                                      "xmark.circle.fill",
                                      "questionmark.circle.fill",
                                      "star.fill",
                                      "link",
                                      "cursorarrow",
                                      "arrow.up",
                                      "arrow.right",
                                      "pin.fill",
                                      "eye",
                                      "message",
                                      "text.bubble",
                                      "envelope",
                                      "camera",
                                      "photo",
                                      "calendar",
                                      "clock",
                                      "scope",
                                      "bell",
                                      "heart",
                                      "hand.thumbsup.fill",
                                      "hand.thumbsdown.fill",
                                      "flag.fill",
                                      "gearshape",
                                      "mappin.and.ellipse",
                                      "lightbulb",
                                      "bookmark.fill",
                                      "tag",
                                      "folder",
                                      "arrow.down.circle",
                                      "arrow.up.circle",
                                      "checkmark.shield"};

struct Coverage {
  int drawn = 0;      // pixels with any coverage
  int solid = 0;      // pixels at least half covered
  int offColour = 0;  // well-covered pixels whose colour is not the tint
  int maximumAlpha = 0;
};

Coverage measure(const QImage& image, const QColor& tint) {
  Coverage coverage;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (pixel.alpha() == 0) continue;
      ++coverage.drawn;
      coverage.maximumAlpha = std::max(coverage.maximumAlpha, pixel.alpha());
      if (pixel.alpha() >= 128) ++coverage.solid;
      // Unpremultiplying faint pixels loses precision; judge colour where it is kept.
      if (pixel.alpha() >= 64 &&
          (std::abs(pixel.red() - tint.red()) > 4 || std::abs(pixel.green() - tint.green()) > 4 ||
           std::abs(pixel.blue() - tint.blue()) > 4)) {
        ++coverage.offColour;
      }
    }
  }
  return coverage;
}

TEST(SymbolRegistry, EveryToolAndBannerSymbolRendersInTheTint) {
  const SymbolRegistry registry(kSymbolsFolder);
  const QColor tint(200, 30, 90);
  for (const char* name : kRequiredNames) {
    const QString symbol = QString::fromUtf8(name);
    ASSERT_TRUE(SymbolRegistry::contains(symbol)) << name;
    EXPECT_TRUE(QFileInfo(registry.svgPath(symbol)).isFile()) << name;
    for (int side : {16, 24, 64}) {
      const QImage image = registry.image(symbol, QSize(side, side), tint);
      ASSERT_FALSE(image.isNull()) << name;
      EXPECT_EQ(image.size(), QSize(side, side));
      EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
      const Coverage coverage = measure(image, tint);
      EXPECT_GE(coverage.solid, side / 2) << name << " at " << side;
      EXPECT_LT(coverage.drawn, side * side) << name << " fills the whole image";
      EXPECT_EQ(coverage.offColour, 0) << name << " at " << side;
    }
  }
}

TEST(SymbolRegistry, EveryTableEntryHasItsVendoredFileAndNoFileIsUnused) {
  const SymbolRegistry registry(kSymbolsFolder);
  QSet<QString> names;
  QSet<QString> files;
  for (const SymbolEntry& entry : symbolTable()) {
    const QString name = QString::fromUtf8(entry.name.data(), entry.name.size());
    EXPECT_FALSE(names.contains(name)) << "duplicate " << entry.name;
    names.insert(name);
    files.insert(QString::fromUtf8(entry.file.data(), entry.file.size()));
    EXPECT_FALSE(registry.image(name, QSize(20, 20), Qt::black).isNull()) << entry.name;
  }
  EXPECT_EQ(SymbolRegistry::names().size(), static_cast<qsizetype>(symbolTable().size()));
  EXPECT_EQ(SymbolRegistry::names().front(), QStringLiteral("arrow.up.right"));
  const QStringList vendored = QDir(kSymbolsFolder).entryList({QStringLiteral("*.svg")});
  for (const QString& file : vendored) EXPECT_TRUE(files.contains(file)) << file.toStdString();
  EXPECT_EQ(vendored.size(), files.size());
}

TEST(SymbolRegistry, UnknownNamesDrawNothing) {
  const SymbolRegistry registry(kSymbolsFolder);
  for (const char* name : {"", "not.a.symbol", "Circle", "circle ", "circle.fill.fill",
                           "../LICENSE", "info-circle-filled.svg"}) {
    const QString symbol = QString::fromUtf8(name);
    EXPECT_FALSE(SymbolRegistry::contains(symbol)) << name;
    EXPECT_TRUE(registry.svgPath(symbol).isEmpty()) << name;
    EXPECT_TRUE(registry.image(symbol, QSize(24, 24), Qt::red).isNull()) << name;
  }
}

TEST(SymbolRegistry, SizesOutsideTheLimitsAndMissingFilesDrawNothing) {
  const SymbolRegistry registry(kSymbolsFolder);
  const QString name = QStringLiteral("star.fill");
  for (QSize size : {QSize(0, 0), QSize(0, 24), QSize(24, -1), QSize(-5, -5),
                     QSize(SymbolRegistry::maximumSide + 1, 24)}) {
    EXPECT_TRUE(registry.image(name, size, Qt::red).isNull())
        << size.width() << "x" << size.height();
  }
  EXPECT_FALSE(registry.image(name, QSize(1, 1), Qt::red).isNull());

  const SymbolRegistry elsewhere(QStringLiteral("/nonexistent/Symbols"));
  EXPECT_EQ(elsewhere.svgPath(name), QStringLiteral("/nonexistent/Symbols/star-filled.svg"));
  EXPECT_TRUE(elsewhere.image(name, QSize(24, 24), Qt::red).isNull());
}

TEST(SymbolRegistry, FitsTheSymbolCentredAndKeepsTheTintsAlpha) {
  const SymbolRegistry registry(kSymbolsFolder);
  const QImage wide = registry.image(QStringLiteral("square.fill"), QSize(60, 20), Qt::blue);
  ASSERT_FALSE(wide.isNull());
  for (int y = 0; y < wide.height(); ++y) {
    for (int x = 0; x < wide.width(); ++x) {
      if (x < 20 || x >= 40) {
        EXPECT_EQ(wide.pixelColor(x, y).alpha(), 0) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(wide.pixelColor(30, 10), QColor(Qt::blue));

  const QColor halfRed(255, 0, 0, 128);
  const Coverage coverage =
      measure(registry.image(QStringLiteral("square.fill"), QSize(24, 24), halfRed), halfRed);
  EXPECT_EQ(coverage.maximumAlpha, 128);
  EXPECT_EQ(coverage.offColour, 0);
}

}  // namespace
}  // namespace quillmark
