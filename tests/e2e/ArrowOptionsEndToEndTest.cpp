// The arrow and counter inspectors in the editor as the shell opens it,
// driven by xdotool: a style card, a head style from its menu and the arrow tool's key
// each become one named undo step. With QUILLMARK_SCREENSHOT_DIR set it also
// saves the arrow inspector per style and path, the counter inspector, the
// arrow icons at 1× and 2×, an open font menu and the banner icon pop-up,
// light and dark.

#include "app/chrome/ControlImage.h"
#include "app/editor/options/ArrowOptionIcons.h"
#include "app/editor/options/ShapeChoiceButton.h"
#include "app/editor/options/ToolOptionBannerButton.h"
#include "app/editor/options/ToolOptionPopup.h"
#include "app/model/ArrowAppearance.h"
#include "platform/appearance/AppearanceManager.h"
#include "tests/e2e/EditorOptionsEndToEnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QScreen>

namespace quillmark {
namespace {

using e2e::clickAt;
using e2e::tagged;
using test::waitFor;
using test::xdotool;

class ArrowOptionsEndToEnd : public e2e::EditorOptionsEndToEnd {
 protected:
  ArrowOptionsEndToEnd() : EditorOptionsEndToEnd("arrow-options-e2e") {}
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    Annotation arrow(Tool::arrow, {200, 500}, {700, 250});
    arrow.apply(appearance(ArrowPreset::basic));
    ASSERT_NO_FATAL_FAILURE(open(arrow, [&] { return tagged<QAbstractButton>(options(), 4002); }));
  }
};

TEST_F(ArrowOptionsEndToEnd, AStyleCardAndAHeadFromItsMenuAreEachOneNamedStep) {
  const std::size_t steps = undo().undoStepCount();
  ASSERT_TRUE(click(*tagged<QAbstractButton>(options(), 4000 + int(ArrowPreset::cartoon))));
  ASSERT_TRUE(waitFor([&] { return shown().arrowPreset == ArrowPreset::cartoon; }));
  EXPECT_EQ(undo().undoStepCount(), steps + 1);
  EXPECT_EQ(undo().undoActionName(), "Apply Cartoon Arrow Style");
  test::settle(300);

  auto* popup = tagged<ToolOptionPopup>(options(), 20);
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(click(*popup));
  ASSERT_TRUE(waitFor([&] { return popup->isMenuOpen(); }));
  QMenu* menu = popup->menu();
  QAction* open = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == QStringLiteral("Open")) open = action;
  }
  ASSERT_NE(open, nullptr);
  ASSERT_TRUE(clickAt(menu->mapToGlobal(menu->actionGeometry(open).center())));
  ASSERT_TRUE(waitFor([&] { return shown().arrowHead == ArrowHeadStyle::open; }));
  EXPECT_EQ(undo().undoStepCount(), steps + 2);
  EXPECT_FALSE(undo().undoActionName().empty());
  ASSERT_TRUE(undo().undo());
  EXPECT_NE(shown().arrowHead, ArrowHeadStyle::open);
  EXPECT_EQ(shown().arrowPreset, ArrowPreset::cartoon);
}

TEST_F(ArrowOptionsEndToEnd, TheArrowKeyCyclesThePresetAsOneStepAndCtrlZRestoresIt) {
  controller->editor()->canvas().setFocus();
  test::settle(200);
  const std::size_t steps = undo().undoStepCount();
  ASSERT_TRUE(xdotool({"key", "a"}));
  ASSERT_TRUE(waitFor([&] { return shown().arrowPreset == ArrowPreset::handDrawn; }));
  EXPECT_EQ(undo().undoStepCount(), steps + 1);
  EXPECT_EQ(undo().undoActionName(), "Apply Hand-drawn Arrow Style");
  test::settle(200);
  ASSERT_TRUE(xdotool({"key", "ctrl+z"}));
  ASSERT_TRUE(waitFor([&] { return shown().arrowPreset == ArrowPreset::basic; }));
  EXPECT_EQ(undo().undoStepCount(), steps);
  EXPECT_TRUE(waitFor([&] {
    auto* basic = tagged<QAbstractButton>(options(), 4000);
    return basic && basic->isChecked();
  }));
}

