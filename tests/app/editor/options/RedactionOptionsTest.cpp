/*
 * Checks the redaction inspector: which rows are on for a treatment, what its sliders, presets and
 * label field send, and how a label edit is bracketed. The fixture configures one view, and tests
 * then find widgets by tag and either click them or call the view's handlers. Changes are read
 * back through `sent`, in order. Focusing the label opens an edit that is tracked as "T" and must
 * be closed, as "F", by Return, by another control's action or by finishRedactionLabelEditing.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"

#include "app/editor/options/ColorPaletteButton.h"
#include "app/editor/options/MarkedTextField.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/RedactionColor.h"
#include "app/model/RedactionTreatment.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::EditorLog;

using test::tagged;

class RedactionFixture : public ::testing::Test {
 protected:
  RedactionFixture() {
    view.resize(300, 1000);
    log.attach(view);
  }
  // Can be called repeatedly on the same view. A random id stands for a selected redaction;
  // without one the view shows the defaults for the next redaction.
  void show(const Annotation& annotation, bool selected = true, bool dim = true) {
    view.configure(Tool::redact, annotation, dim,
                   selected ? std::optional<Uuid>(Uuid::random()) : std::nullopt,
                   Size{1600, 900}, 2);
  }
  // Covers the log since it was last cleared, and also fails when a change was sent for another
  // tool.
  std::vector<ToolStyleChange> sent() const {
    std::vector<ToolStyleChange> out;
    for (const auto& [tool, change] : log.changes) {
      EXPECT_EQ(tool, Tool::redact);
      out.push_back(change);
    }
    return out;
  }
  MarkedTextField* labelField() { return tagged<MarkedTextField>(view, 4701); }
  // The fixture never shows its view, so the field can't gain real focus; the event is delivered
  // to it directly.
  void focusLabel() {
    QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(labelField(), &focus);
  }
  static Annotation redaction(RedactionTreatment treatment) {
    Annotation a(Tool::redact, {10, 10}, {200, 80});
    a.redactionTreatment = treatment;
    return a;
  }
  test::OptionsEnvironment environment;
  EditorToolOptionsView view;
  EditorLog log;
};

// A missing button is reported as a failure and read as false, so the test carries on without
// dereferencing null.
bool checked(EditorToolOptionsView& view, int tag) {
  auto* button = tagged<QAbstractButton>(view, tag);
  EXPECT_NE(button, nullptr) << tag;
  return button && button->isChecked();
}

bool enabled(EditorToolOptionsView& view, int tag) {
  QWidget* widget = tagged(view, tag);
  EXPECT_NE(widget, nullptr) << tag;
  return widget && widget->isEnabled();
}

TEST_F(RedactionFixture, RowsFollowTreatmentAndLabelAndAStyleChangeRebuildsKeepingTheDimFlag) {
  struct Case {
    RedactionTreatment treatment;
    std::optional<bool> showsLabel;
    bool solidOn, patternOn, patternSize, labelOn;
  };
  // With showsLabel empty the treatment decides: labeled shows a label, solid and pattern do not.
  // A set flag wins, as in the last case, where a pattern has its label on. Labeled also counts as
  // solid for the treatment buttons.
  const Case cases[] = {
      {RedactionTreatment::solid, std::nullopt, true, false, false, false},
      {RedactionTreatment::labeled, std::nullopt, true, false, false, true},
      {RedactionTreatment::pattern, std::nullopt, false, true, true, false},
      {RedactionTreatment::pattern, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    Annotation a = redaction(c.treatment);
    a.redactionShowsLabel = c.showsLabel;
    show(a);
    SCOPED_TRACE(int(c.treatment));
    EXPECT_EQ(checked(view, 1100), c.solidOn);
    EXPECT_EQ(checked(view, 1102), c.patternOn);
    EXPECT_EQ(enabled(view, 4700), c.patternSize);
    EXPECT_EQ(checked(view, 4702), c.labelOn);
    EXPECT_EQ(enabled(view, 4701), c.labelOn);
    EXPECT_EQ(enabled(view, 4703), c.labelOn);
    EXPECT_TRUE(enabled(view, 15));
  }

  // A labeled redaction switched to pattern keeps its label, and the
  // forced rebuild keeps the stored dim flag.
  show(redaction(RedactionTreatment::labeled), true, /*dim=*/false);
  // Compared as a difference, because the earlier calls to `show` may already have added to the
  // count.
  const int rebuilds = view.rebuildCount();
  tagged<QAbstractButton>(view, 1102)->click();
  // The log has not been cleared since the test began, so this also shows that configuring the
  // view five times sent nothing.
  EXPECT_EQ(sent(), std::vector<ToolStyleChange>{
                        ToolStyleChange::redactionTreatment(RedactionTreatment::pattern)});
  EXPECT_EQ(view.rebuildCount(), rebuilds + 1);
  EXPECT_FALSE(view.displayedDimBackground());
  QApplication::processEvents();
  // Widgets are looked up again by tag, as the click replaced the rows that held the earlier ones.
  EXPECT_TRUE(checked(view, 1102));
  EXPECT_FALSE(checked(view, 1100));
  // By the table above a pattern with no flag set has no label, so a label that stays on shows
  // that the switch keeps it explicitly.
  EXPECT_TRUE(checked(view, 4702));
  EXPECT_TRUE(enabled(view, 4700));
}

