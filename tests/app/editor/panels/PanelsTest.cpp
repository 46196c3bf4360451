#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorResetButton.h"
#include "app/chrome/InspectorSegmentedControl.h"
#include "app/chrome/ScrollIndicators.h"
#include "app/editor/options/MarkedTextField.h"
#include "app/editor/panels/CompositionGalleries.h"
#include "app/editor/panels/CompositionSidebar.h"
#include "app/editor/panels/CompositionSwatches.h"
#include "app/editor/panels/EditorWatermarkOptionsView.h"
#include "app/model/ImageRef.h"
#include "platform/appearance/AppearanceManager.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>


namespace quillmark {
namespace {

CaptureSnapshot snapshotOf(QSize size, const Composition& composition = {}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(40, 90, 160));
  CaptureSnapshot snapshot{Uuid(), 0, ImageRef::make(std::move(image))};
  snapshot.composition = composition;
  return snapshot;
}

TEST(IntegerOptionSlider, StepsToWholeValuesInsideTheRange) {
  struct Case {
    double value;
    double stored;
  };
  const Case cases[] = {{2.5, 3}, {3.5, 4}, {-0.4, 0}, {-3, 0}, {9.6, 6}, {4.49, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    WidescreenSlider slider;
    slider.setRange(0, 6);
    int sent = 0;
    QObject::connect(&slider, &MagnitudeSlider::triggered, [&] { ++sent; });
    EXPECT_TRUE(slider.setWholeValue(c.value));
    EXPECT_EQ(slider.value(), c.stored);
    EXPECT_EQ(sent, 1);
  }
  WidescreenSlider slider;
  slider.setRange(0, 6);
  slider.setValue(2);
  EXPECT_FALSE(slider.setWholeValue(NAN));
  EXPECT_EQ(slider.value(), 2);
  // Nobody handles the action: the value is stored but the step reports false.
  EXPECT_FALSE(slider.setWholeValue(3));
}

TEST(IntegerOptionSlider, KeysAndAssistiveStepsMoveByOne) {
  struct Case {
    int key;
    double expected;
  };
  const Case cases[] = {{Qt::Key_Up, 4},   {Qt::Key_Right, 4}, {Qt::Key_Down, 2},
                        {Qt::Key_Left, 2}, {Qt::Key_Home, 0},  {Qt::Key_End, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    BorderWidthSlider slider;
    slider.setRange(0, 6);
    slider.setValue(3);
    int sent = 0;
    QObject::connect(&slider, &MagnitudeSlider::triggered, [&] { ++sent; });
    QTest::keyClick(&slider, Qt::Key(c.key));
    EXPECT_EQ(slider.value(), c.expected);
    EXPECT_EQ(sent, 1);
  }
  BorderWidthSlider slider;
  slider.setRange(0, 6);
  slider.setValue(6);
  int sent = 0;
  QObject::connect(&slider, &MagnitudeSlider::triggered, [&] { ++sent; });
  // At the top, Up still sends.
  QTest::keyClick(&slider, Qt::Key_Up);
  EXPECT_EQ(slider.value(), 6);
  EXPECT_EQ(sent, 1);
  EXPECT_TRUE(slider.accessibilityPerformDecrement());
  EXPECT_EQ(slider.value(), 5);
  slider.setEnabled(false);
  QTest::keyClick(&slider, Qt::Key_Home);
  EXPECT_FALSE(slider.accessibilityPerformIncrement());
  EXPECT_EQ(slider.value(), 5);

  WidescreenSlider widescreen;
  widescreen.setRange(0, 6);
  widescreen.setValue(3);
  EXPECT_EQ(widescreen.accessibilityValueDescription(),
            "Extra canvas width: 60% of the image's shorter edge");
}

TEST(ImageBorderSwatch, PreviewFrameWidthFollowsTheBorderWidth) {
  const std::pair<double, double> cases[] = {{0, 4}, {20, 4.5}, {72, 5.397}, {10000, 6}};
  for (const auto& [width, expected] : cases) {
    ImageBorderSwatch swatch(ImageBorderStyle::gradient);
    swatch.setContextBorderWidth(width);
    EXPECT_NEAR(swatch.previewBorderWidth(), expected, 0.001) << width;
  }
  EXPECT_EQ(ImageBorderSwatch(ImageBorderStyle::neon).previewInset(), 3);
  EXPECT_EQ(ImageBorderSwatch(ImageBorderStyle::gradient).previewInset(), 2);
}

TEST(CompositionGalleries, CollapsedAndExpandedLists) {
  std::vector<int> backdrops;
  for (Background b : galleryBackdrops(false)) backdrops.push_back(rawValue(b));
  EXPECT_EQ(backdrops, (std::vector<int>{0, 1, 3, 5, 4, 10, 11, 12, 13, 14, 6}));
  const auto expanded = galleryBackdrops(true);
  EXPECT_EQ(expanded.size(), 23u);
  EXPECT_EQ(std::count(expanded.begin(), expanded.end(), Background::sunset), 1);

  std::vector<int> frames;
  for (const auto& f : galleryFrames(false)) frames.push_back(f ? rawValue(*f) : -1);
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 17, 10, -1}));
  EXPECT_EQ(galleryFrames(true).size(), 24u);
}

