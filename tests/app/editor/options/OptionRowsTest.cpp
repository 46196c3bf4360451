/*
 * Drives slider rows of the tool options view one at a time and checks which style change reaches
 * the editor, in which unit. A RowHost replaces the view's own rows through rowsOverride, and
 * configure then runs that override, so the override and the log have to be in place before
 * configure is called. Tests move the slider, hand it to the view's change handler and read the
 * result from EditorLog. Two further tests send real mouse events to check how a drag is
 * bracketed, and measure the frames that hold stacked and inline rows.
 */
#include "tests/app/editor/options/OptionsTestSupport.h"

#include "app/chrome/InspectorCard.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ViewTags.h"
#include "platform/appearance/SystemColors.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::EditorLog;

// A host that tries one slider row on the view, as a tool's rows would.
struct RowHost {
  // Order matters here: the log is attached and the override stored before configure, because
  // configure builds the rows and thereby fills `slider`. The annotation is 200 by 100 unless
  // `style` alters it, and that width is the reference for relative sizes. A null `style` is
  // allowed.
  RowHost(Tool tool, std::optional<Uuid> selection, std::function<void(Annotation&)> style,
          std::function<ToolOptionSlider*(EditorToolOptionsView&)> build) {
    view.resize(300, 600);
    log.attach(view);
    view.rowsOverride = [this, build](EditorToolOptionsView& options) { slider = build(options); };
    Annotation annotation(tool, {0, 0}, {200, 100});
    if (style) style(annotation);
    view.configure(tool, annotation, true, selection, Size{1600, 900}, 2);
    view.show();
    QApplication::processEvents();
  }
  // The user moves the slider to `value`.
  void slide(double value) {
    // The handler is called by hand after setValue. The tests expect exactly one change per slide,
    // so setValue has to stay silent on its own.
    slider->setValue(value);
    // Size rows carry tags 0 to 2, so 3 picks out the rounding row, which has a handler of its
    // own.
    if (slider->tag() == 3) {
      view.roundingChanged(*slider);
    } else {
      view.sliderChanged(*slider);
    }
  }

  // Members are built in declaration order, so the appearance and the symbol folder are set before
  // the view is constructed.
  test::OptionsEnvironment environment;
  EditorToolOptionsView view;
  EditorLog log;
  ToolOptionSlider* slider = nullptr;
};

// Returns a builder instead of a slider because the row can be added only once configure hands
// over the view. `min` is passed twice: first as the starting value, then as the lower bound. The
// lambda copies the `title` pointer, not its text, so the string must outlive the builder;
// literals do.
std::function<ToolOptionSlider*(EditorToolOptionsView&)> sizeRow(const char* title, bool isSize,
                                                                 bool isBorder, double min,
                                                                 double max) {
  return [=](EditorToolOptionsView& options) {
    return options.addSizeSliderRow(QString::fromUtf8(title), isSize, isBorder, min, min, max);
  };
}