TEST_F(RedactionFixture, DisabledSlidersSendNothingAndEnabledOnesSendTheirValueUnrounded) {
  // A solid redaction without a label has both its pattern size and its text size disabled.
  show(redaction(RedactionTreatment::solid));
  auto* pattern = tagged<ToolOptionSlider>(view, 4700);
  auto* textSize = tagged<ToolOptionSlider>(view, 4703);
  // Calling the handler directly goes past the disabled widget, so the handler itself has to check
  // that the slider is enabled.
  view.redactionSliderChanged(*pattern);
  view.redactionSliderChanged(*textSize);
  EXPECT_TRUE(log.changes.empty());

  Annotation a = redaction(RedactionTreatment::pattern);
  a.redactionShowsLabel = true;
  show(a);
  struct Case {
    int tag;
    double value;
    ToolStyleChange expected;
  };
  // Values go out as they are, 12.7 as 12.7, unlike the size rows that round to whole numbers or
  // one decimal.
  const Case cases[] = {
      {4700, 0.37, ToolStyleChange::redactionPatternSize(0.37)},
      {4703, 1.23, ToolStyleChange::redactionTextSize(1.23)},
      {15, 12.7, ToolStyleChange::redactionPadding(12.7)},
  };
  for (const Case& c : cases) {
    log.changes.clear();
    auto* slider = tagged<ToolOptionSlider>(view, c.tag);
    slider->setValue(c.value);
    view.redactionSliderChanged(*slider);
    EXPECT_EQ(sent(), std::vector<ToolStyleChange>{c.expected}) << c.tag;
  }
}

TEST_F(RedactionFixture, CustomColourTurnsPresetsOffUntilAPresetIsChosen) {
  Annotation a = redaction(RedactionTreatment::solid);
  a.redactionCustomColor = Ink::opaque(0.1, 0.6, 0.3);
  show(a);
  // The five presets, tags 1120 to 1124, must be off while a custom colour is set; the palette
  // button 4704 is on in their place.
  for (int tag = 1120; tag <= 1124; ++tag) EXPECT_FALSE(checked(view, tag)) << tag;
  auto* palette = tagged<ColorPaletteButton>(view, 4704);
  EXPECT_TRUE(palette->isChecked());
  EXPECT_EQ(palette->color(), a.resolvedRedactionColor().color());

  // Choosing red has to drop the custom colour too: the palette button turns off and shows the
  // preset's ink from then on.
  tagged<QAbstractButton>(view, 1123)->click();
  EXPECT_EQ(sent(),
            std::vector<ToolStyleChange>{ToolStyleChange::redactionColor(RedactionColor::red)});
  QApplication::processEvents();
  EXPECT_TRUE(checked(view, 1123));
  EXPECT_FALSE(checked(view, 1120));
  EXPECT_FALSE(tagged<ColorPaletteButton>(view, 4704)->isChecked());
  EXPECT_EQ(tagged<ColorPaletteButton>(view, 4704)->color(), ink(RedactionColor::red).color());
}