TEST(CompositionSidebar, BuildsTheSectionsOfItsModeAndShowsTheDocument) {
  Composition floating;
  CompositionSidebarState state(snapshotOf({400, 300}, floating));
  CompositionSidebar sidebar(state, false, false);
  EXPECT_NE(sidebar.floatingShadowSlider, nullptr);
  EXPECT_EQ(sidebar.borderWidthSlider, nullptr);
  EXPECT_TRUE(sidebar.borderSwatches.empty());
  EXPECT_EQ(sidebar.swatches.size(), 11u);

  Composition framed;
  framed.presentationMode = ScreenshotPresentationMode::framed;
  framed.borderEnabled = false;
  framed.padding = 32.5;
  framed.crop = 0.254;
  CompositionSidebarState framedState(snapshotOf({400, 300}, framed));
  CompositionSidebar framedSidebar(framedState, false, true);
  EXPECT_EQ(framedSidebar.floatingShadowSlider, nullptr);
  ASSERT_NE(framedSidebar.borderNoneSwatch, nullptr);
  EXPECT_TRUE(framedSidebar.borderNoneSwatch->state());
  for (ImageBorderSwatch* swatch : framedSidebar.borderSwatches) EXPECT_FALSE(swatch->state());
  EXPECT_FALSE(framedSidebar.innerRoundingSlider->isEnabled());
  EXPECT_FALSE(framedSidebar.borderWidthSlider->isEnabled());
  EXPECT_EQ(framedSidebar.geometryValues.at("Padding")->text(), "33 px");
  EXPECT_EQ(framedSidebar.geometryValues.at("Crop")->text(), "25%");
  EXPECT_EQ(framedSidebar.borderSwatches.size(), 23u);
  // Refreshing for the other mode is refused: the owner rebuilds.
  EXPECT_FALSE(framedSidebar.refresh(state));
}

// A gallery's rows as its cells read: a backdrop's or frame style's raw
// value, "none" for the no-frame swatch, the disclosure button's title, and
// "" for the fillers that complete a row.
std::vector<std::vector<std::string>> galleryRows(QAbstractButton& disclosure) {
  QLayout* row = nullptr;
  QLayout* stack = nullptr;
  const std::function<bool(QLayout*)> find = [&](QLayout* layout) {
    for (int i = 0; i < layout->count(); ++i) {
      QLayoutItem* item = layout->itemAt(i);
      if (item->widget() == &disclosure) {
        row = layout;
        return true;
      }
      if (QLayout* inner = item->layout()) {
        if (find(inner)) {
          if (!stack && row == inner) stack = layout;
          return true;
        }
      }
    }
    return false;
  };
  for (QWidget* widget = disclosure.parentWidget(); widget && !stack;
       widget = widget->parentWidget()) {
    if (widget->layout()) find(widget->layout());
  }
  std::vector<std::vector<std::string>> rows;
  if (!stack) return rows;
  for (int r = 0; r < stack->count(); ++r) {
    auto* cells = qobject_cast<QHBoxLayout*>(stack->itemAt(r)->layout());
    if (!cells) continue;
    std::vector<std::string> names;
    for (int c = 0; c < cells->count(); ++c) {
      QWidget* cell = cells->itemAt(c)->widget();
      if (!cell) continue;
      if (cell == &disclosure) {
        names.push_back(disclosure.text().toStdString());
      } else {
        // The swatch classes share one meta-object: told apart by type.
        std::string name;
        for (QObject* child : cell->children()) {
          if (auto* gradient = dynamic_cast<GradientSwatch*>(child)) {
            name = std::to_string(rawValue(gradient->background()));
          } else if (auto* frame = dynamic_cast<ImageBorderSwatch*>(child)) {
            name = std::to_string(rawValue(frame->style()));
          } else if (dynamic_cast<NoneBorderSwatch*>(child)) {
            name = "none";
          }
        }
        names.push_back(name);
      }
    }
    rows.push_back(names);
  }
  return rows;
}

