#include "ImportFixtures.h"

#include "app/editor/import/ImageImportSource.h"
#include "app/editor/import/PNGImageRows.h"
#include "app/editor/import/ScreenshotFileMetadata.h"
#include "app/model/ImportedPDF.h"
#include "app/model/RasterBudget.h"
#include "platform/coding/PropertyList.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/CancellationSource.h"
#include "tests/platform/pdf/BuiltPDFWorker.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

namespace quillmark {
namespace {

using test::PDFPageSpec;

std::optional<ImageImportError> importError(
    const Expected<ImportedImage, ImageImportFailure>& result) {
  if (result) return std::nullopt;
  if (const auto* own = std::get_if<ImageImportError>(&result.error())) return *own;
  return std::nullopt;
}

ImageImportSourceValue fileSource(const std::filesystem::path& path) {
  return ImageImportSourceValue::file(QString::fromStdString(path.string()));
}

QImage halves(int width, int height, QColor first, QColor second) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixelColor(x, y, x < width / 2 ? first : second);
  return image;
}

// No process is left of a refused import: only those there before it (the
// worker kept for the PDF shown last) may remain.
bool noProcessLeftSince(const std::vector<int>& before) {
  for (const int pid : test::childProcesses()) {
    if (std::find(before.begin(), before.end(), pid) == before.end()) return false;
  }
  return true;
}

// The PDF worker's bound, shortened for a test so that a file that holds
// the library costs the test two seconds.
struct ShortBound {
  const qint64 limit = 2'000;
  const std::chrono::milliseconds before = PDFDocument::timeLimit();
  ShortBound() { PDFDocument::setTimeLimit(std::chrono::milliseconds(limit)); }
  ~ShortBound() { PDFDocument::setTimeLimit(before); }
};

// A bound past what a worker takes to reach its memory bound on a machine
// busy on every core (over ten seconds), so that its memory, not its time,
// ends it.
struct LongBound {
  const std::chrono::milliseconds before = PDFDocument::timeLimit();
  LongBound() { PDFDocument::setTimeLimit(std::chrono::minutes(2)); }
  ~LongBound() { PDFDocument::setTimeLimit(before); }
};

std::filesystem::path writeFile(const std::filesystem::path& folder, const std::string& name,
                                const QByteArray& bytes) {
  const auto path = folder / name;
  QFile file(QString::fromStdString(path.string()));
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

TEST(ImageDecoding, RasterPixelBudgetIsCheckedFromTheHeaderWithItsDepth) {
  struct Case {
    int width, height, bitDepth;
    bool tooLarge;
  };
  const Case cases[] = {
      {4000, 4000, 16, false},  // 128,000,000 bytes at 8 a pixel: within
      {5000, 5000, 16, true},   // fewer than 32,000,000 pixels but 200,000,000 bytes
      {6000, 6000, 8, true},    // 36,000,000 pixels
      {32'000, 1000, 8, false}, {32'769, 1, 8, true},  // a side beyond 32,768
  };
  for (const auto& row : cases) {
    const auto result =
        ImportedImage::decode(test::makePNGHeaderOnly(row.width, row.height, row.bitDepth));
    SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << "@" << row.bitDepth);
    // The header-only file never decodes: within budget it is unreadable.
    EXPECT_EQ(importError(result),
              row.tooLarge ? ImageImportError::tooLarge : ImageImportError::unreadable);
  }
}

TEST(ImageDecoding, BytesOverTheEncodedBudgetAreRefusedBeforeDecoding) {
  QByteArray bytes(qsizetype(RasterBudget::maximumEncodedBytes) + 1, '\0');
  EXPECT_EQ(importError(ImportedImage::decode(bytes)), ImageImportError::tooLarge);
  bytes.chop(1);
  EXPECT_EQ(importError(ImportedImage::decode(bytes)), ImageImportError::unreadable);
}

TEST(ImageDecoding, DensityComesFromTheStoredResolution) {
  struct Case {
    const char* format;
    std::optional<int> dotsPerInch;
    double density;
  };
  const Case cases[] = {
      {"jpeg", 144, 2.0}, {"jpeg", 600, 4.0}, {"jpeg", 36, 1.0},
      {"png", 144, 2.0},  {"png", 216, 3.0},  {"png", std::nullopt, 1.0},
  };
  const QImage image = halves(8, 4, Qt::red, Qt::blue);
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.format << " " << row.dotsPerInch.value_or(0));
    const auto result = ImportedImage::decode(test::encode(image, row.format, row.dotsPerInch));
    ASSERT_TRUE(result);
    EXPECT_DOUBLE_EQ(result->density, row.density);
    EXPECT_EQ(result->image.size(), QSize(8, 4));
    EXPECT_FALSE(result->pdfPage);
    EXPECT_FALSE(result->displayName);
    EXPECT_FALSE(result->isScreenCapture);
  }
  EXPECT_DOUBLE_EQ(ImageDecoding::rasterDensity(std::numeric_limits<double>::infinity()), 1.0);
}

TEST(ImageDecoding, OrientationTagComesOutUpright) {
  // Stored 40 × 20, red on the left; orientation 6 turns it a quarter clockwise.
  const auto result =
      ImportedImage::decode(test::makeJPEGWithOrientation(halves(40, 20, Qt::red, Qt::blue), 6));
  ASSERT_TRUE(result);
  ASSERT_EQ(result->image.size(), QSize(20, 40));
  EXPECT_GT(result->image.pixelColor(10, 5).red(), 200);
  EXPECT_GT(result->image.pixelColor(10, 35).blue(), 200);
}