TEST_F(ArrowOptionsEndToEnd, ACounterTreatmentWithItsSchemeIsOneUndoStep) {
  Annotation counter(Tool::counter, {600, 600}, {600, 600});
  counter.number = 1;
  const Uuid counterID = counter.id;
  document->addAnnotation(counter);
  EditorWindowController& editor = *controller->editor();
  editor.selectTool(Tool::counter, true, true);
  editor.canvas().setSelectedID(counterID);
  editor.selectionDidChange();
  ASSERT_TRUE(waitFor([&] { return tagged<QAbstractButton>(options(), 1303) != nullptr; }));
  test::settle(300);
  const std::size_t steps = undo().undoStepCount();
  ASSERT_TRUE(click(*tagged<QAbstractButton>(options(), 1303)));
  auto find = [&] {
    for (const Annotation& a : document->annotations()) {
      if (a.id == counterID) return a;
    }
    return counter;
  };
  ASSERT_TRUE(waitFor([&] { return find().counterTreatment == CounterTreatment::outlineSquare; }));
  EXPECT_EQ(find().counterBackground, Ink::clear);
  EXPECT_EQ(find().counterBorder, Ink::systemBlue);
  EXPECT_EQ(undo().undoStepCount(), steps + 1);
  ASSERT_TRUE(undo().undo());
  EXPECT_EQ(find().counterTreatment, counter.counterTreatment);
  EXPECT_EQ(find().counterBackground, counter.counterBackground);
}

// --- Screenshots -------------------------------------------------------------

class ArrowOptionsScreenshots : public ::testing::Test {
 protected:
  void SetUp() override {
    QUILLMARK_REQUIRE_DISPLAY();
    folder = QString::fromUtf8(qgetenv("QUILLMARK_SCREENSHOT_DIR"));
    if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  }
  void TearDown() override { AppearanceManager::shared().setApplicationAppearance(std::nullopt); }
  void save(QWidget& window, const QString& name) {
    test::settle(300);
    window.screen()->grabWindow(window.winId()).save(folder + "/" + name + ".png");
  }
  QString folder;
};