// Both galleries in rows of four, the disclosure button last; it tells
// assistive technologies whether the gallery shows everything.
TEST(CompositionGalleries, RowsOfFourEndInADisclosureThatReportsItsState) {
  using Rows = std::vector<std::vector<std::string>>;
  Composition framed;
  framed.presentationMode = ScreenshotPresentationMode::framed;
  framed.borderEnabled = true;
  const CompositionSidebarState state(snapshotOf({400, 300}, framed));
  for (const bool expanded : {false, true}) {
    SCOPED_TRACE(expanded ? "expanded" : "collapsed");
    CompositionSidebar sidebar(state, expanded, expanded);
    ASSERT_NE(sidebar.backgroundDisclosure, nullptr);
    ASSERT_NE(sidebar.borderDisclosure, nullptr);
    for (QAbstractButton* button : {static_cast<QAbstractButton*>(sidebar.backgroundDisclosure),
                                    static_cast<QAbstractButton*>(sidebar.borderDisclosure)}) {
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
      ASSERT_NE(accessible, nullptr);
      EXPECT_TRUE(accessible->state().expandable);
      EXPECT_EQ(bool(accessible->state().expanded), expanded);
      EXPECT_EQ(accessible->text(QAccessible::Name),
                button->accessibleName().isEmpty() ? button->text() : button->accessibleName());
    }

    const Rows backdrops = galleryRows(*sidebar.backgroundDisclosure);
    const Rows frames = galleryRows(*sidebar.borderDisclosure);
    if (!expanded) {
      EXPECT_EQ(backdrops,
                (Rows{{"0", "1", "3", "5"}, {"4", "10", "11", "12"}, {"13", "14", "6", "More…"}}));
      EXPECT_EQ(frames,
                (Rows{{"0", "1", "2", "3"}, {"4", "5", "6", "7"}, {"17", "10", "none", "More…"}}));
      continue;
    }
    ASSERT_EQ(backdrops.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(backdrops.back().begin() + 2, backdrops.back().end()),
              (std::vector<std::string>{"2", "Less"}))
        << "the backdrop left out when collapsed comes last";
    ASSERT_EQ(frames.size(), 7u);
    for (std::size_t r = 0; r < 5; ++r) {
      EXPECT_EQ(std::count(frames[r].begin(), frames[r].end(), ""), 0) << r;
    }
    EXPECT_EQ(frames[5], (std::vector<std::string>{"18", "19", "24", "25"}));
    EXPECT_EQ(frames[6], (std::vector<std::string>{"Less", "", "", ""}));
  }
}

TEST(CompositionSidebar, BorderWidthMaximumFollowsTheImage) {
  const std::pair<QSize, double> cases[] = {
      {{40, 30}, 10}, {{300, 260}, 52}, {{1000, 800}, 72}};
  for (const auto& [size, maximum] : cases) {
    Composition framed;
    framed.presentationMode = ScreenshotPresentationMode::framed;
    framed.borderEnabled = true;
    CompositionSidebar sidebar(CompositionSidebarState(snapshotOf(size, framed)), false, false);
    EXPECT_EQ(sidebar.borderWidthSlider->maximum(), maximum) << size.width();
  }
}

TEST(CompositionSidebar, TheNoneBackdropAndExportingDisableTheirControls) {
  Composition none;
  none.background = Background::transparent;
  CompositionSidebar sidebar(CompositionSidebarState(snapshotOf({400, 300}, none)), false, false);
  EXPECT_FALSE(sidebar.paddingSlider->isEnabled());
  EXPECT_FALSE(sidebar.outerRoundingSlider->isEnabled());
  EXPECT_FALSE(sidebar.widescreenSlider->isEnabled());
  EXPECT_FALSE(sidebar.floatingShadowSlider->isEnabled());
  EXPECT_FALSE(sidebar.widescreenAlignmentControl->isEnabled());

  CompositionSidebarState exporting(snapshotOf({400, 300}));
  exporting.exporting = true;
  CompositionSidebar busy(exporting, false, false);
  EXPECT_FALSE(busy.backgroundResetButton->isEnabled());
  EXPECT_FALSE(busy.backgroundDisclosure->isEnabled());
  EXPECT_FALSE(busy.cropSlider->isEnabled());
  EXPECT_TRUE(busy.paddingSlider->isEnabled());
  for (GradientSwatch* swatch : busy.swatches) EXPECT_TRUE(swatch->isEnabled());
}