// Data beyond the rows is never inflated by the decoder: the file is read
// as if its image data ended with the last row, and shows the same image.
TEST(ImageDecoding, ImageDataBeyondTheHeadersRowsIsLeftUnread) {
  const QByteArray exact = test::makePNGWithSurplusData(1000, 1000, 0);
  // 64 MiB of zeros behind a 1000 x 1000 header, in some 300 KB.
  const QByteArray padded = test::makePNGWithSurplusData(1000, 1000, qsizetype(64) << 20);
  ASSERT_LT(padded.size(), 1 << 20);

  EXPECT_FALSE(PNGImageRows::withoutSurplusData(exact));
  const std::optional<QByteArray> trimmed = PNGImageRows::withoutSurplusData(padded);
  ASSERT_TRUE(trimmed);
  EXPECT_FALSE(PNGImageRows::withoutSurplusData(*trimmed));

  // The surplus ends in a spoilt checksum: a decoder that inflates past the
  // rows says so.
  static QStringList decoderWarnings;
  decoderWarnings.clear();
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
        decoderWarnings << message;
      });
  const auto expected = ImportedImage::decode(exact);
  const auto opened = ImportedImage::decode(padded);
  qInstallMessageHandler(previous);
  EXPECT_TRUE(decoderWarnings.filter(QStringLiteral("IDAT")).isEmpty())
      << decoderWarnings.join('\n').toStdString();
  ASSERT_TRUE(expected);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->image.size(), QSize(1000, 1000));
  EXPECT_EQ(opened->image, expected->image);
  EXPECT_EQ(opened->image.pixel(7, 3), qRgba(7, 3, 10, 0xff));
}

// A screenshot's kind of PNG is read in one pass that stops at the last row:
// the same image as Qt's decoder gives, format, colour space and resolution
// included; other kinds are left to Qt's decoder.
TEST(ImageDecoding, AnEightBitTruecolourPNGIsReadOnlyToItsLastRowAsQtReadsIt) {
  QImage opaque(37, 23, QImage::Format_RGB32);
  QImage translucent(37, 23, QImage::Format_ARGB32);
  for (int y = 0; y < 23; ++y) {
    for (int x = 0; x < 37; ++x) {
      opaque.setPixel(x, y, qRgb(x * 7, y * 11, (x ^ y) * 5));
      translucent.setPixel(x, y, qRgba(x * 7, y * 11, (x ^ y) * 5, (x + y) * 4));
    }
  }
  const QByteArray rgb = test::encode(opaque, "png", std::nullopt);
  // As the X server's screenshots come: gamma and chromaticities.
  const QByteArray gamma =
      test::pngChunk("gAMA", QByteArray::fromHex("0000b18f")) +
      test::pngChunk("cHRM", QByteArray::fromHex(
                                 "00007a26000080840000fa00000080e8000075300000ea6000003a98000017"
                                 "70"));
  const struct {
    const char* name;
    QByteArray png;
    bool oneRead;
  } rows[] = {
      {"RGB", rgb, true},
      {"RGBA", test::encode(translucent, "png", std::nullopt), true},
      {"RGB at 144 dpi", test::encode(opaque, "png", 144), true},
      {"RGB with gamma and chromaticities", test::withChunksAfterHeader(rgb, gamma), true},
      {"RGB marked sRGB", test::withChunksAfterHeader(rgb, test::pngChunk("sRGB", "\0")), true},
      {"RGB with a transparent colour",
       test::withChunksAfterHeader(rgb,
                                   test::pngChunk("tRNS", QByteArray::fromHex("000000000000"))),
       true},
      {"grey", test::encode(opaque.convertToFormat(QImage::Format_Grayscale8), "png", std::nullopt),
       false},
      {"palette",
       test::encode(opaque.convertToFormat(QImage::Format_Indexed8), "png", std::nullopt), false},
      {"sixteen-bit",
       test::encode(opaque.convertToFormat(QImage::Format_RGBA64), "png", std::nullopt), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const QImage qt = QImage::fromData(row.png, "png");
    ASSERT_FALSE(qt.isNull());
    const std::optional<QImage> read = PNGImageRows::decodeRows(row.png);
    ASSERT_EQ(bool(read), row.oneRead);
    if (read) {
      EXPECT_EQ(read->format(), qt.format());
      EXPECT_EQ(read->colorSpace(), qt.colorSpace());
      EXPECT_EQ(read->dotsPerMeterX(), qt.dotsPerMeterX());
      EXPECT_EQ(*read, qt);
    }
    const auto imported = ImportedImage::decode(row.png);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->image, qt);
  }
  // The surplus behind the rows ends in a spoilt checksum, which a reader
  // that went on to the end of the data would refuse.
  const QByteArray padded = test::makePNGWithSurplusData(300, 200, qsizetype(16) << 20);
  const std::optional<QImage> read = PNGImageRows::decodeRows(padded);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, QImage::fromData(test::makePNGWithSurplusData(300, 200, 0), "png"));
}

TEST(ImageDecoding, SixteenBitImagesDecode) {
  QImage image(6, 6, QImage::Format_RGBA64);
  image.fill(QColor(10, 200, 30));
  const auto result = ImportedImage::decode(test::encode(image, "png", 72));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->image.size(), QSize(6, 6));
  EXPECT_EQ(result->image.pixelColor(2, 2).green(), 200);
}

TEST(PDFImport, PDFMarkerMustLieWithinTheFirstKilobyte) {
  const QByteArray pdf = test::makePDF({{}});
  const auto atOffset = [&](qsizetype offset) { return QByteArray(offset, ' ') + pdf; };
  const auto found = ImportedImage::decode(atOffset(500));
  ASSERT_TRUE(found);
  ASSERT_TRUE(found->pdfPage);
  EXPECT_EQ(found->pdfPage->number, 1);
  // "%PDF-" starting at 1,020 ends beyond the window: raster decoding.
  EXPECT_FALSE(ImageDecoding::looksLikePDF(atOffset(1020)));
  EXPECT_TRUE(ImageDecoding::looksLikePDF(atOffset(1019)));
  EXPECT_EQ(importError(ImportedImage::decode(atOffset(1020))), ImageImportError::unreadable);
}