TEST_F(ArrowOptionsScreenshots, InspectorsIconsAndPopups) {
  for (const Appearance look : {Appearance::light, Appearance::dark}) {
    AppearanceManager::shared().setApplicationAppearance(look);
    const QString suffix = look == Appearance::dark ? "-dark" : "-light";
    EditorToolOptionsView view;
    view.resize(290, 1400);
    view.show();
    for (int raw = 0; raw < 4; ++raw) {
      Annotation arrow(Tool::arrow, {100, 300}, {400, 150});
      arrow.apply(appearance(ArrowPreset(raw)));
      view.configure(Tool::arrow, arrow, true, Uuid::random(), Size{1600, 900}, 2);
      save(view, "arrow-style-" + QString::number(raw) + suffix);
    }
    for (int raw = 0; raw < 4; ++raw) {
      Annotation arrow(Tool::arrow, {100, 300}, {400, 150});
      arrow.arrowPathStyle = ArrowPathStyle(raw);
      arrow.arrowHead = raw == 3 ? ArrowHeadStyle::doubleOpen : ArrowHeadStyle::filled;
      view.configure(Tool::arrow, arrow, true, std::nullopt, Size{1600, 900}, 2);
      save(view, "arrow-path-" + QString::number(raw) + suffix);
    }
    Annotation counter(Tool::counter, {50, 50}, {50, 50});
    counter.counterRotation = 7;
    view.resize(290, 800);
    view.configure(Tool::counter, counter, true, Uuid::random(), Size{1600, 900}, 2);
    save(view, "counter" + suffix);

    // The icons at 1× and 2×.
    for (const double ratio : {1.0, 2.0}) {
      QImage sheet(QSize(int(300 * ratio), int(60 * ratio)), QImage::Format_ARGB32_Premultiplied);
      sheet.setDevicePixelRatio(ratio);
      sheet.fill(look == Appearance::dark ? QColor(40, 40, 44) : QColor(246, 246, 246));
      {
        DrawingAppearanceScope scope(look);
        QPainter painter(&sheet);
        const QColor ink = look == Appearance::dark ? Qt::white : Qt::black;
        double x = 4;
        for (int raw = 0; raw < EnumerationRange<ArrowHeadStyle>::count; ++raw) {
          ArrowOptionIcons::headIconImage(ArrowHeadStyle(raw))
              .drawTinted(painter, QRectF(x, 4, 24, 16), ink);
          x += 30;
        }
        ArrowOptionIcons::image(ArrowOptionIcon::fade).drawTinted(painter, QRectF(4, 28, 32, 14), ink);
        ArrowOptionIcons::image(ArrowOptionIcon::solid)
            .drawTinted(painter, QRectF(44, 28, 32, 14), ink);
        for (int d = -1; d <= 1; ++d) {
          ArrowOptionIcons::curvatureIcon(d).draw(painter, QRectF(90 + (d + 1) * 40, 28, 34, 17));
        }
      }
      sheet.save(folder + "/arrow-icons-" + QString::number(int(ratio)) + "x" + suffix + ".png");
    }

    // Banner style cards, compact and gallery.
    {
      QWidget cards;
      cards.resize(560, 200);
      auto* grid = new QGridLayout(&cards);
      const TextBannerStyle styles[] = {TextBannerStyle::none,        TextBannerStyle::white,
                                        TextBannerStyle::warning,     TextBannerStyle::gradientText,
                                        TextBannerStyle::titleSoft,   TextBannerStyle::neon,
                                        TextBannerStyle::handwritten, TextBannerStyle::markerNote};
      int column = 0;
      for (const TextBannerStyle style : styles) {
        auto* compact = ToolOptionBannerButton::makeCard(style, column == 1, true, false, 0, 30);
        compact->setFixedWidth(62);
        grid->addWidget(compact, 0, column);
        grid->addWidget(ToolOptionBannerButton::makeCard(style, column == 2, false, true, 64, 44),
                        1, column);
        ++column;
      }
      auto* shape = new ShapeChoiceButton(QStringLiteral("Rounded rectangle"), 11);
      shape->setFixedSize(70, 70);
      shape->setState(true);
      grid->addWidget(shape, 2, 0);
      cards.show();
      save(cards, "banner-cards" + suffix);
    }

    // An open font menu and the banner icon pop-up.
    QWidget window;
    window.resize(320, 80);
    auto* layout = new QHBoxLayout(&window);
    auto* fonts = new TextFontPicker();
    fonts->setFixedSize(150, 24);
    fonts->selectFont(QStringLiteral("Futura-Medium"));
    auto* icons = new BannerIconPopup();
    icons->addOptionItem(QStringLiteral("None"), -1,
                         ControlImage::symbol(QStringLiteral("nosign"), 13).asTemplate(true));
    icons->addOptionItem(QStringLiteral("Warning"), 1,
                         ControlImage::symbol(QStringLiteral("exclamationmark.triangle.fill"), 13)
                             .asTemplate(true));
    icons->setCurrentIndex(1);
    icons->setFixedSize(130, 24);
    layout->addWidget(fonts);
    layout->addWidget(icons);
    window.show();
    save(window, "popups" + suffix);
    fonts->showPopup();
    ASSERT_TRUE(waitFor([&] { return fonts->isMenuOpen(); }));
    save(*fonts->menu(), "font-menu" + suffix);
    fonts->hidePopup();
    icons->showPopup();
    ASSERT_TRUE(waitFor([&] { return icons->isMenuOpen(); }));
    save(*icons->menu(), "banner-icon-menu" + suffix);
    icons->hidePopup();
  }
}

}  // namespace
}  // namespace quillmark
