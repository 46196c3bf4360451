#include "platform/window/WindowSheets.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QWidget>

#include <memory>

namespace quillmark {
namespace {

void settle() {
  for (int round = 0; round < 3; ++round) QApplication::processEvents();
}

TEST(WindowSheets, ASheetHidesAndReturnsWithItsWindow) {
  QWidget window;
  window.resize(300, 200);
  window.show();
  auto* sheet = new QDialog();
  WindowSheets::begin(window, *sheet);
  settle();
  ASSERT_TRUE(sheet->isVisible());
  EXPECT_EQ(WindowSheets::attachedSheet(window), sheet);

  window.hide();
  EXPECT_FALSE(sheet->isVisible());
  // A hidden window holds no sheet the user could answer.
  EXPECT_EQ(WindowSheets::attachedSheet(window), nullptr);

  window.show();
  // Still attached while it comes back, so no second sheet is begun.
  EXPECT_EQ(WindowSheets::attachedSheet(window), sheet);
  settle();
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  EXPECT_EQ(WindowSheets::attachedSheet(window), sheet);

  // A sheet that closed stays closed when its window comes back.
  sheet->close();
  window.hide();
  window.show();
  settle();
  EXPECT_FALSE(sheet->isVisible());
  EXPECT_EQ(WindowSheets::attachedSheet(window), nullptr);
}

TEST(WindowSheets, ASheetOfAWindowThatGoesGoesWithIt) {
  auto window = std::make_unique<QWidget>();
  window->show();
  auto* sheet = new QDialog();
  WindowSheets::begin(*window, *sheet);
  settle();
  window->hide();
  window.reset();
  settle();
  QWidget other;
  other.show();
  EXPECT_EQ(WindowSheets::attachedSheet(other), nullptr);
}

}  // namespace
}  // namespace quillmark
