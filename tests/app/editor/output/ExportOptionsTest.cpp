// The Save As form: its read-outs, name checks, the panel's name and type, the
// pixel size and the estimate, on tables of formats, sizes and names.

#include "app/chrome/ChromeText.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/HandCursorSlider.h"
#include "app/editor/output/ByteCountFormat.h"
#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/ExportFormViews.h"
#include "app/editor/output/SavePanel.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

// A 400 × 300 capture without a backdrop: its canvas is the image.
CaptureSnapshot plainSnapshot(bool transparent = false) {
  // The pixel sizes expected further down derive from these numbers: half of 400 × 300 is 200 ×
  // 150, and the padding is taken from the shorter side, 300.
  QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
  image.fill(transparent ? QColor(0, 0, 0, 0) : QColor(40, 120, 200));
  CaptureDocument::Setup setup{ImageRef::make(image)};
  setup.composition.background = Background(6);
  return CaptureDocument::make(std::move(setup))->snapshot();
}

// Each test builds its form with make() and drives it directly, moving the pauses and the preview
// work along with the test loop. The form writes the name and type into the panel, so the tests
// read its results from both.
class ExportOptionsTest : public ::testing::Test {
 protected:
  void make(std::optional<CaptureSnapshot> snapshot = plainSnapshot(),
            EditorExportOptions::ThumbnailRenderer renderer = {}) {
    // The old form goes before the panel is reset, so two forms are not attached to the same
    // panel. The name must be set before the new form is built, which reads its first file name
    // from it.
    form.reset();
    panel.nameFieldStringValue = "Shot.png";
    form = std::make_unique<EditorExportOptions>(&panel, std::move(snapshot), std::move(renderer));
  }
  // Sets the segment and then runs the form's own update, so the read-outs, the panel and the
  // pending preview follow the new format by the time this returns.
  void selectFormat(int segment) {
    form->formatControl().setSelectedSegment(segment);
    form->changed();
  }

  TestLoop loop;
  // Declared before the form, which keeps a pointer to it: members are destroyed in reverse order,
  // so the form goes first.
  SavePanel panel;
  std::unique_ptr<EditorExportOptions> form;
};

TEST_F(ExportOptionsTest, AFreshFormOffersLosslessPNGAtFullSize) {
  make();
  EXPECT_EQ(form->format(), RasterExportFormat::png);
  EXPECT_EQ(form->sizeControl().currentText(), "Original (100%)");
  EXPECT_DOUBLE_EQ(form->quality(), 0.9);
  // isHidden() reports whether the control itself was hidden, so it works here although the form
  // has not been shown.
  EXPECT_TRUE(form->qualityControl().isHidden());
  EXPECT_TRUE(form->removesMetadata());
  EXPECT_FALSE(form->sizing().padding);
  EXPECT_TRUE(form->advancedExpanded());
  EXPECT_EQ(form->qualityValue().text(), "Lossless (PNG)");
  EXPECT_EQ(form->formatHint().text(), "PNG is lossless and preserves transparency.");
  EXPECT_EQ(form->nameControl().text(), "Shot");
  EXPECT_EQ(form->height(), 650);
}

TEST_F(ExportOptionsTest, TheFormatDecidesTheQualityReadOutAndThePanelsNameAndType) {
  make();
  const struct {
    int segment;
    double quality;
    const char* value;
    const char* name;
    RasterExportFormat allowed;
  } cases[] = {
      {1, 0.9, "90%", "Shot.jpg", RasterExportFormat::jpeg},
      {1, 0.555, "55%", "Shot.jpg", RasterExportFormat::jpeg},  // truncated, not rounded
      {0, 0.555, "Lossless (PNG)", "Shot.png", RasterExportFormat::png},
      {-1, 0.3, "Lossless (PNG)", "Shot.png", RasterExportFormat::png},  // nothing selected
  };
  // The rows build on each other: the panel's name left by one row is the one the next row
  // changes, so the extension is swapped in both directions.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.value);
    // The slider is set first, so the update inside selectFormat() already sees the row's quality.
    form->qualityControl().setValue(row.quality);
    selectFormat(row.segment);
    EXPECT_EQ(form->qualityValue().text(), row.value);
    EXPECT_EQ(panel.nameFieldStringValue, row.name);
    EXPECT_EQ(panel.allowedFormat, row.allowed);
    // Asks whether the slider would be visible if the form were, since the form is not on screen.
    EXPECT_EQ(form->qualityControl().isVisibleTo(form.get()), row.segment == 1);
  }
}