TEST(PDFImport, NeitherPDFLibraryIsEverLoadedIntoTheImportingProgram) {
  ASSERT_TRUE(test::mappedFiles().contains("libQt6Gui"));
  ASSERT_TRUE(ImportedImage::decode(test::encode(halves(8, 4, Qt::red, Qt::blue), "png", 72)));
  const auto page = ImportedImage::decode(test::makePDF({{}, {300, 200, 0}}));
  ASSERT_TRUE(page);
  // Turning the page goes through the same worker.
  ASSERT_TRUE(page->pdfPage);
  const auto second = ImportedImage::fromPDF(page->pdfPage->source, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->image.size(), QSize(600, 400));
  const QByteArray mapped = test::mappedFiles();
  EXPECT_FALSE(mapped.contains("libQt6Pdf"));
  EXPECT_FALSE(mapped.contains("libqpdf"));
}

TEST(PDFImport, CorruptPDFFallsBackToRasterAndIsUnreadable) {
  EXPECT_EQ(importError(ImportedImage::decode("%PDF-1.4\nthis is no document\n")),
            ImageImportError::unreadable);
  // No pages either.
  EXPECT_EQ(importError(ImportedImage::decode(test::makePDF({}))), ImageImportError::unreadable);
}

TEST(PDFImport, PagesRenderAtTwiceTheirPointsOnWhiteHonouringRotation) {
  struct Case {
    PDFPageSpec page;
    QSize pixels;
  };
  const Case cases[] = {
      {{612, 792, 0}, {1224, 1584}},    {{612, 792, 90}, {1584, 1224}},
      {{612, 792, -270}, {1584, 1224}}, {{612, 792, 180}, {1224, 1584}},
      {{100.25, 50.5, 0}, {201, 101}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::Message() << row.page.rotation << " " << row.page.width);
    const auto result = ImportedImage::decode(test::makePDF({row.page}));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->image.size(), row.pixels);
    EXPECT_DOUBLE_EQ(result->density, 2.0);
    ASSERT_TRUE(result->pdfPage);
    EXPECT_EQ(result->pdfPage->source->pageCount(), 1);
    // The page's unpainted paper is opaque white.
    EXPECT_EQ(result->image.pixelColor(row.pixels.width() / 2, row.pixels.height() / 2),
              QColor(Qt::white));
  }
  // Unrotated, the black square sits at the bottom left.
  const auto plain = ImportedImage::decode(test::makePDF({{}}));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->image.pixelColor(5, 1584 - 5), QColor(Qt::black));
}

