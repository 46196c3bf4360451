/*
 * Checks the layout and drawing of inspector cards and the cursor, mouse and track behaviour of
 * the slider. The card tests build small stacks and read back margins, item counts and geometry
 * after forcing the layout. The slider tests share a fixture with one visible slider, send mouse
 * events straight to it, and read its value, drag state and cursor rectangles. Colours are checked
 * by drawing a widget into an image and sampling single pixels.
 */
#include "app/chrome/EditorPalette.h"
#include "app/chrome/HandCursorSlider.h"
#include "app/chrome/InspectorCard.h"
#include "app/chrome/StackSpacing.h"
#include "tests/app/chrome/ChromeTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace quillmark {
namespace {

class CardTest : public ::testing::Test {
 protected:
  test::ChromeEnvironment environment;
};

TEST_F(CardTest, SectionsIgnoreThePaddingAndCardsKeepIt) {
  InspectorCard card(InspectorCard::Presentation::card, 6, 10);
  InspectorCard section(InspectorCard::Presentation::section, 6, 10);
  // Both cards receive the same spacing of 6 and padding of 10, so the different margins come from
  // the presentation alone.
  EXPECT_EQ(card.groups()->contentsMargins(), QMargins(10, 10, 10, 10));
  EXPECT_EQ(section.groups()->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(card.groups()->spacing(), 6);

  // A section draws nothing of its own; a card its fill.
  card.resize(60, 40);
  section.resize(60, 40);
  // The pixel at (30, 20) is the middle of the 60 by 40 widget. Zero means fully transparent,
  // which can be seen because grab() asks for the children without the window background.
  EXPECT_EQ(test::grab(section).pixel(30, 20), 0u);
  EXPECT_EQ(test::grab(card).pixelColor(30, 20), EditorPalette::cardFill().light);
  // The same card is drawn again, so its fill has to be looked up while painting and not kept from
  // the first drawing.
  AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
  EXPECT_EQ(test::grab(card).pixelColor(30, 20), EditorPalette::cardFill().dark);
}

TEST_F(CardTest, HeadersAddOneRowAndAnotherForTheDetail) {
  struct Row {
    QString detail;
    bool accessory;
    int rows;
    double titlePoints;
  };
  // A detail text adds a second item to the groups, while an accessory shares the title's row, so
  // the count stays at 1 and the title shrinks from 13 to 11.
  const Row rows[] = {{{}, false, 1, 13}, {"More words", false, 2, 13}, {{}, true, 1, 11}};
  for (const Row& row : rows) {
    InspectorCard card(InspectorCard::Presentation::card, 6, 10);
    auto* accessory = row.accessory ? new QLabel("x") : nullptr;
    card.addHeader("Title", row.detail, accessory);
    EXPECT_EQ(card.groups()->count(), row.rows);
    auto* header = card.groups()->itemAt(0)->layout();
    // itemAt(0)->layout() is null when the item is not a layout, so the test has to stop here
    // before the pointer is used.
    ASSERT_NE(header, nullptr);
    auto* title = qobject_cast<QLabel*>(header->itemAt(0)->widget());
    ASSERT_NE(title, nullptr);
    // The font actually chosen may differ slightly from the one asked for. A tolerance of 1 allows
    // for that and still tells 13 from 11.
    EXPECT_NEAR(QFontInfo(title->font()).pixelSize(), row.titlePoints, 1.0);
    if (row.accessory) {
      // Looks from the end of the row, so the check holds whatever lies between the title and the
      // accessory.
      EXPECT_EQ(header->itemAt(header->count() - 1)->widget(), accessory);
    }
  }
}

TEST_F(CardTest, OnlyLaterSectionsGetASeparator) {
  // The gap around the separator is the one asked for, whatever the stack's
  // own spacing.
  for (const int stackSpacing : {0, 6}) {
    QWidget inspector;
    auto* stack = new QVBoxLayout(&inspector);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(stackSpacing);
    auto* first = new InspectorCard(InspectorCard::Presentation::section, 5, 0);
    first->setFixedHeight(20);
    first->addToStack(stack, 8);
    // The first section must add itself and nothing else: no separator and no spacing item.
    EXPECT_EQ(stack->count(), 1);
    auto* second = new InspectorCard(InspectorCard::Presentation::section, 5, 0);
    second->setFixedHeight(20);
    second->addToStack(stack, 8);
    (new InspectorCard(InspectorCard::Presentation::card, 5, 10))->addToStack(stack, 8);
    InspectorSeparator* separator = nullptr;
    for (int i = 0; i < stack->count(); ++i) {
      // Spacing items have no widget, and qobject_cast passes that null through, so they are
      // skipped. The third card uses the card presentation and must not bring a second separator.
      if (auto* found = qobject_cast<InspectorSeparator*>(stack->itemAt(i)->widget())) {
        EXPECT_EQ(separator, nullptr) << "one separator only";
        separator = found;
      }
    }
    ASSERT_NE(separator, nullptr);
    inspector.resize(200, 200);
    inspector.show();
    // Runs the layout now, because the geometry read below is otherwise not certain to be up to
    // date.
    stack->activate();
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. If the first
    // section fills rows 0 to 19 and the separator starts at 28, the gap is 28 - 19 - 1 = 8.
    EXPECT_EQ(separator->geometry().top() - first->geometry().bottom() - 1, 8) << stackSpacing;
    EXPECT_EQ(second->geometry().top() - separator->geometry().bottom() - 1, 8) << stackSpacing;
  }
}

TEST_F(CardTest, ViewsFillingEquallyShareTheLength) {
  QWidget stack;
  auto* layout = new QHBoxLayout(&stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* narrow = new QLabel(QStringLiteral("A"));
  auto* wide = new QLabel(QStringLiteral("A much longer title"));
  // The labels ask for very different widths. Equal filling must ignore that and split the 300
  // into 150 each.
  addFillingEqually(*layout, narrow);
  addFillingEqually(*layout, wide);
  stack.resize(300, 30);
  stack.show();
  layout->activate();
  EXPECT_EQ(narrow->width(), 150);
  EXPECT_EQ(wide->width(), 150);
}

// The window owns the slider, so the raw pointer needs no delete. The environment is declared
// first, so it is set up before the window and outlives it. The value starts at 0, with the knob
// at the left end.
class SliderTest : public ::testing::Test {
 protected:
  SliderTest() {
    window.resize(300, 60);
    slider = new HandCursorSlider(&window);
    slider->setGeometry(10, 10, 200, 24);
    slider->setRange(0, 100);
    window.show();
  }
  test::ChromeEnvironment environment;
  QWidget window;
  HandCursorSlider* slider;
};

TEST_F(SliderTest, TheHandCoversTheKnobAndFollowsIt) {
  const QRectF knob = slider->knobCursorRect();
  EXPECT_EQ(knob.size(), QSizeF(17, 17));
  EXPECT_EQ(slider->cursorRects().cursorAt(knob.center()), Qt::OpenHandCursor);
  // This point lies on the track but away from the knob, where the slider offers no cursor of its
  // own.
  EXPECT_EQ(slider->cursorRects().cursorAt(QPointF(150, 12)), std::nullopt);

  slider->setValue(70);
  // Draws the slider at its new value before the cursor rectangles are read again.
  test::grab(*slider);
  EXPECT_NE(slider->lastCursorKnob(), knob);
  EXPECT_EQ(slider->cursorRects().cursorAt(slider->knobCursorRect().center()), Qt::OpenHandCursor);
  // The old place must lose its hand, otherwise rectangles would pile up as the knob moves.
  EXPECT_EQ(slider->cursorRects().cursorAt(knob.center()), std::nullopt);

  // Another cell's hand covers exactly its knob.
  slider->setCell(std::make_unique<SliderCell>());
  EXPECT_EQ(slider->knobCursorRect().size(), QSizeF(SliderCell::knobSide, SliderCell::knobSide));
  // Without a cell there is no knob to measure, and the rectangle must be null.
  slider->setCell(nullptr);
  EXPECT_TRUE(slider->knobCursorRect().isNull());
}

TEST_F(SliderTest, DisabledSlidersShowNoHandAndPushNoCursor) {
  slider->setEnabled(false);
  EXPECT_EQ(slider->cursorRects().cursorAt(slider->knobCursorRect().center()), std::nullopt);
  // The press lands on the knob's centre, where an enabled slider would begin a drag, so only the
  // disabled state can explain the missing drag.
  QMouseEvent press(QEvent::MouseButtonPress, slider->knobCursorRect().center(), QPointF(),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(slider, &press);
  EXPECT_FALSE(slider->isDraggingKnob());
  EXPECT_EQ(slider->value(), 0);
}

TEST_F(SliderTest, PressingTheKnobPushesTheClosedHandAndTheTrackDoesNot) {
  const QPointF knob = slider->knobCursorRect().center();
  QMouseEvent press(QEvent::MouseButtonPress, knob, QPointF(), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(slider, &press);
  EXPECT_TRUE(slider->isDraggingKnob());
  QMouseEvent release(QEvent::MouseButtonRelease, knob, QPointF(), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(slider, &release);
  EXPECT_FALSE(slider->isDraggingKnob());

  QMouseEvent track(QEvent::MouseButtonPress, QPointF(150, 12), QPointF(), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(slider, &track);
  EXPECT_FALSE(slider->isDraggingKnob());
  // The press at 150 of 200 is about three quarters along. The loose bound of 60 avoids depending
  // on how far the track is inset.
  EXPECT_GT(slider->value(), 60);
  // Ends the press on the track, so the slider is not left with a button held down.
  QApplication::sendEvent(slider, &release);
}

TEST_F(SliderTest, TheFilledPartRunsFromNothingToTheWholeTrack) {
  // Light track pixels left of the knob are accent at the maximum, track at the minimum.
  const QColor accent = EditorPalette::accent().light;
  struct Row {
    double value;
    bool accentAtLeft;
  };
  // Values outside the range are clamped: -10 must look like 0, and 250 like 100.
  for (const Row& row : {Row{-10, false}, Row{0, false}, Row{100, true}, Row{250, true}}) {
    slider->setValue(row.value);
    const QImage image = test::grab(*slider, 2);
    // The image has two pixels a point, so this samples the point (30, 12), at mid-height. It lies
    // to the right of the knob at the minimum and to its left at the maximum.
    const QColor left = image.pixelColor(2 * 30, 2 * 12);
    EXPECT_EQ(left.rgb() == accent.rgb(), row.accentAtLeft) << row.value;
  }
  // The last row set 250, so the fraction must have stopped at 1 and not reached 2.5.
  EXPECT_EQ(slider->fraction(), 1);
}

}  // namespace
}  // namespace quillmark