TEST_F(ExportOptionsTest, NamesAreCheckedAndReachThePanelWithTheFormatsExtension) {
  make();
  const struct {
    // A QString and not a C string, because one of the names contains a NUL character that would
    // end a C string early.
    QString typed;
    bool valid;
    const char* panelName;  // when valid, with PNG chosen
  } cases[] = {
      {"Holiday", true, "Holiday.png"},
      {"  Holiday  ", true, "Holiday.png"},
      {"Report.JPEG", true, "Report.png"},
      {"scan.tiff", true, "scan.tiff.png"},
      {"a/b", false, nullptr},
      {"a:b", false, nullptr},
      {"line\nbreak", false, nullptr},
      {"carriage\rreturn", false, nullptr},
      {QString("nul") + QChar(0), false, nullptr},
      {".", false, nullptr},
      {"..", false, nullptr},
      {"   ", false, nullptr},
      {"", false, nullptr},
  };
  // Outer spaces are dropped and a JPEG extension is replaced whatever its case, while ".tiff"
  // counts as part of the name and gets ".png" after it. A name made of spaces alone is empty once
  // trimmed, so it is refused like the empty one.
  for (const auto& row : cases) {
    SCOPED_TRACE(row.typed.toStdString());
    form->nameControl().setText(row.typed);
    // setText() does not send the signal for typing by the user, so the edit handler is called by
    // hand.
    form->nameEdited();
    EXPECT_EQ(form->hasValidFileName(), row.valid);
    EXPECT_EQ(form->saveControl().isEnabled(), row.valid);
    EXPECT_EQ(form->filenameWarning().isHidden(), row.valid);
    if (row.valid) {
      EXPECT_EQ(panel.nameFieldStringValue, row.panelName);
    }
  }
  // Save does nothing while the name is invalid.
  int saves = 0;
  form->onSave = [&saves] { ++saves; };
  form->nameControl().setText("..");
  // The edit handler is not called this time, so save() has to check the text in the field itself,
  // and below it also has to pass the name on to the panel.
  form->save();
  EXPECT_EQ(saves, 0);
  form->nameControl().setText("Final");
  form->save();
  EXPECT_EQ(saves, 1);
  EXPECT_EQ(panel.nameFieldStringValue, "Final.png");
}

TEST_F(ExportOptionsTest, ThePixelSizeFollowsScaleAndPadding) {
  make();
  const struct {
    int size;
    bool padding;
    const char* pixels;
    const char* caption;
  } cases[] = {
      {0, false, "400 × 300 px", "Original size"},
      {2, false, "200 × 150 px", "Output size"},
      {0, true, "424 × 324 px", "Output size"},  // 12 px of margin: 4 % of 300
      {3, true, "106 × 81 px", "Output size"},
  };
  // Padding is added before scaling: 400 + 2 × 12 by 300 + 2 × 12 is 424 × 324, and a quarter of
  // that is 106 × 81. The caption says "Original size" only when neither choice changes the
  // picture, so padding at full scale already counts as an output size.
  for (const auto& row : cases) {
    form->sizeControl().setCurrentIndex(row.size);
    form->paddingControl().setChecked(row.padding);
    EXPECT_EQ(form->dimensions().text(), row.pixels);
    EXPECT_EQ(form->sizeHintLabel().text(), QString(row.pixels) + " (Keeps aspect ratio)");
    EXPECT_EQ(form->dimensionsCaption().text(), row.caption);
  }
}

