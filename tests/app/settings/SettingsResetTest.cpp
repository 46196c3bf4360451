#include "app/settings/SettingsReset.h"

#include "SettingsTestSupport.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillmark {
namespace {

std::shared_ptr<CaptureDocument> documentWithArrow() {
  QImage image(20, 20, QImage::Format_ARGB32);
  image.fill(Qt::white);
  auto document = CaptureDocument::make({.image = ImageRef::make(std::move(image))});
  document->setAnnotations({Annotation(Tool::arrow, {1, 1}, {9, 9})}, "Add Arrow");
  document->undo().removeAllActions();
  return document;
}

// The stored settings as keys and values, whatever the store's order: what
// its background write has put in the file comes in the file's order, what
// is still to be written after it.
AppSettings::PreferencesSnapshot byKey(AppSettings::PreferencesSnapshot snapshot) {
  std::sort(snapshot.begin(), snapshot.end(),
            [](const auto& left, const auto& right) { return left.first < right.first; });
  return snapshot;
}

class SettingsResetTest : public ::testing::Test {
 protected:
  test::SettingsHarness harness{test::alreadySeeded()};
  AppSettings& settings = harness.settings();
  std::shared_ptr<CaptureDocument> document = documentWithArrow();
};

TEST_F(SettingsResetTest, ResetsSettingsAndCompositionAsOneUndoableStep) {
  settings.setFontSize(61);
  Composition custom = document->composition();
  custom.padding = 3;
  document->setComposition(custom);
  const auto annotations = document->annotations();
  const auto settingsBefore = byKey(settings.preferencesSnapshot());

  int willReset = 0;
  std::optional<Composition> shown;
  applySettingsReset(settings, document, std::nullopt, std::nullopt, std::nullopt,
                     {[&] { ++willReset; }, [&](const Composition& c) { shown = c; }});
  const auto settingsAfter = byKey(settings.preferencesSnapshot());
  EXPECT_NE(settings.fontSize(), 61);
  EXPECT_EQ(document->composition(), settings.compositionDefaults());
  EXPECT_EQ(shown, settings.compositionDefaults());
  EXPECT_EQ(willReset, 1);
  EXPECT_EQ(document->annotations(), annotations);
  EXPECT_EQ(document->undo().undoStepCount(), 1u);
  EXPECT_EQ(document->undo().undoActionName(), "Reset All Settings");

  ASSERT_TRUE(document->undo().undo());
  EXPECT_EQ(byKey(settings.preferencesSnapshot()), settingsBefore);
  EXPECT_EQ(document->composition().padding, 3);
  EXPECT_EQ(document->annotations(), annotations);

  ASSERT_TRUE(document->undo().redo());
  EXPECT_EQ(byKey(settings.preferencesSnapshot()), settingsAfter);
  EXPECT_EQ(document->composition(), settings.compositionDefaults());
  EXPECT_EQ(document->undo().undoActionName(), "Reset All Settings");
}

TEST_F(SettingsResetTest, SetupChoicesApplyThroughTheSameStepAndJoinAnOpenGroup) {
  SetupChoices choices;
  choices.background = false;
  document->undo().beginUndoGrouping();
  applySettingsReset(settings, document, std::nullopt, std::nullopt, choices);
  EXPECT_EQ(document->undo().groupingLevel(), 1) << "the caller's group stays open";
  document->undo().endUndoGrouping();
  EXPECT_EQ(document->composition(), settings.compositionDefaults());
  EXPECT_EQ(document->composition().background, SetupChoices::composition(false).background);
  EXPECT_EQ(document->undo().undoStepCount(), 1u);
}

}  // namespace
}  // namespace quillmark