TEST(EditorWatermarkOptionsView, ShowsTheStyleAndReportsEdits) {
  EditorWatermarkOptionsView panel;
  Composition composition;
  panel.update(composition, false);
  // No style of its own: the default style, tiled.
  EXPECT_EQ(panel.type()->selectedSegment(), 0);
  EXPECT_TRUE(panel.single()->isHidden());
  EXPECT_FALSE(panel.tiled()->isHidden());
  EXPECT_EQ(panel.value("Scale")->text(), "100%");
  EXPECT_EQ(panel.value("Weight")->text(), "Standard");

  std::vector<WatermarkStyle> edits;
  panel.onChange = [&](const WatermarkStyle& style) { edits.push_back(style); };
  panel.type()->setSelectedSegment(1);
  panel.typeChanged();
  panel.color()->setSelectedSegment(2);
  panel.colorChanged();
  panel.positionChanged(*panel.positions()[0]);
  ASSERT_EQ(edits.size(), 3u);
  EXPECT_EQ(edits[0].type, WatermarkType::single);
  EXPECT_EQ(edits[1].colorMode, WatermarkColorMode::dark);
  EXPECT_EQ(edits[2].placement, WatermarkPlacement::topLeft);

  // A slider outside its range reaches the owner normalised.
  ToolOptionSlider& size = *panel.slider("Size");
  size.setRange(0, 500);
  size.setValue(400);
  panel.sliderChanged(size);
  EXPECT_EQ(edits.back().size, WatermarkStyle::maximumSize);
  EXPECT_EQ(panel.style().size, 400);

  EXPECT_EQ(WatermarkPlacementButton::dotFraction(WatermarkPlacement::topLeft), QPointF(0.23, 0.23));
  EXPECT_EQ(WatermarkPlacementButton::dotFraction(WatermarkPlacement::bottomRight),
            QPointF(0.23 + 0.54, 0.23 + 0.54));
}

// The sidebar's scroller is the inspector's overlay, never the toolkit's bar.
TEST(CompositionSidebar, ScrollsWithTheOverlayScrollers) {
  Composition composition;
  composition.presentationMode = ScreenshotPresentationMode::framed;
  CompositionSidebar sidebar(CompositionSidebarState(snapshotOf({800, 600}, composition)), true,
                             true);
  sidebar.resize(300, 500);
  sidebar.show();
  QCoreApplication::processEvents();
  auto* scroll = sidebar.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  ASSERT_GT(scroll->verticalScrollBar()->maximum(), 0) << "nothing to scroll";
  ScrollIndicators& indicators = sidebar.scrollIndicators();
  EXPECT_EQ(indicators.geometry(), scroll->geometry());
  sidebar.setScrollPosition(120);
  EXPECT_EQ(sidebar.scrollPosition(), 120);
  EXPECT_DOUBLE_EQ(indicators.opacity(), 1);
  EXPECT_FALSE(indicators.verticalThumb().isEmpty());
}

// The brightest pixel of the section header's symbol, beside its title.
int headerSymbolLightness(QWidget& sidebar, const QString& title) {
  QLabel* label = nullptr;
  for (QLabel* candidate : sidebar.findChildren<QLabel*>()) {
    if (candidate->text() == title) label = candidate;
  }
  if (!label || !label->parentWidget()) return -1;
  QWidget& row = *label->parentWidget();
  const QImage shot = row.grab(QRect(0, 0, label->x(), row.height())).toImage();
  int lightest = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) lightest = std::max(lightest, qGray(shot.pixel(x, y)));
  }
  return lightest;
}