TEST(PDFImport, PageBoxesOutsideTheBoundsAreTooLarge) {
  EXPECT_EQ(importError(ImportedImage::decode(test::makePDF({{16'385, 100, 0}}))),
            ImageImportError::tooLarge);
  // 16,384 points a side passes the box check, then fails the pixel budget.
  EXPECT_EQ(importError(ImportedImage::decode(test::makePDF({{16'384, 16'384, 0}}))),
            ImageImportError::tooLarge);
  const auto edge = ImportedImage::decode(test::makePDF({{16'384, 10, 0}}));
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->image.size(), QSize(32'768, 20));
}

// The PDF library gives a page with an empty box a letter-size page of its
// own; the import goes by the box the page itself states.
TEST(PDFImport, APageWhoseOwnBoxHasNoWidthOrHeightIsRefused) {
  const struct {
    const char* name;
    QByteArray page;
    QByteArray tree;
    std::vector<QByteArray> extra;
    std::optional<QSize> opened;  // the rendered size, or nothing when refused
  } rows[] = {
      {"zero width", "/MediaBox [0 0 0 792]", {}, {}, std::nullopt},
      {"zero height", "/MediaBox [0 0 612 0]", {}, {}, std::nullopt},
      {"all zero", "/MediaBox [0 0 0 0]", {}, {}, std::nullopt},
      {"collapsed away from the origin", "/MediaBox [100 50 100 842]", {}, {}, std::nullopt},
      {"inherited from the tree", {}, "/MediaBox [0 0 300 0]", {}, std::nullopt},
      {"through a reference", "/MediaBox 4 0 R", {}, {"[0 0 0 500]"}, std::nullopt},
      {"crop box empty, media box fine",
       "/MediaBox [0 0 200 100] /CropBox [10 10 10 90]",
       {},
       {},
       std::nullopt},
      {"crop box outside the media box",
       "/MediaBox [0 0 200 100] /CropBox [300 0 400 100]",
       {},
       {},
       std::nullopt},
      {"own box overrides the tree's",
       "/MediaBox [0 0 200 100]",
       "/MediaBox [0 0 0 0]",
       {},
       QSize(400, 200)},
      {"crop box within the media box",
       "/MediaBox [0 0 200 100] /CropBox [0 0 50 40]",
       {},
       {},
       QSize(100, 80)},
      {"upside-down corners", "/MediaBox [200 100 0 0]", {}, {}, QSize(400, 200)},
  };
  for (const auto& row : rows) {
    for (const auto layout : {test::PDFObjects::plain, test::PDFObjects::packed}) {
      SCOPED_TRACE(std::string(row.name) +
                   (layout == test::PDFObjects::packed ? " (object stream)" : ""));
      const QByteArray pdf = test::makePDFWithPages({row.page}, row.tree, layout, row.extra);
      const auto result = ImportedImage::decode(pdf);
      if (row.opened) {
        ASSERT_TRUE(result);
        EXPECT_EQ(result->image.size(), *row.opened);
      } else {
        EXPECT_EQ(importError(result), ImageImportError::tooLarge);
      }
    }
  }
}

// In a file large enough that the tree is read beside the library's open
// rather than before it, the page's own box still decides, for the first
// page and for those turned to.
TEST(PDFImport, InALargeFileThePagesOwnBoxStillDecides) {
  QByteArray padding(3 << 20, '\0');
  for (qsizetype index = 0; index < padding.size(); ++index)
    padding[index] = char((index * 7919) % 251);
  const QByteArray unused = "<< /Length " + QByteArray::number(padding.size()) + " >>\nstream\n" +
                            padding + "\nendstream";
  {
    const auto layout = test::PDFObjects::plain;
    const QByteArray sound = test::makePDFWithPages(
        {"/MediaBox [0 0 100 50]", "/MediaBox [0 0 0 50]", "/MediaBox [0 0 30 60]"}, {}, layout,
        {unused});
    ASSERT_GT(sound.size(), 3 << 20);
    const auto first = ImportedImage::decode(sound);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->image.size(), QSize(200, 100));
    EXPECT_EQ(first->pdfPage->source->pageCount(), 3);
    EXPECT_EQ(importError(ImportedImage::fromPDF(first->pdfPage->source, 2)),
              ImageImportError::tooLarge);
    const auto third = ImportedImage::fromPDF(first->pdfPage->source, 3);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->image.size(), QSize(60, 120));
    const QByteArray emptyFirst =
        test::makePDFWithPages({"/MediaBox [0 0 0 792]"}, {}, layout, {unused});
    EXPECT_EQ(importError(ImportedImage::decode(emptyFirst)), ImageImportError::tooLarge);
  }
}

TEST(PDFImport, AnEmptySecondPageIsRefusedWhenTurnedTo) {
  const auto first = ImportedImage::decode(
      test::makePDFWithPages({"/MediaBox [0 0 100 50]", "/MediaBox [0 0 0 50]"}));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->image.size(), QSize(200, 100));
  EXPECT_EQ(importError(ImportedImage::fromPDF(first->pdfPage->source, 2)),
            ImageImportError::tooLarge);
}

TEST(PDFImport, PageSwitchRendersTheRequestedPageOrRefuses) {
  const auto first = ImportedImage::decode(test::makePDF({{100, 200, 0}, {300, 100, 0}}));
  ASSERT_TRUE(first);
  const auto source = first->pdfPage->source;
  EXPECT_EQ(source->pageCount(), 2);
  const auto second = ImportedImage::fromPDF(source, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->image.size(), QSize(600, 200));
  EXPECT_EQ(second->pdfPage->number, 2);
  EXPECT_EQ(second->pdfPage->source, source);
  for (int page : {0, 3, -1})
    EXPECT_EQ(importError(ImportedImage::fromPDF(source, page)), ImageImportError::unreadable);
}

TEST(PDFImport, CancellationGivesTheCancellationErrorNotAnImportError) {
  CancellationSource cancelled;
  cancelled.cancel();
  const QByteArray pdf = test::makePDF({{}});
  // After the page is drawn.
  EXPECT_THROW((void)ImportedImage::decode(pdf, cancelled.token()), CancellationError);
  // At the start of a page switch and of loading.
  const auto first = ImportedImage::decode(pdf);
  ASSERT_TRUE(first);
  EXPECT_THROW((void)ImportedImage::fromPDF(first->pdfPage->source, 1, cancelled.token()),
               CancellationError);
  EXPECT_THROW(
      (void)ImageImportSource::loadImage(ImageImportSourceValue::bytes(pdf), cancelled.token()),
      CancellationError);
}

// Page trees the PDF library could follow forever, or whose pages cannot be
// accounted for, are refused before it reads them, with the import's alert;
// sound trees open with every page counted.
TEST(PDFImport, PageTreesThatCannotBeFollowedToTheirPagesAreRefused) {
  const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
  const QByteArray page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 50] >>";
  // The catalogue, then `depth` tree nodes each holding the next, then a page.
  const auto chain = [&](int depth) {
    std::vector<QByteArray> objects{catalog};
    for (int level = 0; level < depth; ++level) {
      const int kid = 3 + level;
      objects.push_back("<< /Type /Pages /Kids [" + QByteArray::number(kid) + " 0 R] /Count 1 >>");
    }
    objects.push_back(page);
    return objects;
  };
  const struct {
    const char* name;
    std::vector<QByteArray> objects;
    int root;
    std::optional<int> pages;  // nothing when refused
    // Written as plain objects only: the object stream holds one per number.
    bool plainOnly = false;
  } rows[] = {
      {"a node among its own kids", {catalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}, 1, {}},
      {"two nodes listing each other",
       {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"},
       1,
       {}},
      {"a node listing its parent beside a page",
       {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 2 0 R] /Count 2 >>", page},
       1,
       {}},
      {"a page with kids of its own",
       {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /Kids [3 0 R] /MediaBox [0 0 100 50] >>"},
       1,
       {}},
      {"a name written with escapes",
       {catalog, "<< /Type /Pages /Ki#64s [2 0 R] /Count 1 >>"},
       1,
       {}},
      // The cross-reference table names the first definition, the reader
      // would take the second.
      {"an earlier definition of a node listing itself",
       {catalog,
        "<< /Type /Pages /Kids [2 0 R] /Count 1 >>\nendobj\n2 0 obj\n"
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page},
       1,
       {},
       true},
      {"one page listed twice",
       {catalog, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>", page},
       1,
       {}},
      {"nesting deeper than the reader follows", chain(40), 1, {}},
      {"a count above the pages",
       {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 5 >>", page},
       1,
       {}},
      {"a count below the pages",
       {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>", page, page},
       1,
       {}},
      {"an absurd count within the tree",
       {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 2147483647 >>", page},
       1,
       {}},
      {"a count that is no number",
       {catalog, "<< /Type /Pages /Kids [3 0 R] /Count /One >>", page},
       1,
       {}},
      {"a kid that is not there",
       {catalog, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>", page},
       1,
       {}},
      {"a missing catalogue", {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page}, 7, {}},
      {"a catalogue without a page tree", {"<< /Type /Catalog >>"}, 1, {}},
      {"one page", {catalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", page}, 1, 1},
      {"two pages", {catalog, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", page, page}, 1, 2},
      {"a nested tree",
       {catalog, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 >>", page, page, page},
       1,
       3},
      {"a tree eight deep", chain(8), 1, 1},
  };
  const QString alert = errorDescription(ImageImportError::unreadable);
  const auto folder = test::makeTemporaryFolder("page-trees");
  const ShortBound bound;
  for (const auto& row : rows) {
    for (const auto layout : {test::PDFObjects::plain, test::PDFObjects::packed}) {
      if (row.plainOnly && layout == test::PDFObjects::packed) continue;
      SCOPED_TRACE(std::string(row.name) +
                   (layout == test::PDFObjects::packed ? " (object stream)" : ""));
      const QByteArray pdf = test::makePDFFromObjects(row.objects, layout, row.root);
      const auto path = writeFile(folder, "tree.pdf", pdf);
      const std::vector<int> before = test::childProcesses();
      QElapsedTimer clock;
      clock.start();
      const auto opened = ImageImportSource::loadImage(fileSource(path));
      // A document restored with these bytes turns its pages through the same check.
      const auto turned = ImportedImage::fromPDF(std::make_shared<const ImportedPDF>(pdf, 1), 1);
      std::cout << row.name << (layout == test::PDFObjects::packed ? " (object stream)" : "")
                << " | " << (opened ? "opened" : "refused") << " | " << clock.elapsed() << " ms\n";
      if (!row.pages) {
        EXPECT_LT(clock.elapsed(), 2 * (bound.limit + 1'000));
        EXPECT_TRUE(noProcessLeftSince(before));
      }
      if (row.pages) {
        ASSERT_TRUE(opened);
        EXPECT_EQ(opened->pdfPage->source->pageCount(), *row.pages);
        EXPECT_TRUE(turned);
      } else {
        ASSERT_FALSE(opened);
        EXPECT_EQ(failureDescription(opened.error()), alert);
        ASSERT_FALSE(turned);
        EXPECT_EQ(failureDescription(turned.error()), alert);
      }
    }
  }
}

// The fuzzer's finding: object 2 defined twice, first as a malformed node
// listing itself (where the cross-reference points), then as a sound one.
TEST(PDFImport, APDFThatHoldsTheLibraryEndsWithTheAlertWithinTheBound) {
  const QByteArray finding(
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n2 0 obj\n<< /Type /Pages "
      "/Kids [2 0 R] /Count 1 1>\nendobj\n2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 "
      ">>\nendobj\n3 0 obj\n<< /Type /Page /P\xaa"
      "arent 2 0 R /MediaBox [0 0 40 30] "
      ">>\nendobj\nxref\n0 4\n0000000000 65535 f \n0000000009 00000 n \n0000000058 00000 n "
      "\n0000000172 00000 n \ntrailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n241\n%%EOF\n");
  ASSERT_EQ(finding.size(), 385);
  const ShortBound bound;
  const auto folder = test::makeTemporaryFolder("finding");
  const std::vector<int> before = test::childProcesses();
  QElapsedTimer clock;
  clock.start();
  const auto opened = ImageImportSource::loadImage(fileSource(writeFile(folder, "f.pdf", finding)));
  const qint64 elapsed = clock.elapsed();
  std::cout << "the fuzzer's finding | " << elapsed << " ms\n";
  ASSERT_FALSE(opened);
  EXPECT_EQ(failureDescription(opened.error()), errorDescription(ImageImportError::unreadable));
  EXPECT_LT(elapsed, bound.limit + 1'000);
  EXPECT_TRUE(noProcessLeftSince(before));
}

// A library that never finishes loading, or that crashes, stood in for by
// a worker that does the same: each ends with an alert that says which.
TEST(PDFImport, AWorkerThatNeverAnswersOrCrashesEndsWithTheAlert) {
  const auto folder = test::makeTemporaryFolder("workers");
  const struct {
    const char* name;
    const char* script;
    ImageImportError error;
  } rows[] = {
      {"never answers", "#!/bin/sh\nexec sleep 600\n", ImageImportError::pdfTimedOut},
      {"spins", "#!/bin/sh\nwhile :; do :; done\n", ImageImportError::pdfTimedOut},
      {"crashes", "#!/bin/sh\nkill -SEGV $$\n", ImageImportError::pdfReaderEnded},
      {"answers nonsense", "#!/bin/sh\nprintf 'nonsense' >&3\nexec sleep 600\n",
       ImageImportError::pdfReaderAnswer},
  };
  const ShortBound bound;
  const QByteArray pdf = test::makePDF({{}});
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto worker = writeFile(folder, row.name, row.script);
    ::chmod(worker.c_str(), 0755);
    PDFDocument::setWorkerProgram(worker.string());
    const std::vector<int> before = test::childProcesses();
    QElapsedTimer clock;
    clock.start();
    const auto opened = ImageImportSource::loadImage(ImageImportSourceValue::bytes(pdf));
    const qint64 elapsed = clock.elapsed();
    PDFDocument::setWorkerProgram(test::builtPDFWorker);
    std::cout << "worker that " << row.name << " | " << elapsed << " ms\n";
    ASSERT_FALSE(opened);
    EXPECT_EQ(importError(opened), row.error);
    EXPECT_LT(elapsed, bound.limit + 1'000);
    EXPECT_TRUE(noProcessLeftSince(before));
  }
  // The bundle's worker serves again.
  EXPECT_TRUE(ImageImportSource::loadImage(ImageImportSourceValue::bytes(pdf)));
}

// A page change whose worker was killed while idle (as the out-of-memory
// killer would) draws at the first request, in a worker started for it.
TEST(PDFImport, APageChangeWhoseWorkerWasKilledWhileIdleOpens) {
  const auto first = ImportedImage::decode(test::makePDF({{100, 200, 0}, {300, 100, 0}}));
  ASSERT_TRUE(first);
  // The kept document's worker, and one an earlier document left warm.
  const std::vector<int> killed = test::childProcesses();
  ASSERT_GE(killed.size(), 1u);
  for (const int pid : killed) ::kill(pid, SIGKILL);
  const auto second = ImportedImage::fromPDF(first->pdfPage->source, 2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->image.size(), QSize(600, 200));
  for (const int pid : test::childProcesses())
    EXPECT_EQ(std::find(killed.begin(), killed.end(), pid), killed.end());
}

// `total` zero bytes deflated as a zlib stream: one flushed segment made
// once and repeated, so that gibibytes of content take a few megabytes and
// no time to make.
QByteArray deflatedZeros(std::int64_t segments) {
  constexpr std::size_t segment = 1 << 20;
  const std::vector<unsigned char> zeros(segment, 0);
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, 9), Z_OK);
  const auto run = [&](int flush, const unsigned char* input, std::size_t size) {
    QByteArray out;
    stream.next_in = const_cast<unsigned char*>(input);
    stream.avail_in = uInt(size);
    unsigned char chunk[65536];
    do {
      stream.next_out = chunk;
      stream.avail_out = sizeof chunk;
      deflate(&stream, flush);
      out.append(reinterpret_cast<const char*>(chunk), qsizetype(sizeof chunk - stream.avail_out));
    } while (stream.avail_out == 0);
    return out;
  };
  const QByteArray head = run(Z_FULL_FLUSH, zeros.data(), segment);
  const QByteArray repeated = run(Z_FULL_FLUSH, zeros.data(), segment);
  QByteArray tail = run(Z_FINISH, nullptr, 0);
  deflateEnd(&stream);
  const uLong one = adler32(adler32(0, nullptr, 0), zeros.data(), segment);
  uLong checksum = one;
  QByteArray out = head;
  for (std::int64_t index = 1; index < segments; ++index) {
    out += repeated;
    checksum = adler32_combine(checksum, one, segment);
  }
  tail.chop(4);
  out += tail;
  for (const int shift : {24, 16, 8, 0}) out += char((checksum >> shift) & 0xFF);
  return out;
}

// A letter page whose content stream inflates to `segments` MiB of zeros
// (blanks to a content parser).
QByteArray inflatingPDF(std::int64_t segments) {
  const QByteArray content = deflatedZeros(segments);
  return test::makePDFFromObjects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
       "<< /Length " + QByteArray::number(content.size()) + " /Filter /FlateDecode >>\nstream\n" +
           content + "\nendstream"});
}

// The largest data (heap, stacks and private writable memory: what the
// worker's bound counts) any child process held, in bytes, sampled until
// `done`.
std::int64_t peakChildData(const std::atomic<bool>& done) {
  std::int64_t peak = 0;
  while (!done) {
    for (const int pid : test::childProcesses()) {
      std::ifstream status("/proc/" + std::to_string(pid) + "/status");
      std::string line;
      while (std::getline(status, line)) {
        if (line.rfind("VmData:", 0) == 0)
          peak = std::max<std::int64_t>(peak, std::stoll(line.substr(7)) * 1024);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return peak;
}

// A few megabytes whose page inflates to twice the worker's memory bound:
// the worker stays under it, the import gets the alert, and the next one
// opens.
TEST(PDFImport, APageThatInflatesPastTheWorkersMemoryIsRefusedWithTheAlert) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "The sanitizer reports the allocation the worker's bound refuses.";
#endif
  const std::int64_t bound = PDFDocument::memoryLimit();
  const LongBound time;
  // The repeated segment inflates to what it should.
  {
    const QByteArray three = deflatedZeros(3);
    QByteArray inflated(3 << 20, 'x');
    uLongf size = uLongf(inflated.size());
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(three.constData()), uLong(three.size())),
              Z_OK);
    EXPECT_EQ(size, uLongf(3 << 20));
    EXPECT_EQ(inflated, QByteArray(3 << 20, '\0'));
  }
  const QByteArray pdf = inflatingPDF(2 * bound / (1 << 20));
  ASSERT_LT(pdf.size(), 8 << 20);
  const std::vector<int> before = test::childProcesses();
  std::atomic<bool> done{false};
  std::int64_t peak = 0;
  std::thread sampler([&] { peak = peakChildData(done); });
  QElapsedTimer clock;
  clock.start();
  const auto opened = ImportedImage::decode(pdf);
  const qint64 elapsed = clock.elapsed();
  done = true;
  sampler.join();
  std::cout << "a page inflating to " << (2 * bound >> 20) << " MiB | "
            << (opened ? "opened" : "refused") << " | " << elapsed << " ms | worker peak "
            << (peak >> 20) << " MiB\n";
  ASSERT_FALSE(opened);
  EXPECT_EQ(failureDescription(opened.error()), errorDescription(ImageImportError::pdfOverMemory));
  EXPECT_GT(peak, 0);
  EXPECT_LE(peak, bound);
  EXPECT_TRUE(noProcessLeftSince(before));
  // The document layer tells it from a crash.
  PDFFailure failure = PDFFailure::none;
  const auto document = PDFDocument::open(pdf, &failure);
  if (document) {
    EXPECT_TRUE(document->render(0, QSize(1224, 1584)).isNull());
    failure = document->failure();
  }
  EXPECT_EQ(failure, PDFFailure::overMemory);
  EXPECT_TRUE(ImportedImage::decode(test::makePDF({{}})));
}

// The largest page the import accepts still draws under the worker's
// memory bound, with a transparency group the library draws on a page of
// its own.
TEST(PDFImport, TheLargestPageTheImportAcceptsDrawsUnderTheMemoryBound) {
  const QByteArray content = "/GS1 gs 0 0 1 rg 0 0 2828 2828 re f 1 0 0 rg 100 100 1000 1000 re f";
  const QByteArray pdf = test::makePDFFromObjects(
      {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 2828 2828] /Contents 4 0 R "
       "/Group << /S /Transparency /CS /DeviceRGB >> "
       "/Resources << /ExtGState << /GS1 << /ca 0.5 /CA 0.5 /BM /Multiply >> >> >> >>",
       "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
           "\nendstream"});
  const auto opened = ImportedImage::decode(pdf);
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->image.size(), QSize(5656, 5656));
  EXPECT_LE(std::int64_t(opened->image.width()) * opened->image.height(),
            RasterBudget::maximumSourcePixels);
}

// What a worker a file took over answers is checked before the program uses
// it: each bad answer ends with an alert that says the reader failed, none
// with one that blames the page's size.
TEST(PDFImport, AStandInWorkersBadAnswersEndWithTheAlertOfABadReader) {
  const QByteArray pdf = test::makePDF({{50, 40, 0}});
  PDFDocument::setWorkerProgram(QUILLMARK_STAND_IN_PDF_WORKER);
  for (const char* mode : {"pages", "truncates", "rewrites", "half", "line", "pipe"}) {
    SCOPED_TRACE(mode);
    ::setenv("QUILLMARK_STAND_IN_WORKER", mode, 1);
    const std::vector<int> before = test::childProcesses();
    const auto opened = ImageImportSource::loadImage(ImageImportSourceValue::bytes(pdf));
    EXPECT_EQ(importError(opened), ImageImportError::pdfReaderAnswer);
    EXPECT_TRUE(noProcessLeftSince(before));
  }
  ::unsetenv("QUILLMARK_STAND_IN_WORKER");
  PDFDocument::setWorkerProgram({});
  // Without a worker beside the program, the alert says it is missing.
  EXPECT_EQ(importError(ImageImportSource::loadImage(ImageImportSourceValue::bytes(pdf))),
            ImageImportError::pdfReaderMissing);
  PDFDocument::setWorkerProgram(test::builtPDFWorker);
  EXPECT_TRUE(ImageImportSource::loadImage(ImageImportSourceValue::bytes(pdf)));
}

// A file's alert names it in place of "this image": "could not be opened"
// comes once, and each failure keeps words of its own.
TEST(ImportAlert, AFilesAlertNamesItAndSaysCouldNotBeOpenedOnce) {
  const ImageImportError errors[] = {
      ImageImportError::unreadable,       ImageImportError::tooLarge,
      ImageImportError::pdfReaderMissing, ImageImportError::pdfTimedOut,
      ImageImportError::pdfOverMemory,    ImageImportError::pdfReaderEnded,
      ImageImportError::pdfReaderAnswer,
  };
  QStringList seen;
  for (const ImageImportError error : errors) {
    const QString alone = errorDescription(error);
    const QString named =
        fileFailureDescription(QStringLiteral("x.pdf"), ImageImportFailure{error});
    SCOPED_TRACE(named.toStdString());
    EXPECT_TRUE(named.startsWith(QStringLiteral("“x.pdf” ")));
    EXPECT_LE(named.count(QStringLiteral("could not be opened")), 1);
    EXPECT_FALSE(named.contains(QStringLiteral("This ")));
    EXPECT_TRUE(alone.startsWith(QStringLiteral("This ")));
    EXPECT_FALSE(seen.contains(alone));
    seen << alone;
  }
  EXPECT_EQ(errorDescription(ImageImportError::tooLarge),
            "This image is too large to edit. Try a smaller image or PDF page.");
  EXPECT_EQ(
      fileFailureDescription(QStringLiteral("x.pdf"),
                             ImageImportFailure{ImageImportError::unreadable}),
      QStringLiteral("“x.pdf” could not be opened. Try a %1")
          .arg(
              errorDescription(ImageImportError::unreadable).section(QStringLiteral("Try a "), 1)));
  // The platform's own failures follow the name.
  EXPECT_EQ(
      fileFailureDescription(QStringLiteral("x.png"), ImageImportFailure{RenderError::allocation}),
      "“x.png” could not be opened: This image is too large to render.");
}

TEST(ImportAlert, NamesOnlyTheFormatsThisMachineReads) {
  const QString alert = errorDescription(ImageImportError::unreadable);
  const QList<QByteArray> readable = QImageReader::supportedImageFormats();
  EXPECT_TRUE(alert.startsWith("This image or PDF page could not be opened. Try a PNG, JPEG, "));
  EXPECT_TRUE(alert.endsWith(" or PDF file."));
  EXPECT_EQ(alert.contains("HEIC"), readable.contains("heic") || readable.contains("heif"));
  EXPECT_EQ(alert.contains("WebP"), readable.contains("webp"));
}

class FileImport : public testing::Test {
 protected:
  std::filesystem::path folder = test::makeTemporaryFolder("import");
};

TEST_F(FileImport, FileSizeLimitIsAppliedBeforeReading) {
  const auto path = folder / "big.png";
  std::ofstream(path).close();
  std::filesystem::resize_file(path, std::uintmax_t(RasterBudget::maximumEncodedBytes));
  // Exactly at the limit the file is read (and its zeros are no image).
  EXPECT_EQ(importError(ImageImportSource::loadImage(fileSource(path))),
            ImageImportError::unreadable);
  std::filesystem::resize_file(path, std::uintmax_t(RasterBudget::maximumEncodedBytes) + 1);
  EXPECT_EQ(importError(ImageImportSource::loadImage(fileSource(path))),
            ImageImportError::tooLarge);
}

TEST_F(FileImport, WhatIsNotARegularFileIsUnreadable) {
  const auto fifo = folder / "pipe.png";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(importError(ImageImportSource::loadImage(fileSource(fifo))),
            ImageImportError::unreadable);
  EXPECT_EQ(importError(ImageImportSource::loadImage(fileSource(folder))),
            ImageImportError::unreadable);
  // A missing file is the platform's own error, passed through.
  const auto missing = ImageImportSource::loadImage(fileSource(folder / "gone.png"));
  ASSERT_FALSE(missing);
  const auto* error = std::get_if<FileError>(&missing.error());
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code, FileErrorCode::notFound);
}

TEST_F(FileImport, ScreenCaptureMarkerAndNameForRasterFilesOnly) {
  const QByteArray marker = writeBinaryPropertyList(KeyedValue(true));
  const auto png =
      writeFile(folder, "Shot.png", test::encode(halves(4, 4, Qt::red, Qt::red), "png", 144));
  const auto pdf = writeFile(folder, "Doc.pdf", test::makePDF({{}}));
  if (!writeExtendedAttribute(png, kScreenCaptureAttributeName, marker))
    GTEST_SKIP() << "this file system keeps no user attributes";
  ASSERT_TRUE(writeExtendedAttribute(pdf, kScreenCaptureAttributeName, marker));

  const auto image = ImageImportSource::loadImage(fileSource(png));
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->isScreenCapture);
  EXPECT_EQ(image->displayName, QStringLiteral("Shot.png"));
  EXPECT_DOUBLE_EQ(image->density, 2.0);

  const auto page = ImageImportSource::loadImage(fileSource(pdf));
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->isScreenCapture);
  EXPECT_EQ(page->displayName, QStringLiteral("Doc.pdf"));
}

TEST_F(FileImport, MarkerValuesThatCount) {
  const auto path = writeFile(folder, "a.png", "x");
  struct Case {
    QByteArray value;
    bool marked;
  };
  const Case cases[] = {
      {writeBinaryPropertyList(KeyedValue(true)), true},
      {writeBinaryPropertyList(KeyedValue(false)), false},
      {writeBinaryPropertyList(KeyedValue(std::int64_t(1))), true},
      {writeBinaryPropertyList(KeyedValue(std::int64_t(0))), false},
      {writeXmlPropertyList(KeyedValue("TRUE")), true},
      {writeXmlPropertyList(KeyedValue("1")), true},
      {writeXmlPropertyList(KeyedValue("yes")), false},
      {"not a property list", false},
      {writeXmlPropertyList(KeyedValue(std::string(300, '1'))), false},  // over 256 bytes
  };
  EXPECT_FALSE(ScreenshotFileMetadata::isScreenCapture(path));  // absent
  for (const auto& row : cases) {
    if (!writeExtendedAttribute(path, kScreenCaptureAttributeName, row.value))
      GTEST_SKIP() << "this file system keeps no user attributes";
    EXPECT_EQ(ScreenshotFileMetadata::isScreenCapture(path), row.marked) << row.value.constData();
  }
}

QUrl fileUrl(const char* path) {
  return QUrl::fromLocalFile(QString::fromLatin1(path));
}

TEST(PasteboardImport, FileTypesByExtension) {
  struct Case {
    QUrl url;
    bool importable;
  };
  const Case cases[] = {
      {fileUrl("/tmp/a.png"), true},
      {fileUrl("/tmp/a.JPEG"), true},
      {fileUrl("/tmp/a.pdf"), true},
      {fileUrl("/tmp/a.tiff"), true},
      {fileUrl("/tmp/a.txt"), false},
      {fileUrl("/tmp/noextension"), false},
      {QUrl("https://example.com/a.png"), false},
  };
  for (const auto& row : cases)
    EXPECT_EQ(ImageImportSource::canImport(row.url), row.importable)
        << row.url.toString().toStdString();
}

TEST(PasteboardImport, ClassificationAndSourceFollowTheOrderOfPreference) {
  const QByteArray png = test::encode(halves(2, 2, Qt::red, Qt::red), "png", 72);
  const QByteArray pdf = test::makePDF({{}});
  using Content = ClipboardContent;
  struct Case {
    const char* name;
    std::function<void(QMimeData&)> fill;
    Content content;
    std::optional<ImageImportSourceValue> source;
  };
  const Case cases[] = {
      {"PDF and PNG",
       [&](QMimeData& m) {
         m.setData("image/png", png);
         m.setData("application/pdf", pdf);
       },
       Content::pdf, ImageImportSourceValue::bytes(pdf, "application/pdf")},
      {"text file and PNG",
       [&](QMimeData& m) {
         m.setUrls({fileUrl("/tmp/notes.txt")});
         m.setData("image/png", png);
       },
       Content::image, ImageImportSourceValue::bytes(png, "image/png")},
      {"text file then JPEG file",
       [](QMimeData& m) {
         m.setUrls({fileUrl("/tmp/notes.txt"), fileUrl("/tmp/photo.jpg")});
       },
       Content::image, ImageImportSourceValue::file("/tmp/photo.jpg")},
      {"PDF file", [](QMimeData& m) { m.setUrls({fileUrl("/tmp/paper.pdf")}); }, Content::pdf,
       ImageImportSourceValue::file("/tmp/paper.pdf")},
      {"remote URL and PNG",
       [&](QMimeData& m) {
         m.setUrls({QUrl("https://example.com/a.png"), fileUrl("/tmp/b.png")});
         m.setData("image/png", png);
       },
       Content::image, ImageImportSourceValue::bytes(png, "image/png")},
      {"TIFF only", [&](QMimeData& m) { m.setData("image/tiff", "II*"); }, Content::image,
       ImageImportSourceValue::bytes("II*", "image/tiff")},
      {"text only", [](QMimeData& m) { m.setText("hello"); }, Content::none, std::nullopt},
      {"nothing", [](QMimeData&) {}, Content::none, std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    QMimeData pasteboard;
    row.fill(pasteboard);
    EXPECT_EQ(ImageImportSource::clipboardContent(pasteboard), row.content);
    EXPECT_EQ(ImageImportSource::canImportPasteboard(pasteboard), row.content != Content::none);
    EXPECT_EQ(ImageImportSource::fromPasteboard(pasteboard), row.source);
  }
}

TEST(PasteboardImport, ImageReaderTypesIncludeTheCommonOnes) {
  const QStringList& types = ImageImportSource::imageSourcePasteboardTypes();
  EXPECT_TRUE(types.contains("image/jpeg"));
  EXPECT_TRUE(types.contains("image/png"));
}

}  // namespace
}  // namespace quillmark