TEST_F(ExportOptionsTest, ABurstOfChangesEncodesOnceAndShowsTheLastChoice) {
  make();
  loop.runUntilIdle();
  // Lets the first preview finish, so that its encoding is part of the count taken below and not
  // of the burst.
  loop.advance(200ms);
  ASSERT_TRUE(form->previewReady());
  const int before = form->encodingCount();
  selectFormat(1);
  // These 50 ms steps are shorter than the pause before encoding, so each further change puts the
  // encoding off again.
  loop.advance(50ms);
  form->sizeControl().setCurrentIndex(2);
  loop.advance(50ms);
  form->qualityControl().setValue(0.4);
  // The old preview stops counting as ready at the change itself, not when the new encoding
  // starts.
  EXPECT_FALSE(form->previewReady());
  EXPECT_EQ(form->estimate().text(), "Estimating file size…");
  EXPECT_TRUE(form->progress().isAnimating());
  loop.advance(200ms);
  // Three changes, one encoding: only the last one was left alone for the whole pause.
  EXPECT_EQ(form->encodingCount(), before + 1);
  EXPECT_TRUE(form->previewReady());
  EXPECT_TRUE(form->estimate().text().startsWith("About "));
  EXPECT_FALSE(form->progress().isAnimating());
  // A JPEG preview has no transparency left to show.
  EXPECT_FALSE(form->preview().image().hasAlphaChannel());
}

TEST_F(ExportOptionsTest, AResultForAnEarlierChoiceIsDropped) {
  make();
  loop.advance(200ms);
  // A change after the encoding began: its result must not show.
  selectFormat(1);
  loop.advance(130ms);  // the pause is over, the encoding runs
  // The generation changes with the choices, which lets a late result be recognised as belonging
  // to an earlier one.
  const QUuid started = form->previewGeneration();
  selectFormat(0);
  EXPECT_NE(form->previewGeneration(), started);
  // Finishes the work already running without moving the clock. The JPEG result arrives here,
  // while the PNG encoding is still waiting out its pause, so a ready preview now could only be
  // the outdated one.
  loop.runUntilIdle();
  EXPECT_FALSE(form->previewReady());
  loop.advance(200ms);
  EXPECT_TRUE(form->previewReady());
  EXPECT_TRUE(form->preview().image().hasAlphaChannel());  // the PNG preview
}

TEST_F(ExportOptionsTest, AFailedThumbnailSaysSoOnEveryChangeAndSavingStaysPossible) {
  int renders = 0;
  // A renderer that always fails, counting how often it is asked.
  make(plainSnapshot(), [&renders](const CaptureSnapshot&, double) {
    ++renders;
    return Expected<QImage, RenderError>(unexpected(RenderError::allocation));
  });
  // The first pass sees the failure of the fresh form, then switches to JPEG; the second sees that
  // the message comes back after that change.
  for (int change = 0; change < 2; ++change) {
    loop.advance(200ms);
    EXPECT_EQ(form->estimate().text(), "Preview unavailable. You can still try saving.");
    EXPECT_FALSE(form->progress().isAnimating());
    selectFormat(change % 2 == 0 ? 1 : 0);
  }
  // The failed thumbnail is remembered: the change of format repeats the message without rendering
  // again.
  EXPECT_EQ(renders, 1);
  EXPECT_TRUE(form->saveControl().isEnabled());
}

TEST_F(ExportOptionsTest, WithoutASnapshotThereIsNoPreview) {
  make(std::nullopt);
  // Well past the 200 ms in which a form with a snapshot has its preview, so the texts are the
  // ones that stay and not a passing state.
  loop.advance(500ms);
  EXPECT_EQ(form->dimensions().text(), "Preparing preview…");
  EXPECT_EQ(form->estimate().text(), "Estimating file size…");
  EXPECT_FALSE(form->progress().isAnimating());
}

