// Interface text everywhere is the control kit's face at the size its design
// gives, in logical pixels, whatever the screen's resolution. The suite runs
// once at the screen's own 96 dpi and once more at 192 (QT_FONT_DPI).

#include "app/canvas/CanvasContainer.h"
#include "app/canvas/PDFPagePicker.h"
#include "app/capture/SelectionHUD.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ResetEditsConfirmation.h"
#include "app/editor/EditorPanels.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/output/CopyConfirmationToast.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/settings/AppSettings.h"
#include "app/shell/ShellWindows.h"
#include "app/updates/AppUpdates.h"
#include "app/updates/UpdateReminderView.h"
#include "platform/appearance/Appearance.h"
#include "platform/defaults/UserDefaults.h"
#include "tests/app/shell/TextRecorder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QScreen>

#include <functional>
#include <memory>
#include <vector>

namespace quillmark {
namespace {

using test::DrawnText;
using test::TextRecorder;

// The text's size in logical pixels, however the font states it.
double logicalPixels(const QFont& font) {
  // Qt reports a pixel size of -1 for a font that was set in points, so such a font is converted
  // here: 9 points are 9 × 96 / 72 = 12 pixels at 96 dpi, but 24 at 192. A text whose size was
  // fixed in points can therefore match its design size in one run and not in the other.
  if (font.pixelSize() > 0) return font.pixelSize();
  return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72;
}

// The family a text must resolve to. The test compares the resolved family with that of systemFont
// for one value and of monospacedDigitSystemFont for the other.
enum class Face : int { system = 0, monospacedDigits = 1 };

// One expectation about one text of a view. The view string only labels a failure; the text picks
// the drawn piece to measure, so it has to be distinctive enough that no earlier piece in the same
// view starts with it.
struct Row {
  const char* view;
  QString text;  // the start of the drawn text; empty for the view's own font
  double pixels;
  QFont::Weight weight;
  Face face;
};

// Holds what the table's factories work on, one instance for the whole test. Members are destroyed
// in reverse order, so the owned widgets go before the updates, settings and defaults that some of
// them were given by reference; keep those declared above them.
struct Views {
  UserDefaults defaults{"interface-text"};
  AppSettings settings{defaults};
  std::unique_ptr<EditorWindowController> editor;
  std::unique_ptr<AppUpdates> updates;
  std::vector<std::unique_ptr<QWidget>> owned;
  std::unique_ptr<ResetEditsConfirmation> confirmation;

  // The image gives the editor a document to show, and the announced version is what the reminder
  // rows look for: "2.4" must appear as "Quillmark 2.4".
  Views() {
    QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::darkCyan);
    editor = std::make_unique<EditorWindowController>(
        CaptureDocument::make(CaptureDocument::Setup{ImageRef::make(std::move(image))}), settings);
    updates = std::make_unique<AppUpdates>(true, defaults);
    updates->start();
    updates->noteAvailableUpdate("2.4", "240");
  }