TEST(CompositionSidebar, HeaderSymbolsFollowASwitchOfAppearance) {
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  for (const bool framed : {false, true}) {
    SCOPED_TRACE(framed ? "framed" : "floating");
    Composition composition;
    composition.presentationMode =
        framed ? ScreenshotPresentationMode::framed : ScreenshotPresentationMode::floating;
    AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
    CompositionSidebar sidebar(CompositionSidebarState(snapshotOf({800, 600}, composition)),
                               framed, framed);
    sidebar.resize(300, 1900);
    sidebar.show();
    QCoreApplication::processEvents();
    AppearanceManager::shared().setSystemAppearanceOverride(Appearance::dark);
    QCoreApplication::processEvents();
    const QStringList titles = framed ? QStringList{QStringLiteral("Background"),
                                                    QStringLiteral("Borders")}
                                      : QStringList{QStringLiteral("Background")};
    for (const QString& title : titles) {
      // The dark text colour's symbol is light, as its title is.
      EXPECT_GT(headerSymbolLightness(sidebar, title), 180) << title.toStdString();
    }
  }
  AppearanceManager::shared().setSystemAppearanceOverride(std::nullopt);
}

// Screenshots for looking at, written only where asked.
TEST(CompositionPanels, SavesScreenshotsLightAndDark) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR is not set";
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  const QString out = QString::fromUtf8(folder);
  for (const auto& [appearance, name] :
       {std::pair{Appearance::light, "light"}, {Appearance::dark, "dark"}}) {
    AppearanceManager::shared().setSystemAppearanceOverride(appearance);
    const auto shoot = [&](QWidget& view, QSize size, const QString& file) {
      QPalette palette;
      palette.setColor(QPalette::Window,
                       appearance == Appearance::dark ? QColor(30, 33, 40) : QColor(246, 248, 252));
      view.setPalette(palette);
      view.setAutoFillBackground(true);
      view.resize(size);
      view.show();
      QCoreApplication::processEvents();
      view.grab().save(out + QStringLiteral("/%1-%2.png").arg(file, QString::fromUtf8(name)));
    };
    for (const bool isFramed : {false, true}) {
      Composition composition;
      composition.presentationMode =
          isFramed ? ScreenshotPresentationMode::framed : ScreenshotPresentationMode::floating;
      composition.borderEnabled = isFramed;
      composition.widescreenLevel = 2;
      composition.crop = 0.2;
      CompositionSidebar sidebar(CompositionSidebarState(snapshotOf({800, 600}, composition)),
                                 isFramed, isFramed);
      shoot(sidebar, {300, 1900}, isFramed ? "sidebar-framed-expanded" : "sidebar-floating");
      // Built in the other appearance and switched to this one; a short one
      // scrolled, with its scroller showing.
      const Appearance other = appearance == Appearance::dark ? Appearance::light : Appearance::dark;
      AppearanceManager::shared().setSystemAppearanceOverride(other);
      CompositionSidebar switched(CompositionSidebarState(snapshotOf({800, 600}, composition)),
                                  isFramed, isFramed);
      switched.resize(300, 700);
      switched.show();
      QCoreApplication::processEvents();
      AppearanceManager::shared().setSystemAppearanceOverride(appearance);
      switched.setScrollPosition(200);
      shoot(switched, {300, 700},
            isFramed ? "sidebar-framed-switched" : "sidebar-floating-switched");
    }
    for (const bool single : {false, true}) {
      for (const bool on : {false, true}) {
        Composition composition;
        if (on) composition.customWatermark = QStringLiteral("Made with care");
        WatermarkStyle style;
        style.type = single ? WatermarkType::single : WatermarkType::tiled;
        composition.watermarkStyle = style;
        EditorWatermarkOptionsView panel;
        panel.content()->setText(composition.customWatermark);
        panel.update(composition, false);
        shoot(panel, {300, 900},
              QStringLiteral("watermark-%1-%2").arg(single ? "single" : "tiled", on ? "on" : "off"));
      }
    }
    {
      // The watermark panel built in the other appearance and switched.
      const Appearance other = appearance == Appearance::dark ? Appearance::light : Appearance::dark;
      AppearanceManager::shared().setSystemAppearanceOverride(other);
      Composition composition;
      composition.customWatermark = QStringLiteral("Made with care");
      EditorWatermarkOptionsView panel;
      panel.content()->setText(composition.customWatermark);
      panel.update(composition, false);
      panel.resize(300, 900);
      panel.show();
      QCoreApplication::processEvents();
      AppearanceManager::shared().setSystemAppearanceOverride(appearance);
      shoot(panel, {300, 900}, QStringLiteral("watermark-switched"));
    }
  }
  AppearanceManager::shared().setSystemAppearanceOverride(std::nullopt);
}

}  // namespace
}  // namespace quillmark