TEST_F(ExportOptionsTest, TheFolderMenuAndTheAdvancedSection) {
  make();
  panel.directory = std::filesystem::path("/srv/shots");
  form->changed();
  EXPECT_EQ(form->folderControl().itemText(0), "shots");
  EXPECT_EQ(form->folderControl().itemText(1), "Choose another folder…");
  int choices = 0;
  form->onChooseFolder = [&choices] { ++choices; };
  // Entry 0 is the folder already in use, so picking it asks for nothing; entry 1 is the action.
  form->folderChosen(0);
  EXPECT_EQ(choices, 0);
  form->folderChosen(1);
  EXPECT_EQ(choices, 1);
  // The menu goes back to the folder, since the action's title is not a destination.
  EXPECT_EQ(form->folderControl().currentIndex(), 0);

  form->useFolder("/srv/other");
  EXPECT_TRUE(form->directoryWasChosen());
  EXPECT_EQ(form->destinationFolder(), "/srv/other");
  EXPECT_EQ(form->folderControl().itemText(0), "other");

  // Ticked while the section is still open, so the last check can show that collapsing it keeps
  // the value.
  form->paddingControl().setChecked(true);
  form->toggleAdvanced();
  EXPECT_TRUE(form->paddingControl().isHidden());
  EXPECT_TRUE(form->metadataControl().isHidden());
  EXPECT_EQ(form->advancedControl().property("accessibilityValue").toString(), "Collapsed");
  EXPECT_TRUE(form->sizing().padding);  // hidden choices still apply
}

// Where no program opens folders, xdg-open says so only on standard error;
// Show in Folder then tells the user in an alert on the form's window, the
// folder's path whole from its opening "/".
TEST_F(ExportOptionsTest, ShowInFolderSaysSoWhenNoProgramOpensTheFolder) {
  // This folder becomes the whole PATH, so the script is the xdg-open that gets found, not one
  // installed on the machine.
  const auto bin = test::makeTemporaryFolder("bin");
  {
    std::ofstream script(bin / "xdg-open");
    // The script names its shell by full path and otherwise uses only shell built-ins, so it runs
    // with that reduced PATH. It reports on standard error and exits with 3, which is the failure
    // the form has to notice.
    script << "#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n";
  }
  ::chmod((bin / "xdg-open").c_str(), 0755);
  // Puts PATH back when the test ends, also when an ASSERT returns early. The value is copied
  // because the text getenv() points to may change once the variable is set.
  struct RestoredPath {
    std::string value = std::getenv("PATH") ? std::getenv("PATH") : "";
    ~RestoredPath() { ::setenv("PATH", value.c_str(), 1); }
  } restored;
  ::setenv("PATH", bin.c_str(), 1);

  const auto folder = test::makeTemporaryFolder("shots");
  const QByteArray shots = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  for (const auto& [appearance, name] :
       {std::pair{Appearance::light, "light"}, std::pair{Appearance::dark, "dark"}}) {
    SCOPED_TRACE(name);
    // A new form for each appearance also destroys the previous one with its children, so the
    // search below cannot find the alert of the earlier pass.
    make();
    AppearanceManager::shared().setWidgetAppearance(form.get(), appearance);
    form->useFolder(folder);
    form->show();
    form->finderControl().click();
    QMessageBox* alert = nullptr;
    QElapsedTimer watchdog;
    watchdog.start();
    // The script is a real process, so this waits in real time with Qt's own event loop and not on
    // the test clock. It ends as soon as the alert appears among the form's children, or after 10
    // s.
    while (!alert && watchdog.elapsed() < 10'000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
      alert = form->findChild<QMessageBox*>();
    }
    ASSERT_NE(alert, nullptr) << "the failure was not shown";
    EXPECT_EQ(alert->text().toStdString(),
              "The folder “" + folder.filename().string() + "” could not be shown.");
    EXPECT_NE(alert->informativeText().indexOf(QString::fromStdString(folder.string())), -1);
    // However narrow the alert, the quoted path never breaks after its
    // opening "/", which would leave "“/" alone at the end of a line.
    const auto* informative =
        alert->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    // The label is looked up by the object name Qt gives it inside a message box, so a Qt that
    // names it otherwise stops the test here instead of crashing it.
    ASSERT_NE(informative, nullptr);
    QString brokenLine;
    // QTextLayout lays out one paragraph at a time, so the text is split at its line breaks first.
    for (const QString& paragraph : informative->text().split(u'\n')) {
      // Tries each width from 120 to 640 pixels, because a bad break may appear at a single width
      // only. The search stops at the first one found, which is then named in the failure.
      for (int width = 120; width <= 640 && brokenLine.isEmpty(); ++width) {
        QTextLayout layout(paragraph, informative->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
          // The line has no extent until its width is set, so this must come before its start and
          // length are read.
          line.setLineWidth(width);
          // Trimmed because a space at the break would otherwise hide the ending being looked for.
          const QString text = paragraph.mid(line.textStart(), line.textLength()).trimmed();
          if (text.endsWith(QStringLiteral("“/")))
            brokenLine = QStringLiteral("%1 wide: %2").arg(width).arg(text);
        }
        layout.endLayout();
      }
    }
    EXPECT_TRUE(brokenLine.isEmpty()) << brokenLine.toStdString();
    if (!shots.isEmpty()) {
      // Lets the alert finish its layout and painting before it is drawn into the picture.
      QCoreApplication::processEvents();
      QImage shot(alert->size() * 2, QImage::Format_ARGB32_Premultiplied);
      shot.setDevicePixelRatio(2);
      alert->render(&shot);
      EXPECT_TRUE(shot.save(QString::fromUtf8(shots) + "/show-in-folder-failed-" + name + ".png"));
    }
    alert->close();
    form->hide();
  }
}

