/*
 * Checks the arithmetic that places and fits windows, and the loading and trimming of the
 * application icon. The placement tests feed fixed rectangles to the functions and compare exact
 * results, apart from one that moves the cursor and asks for the preferred screen. For the icon
 * tests, square draws test pictures, iconFile packs them into an icns container and writeIcon
 * stores that in a temporary folder for AppBrandIcon to load. Others load the shipped icon from
 * the source tree, or look for an icon from a changed working directory.
 */
#include "app/chrome/AppBrandIcon.h"
#include "app/chrome/InitialWindowPlacement.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QtEndian>

#include <vector>

namespace quillmark {
namespace {

using namespace InitialWindowPlacement;

TEST(InitialWindowPlacementTest, NewWindowsSitOnTheirAnchorInsideTheVisibleFrame) {
  struct Row {
    bool trailing;
    QSizeF wanted;
    QRectF expected;
  };
  const QRectF visible(0, 25, 1440, 875);
  // The size is first cut to the visible frame, then placed. A trailing window ends at the right
  // edge, 1440 - 800 = 640; any other is centred, (1440 - 800) / 2 = 320. Vertically both are
  // centred: 25 + (875 - 600) / 2 = 162.5.
  const Row rows[] = {
      {true, {2000, 700}, {0, 112.5, 1440, 700}},
      {true, {800, 600}, {640, 162.5, 800, 600}},
      {false, {800, 600}, {320, 162.5, 800, 600}},
      {false, {800, 2000}, {320, 25, 800, 875}},
  };
  for (const Row& row : rows) EXPECT_EQ(frame(row.trailing, row.wanted, visible), row.expected);
}

TEST(InitialWindowPlacementTest, ConstrainingKeepsTheTopEdgeAndLetsTheScreenWin) {
  const QRectF visible(0, 25, 1440, 875);
  // The width grows from 400 to the minimum of 500, then the window is pushed back inside: 1440 -
  // 500 = 940 across and 900 - 300 = 600 down.
  EXPECT_EQ(constrain(QRectF(1300, 700, 400, 300), QSizeF(500, 200), visible),
            QRectF(940, 600, 500, 300));
  EXPECT_EQ(constrain(QRectF(-50, 0, 2000, 1000), QSizeF(100, 100), visible),
            QRectF(0, 25, 1440, 875));
  // A window that already fits is returned unchanged.
  EXPECT_EQ(constrain(QRectF(100, 100, 400, 300), QSizeF(0, 0), visible),
            QRectF(100, 100, 400, 300));
}

TEST(InitialWindowPlacementTest, AClientIsFittedSoItsFrameWithTheDecorationsLiesInTheWorkArea) {
  // openbox's frame: a title bar of 20 and borders of 1, 1 and 5 below.
  const QMargins decorations(1, 20, 1, 5);
  const QRect work(0, 0, 1366, 768);
  // QWIDGETSIZE_MAX is Qt's default maximum for a widget and means that no limit was set.
  const QSize unlimited(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  struct Row {
    const char* name;
    QRect client;
    QSize minimum;
    QSize maximum;
    QRect expected;
  };
  // The decorations leave a client at most 1366 - 2 = 1364 by 768 - 25 = 743, starting at 1, 20.
  // Past the far edges it is moved back to 1366 - 1 - 600 = 765 and 768 - 5 - 400 = 363. A QSize()
  // is invalid in Qt and stands for no minimum.
  const Row rows[] = {
      // The first-run window placed against the whole height: its title bar
      // above the screen, its bottom border below it.
      {"too tall, resizable", QRect(303, 0, 760, 768), QSize(580, 480), unlimited,
       QRect(303, 20, 760, 743)},
      {"fits already", QRect(100, 100, 600, 400), QSize(), unlimited, QRect(100, 100, 600, 400)},
      {"title bar above the top", QRect(100, 5, 600, 400), QSize(), unlimited,
       QRect(100, 20, 600, 400)},
      {"past the right and bottom edges", QRect(1000, 600, 600, 400), QSize(), unlimited,
       QRect(765, 363, 600, 400)},
      {"the work area wins over the minimum", QRect(0, 0, 1500, 900), QSize(1400, 800), unlimited,
       QRect(1, 20, 1364, 743)},
      // A window of fixed size only moves, its title bar kept on the screen.
      {"fixed size, too tall", QRect(200, 0, 500, 800), QSize(500, 800), QSize(500, 800),
       QRect(200, 20, 500, 800)},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(fitClient(row.client, decorations, work, row.minimum, row.maximum), row.expected)
        << row.name;
  }
  // A work area that leaves room above (a panel at the top).
  EXPECT_EQ(
      fitClient(QRect(10, 0, 300, 200), decorations, QRect(0, 30, 1366, 738), QSize(), unlimited),
      QRect(10, 50, 300, 200));
}

TEST(InitialWindowPlacementTest, DesktopPointsAreMeasuredFromTheBottomOfThePrimaryScreen) {
  // The vertical axis is flipped about the screen height: 900 - 0 - 50 = 850. The same step undoes
  // itself, as the next check shows: 20 becomes 830 and then 20 again.
  EXPECT_EQ(toDesktop(QRectF(10, 0, 100, 50), 900), QRectF(10, 850, 100, 50));
  EXPECT_EQ(fromDesktop(toDesktop(QRectF(10, 20, 100, 50), 900), 900), QRectF(10, 20, 100, 50));
  // The cursor is sent far outside the screens, and the primary screen is the answer expected
  // then.
  QCursor::setPos(-10000, -10000);
  EXPECT_EQ(preferredScreen(), QGuiApplication::primaryScreen());
}

// An icon file of PNG representations, in the order given.
QByteArray iconFile(const std::vector<QImage>& images) {
  QByteArray body;
  for (const QImage& image : images) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The type follows from the width alone, so a square of 64 pixels, as one test writes, is
    // filed as ic08.
    const char* type = image.width() <= 16    ? "icp4"
                       : image.width() <= 32  ? "icp5"
                       : image.width() <= 256 ? "ic08"
                                              : "ic09";
    body += QByteArray(type, 4);
    // Lengths in this format are big-endian and count the 8 bytes of type and length too, so a PNG
    // of 100 bytes is entered as 108.
    const quint32 length = qToBigEndian<quint32>(static_cast<quint32>(png.size() + 8));
    body += QByteArray(reinterpret_cast<const char*>(&length), 4) + png;
  }
  // The total likewise includes the file's own 8 bytes of header.
  const quint32 total = qToBigEndian<quint32>(static_cast<quint32>(body.size() + 8));
  return QByteArray("icns", 4) + QByteArray(reinterpret_cast<const char*>(&total), 4) + body;
}

// A transparent square with an opaque box of `alpha` from `inset` to the far side less `inset`.
QImage square(int side, int inset, int alpha) {
  QImage image(side, side, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  // Painted over transparency, the box keeps the given alpha as it is: 199 stays 199.
  painter.fillRect(QRect(inset, inset, side - 2 * inset, side - 2 * inset),
                   QColor(40, 90, 200, alpha));
  return image;
}

QString writeIcon(const std::vector<QImage>& images) {
  const QString path =
      QString::fromStdString((test::makeTemporaryFolder("icon") / "AppIcon.icns").string());
  QFile file(path);
  // A fatal ASSERT needs a function returning void, so this helper can only record the failure.
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(iconFile(images));
  // The QFile is closed as it goes out of scope here, so the bytes are on disk before the caller
  // loads them.
  return path;
}

TEST(AppBrandIconTest, TheLargestRepresentationIsTrimmedToItsOpaquePixels) {
  const QString path = writeIcon(
      {square(16, 2, 255), square(32, 4, 255), square(256, 30, 255), square(512, 100, 255)});
  const AppBrandIcon::Loaded loaded = AppBrandIcon::load(path);
  ASSERT_FALSE(loaded.image.isNull());
  EXPECT_EQ(loaded.image.width(), 512);
  // 512 - 2 * 100 = 312. The smaller pictures would trim to 12, 24 and 196, so the result also
  // tells which one was used.
  EXPECT_EQ(loaded.trimmed.size(), QSize(312, 312));
}

TEST(AppBrandIconTest, AnIconWithoutOpaquePixelsIsUsedWhole) {
  // Alpha 199 does not count as opaque, so there is nothing to trim to and all 64 pixels stay, not
  // the 44 of the box.
  const AppBrandIcon::Loaded loaded = AppBrandIcon::load(writeIcon({square(64, 10, 199)}));
  ASSERT_FALSE(loaded.image.isNull());
  EXPECT_EQ(loaded.trimmed.size(), QSize(64, 64));
}

TEST(AppBrandIconTest, OnlyTheInstalledResourceFolderIsLookedIn) {
  // A file at the old relative path beside the working directory is never read.
  const QDir work(QString::fromStdString(test::makeTemporaryFolder("work").string()));
  work.mkpath("Quillmark/Resources");
  QFile planted(work.filePath("Quillmark/Resources/AppIcon.icns"));
  ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
  planted.write(iconFile({square(32, 0, 255)}));
  planted.close();
  // The working directory belongs to the whole process. The checks up to its restoration are
  // EXPECTs, which carry on after a failure, so it is put back in that case too.
  const QString before = QDir::currentPath();
  QDir::setCurrent(work.path());
  EXPECT_TRUE(AppBrandIcon::iconPath().isEmpty());
  EXPECT_TRUE(AppBrandIcon::image().isNull());
  QImage canvas(20, 20, QImage::Format_ARGB32_Premultiplied);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  // Without an icon, drawing must leave the canvas as it was, which the transparent pixel below
  // shows.
  AppBrandIcon::draw(painter, QRectF(0, 0, 20, 20));
  painter.end();
  EXPECT_EQ(canvas.pixel(10, 10), 0u);
  QDir::setCurrent(before);
  EXPECT_TRUE(AppBrandIcon::load(work.filePath("missing.icns")).image.isNull());
}

TEST(AppBrandIconTest, TheShippedIconLoadsAtItsLargestSize) {
  const AppBrandIcon::Loaded loaded =
      AppBrandIcon::load(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Icons/AppIcon.icns"));
  ASSERT_FALSE(loaded.image.isNull());
  EXPECT_EQ(loaded.image.width(), 512);
  EXPECT_LT(loaded.trimmed.width(), 512);
}

TEST(AppBrandIconTest, TheShippedIconIsReadWithoutAnyImagePlugin) {
  // Shows that the list of mapped files does name loaded libraries; otherwise the last check could
  // pass on an empty list.
  ASSERT_TRUE(test::mappedFiles().contains("libQt6Gui"));
  // CTest runs each test in a process of its own; run together, an earlier
  // test may have loaded them.
  if (test::mappedFiles().contains("/imageformats/")) GTEST_SKIP() << "plugins loaded before";
  const AppBrandIcon::Loaded loaded =
      AppBrandIcon::load(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Icons/AppIcon.icns"));
  ASSERT_FALSE(loaded.image.isNull());
  EXPECT_FALSE(test::mappedFiles().contains("/imageformats/"));
}

}  // namespace
}  // namespace quillmark