  // Takes over a widget that has no parent and hands the same pointer back as a plain QWidget.
  // Callers that need the concrete class cast it back, which is valid because they created the
  // object in the same expression.
  QWidget* own(QWidget* widget) {
    owned.emplace_back(widget);
    return widget;
  }
};

// Each view with the texts it draws, the sizes its design gives them in
// points (logical pixels here) and their weights.
const std::vector<std::pair<std::function<QWidget*(Views&)>, std::vector<Row>>>& table() {
  // Built once, on the first call. The factories only run when the test calls them, in this order
  // and on one shared Views, so what one of them changes in the editor is still there for the
  // next.
  static const std::vector<std::pair<std::function<QWidget*(Views&)>, std::vector<Row>>> rows = {
      {[](Views& views) -> QWidget* {
         CanvasContainer& container = views.editor->container();
         container.zoomPercentage().setText(QStringLiteral("100%"));
         return &container.zoomPercentage();
       },
       {{"zoom read-out", "100%", 12, QFont::Medium, Face::monospacedDigits}}},
      {[](Views& views) -> QWidget* {
         QLabel& label = views.editor->container().imageDimensions();
         label.resize(200, 18);
         label.setText(QStringLiteral("1440 × 900 px"));
         return &label;
       },
       {{"image size", "1440", 12.5, QFont::Normal, Face::system}}},
      {[](Views& views) -> QWidget* {
         // With an empty text in its row, the picker's own font is checked and nothing it draws is
         // searched.
         PDFPagePicker& picker = views.editor->container().pdfPagePicker();
         picker.resize(104, 32);
         return &picker;
       },
       {{"PDF page read-out", {}, 12, QFont::Medium, Face::monospacedDigits}}},
      {[](Views& views) -> QWidget* {
         auto* panel = static_cast<EditorToolOptionsView*>(views.own(new EditorToolOptionsView()));
         panel->configure(Tool::arrow, Annotation(Tool::arrow, {}, {}), true, std::nullopt,
                          Size{100, 100}, 1);
         panel->resize(300, 400);
         return panel;
       },
       {{"tool options heading", "Arrow", 14, QFont::DemiBold, Face::system},
        {"tool options reset", "Reset Settings", 13, QFont::Medium, Face::system}}},
      {[](Views& views) -> QWidget* {
         views.editor->showScreenshotSetupBanner(true);
         QWidget& banner = views.editor->screenshotSetupBanner();
         banner.resize(900, 44);
         return &banner;
       },
       {{"screenshot setup banner", "Screenshots are off", 15, QFont::Normal, Face::system}}},
      {[](Views& views) -> QWidget* {
         auto* reminder = static_cast<UpdateReminderView*>(
             views.own(new UpdateReminderView(*views.updates, UpdateReminderView::Style::canvas)));
         reminder->resize(640, 64);
         return reminder;
       },
       {{"canvas reminder title", "Quillmark 2.4", 13, QFont::DemiBold, Face::system},
        {"reminder detail", "See what", 11.5, QFont::Normal, Face::system},
        {"reminder button", "View Update", 13, QFont::Medium, Face::system}}},
      {[](Views& views) -> QWidget* {
         auto* reminder = static_cast<UpdateReminderView*>(
             views.own(new UpdateReminderView(*views.updates, UpdateReminderView::Style::welcome)));
         reminder->resize(640, 64);
         return reminder;
       },
       {{"welcome reminder title", "Quillmark 2.4", 14, QFont::DemiBold, Face::system}}},
      {[](Views& views) -> QWidget* {
         auto* hud = static_cast<SelectionHUD*>(views.own(new SelectionHUD(nullptr)));
         hud->show(QStringLiteral("640 × 480"), QStringLiteral("Drag to select"), true);
         return hud;
       },
       {{"selection read-out", "640", 13, QFont::Medium, Face::monospacedDigits},
        {"selection hint", "Drag to select", 12, QFont::Normal, Face::system}}},
      {[](Views& views) -> QWidget* {
         // The same class without a hint. Its label is expected at 12 in the system face, while
         // the read-out of the entry above is expected at 13 in the digits' face.
         auto* hud = static_cast<SelectionHUD*>(views.own(new SelectionHUD(nullptr)));
         hud->show(QStringLiteral("Window"), std::nullopt, false);
         return hud;
       },
       {{"selection label", "Window", 12, QFont::Medium, Face::system}}},
      {[](Views& views) -> QWidget* {
         auto* overlay = views.own(new ImageImportDropOverlay(true));
         overlay->resize(700, 500);
         return overlay;
       },
       // A 700 × 500 overlay holds the full-size card.
       {{"drop overlay title", "Drop image or PDF here", 25, QFont::Bold, Face::system},
        {"drop overlay message", "Release to replace", 16, QFont::Normal, Face::system},
        {"drop overlay undo hint", "You can undo", 13, QFont::Normal, Face::system}}},
      {[](Views& views) -> QWidget* {
         auto* window = views.own(new SettingsWindowController(views.settings));
         window->resize(920, 718);
         // The pages are built for the width the window is laid out at.
         window->show();
         // Showing posts layout and polish events; they have to be delivered before the render, or
         // the window would be drawn as it was before its layout.
         QCoreApplication::processEvents();
         return window;
       },
       {{"settings sidebar tagline", "Capture. Explain. Share.", 11.5, QFont::Normal,
         Face::system},
        {"settings sidebar heading", "Quillmark", 18, QFont::DemiBold, Face::system}}},
      {[](Views&) -> QWidget* {
         // The toast is one shared object, so it is not passed to own(); the test dismisses it at
         // its end instead.
         CopyConfirmationToast& toast = CopyConfirmationToast::shared();
         toast.show(nullptr, Appearance::light);
         return &toast.panel();
       },
       {{"copy toast title", "Copied to Clipboard", 14, QFont::DemiBold, Face::system},
        {"copy toast message", "Your screenshot is ready", 12, QFont::Normal, Face::system}}},
  };
  return rows;
}

TEST(InterfaceText, EveryViewDrawsTheKitsFaceAtItsDesignSizeInLogicalPixels) {
  // The variable is set only in the run with a chosen resolution. If the platform ignored it, that
  // run would measure the ordinary resolution again and prove nothing about scaling, so the test
  // stops here.
  if (const QByteArray dpi = qgetenv("QT_FONT_DPI"); !dpi.isEmpty()) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), dpi.toDouble())
        << "the screen must take the resolution asked for";
  }
  // QFontInfo tells the family the font system really picked, not the one asked for, so a missing
  // font that was silently replaced shows up. The two families must also differ, or the face check
  // below could not tell them apart.
  const QString systemFamily = QFontInfo(systemFont(13)).family();
  const QString digitsFamily = QFontInfo(monospacedDigitSystemFont(13)).family();
  ASSERT_EQ(systemFamily, QStringLiteral("Inter"));
  ASSERT_NE(digitsFamily, systemFamily);

  Views views;
  for (const auto& [make, rows] : table()) {
    QWidget* view = make(views);
    ASSERT_NE(view, nullptr) << rows.front().view;
    // A widget that was never shown has not been polished, and its font may still lack what the
    // style sets.
    view->ensurePolished();
    // The recorder is painted on like a picture and keeps each text with its font. The size is
    // raised to at least 1 × 1 so that there is a surface even for a view without one.
    TextRecorder recorder(view->size().expandedTo(QSize(1, 1)));
    view->render(&recorder);
    for (const Row& row : rows) {
      SCOPED_TRACE(row.view);
      const DrawnText own{{}, view->font()};
      const DrawnText* drawn = row.text.isEmpty() ? &own : nullptr;
      // The text itself when it is drawn whole, else the first that starts
      // with it (a label the layout shortened or wrapped).
      for (const DrawnText& text : recorder.texts()) {
        // The first exact match wins. Looking for it before any prefix keeps the heading
        // "Quillmark" from being taken for a longer text that begins with the same word.
        if (!drawn && text.text == row.text) drawn = &text;
      }
      for (const DrawnText& text : recorder.texts()) {
        if (drawn) break;
        if (!text.text.trimmed().isEmpty() && text.text.startsWith(row.text)) drawn = &text;
      }
      ASSERT_NE(drawn, nullptr) << "nothing drawn starting with " << row.text.toStdString();
      // The expected number is the same at every resolution. The tolerance absorbs the rounding of
      // the conversion from points: 12.5 pixels are 9.375 points at 96 dpi.
      EXPECT_NEAR(logicalPixels(drawn->font), row.pixels, 0.01);
      EXPECT_EQ(drawn->font.weight(), row.weight);
      EXPECT_EQ(QFontInfo(drawn->font).family(),
                row.face == Face::system ? systemFamily : digitsFamily);
    }
  }
  CopyConfirmationToast::shared().dismiss();
}

}  // namespace
}  // namespace quillmark