TEST(ExportOptions, SizesNamesAndEstimates) {
  EXPECT_EQ(EditorExportOptions::formWidth(std::nullopt), 960);
  // The space given up is not constant: 800 loses 40 and 950 loses 100. A large width and an
  // unknown one both give 960.
  EXPECT_EQ(EditorExportOptions::formWidth(800), 760);
  EXPECT_EQ(EditorExportOptions::formWidth(950), 850);
  EXPECT_EQ(EditorExportOptions::formWidth(2560), 960);
  // Only the last extension is replaced; the dot inside the name stays.
  EXPECT_EQ(EditorExportOptions::defaultFileName(QString("Board.final.jpeg"), {}),
            "Board.final.png");
  // The front of the name depends on the current time, so only its fixed end is checked.
  EXPECT_TRUE(EditorExportOptions::defaultFileName(std::nullopt, std::chrono::system_clock::now())
                  .endsWith(" Quillmark.png"));
  // 1,000 × 500 output from a 100 × 50 preview of 2,345 bytes.
  EXPECT_EQ(EditorExportOptions::extrapolatedByteCount({1000, 500}, QSize(100, 50), 2345), 234500);
  // The preview's bytes are scaled by the ratio of the areas and cut, not rounded: 110,889 /
  // 10,000 × 10 is 110.889, which gives 110.
  EXPECT_EQ(EditorExportOptions::extrapolatedByteCount({333, 333}, QSize(100, 100), 10), 110);
  // An empty preview has no area to divide by and gives 0.
  EXPECT_EQ(EditorExportOptions::extrapolatedByteCount({10, 10}, QSize(0, 0), 10), 0);

  // Units go up by 1000. Kilobytes are whole, megabytes have up to one decimal and gigabytes two,
  // without trailing zeros. Rounding can carry into the next unit: 999,499 stays at 999 KB, while
  // 999,500 would round to 1000 KB and becomes 1 MB.
  const std::pair<std::int64_t, const char*> bytes[] = {
      {0, "Zero KB"},        {1, "1 byte"},      {999, "999 bytes"},      {1000, "1 KB"},
      {1499, "1 KB"},        {999499, "999 KB"}, {999500, "1 MB"},        {1250000, "1.3 MB"},
      {12345678, "12.3 MB"}, {2000000, "2 MB"},  {1234567890, "1.23 GB"},
  };
  for (const auto& [count, text] : bytes) EXPECT_EQ(formatFileByteCount(count), text) << count;
}