TEST_F(RedactionFixture, LabelTextIsSanitisedAndWrittenBack) {
  struct Case {
    QString typed;
    QString expected;
  };
  // 120 letters, a newline and 7 more make 128 characters, and the 72 that follow are cut. The
  // newline is turned into a space, not removed, so it still counts towards the 128.
  const QString longText = QString(120, QChar('a')) + QStringLiteral("\nbbbbbbb") +
                           QString(72, QChar('c'));
  const Case cases[] = {
      {longText, QString(120, QChar('a')) + QStringLiteral(" bbbbbbb")},
      {QStringLiteral("Top\tsecret"), QStringLiteral("Top secret")},
      {QString(), QString()},
  };
  for (const Case& c : cases) {
    Annotation a = redaction(RedactionTreatment::labeled);
    show(a);
    log.changes.clear();
    // Opens the edit that finishRedactionLabelEditing closes at the end of the case, so the next
    // case starts without one.
    focusLabel();
    labelField()->setText(c.typed);
    // setText does not count as typing in Qt, so the handler is called here as a keystroke would
    // cause it to be.
    view.redactionLabelDidChange(*labelField());
    EXPECT_EQ(sent(), std::vector<ToolStyleChange>{ToolStyleChange::redactionLabelText(c.expected)});
    // The cleaned text goes back into the field, so what the user sees matches what was sent.
    // Clearing the field sends an empty text and leaves the placeholder in place.
    EXPECT_EQ(labelField()->text(), c.expected);
    EXPECT_EQ(labelField()->placeholderText(), QStringLiteral("Redacted"));
    view.finishRedactionLabelEditing();
  }
  // A hidden label's field sends nothing.
  show(redaction(RedactionTreatment::solid));
  log.changes.clear();
  view.redactionLabelDidChange(*labelField());
  EXPECT_TRUE(log.changes.empty());
}

TEST_F(RedactionFixture, TypingIsOneTrackedEditAndNothingIsSentDuringAComposition) {
  show(redaction(RedactionTreatment::labeled));
  // Empties the field first and clears the log after it, so that anything sent by the clearing is
  // not counted.
  labelField()->clear();
  log.changes.clear();
  focusLabel();
  focusLabel();  // a second focus-in does not open a second edit
  EXPECT_EQ(log.tracking, "T");
  EXPECT_EQ(view.editingRedactionLabel(), labelField());
  EXPECT_TRUE(view.isChanging());
  QTest::keyClicks(labelField(), QStringLiteral("ab"));
  // Two keys give two changes, "a" and then "ab", all within the one open edit.
  ASSERT_EQ(log.changes.size(), 2u);
  EXPECT_EQ(log.changes.back().second, ToolStyleChange::redactionLabelText(QStringLiteral("ab")));

  QInputMethodEvent preedit(QStringLiteral("ni"), {});
  QApplication::sendEvent(labelField(), &preedit);
  ASSERT_TRUE(labelField()->hasMarkedText());
  // The preedit text "ni" is not yet part of the label. Even a direct call to the handler must
  // hold back until the composition is committed, so the count stays at two.
  view.redactionLabelDidChange(*labelField());
  EXPECT_EQ(log.changes.size(), 2u);

  // Committing ends the composition, and the field then reports the full text by itself, with no
  // handler called from here.
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("你"));
  QApplication::sendEvent(labelField(), &commit);
  EXPECT_FALSE(labelField()->hasMarkedText());
  EXPECT_EQ(log.changes.back().second,
            ToolStyleChange::redactionLabelText(QStringLiteral("ab你")));

  // Return closes the edit. The last change is still the committed text, so closing does not
  // replace it with something else.
  QTest::keyClick(labelField(), Qt::Key_Return);
  EXPECT_EQ(log.tracking, "TF");
  EXPECT_EQ(view.editingRedactionLabel(), nullptr);
  EXPECT_FALSE(view.isChanging());
  EXPECT_EQ(log.changes.back().second,
            ToolStyleChange::redactionLabelText(QStringLiteral("ab你")));
}

TEST_F(RedactionFixture, AButtonActionClosesAnOpenLabelEditFirst) {
  show(redaction(RedactionTreatment::labeled));
  focusLabel();
  tagged<QAbstractButton>(view, 1121)->click();
  EXPECT_EQ(log.tracking, "TF");
  // Just the colour is sent: closing a label edit in which nothing was typed adds no change of its
  // own.
  EXPECT_EQ(sent(), std::vector<ToolStyleChange>{
                        ToolStyleChange::redactionColor(RedactionColor::white)});
}

TEST_F(RedactionFixture, LastRowIsDefaultSizeWithoutSelectionAndScaleWithOne) {
  // Both settings run on the same view, so the second pass also checks that the old title is gone
  // after the rows are rebuilt.
  for (bool selected : {false, true}) {
    show(redaction(RedactionTreatment::solid), selected);
    QStringList titles;
    for (QLabel* label : descendantsOfType<QLabel>(view.optionsRoot())) titles << label->text();
    EXPECT_TRUE(titles.contains(selected ? QStringLiteral("Scale") : QStringLiteral("Default Size")))
        << titles.join(QStringLiteral("|")).toStdString();
    EXPECT_FALSE(titles.contains(selected ? QStringLiteral("Default Size") : QStringLiteral("Scale")));
  }
}

}  // namespace
}  // namespace quillmark
