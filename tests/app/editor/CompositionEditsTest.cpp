#include "EditorTestSupport.h"
#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorResetButton.h"
#include "app/chrome/HandCursorSwitch.h"
#include "app/chrome/ScreenshotPresentationButton.h"
#include "app/editor/EditorPanels.h"
#include "app/editor/options/MarkedTextField.h"
#include "app/model/CaptureUndoManager.h"

#include <QBoxLayout>
#include <QInputMethodEvent>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace quillmark {
namespace {

Composition stored(const EditorFixture& f) { return f.settings->compositionDefaults(); }

void framed(EditorFixture& f) {
  f.editor->presentationChanged(1);
  f.editor->imageBorderChanged(ImageBorderStyle::gradient);
  f.document->undo().removeAllActions();
}

// Every handler: one step with its name, written into the document and the
// stored defaults; undo restores both and redo brings the change back under
// the same name.
TEST(CompositionEdits, EveryHandlerIsOneNamedStepOnDocumentAndDefaults) {
  struct Case {
    const char* name;
    std::function<void(EditorFixture&)> setup;
    std::function<void(EditorWindowController&)> act;
    std::function<void(const Composition& document, const Composition& saved)> check;
  };
  const Case cases[] = {
      {"Screenshot Presentation", nullptr,
       [](EditorWindowController& e) { e.presentationChanged(1); },
       [](const Composition& d, const Composition& s) {
         EXPECT_EQ(d.presentationMode, ScreenshotPresentationMode::framed);
         EXPECT_EQ(s.presentationMode, ScreenshotPresentationMode::framed);
       }},
      {"Background", nullptr, [](EditorWindowController& e) { e.backgroundChanged(3); },
       [](const Composition& d, const Composition& s) {
         EXPECT_EQ(d.background, Background::coral);
         EXPECT_EQ(s.background, Background::coral);
       }},
      {"Image Border Style", framed,
       [](EditorWindowController& e) { e.imageBorderChanged(ImageBorderStyle::neon); },
       [](const Composition& d, const Composition& s) {
         EXPECT_TRUE(d.borderEnabled);
         EXPECT_EQ(d.borderStyle, ImageBorderStyle::neon);
         EXPECT_EQ(s.borderStyle, ImageBorderStyle::neon);
         EXPECT_TRUE(s.borderEnabled);
       }},
      {"Remove Image Border", framed,
       [](EditorWindowController& e) { e.imageBorderNoneChanged(); },
       [](const Composition& d, const Composition& s) {
         EXPECT_FALSE(d.borderEnabled);
         EXPECT_FALSE(s.borderEnabled);
       }},
      {"Outer Border Rounding", nullptr,
       [](EditorWindowController& e) { e.roundingChanged(85, false); },
       [](const Composition& d, const Composition& s) {
         EXPECT_EQ(d.cornerRadius, 90);
         EXPECT_EQ(s.cornerRadius, 90);
       }},
      {"Inner Border Rounding", nullptr,
       [](EditorWindowController& e) { e.roundingChanged(24, true); },
       [](const Composition& d, const Composition& s) {
         EXPECT_EQ(d.innerCornerRadius, 20);
         EXPECT_EQ(s.innerCornerRadius, 20);
       }},
      {"Border Width", framed, [](EditorWindowController& e) { e.borderWidthChanged(7.4); },
       [](const Composition& d, const Composition& s) {
         EXPECT_EQ(d.borderWidth, 7);
         EXPECT_EQ(s.borderWidth, 7);
       }},
      {"Crop", nullptr, [](EditorWindowController& e) { e.cropChanged(1.5); },
       [](const Composition& d, const Composition& s) {
         EXPECT_EQ(d.crop, 1);
         EXPECT_EQ(s.crop, 0);
       }},
      {"Widescreen", nullptr, [](EditorWindowController& e) { e.widescreenChanged(2.6); },
       [](const Composition& d, const Composition& s) {
         EXPECT_EQ(d.widescreenLevel, 3);
         EXPECT_EQ(s.widescreenLevel, 3);
       }},
      {"Align Widescreen Image",
       [](EditorFixture& f) {
         // The alignment is chosen in the shown sidebar.
         f.editor->showBackgroundSettings();
         f.editor->widescreenChanged(2);
         f.document->undo().removeAllActions();
       },
       [](EditorWindowController& e) { e.widescreenAlignmentChanged(0); },
       [](const Composition& d, const Composition& s) {
         EXPECT_EQ(d.widescreenAlignment, WidescreenAlignment::left);
         EXPECT_EQ(s.widescreenAlignment, WidescreenAlignment::left);
       }},
      {"Floating Shadow", nullptr, [](EditorWindowController& e) { e.floatingShadowChanged(37); },
       [](const Composition& d, const Composition& s) {
         EXPECT_EQ(d.floatingShadow, 40);
         EXPECT_EQ(s.floatingShadow, 40);
       }},
      {"Reset Background and Borders",
       [](EditorFixture& f) {
         f.editor->backgroundChanged(3);
         f.editor->roundingChanged(120, false);
         f.document->undo().removeAllActions();
       },
       [](EditorWindowController& e) { e.resetBackgroundSettings(); },
       [](const Composition& d, const Composition& s) {
         EXPECT_EQ(d.background, Composition::defaults().background);
         EXPECT_EQ(s.background, Composition::defaults().background);
         EXPECT_EQ(d.cornerRadius, Composition::defaults().cornerRadius);
       }},
      {"Watermark", nullptr, [](EditorWindowController& e) { e.watermarkToggled(true); },
       [](const Composition& d, const Composition& s) {
         EXPECT_FALSE(d.customWatermark.isEmpty());
         EXPECT_EQ(s.customWatermark, d.customWatermark);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f;
    if (c.setup) c.setup(f);
    const Composition beforeDocument = f.document->composition();
    const Composition beforeSaved = stored(f);
    const std::size_t steps = f.document->undo().undoStepCount();
    c.act(*f.editor);
    EXPECT_EQ(f.document->undo().undoStepCount(), steps + 1);
    EXPECT_EQ(f.document->undo().undoActionName(), c.name);
    const Composition afterDocument = f.document->composition();
    const Composition afterSaved = stored(f);
    c.check(afterDocument, afterSaved);
    ASSERT_TRUE(f.document->undo().undo());
    EXPECT_EQ(f.document->composition(), beforeDocument);
    EXPECT_EQ(stored(f), beforeSaved);
    EXPECT_EQ(f.document->undo().redoActionName(), c.name);
    ASSERT_TRUE(f.document->undo().redo());
    EXPECT_EQ(f.document->composition(), afterDocument);
    EXPECT_EQ(stored(f), afterSaved);
    EXPECT_EQ(f.document->undo().undoActionName(), c.name);
  }
}

// Equal values, exporting and a mode that disables the control change
// nothing and register nothing.
TEST(CompositionEdits, EarlyStopsChangeNothing) {
  struct Case {
    const char* what;
    std::function<void(EditorFixture&)> setup;
    std::function<void(EditorWindowController&)> act;
  };
  const Case cases[] = {
      {"shadow at its value",
       [](EditorFixture& f) {
         f.editor->floatingShadowChanged(40);
         f.document->undo().removeAllActions();
       },
       [](EditorWindowController& e) { e.floatingShadowChanged(38); }},
      {"backdrop while exporting", [](EditorFixture& f) { f.editor->setExporting(true); },
       [](EditorWindowController& e) { e.backgroundChanged(3); }},
      {"shadow while framed", framed,
       [](EditorWindowController& e) { e.floatingShadowChanged(100); }},
      {"frame while floating", nullptr,
       [](EditorWindowController& e) { e.imageBorderChanged(ImageBorderStyle::neon); }},
      {"border width while floating", nullptr,
       [](EditorWindowController& e) { e.borderWidthChanged(30); }},
      {"alignment without widescreen", nullptr,
       [](EditorWindowController& e) { e.widescreenAlignmentChanged(2); }},
      {"inner rounding framed without a frame",
       [](EditorFixture& f) {
         framed(f);
         f.editor->imageBorderNoneChanged();
         f.document->undo().removeAllActions();
       },
       [](EditorWindowController& e) { e.roundingChanged(100, true); }},
      {"intensity without a watermark", nullptr,
       [](EditorWindowController& e) { e.watermarkIntensityChanged(0.2); }},
      {"reset with nothing to reset",
       [](EditorFixture& f) {
         f.editor->resetBackgroundSettings();
         f.document->undo().removeAllActions();
       },
       [](EditorWindowController& e) { e.resetBackgroundSettings(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorFixture f;
    if (c.setup) c.setup(f);
    const Composition document = f.document->composition();
    const Composition saved = stored(f);
    const std::size_t steps = f.document->undo().undoStepCount();
    c.act(*f.editor);
    EXPECT_EQ(f.document->undo().undoStepCount(), steps);
    EXPECT_EQ(f.document->composition(), document);
    EXPECT_EQ(stored(f), saved);
  }
}

// A backdrop choice stores the backdrop and the document's frame; it stores
// the padding only when it brought the standard padding and the border width
// only when it brought a paired frame, so the stored choices survive others.
TEST(CompositionEdits, ABackdropStoresPaddingAndWidthOnlyWhenItSetThem) {
  struct Row {
    const char* what;
    double documentPadding;
    Background chosen;
    bool padding;
    bool pairing;
  };
  const Row rows[] = {
      {"another backdrop at padding 0", 0, Background::coral, true, true},
      {"the same backdrop at padding 0", 0, Background::ocean, true, false},
      {"another backdrop", 20, Background::coral, false, true},
      {"no backdrop", 20, Background::transparent, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EditorFixture f;
    Composition document = f.document->composition();
    document.background = Background::ocean;
    document.padding = row.documentPadding;
    document.borderEnabled = true;
    document.borderStyle = ImageBorderStyle::neon;
    document.borderWidth = 5;
    f.document->setComposition(document);
    Composition saved = stored(f);
    saved.background = Background::sky;
    saved.padding = 44;
    saved.borderEnabled = false;
    saved.borderStyle = ImageBorderStyle::gradient;
    saved.borderWidth = 9;
    f.settings->setCompositionDefaults(saved);
    f.document->undo().removeAllActions();
    const Composition beforeDocument = f.document->composition();
    const Composition beforeSaved = stored(f);
    ASSERT_NE(pairedBorderStyle(Background::coral), ImageBorderStyle::neon);

    f.editor->backgroundChanged(rawValue(row.chosen));
    EXPECT_EQ(f.document->undo().undoStepCount(), 1u);
    EXPECT_EQ(f.document->undo().undoActionName(), "Background");
    const ImageBorderStyle style =
        row.pairing ? *pairedBorderStyle(row.chosen) : ImageBorderStyle::neon;
    Composition expectedDocument = beforeDocument;
    expectedDocument.background = row.chosen;
    expectedDocument.borderStyle = style;
    if (row.padding) expectedDocument.padding = 32;
    if (row.pairing) expectedDocument.borderWidth.reset();
    Composition expectedSaved = beforeSaved;
    expectedSaved.background = row.chosen;
    expectedSaved.borderEnabled = true;
    expectedSaved.borderStyle = style;
    if (row.padding) expectedSaved.padding = 32;
    if (row.pairing) expectedSaved.borderWidth.reset();
    EXPECT_EQ(f.document->composition(), expectedDocument);
    EXPECT_EQ(stored(f), expectedSaved);

    ASSERT_TRUE(f.document->undo().undo());
    EXPECT_EQ(f.document->composition(), beforeDocument);
    EXPECT_EQ(stored(f), beforeSaved);
    ASSERT_TRUE(f.document->undo().redo());
    EXPECT_EQ(f.document->composition(), expectedDocument);
    EXPECT_EQ(stored(f), expectedSaved);
  }
}

// A padding change is no undo step and stores the document's framing as the
// defaults, but never its crop: the next capture would open cropped.
TEST(CompositionEdits, PaddingStoresTheFramingWithoutTheCrop) {
  EditorFixture f;
  f.editor->backgroundChanged(5);
  f.editor->cropChanged(0.5);
  const std::size_t steps = f.document->undo().undoStepCount();
  f.editor->paddingChanged(50.5);
  EXPECT_EQ(f.document->undo().undoStepCount(), steps);
  EXPECT_EQ(f.document->composition().padding, 51);
  EXPECT_EQ(f.document->composition().crop, 0.5);
  const Composition saved = stored(f);
  EXPECT_EQ(saved.padding, 51);
  EXPECT_EQ(saved.background, Background::midnight);
  EXPECT_EQ(saved.crop, 0);
  EXPECT_EQ(saved.cropOffset, (Point{0, 0}));
}

TEST(CompositionEdits, ASliderDragIsOneStepAndAKeyStepIsOneEach) {
  EditorFixture f;
  f.editor->floatingShadowChanged(40);
  const Composition startSaved = stored(f);
  f.document->undo().removeAllActions();
  f.editor->floatingShadowTracking(true);
  f.editor->floatingShadowChanged(120);
  // The defaults wait for the end of the drag.
  EXPECT_EQ(stored(f).floatingShadow, 40);
  f.editor->floatingShadowChanged(80);
  f.editor->floatingShadowTracking(false);
  EXPECT_EQ(f.document->undo().undoStepCount(), 1u);
  EXPECT_EQ(stored(f).floatingShadow, 80);
  f.document->undo().undo();
  EXPECT_EQ(f.document->composition().floatingShadow, 40);
  EXPECT_EQ(stored(f), startSaved);

  // A drag that ends where it began leaves nothing.
  f.document->undo().removeAllActions();
  f.editor->floatingShadowTracking(true);
  f.editor->floatingShadowChanged(150);
  f.editor->floatingShadowChanged(40);
  f.editor->floatingShadowTracking(false);
  EXPECT_EQ(f.document->undo().undoStepCount(), 0u);

  // Border width drags write the defaults at every step, and still leave one.
  framed(f);
  f.editor->borderWidthTracking(true);
  f.editor->borderWidthChanged(12);
  EXPECT_EQ(stored(f).borderWidth, 12);
  f.editor->borderWidthChanged(16);
  f.editor->borderWidthTracking(false);
  EXPECT_EQ(f.document->undo().undoStepCount(), 1u);
  EXPECT_EQ(f.document->undo().undoActionName(), "Border Width");

  // Keyboard steps send actions without tracking: one step each.
  f.document->undo().removeAllActions();
  f.editor->roundingChanged(70, false);
  f.editor->roundingChanged(80, false);
  EXPECT_EQ(f.document->undo().undoStepCount(), 2u);
}

TEST(CompositionEdits, TheBackdropKeyStepsInGalleryOrderAsOneStep) {
  EditorFixture f;
  f.editor->showBackgroundSettings();
  const auto order = backgroundPickerOrder();
  f.editor->backgroundChanged(rawValue(order[0]));
  f.document->undo().removeAllActions();
  f.editor->selectLetterTool(QStringLiteral("b"));
  EXPECT_EQ(f.document->composition().background, order[1]);
  EXPECT_EQ(f.document->undo().undoStepCount(), 1u);
  EXPECT_EQ(f.document->undo().undoActionName(), "Background");
  f.editor->backgroundChanged(rawValue(order.back()));
  f.editor->selectLetterTool(QStringLiteral("b"));
  EXPECT_EQ(f.document->composition().background, order.front());
}

// After every change the sidebar shows the document; only a change of the
// presentation mode builds a new one.
TEST(CompositionEdits, TheSidebarFollowsUndoRedoAndModeSwitches) {
  EditorFixture f;
  // Both panels are built when first shown.
  f.editor->showWatermarkSettings();
  f.editor->showBackgroundSettings();
  CompositionSidebar* sidebar = f.editor->backgroundSettings();
  const auto onSwatch = [&] {
    for (GradientSwatch* swatch : f.editor->backgroundSettings()->swatches)
      if (swatch->state()) return swatch->background();
    return Background::transparent;
  };
  f.editor->backgroundChanged(3);
  EXPECT_EQ(onSwatch(), Background::coral);
  f.editor->roundingChanged(90, false);
  EXPECT_EQ(sidebar->geometryValues.at(QStringLiteral("Outer Border Rounding"))->text(), "90 px");
  f.document->undo().undo();
  EXPECT_NE(sidebar->geometryValues.at(QStringLiteral("Outer Border Rounding"))->text(), "90 px");
  f.document->undo().undo();
  EXPECT_NE(onSwatch(), Background::coral);
  f.document->undo().redo();
  EXPECT_EQ(onSwatch(), Background::coral);
  EXPECT_EQ(f.editor->backgroundSettings(), sidebar);

  f.editor->presentationChanged(1);
  CompositionSidebar* rebuilt = f.editor->backgroundSettings();
  EXPECT_NE(rebuilt, sidebar);
  EXPECT_NE(rebuilt->borderWidthSlider, nullptr);
  EXPECT_EQ(rebuilt->floatingShadowSlider, nullptr);
  f.document->undo().undo();
  EXPECT_NE(f.editor->backgroundSettings(), rebuilt);
  EXPECT_NE(f.editor->backgroundSettings()->floatingShadowSlider, nullptr);
  EXPECT_TRUE(f.editor->backgroundSettings()->borderSwatches.empty());

  // Exporting disables what changes the document and enables it again after.
  f.editor->setExporting(true);
  CompositionSidebar* shown = f.editor->backgroundSettings();
  EXPECT_FALSE(shown->cropSlider->isEnabled());
  EXPECT_FALSE(shown->backgroundResetButton->isEnabled());
  EXPECT_FALSE(shown->presentationButtons[0]->isEnabled());
  EXPECT_FALSE(f.editor->watermarkOptions()->content()->isEnabled());
  f.editor->setExporting(false);
  EXPECT_TRUE(shown->cropSlider->isEnabled());
  EXPECT_TRUE(shown->backgroundResetButton->isEnabled());
  EXPECT_TRUE(f.editor->watermarkOptions()->content()->isEnabled());
  EXPECT_EQ(f.editor->backgroundSettings(), shown);
}

// Fonts, swatch heights and the sidebar's spacing changed behind its back
// come back with the next layout pass, which also keeps the metrics.
TEST(CompositionEdits, TheMetricsPassPutsBackTheSidebarsFontsHeightsAndSpacing) {
  EditorFixture f;
  f.editor->presentationChanged(1);
  f.editor->showBackgroundSettings();
  CompositionSidebar* sidebar = f.editor->backgroundSettings();
  ASSERT_NE(sidebar, nullptr);
  QLabel* header = nullptr;
  for (QLabel* label : sidebar->findChildren<QLabel*>())
    if (label->text() == QStringLiteral("Borders")) header = label;
  ASSERT_NE(header, nullptr);
  QLabel* caption = sidebar->swatches.front()->caption();
  QWidget* swatch = sidebar->borderSwatches.front();
  QWidget* disclosure = sidebar->backgroundDisclosure;
  auto* scroll = sidebar->findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  auto* stack = qobject_cast<QBoxLayout*>(scroll->widget()->layout());
  ASSERT_NE(stack, nullptr);

  const QFont stray(QStringLiteral("DejaVu Serif"), 30, QFont::Black);
  for (QLabel* label : {header, caption, sidebar->cropHelp}) label->setFont(stray);
  swatch->setFixedHeight(50);
  disclosure->setFixedHeight(10);
  stack->setSpacing(40);
  f.editor->applyLayoutMetrics(EditorMetrics{900});

  EXPECT_EQ(f.editor->metrics(), EditorMetrics{900});
  const auto expectFont = [](const QLabel* label, double size, QFont::Weight weight) {
    const QFont expected = systemFont(size, weight);
    EXPECT_EQ(label->font().family(), expected.family()) << label->text().toStdString();
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), expected.pointSizeF())
        << label->text().toStdString();
    EXPECT_EQ(label->font().weight(), weight) << label->text().toStdString();
  };
  expectFont(header, 13, QFont::DemiBold);
  expectFont(caption, 9, QFont::Normal);
  expectFont(sidebar->cropHelp, 10, QFont::Normal);
  for (QWidget* view : {swatch, disclosure}) {
    EXPECT_EQ(view->minimumHeight(), 32);
    EXPECT_EQ(view->maximumHeight(), 32);
  }
  EXPECT_EQ(stack->spacing(), 12);
}

TEST(CompositionEdits, GalleriesExpandAndTheFlagOutlivesTheEditor) {
  EditorFixture f;
  f.editor->showBackgroundSettings();
  EXPECT_EQ(f.editor->backgroundSettings()->swatches.size(), 11u);
  f.editor->backgroundGalleryToggled();
  EXPECT_EQ(f.editor->backgroundSettings()->swatches.size(), 23u);
  EXPECT_EQ(f.editor->backgroundSettings()->backgroundDisclosure->text(), "Less");
  EditorWindowController second(makeTestDocument(), *f.settings);
  EXPECT_TRUE(second.backgroundsExpanded());
  second.showBackgroundSettings();
  EXPECT_EQ(second.backgroundSettings()->swatches.size(), 23u);
}

// --- Watermark ---

QString repeated(int count) { return QString(count, QLatin1Char('w')); }

TEST(WatermarkEdits, TheSwitchBringsTheDefaultStyleAsOneStep) {
  EditorFixture f;
  f.editor->watermarkToggled(true);
  const Composition on = f.document->composition();
  EXPECT_EQ(on.customWatermark.toStdString(), WatermarkStyle::defaultText);
  EXPECT_EQ(on.watermarkStyle, WatermarkStyle::defaultStyle);
  EXPECT_EQ(on.watermarkIntensity, 0.3);
  EXPECT_EQ(stored(f).watermarkIntensity, 0.3);
  EXPECT_EQ(f.document->undo().undoStepCount(), 1u);
  f.document->undo().undo();
  EXPECT_TRUE(f.document->composition().customWatermark.isEmpty());
  EXPECT_FALSE(f.document->composition().watermarkStyle);
  EXPECT_TRUE(stored(f).customWatermark.isEmpty());
  EXPECT_FALSE(stored(f).watermarkStyle);
  // Off and on again brings the same text back.
  f.document->undo().redo();
  f.editor->showWatermarkSettings();
  f.editor->watermarkOptions()->content()->setText(QStringLiteral("Mine"));
  f.editor->applyWatermarkText();
  f.editor->watermarkToggled(false);
  f.editor->watermarkToggled(true);
  EXPECT_EQ(f.document->composition().customWatermark, "Mine");
}

TEST(WatermarkEdits, ControlsAreDisabledWithTheWatermarkOff) {
  EditorFixture f;
  f.editor->showWatermarkSettings();
  EditorWatermarkOptionsView& panel = *f.editor->watermarkOptions();
  for (QWidget* control : panel.advanced()) EXPECT_FALSE(control->isEnabled());
  EXPECT_FALSE(panel.opacity()->isEnabled());
  EXPECT_TRUE(panel.enabled()->isEnabled());
  EXPECT_TRUE(panel.content()->isEnabled());
  EXPECT_TRUE(panel.resetButton()->isEnabled());
  f.editor->watermarkToggled(true);
  for (QWidget* control : panel.advanced()) EXPECT_TRUE(control->isEnabled());
  EXPECT_TRUE(panel.opacity()->isEnabled());
  EXPECT_TRUE(panel.enabled()->isChecked());
}

TEST(WatermarkEdits, TypingIsOnTheDocumentsHistoryAndCtrlZUndoesIt) {
  EditorFixture f;
  f.window().show();
  f.editor->showWatermarkSettings();
  MarkedTextField& field = *f.editor->watermarkOptions()->content();
  field.setFocus();
  QTest::keyClicks(&field, QStringLiteral("Hello"));
  EXPECT_EQ(f.document->composition().customWatermark, "Hello");
  EXPECT_EQ(stored(f).customWatermark, "Hello");
  // A run of typing is one step.
  EXPECT_EQ(f.document->undo().undoStepCount(), 1u);
  QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(f.document->composition().customWatermark.isEmpty());
  EXPECT_TRUE(field.text().isEmpty());
  QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(f.document->composition().customWatermark, "Hello");
  EXPECT_EQ(field.text(), "Hello");
  // The window's Undo (the menu's) takes the same step.
  f.editor->performHistory(true);
  EXPECT_TRUE(field.text().isEmpty());
}

TEST(WatermarkEdits, TheLimitCutsOnlyWhatTheUserEdits) {
  EditorFixture f;
  f.editor->showWatermarkSettings();
  MarkedTextField& field = *f.editor->watermarkOptions()->content();
  // An assistant's watermark may be longer than the field allows.
  Composition composition = f.document->composition();
  composition.customWatermark = repeated(300);
  f.document->setComposition(composition);
  f.editor->configureWatermarkOptions();
  EXPECT_EQ(field.text().size(), 300);
  f.editor->watermarkSubmitted();
  emit field.editingFinished();
  EXPECT_EQ(f.document->composition().customWatermark.size(), 300);
  EXPECT_EQ(field.text().size(), 300);

  // Once the user edits, the text is cut, the insertion point kept inside it.
  field.setCursorPosition(250);
  QTest::keyClick(&field, Qt::Key_X);
  EXPECT_EQ(f.document->composition().customWatermark.size(), 200);
  EXPECT_EQ(stored(f).customWatermark.size(), 200);
  EXPECT_EQ(field.text().size(), 200);
  EXPECT_LE(field.cursorPosition(), 200);
}

TEST(WatermarkEdits, AnInputMethodCompositionKeepsTheFieldsText) {
  EditorFixture f;
  f.editor->showWatermarkSettings();
  MarkedTextField& field = *f.editor->watermarkOptions()->content();
  field.setText(repeated(250));
  QInputMethodEvent preedit(QStringLiteral("ka"), {});
  QCoreApplication::sendEvent(&field, &preedit);
  EXPECT_TRUE(field.hasMarkedText());
  EXPECT_EQ(field.text().size(), 250);
  EXPECT_EQ(f.document->composition().customWatermark.size(), 200);
}

TEST(WatermarkEdits, DragsAreOneStepAndResetOnlyWhenSomethingDiffers) {
  EditorFixture f;
  f.editor->showWatermarkSettings();
  EditorWatermarkOptionsView& panel = *f.editor->watermarkOptions();
  f.editor->watermarkToggled(true);
  f.document->undo().removeAllActions();

  panel.opacity()->onTracking(true);
  f.editor->watermarkIntensityChanged(0.5);
  f.editor->watermarkIntensityChanged(0.4);
  panel.opacity()->onTracking(false);
  EXPECT_EQ(f.document->undo().undoStepCount(), 1u);
  EXPECT_EQ(f.document->undo().undoActionName(), "Watermark Intensity");
  f.document->undo().undo();
  EXPECT_EQ(f.document->composition().effectiveWatermarkIntensity(), 0.3);
  EXPECT_EQ(stored(f).effectiveWatermarkIntensity(), 0.3);

  f.document->undo().removeAllActions();
  ToolOptionSlider& spacing = *panel.slider(QStringLiteral("Spacing"));
  panel.onTracking(true);
  spacing.setValue(200);
  panel.sliderChanged(spacing);
  spacing.setValue(300);
  panel.sliderChanged(spacing);
  panel.onTracking(false);
  EXPECT_EQ(f.document->undo().undoStepCount(), 1u);
  EXPECT_EQ(f.document->undo().undoActionName(), "Watermark Style");
  EXPECT_EQ(f.document->composition().watermarkStyle->spacing, 300);
  f.document->undo().undo();
  EXPECT_EQ(f.document->composition().watermarkStyle->spacing, 120);
  EXPECT_EQ(stored(f).watermarkStyle->spacing, 120);

  // Already the defaults: the reset makes no step.
  f.document->undo().removeAllActions();
  f.editor->watermarkResetClicked();
  EXPECT_EQ(f.document->undo().undoStepCount(), 0u);
  panel.opacity()->setValue(0.8);
  f.editor->watermarkIntensityChanged(0.8);
  f.editor->watermarkResetClicked();
  EXPECT_EQ(f.document->undo().undoActionName(), "Reset Watermark");
  EXPECT_EQ(f.document->composition().effectiveWatermarkIntensity(), 0.3);
}

}  // namespace
}  // namespace quillmark