// Runs a table of rows through RowHost and compares the one change that arrives, unit and rounding
// included.
TEST(OptionRows, EachSliderRowSendsItsChangeWithItsUnit) {
  const Uuid selection = Uuid::random();
  struct Case {
    const char* name;
    Tool tool;
    std::optional<Uuid> selection;
    std::function<ToolOptionSlider*(EditorToolOptionsView&)> build;
    double value;
    // Empty means that moving the slider must send nothing at all.
    std::optional<ToolStyleChange> sent;
  };
  const auto rounding = [](EditorToolOptionsView& options) { return options.addRoundingRow(); };
  // Drawn 200 wide: a reference size of 200.
  const std::vector<Case> cases{
      {"text size, one decimal", Tool::text, std::nullopt, sizeRow("Size", true, false, 3, 24),
       7.25, ToolStyleChange::textScale(7.3)},
      {"counter size, whole percent", Tool::counter, std::nullopt,
       sizeRow("Size", true, false, 1, 40), 7.5, ToolStyleChange::counterScale(8)},
      {"counter border", Tool::counter, std::nullopt, sizeRow("Border width", false, true, 0, 24),
       12.4, ToolStyleChange::counterBorderWidth(12)},
      {"rectangle border", Tool::rectangle, std::nullopt,
       sizeRow("Border Width", false, true, 1, 96), 30, ToolStyleChange::width(30)},
      {"redaction scale up", Tool::redact, selection, sizeRow("Scale", true, false, -100, 100), 50,
       ToolStyleChange::shapeSize(400)},
      {"redaction scale down", Tool::redact, selection, sizeRow("Scale", true, false, -100, 100),
       -50, ToolStyleChange::shapeSize(100)},
      {"redaction scale unchanged", Tool::redact, selection,
       sizeRow("Scale", true, false, -100, 100), 0, std::nullopt},
      {"redaction default size", Tool::redact, std::nullopt,
       sizeRow("Default Size", true, false, 16, 1080), 300, ToolStyleChange::shapeSize(300)},
      {"arrow thickness", Tool::arrow, std::nullopt, sizeRow("Width", false, false, 3, 72), 20,
       ToolStyleChange::width(20)},
      {"freehand size", Tool::freehand, std::nullopt, sizeRow("Size", true, false, 1, 64), 9,
       ToolStyleChange::size(9)},
      {"rectangle rounding", Tool::rectangle, std::nullopt, rounding, 35,
       ToolStyleChange::rectangleRounding(0.35)},
      {"redaction rounding", Tool::redact, std::nullopt, rounding, 35,
       ToolStyleChange::rectangleRounding(0.35)},
      {"highlight rounding", Tool::highlight, std::nullopt, rounding, 35,
       ToolStyleChange::rectangleRounding(0.35)},
      {"circle rounding", Tool::circle, std::nullopt, rounding, 35, std::nullopt},
  };
  for (const Case& c : cases) {
    // A new host per case starts with an empty log, so the count below belongs to this slide
    // alone.
    RowHost host(c.tool, c.selection, nullptr, c.build);
    // slide dereferences the slider, so a builder that returned null has to stop the test here.
    ASSERT_NE(host.slider, nullptr) << c.name;
    host.slide(c.value);
    if (!c.sent) {
      EXPECT_TRUE(host.log.changes.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(host.log.changes.size(), 1u) << c.name;
    EXPECT_EQ(host.log.changes[0].first, c.tool) << c.name;
    EXPECT_EQ(host.log.changes[0].second, *c.sent) << c.name;
  }
}

// The visible title is "Size" in all six cases, so the expected names can come only from the tool,
// the two flags and whether something is selected.
TEST(OptionRows, SliderRowsNameThemselvesForAssistiveTechnologies) {
  const Uuid selection = Uuid::random();
  struct Case {
    Tool tool;
    std::optional<Uuid> selection;
    bool isSize, isBorder;
    QString name;
    bool relative;
  };
  for (const Case& c : std::vector<Case>{
           {Tool::text, std::nullopt, true, false, "Text size, percent of screenshot short edge",
            false},
           {Tool::counter, std::nullopt, false, true, "Counter border thickness", false},
           {Tool::rectangle, std::nullopt, false, true, "Rectangle border thickness", false},
           {Tool::redact, selection, true, false, "Redact size relative to original", true},
           {Tool::redact, std::nullopt, true, false, "Redact size", false},
           {Tool::arrow, std::nullopt, false, false, "Arrow thickness", false}}) {
    RowHost host(c.tool, c.selection, nullptr, [&](EditorToolOptionsView& options) {
      return options.addSizeSliderRow(QStringLiteral("Size"), c.isSize, c.isBorder, 10, 0, 100);
    });
    EXPECT_EQ(host.slider->accessibleName(), c.name);
    // Of these cases, just the redaction with a selection is relative: its slider scales an
    // existing shape, while the others set a size or thickness outright.
    EXPECT_EQ(host.slider->relativeShapeSize(), c.relative) << c.name.toStdString();
    // The tag tells the handler what kind of row it has: 2 for a border, 1 for a size, 0 for
    // neither.
    EXPECT_EQ(host.slider->tag(), c.isBorder ? 2 : c.isSize ? 1 : 0);
  }
}

TEST(OptionRows, ADragIsOneBracketAndEndsARedactionLabelEditFirst) {
  RowHost host(Tool::redact, Uuid::random(), nullptr, sizeRow("Scale", true, false, -100, 100));
  QLineEdit label;
  host.view.setEditingRedactionLabel(&label);
  host.log.tracking = "T";  // the label edit's own bracket is open
  // The fixed size puts the points pressed and released, x 150 and 170 at y 12, inside the slider.
  host.slider->resize(200, 24);
  QTest::mousePress(host.slider, Qt::LeftButton, {}, QPoint(150, 12));
  EXPECT_TRUE(host.view.isChanging());
  QTest::mouseMove(host.slider, QPoint(170, 12));
  QTest::mouseRelease(host.slider, Qt::LeftButton, {}, QPoint(170, 12));
  EXPECT_EQ(host.log.tracking, "TFTF");  // the edit closed, then the drag's own bracket
  EXPECT_FALSE(host.view.isChanging());
  // Just a lower bound, since the number of changes sent along the way is not part of the
  // contract.
  EXPECT_GE(host.log.changes.size(), 1u);
}

TEST(OptionRows, TheRowFrameLaysOutStackedAndInlineRows) {
  test::OptionsEnvironment environment;
  EditorToolOptionsView view;
  view.resize(300, 600);
  QWidget* stackedRow = nullptr;
  QWidget* inlineRow = nullptr;
  QWidget* plain = nullptr;
  MagnitudeSlider* notchedSlider = nullptr;
  QWidget* tall = nullptr;
  // The lambda writes to the locals above by reference, so they stay null until configure has run
  // it.
  view.rowsOverride = [&](EditorToolOptionsView& options) {
    plain = new ToolOptionSlider();
    // The last two numbers are the control's height and width. A stacked row does not use the
    // width: its host is expected to be as wide as the row, not 44.
    stackedRow = options.addOptionRow(QStringLiteral("Border size"), plain, nullptr, false, 32, 44);
    notchedSlider = new MagnitudeSlider();
    notchedSlider->configureNotches(SystemColors::controlAccent(), 5, 1);
    inlineRow =
        options.addOptionRow(QStringLiteral("Border Size"), notchedSlider, nullptr, true, 28, 175);
    tall = new QWidget();
    tall->setFixedHeight(44);
    // Rows added between beginSection and endSection land in the section's card instead of
    // directly in the column.
    options.beginSection();
    options.addOptionRow(QStringLiteral("Tall"), tall, nullptr, false, 44, 44);
    options.endSection();
  };
  view.configure(Tool::rectangle, Annotation(Tool::rectangle, {}, {}), true, std::nullopt,
                 Size{1200, 760}, 2);
  view.show();
  QApplication::processEvents();
  const auto titleOf = [](QWidget* row) { return row->findChildren<QLabel*>().front()->text(); };
  EXPECT_EQ(titleOf(stackedRow), "Border width");  // only this exact title is renamed
  EXPECT_EQ(titleOf(inlineRow), "Border Size");
  // A control sits in a host widget inside the row. The host takes the 28 by 175 asked for, while
  // the control in it may be narrower.
  QWidget* inlineHost = notchedSlider->parentWidget();
  EXPECT_EQ(inlineHost->width(), 175);
  EXPECT_EQ(inlineHost->height(), 28);
  // 276 is the view's 300 less the column's inset of 12 on both sides.
  EXPECT_EQ(inlineRow->width(), 300 - 24);
  // The notched slider keeps its own width; a plain one stretches.
  EXPECT_EQ(notchedSlider->width(), notchedSlider->sizeHint().width());
  EXPECT_EQ(plain->width(), plain->parentWidget()->width());
  EXPECT_EQ(plain->parentWidget()->width(), stackedRow->width());
  EXPECT_EQ(tall->width(), tall->parentWidget()->width());
  // The section's row went into the section's own stack.
  EXPECT_NE(dynamic_cast<InspectorCard*>(tall->parentWidget()->parentWidget()->parentWidget()),
            nullptr);
}

}  // namespace
}  // namespace quillmark