// The insets are 14 at the sides and 18 above and below, which leaves 400 × 328 of 428 × 364. A
// 4000 × 100 picture is scaled by 0.1 to 400 × 10 and centred, so its top is (364 - 10) / 2 = 177.
TEST(ExportFormViews, ThePreviewFitsInsideItsInsetsAndPopUpTitlesStopBeforeTheChevron) {
  EXPECT_EQ(ExportPreviewImage::drawnRect(QSizeF(428, 364), QSize(4000, 100)),
            QRectF(14, 177, 400, 10));
  // Here the height is the limit: 328 / 1000 scales the width of 50 to 16.4, half of it on each
  // side of the middle at 214.
  EXPECT_EQ(ExportPreviewImage::drawnRect(QSizeF(428, 364), QSize(50, 1000)),
            QRectF(214 - 8.2, 18, 16.4, 328));
  // Small pictures are enlarged as well: 40 × 32 grows tenfold to 400 × 320, which still fits the
  // height.
  EXPECT_EQ(ExportPreviewImage::drawnRect(QSizeF(428, 364), QSize(40, 32)).width(), 400);
  const QRectF bounds(0, 0, 200, 32);
  // The title starts 8 inside the popup and ends 30 before its right edge, at 170, which leaves a
  // width of 160.
  EXPECT_EQ(ExportPopup::titleRect(QRectF(2, 0, 196, 32), bounds), QRectF(10, 0, 160, 32));
  // Five pixels are too few for that, and the width stops at 0 instead of going negative.
  EXPECT_EQ(ExportPopup::titleRect(QRectF(0, 0, 5, 32), bounds).width(), 0);
  EXPECT_DOUBLE_EQ(ExportPopup::chevronOpacity(false), 0.35);
}

TEST_F(ExportOptionsTest, TheLayoutFollowsTheWidthAndTheFormat) {
  make();
  // Qt holds back resize events for a hidden widget, so the form must be shown for the new width
  // to reach its layout.
  form->show();
  form->resize(800, 650);
  EXPECT_EQ(form->intro().font(), systemFont(12));
  form->resize(850, 650);
  EXPECT_EQ(form->intro().font(), systemFont(14));
  selectFormat(1);
  // A copy of the slider's place while JPEG is chosen; it is still needed after the switch to PNG
  // hides the slider.
  const QRect slider = form->qualityControl().geometry();
  EXPECT_GE(slider.width(), 70);
  // QRect's right() is the last pixel inside, so 1 is added to reach the edge before the gap of 6.
  EXPECT_EQ(form->qualityValue().geometry().left(), slider.right() + 1 + 6);
  selectFormat(0);
  // With the slider gone, the read-out moves into its place, 10 in from where it began.
  EXPECT_EQ(form->qualityValue().geometry().left(), slider.left() + 10);
}

TEST_F(ExportOptionsTest, Screenshots) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR not set";
  QImage image(1200, 800, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(236, 240, 246));
  {
    // The painter lives in its own block, so it has finished with the image before the image goes
    // into the document.
    QPainter painter(&image);
    painter.fillRect(QRect(60, 60, 500, 300), QColor(66, 133, 244));
    painter.fillRect(QRect(620, 420, 500, 300), QColor(244, 160, 0));
  }
  CaptureDocument::Setup setup{ImageRef::make(image)};
  setup.composition = Composition::defaults();
  const CaptureSnapshot snapshot = CaptureDocument::make(std::move(setup))->snapshot();
  for (const auto& [appearance, name] :
       {std::pair{Appearance::light, "light"}, std::pair{Appearance::dark, "dark"}}) {
    for (int segment : {0, 1}) {
      make(snapshot);
      AppearanceManager::shared().setWidgetAppearance(form.get(), appearance);
      form->resize(900, 650);
      selectFormat(segment);
      // Far more than the pause needs, so the picture shows a finished preview and not the
      // estimating state.
      loop.advance(3s);
      form->show();
      QImage shot(form->size() * 2, QImage::Format_ARGB32_Premultiplied);
      // Twice the pixels at a ratio of 2 draws the form at its normal size with double the detail.
      shot.setDevicePixelRatio(2);
      form->render(&shot);
      EXPECT_TRUE(shot.save(QString::fromUtf8(folder) + "/export-form-" +
                            (segment ? "jpeg-" : "png-") + name + ".png"));
      form->hide();
    }
  }
}

}  // namespace
}  // namespace quillmark
