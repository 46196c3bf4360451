#include "app/editor/ImageImportDropOverlay.h"
#include "app/windows/SettingsControls.h"
#include "platform/window/WindowSheets.h"
#include "tests/app/windows/WindowsTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace quillmark {
namespace {

using test::grab;

struct StyleCase {
  SettingsButton::Style style;
  QSize size;
  // The styles that fade when disabled; the appearance choice does not.
  bool fadesWhenDisabled;
};

class SettingsButtonStyles : public ::testing::TestWithParam<StyleCase> {
 protected:
  test::WindowsEnvironment environment;
};

TEST_P(SettingsButtonStyles, DrawEnabledAndDisabled) {
  const StyleCase& row = GetParam();
  SettingsButton button(QStringLiteral("Title"));
  button.setStyle(row.style);
  button.setSymbol(QStringLiteral("gearshape"));
  button.setSubtitle(QStringLiteral("Subtitle"));
  button.resize(row.size);
  const QImage enabled = grab(button);
  button.setEnabled(false);
  const QImage disabled = grab(button);

  QImage blank(row.size, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  EXPECT_NE(enabled, blank) << "nothing drawn";
  EXPECT_EQ(enabled != disabled, row.fadesWhenDisabled);
}

INSTANTIATE_TEST_SUITE_P(
    EveryStyle, SettingsButtonStyles,
    ::testing::Values(StyleCase{SettingsButton::Style::link, {120, 24}, true},
                      StyleCase{SettingsButton::Style::primary, {160, 34}, true},
                      StyleCase{SettingsButton::Style::outlined, {160, 34}, true},
                      StyleCase{SettingsButton::Style::navigation, {196, 54}, true},
                      StyleCase{SettingsButton::Style::appearance, {200, 210}, false},
                      StyleCase{SettingsButton::Style::icon, {38, 38}, true}));

TEST(SettingsButton, ADisabledIconFadesOnlyItsSymbol) {
  test::WindowsEnvironment environment;
  SettingsButton button{QString()};
  button.setStyle(SettingsButton::Style::icon);
  button.setSymbol(QStringLiteral("arrow.counterclockwise"));
  button.resize(38, 38);
  const QImage enabled = grab(button);
  button.setEnabled(false);
  const QImage disabled = grab(button);
  // Background and stroke stay; the symbol's pixels lose alpha.
  EXPECT_EQ(enabled.pixelColor(5, 19), disabled.pixelColor(5, 19));
  EXPECT_EQ(enabled.pixelColor(19, 1), disabled.pixelColor(19, 1));
  int faded = 0;
  for (int y = 11; y < 27; ++y) {
    for (int x = 11; x < 27; ++x) {
      const QColor on = enabled.pixelColor(x, y);
      const QColor off = disabled.pixelColor(x, y);
      if (on.blue() - on.red() > 60) {
        ++faded;
        EXPECT_LT(off.blue() - off.red(), on.blue() - on.red());
      }
    }
  }
  EXPECT_GT(faded, 0) << "the symbol was not drawn in the accent colour";
}

// The orange tint of the light choice's symbol tile shows where the tile is.
bool isTileTint(const QColor& color) {
  return color.red() - color.blue() > 10;
}

TEST(SettingsButton, AppearanceChoicesStackWhenNarrowAndSitInARowWhenWide) {
  test::WindowsEnvironment environment;
  SettingsButton choice(QStringLiteral("Light Mode"));
  choice.setStyle(SettingsButton::Style::appearance);
  choice.setTag(0);
  choice.setSymbol(QStringLiteral("sun.max.fill"));

  choice.resize(136, 210);  // narrow: preview to 120, tile centred below it
  QImage image = grab(choice);
  EXPECT_TRUE(isTileTint(image.pixelColor(68, 132)));
  EXPECT_FALSE(isTileTint(image.pixelColor(33, 157)));

  choice.resize(189, 210);  // still narrow just below 190
  image = grab(choice);
  EXPECT_FALSE(isTileTint(image.pixelColor(33, 157)));

  choice.resize(190, 210);  // wide: preview to 145, tile at the left
  image = grab(choice);
  EXPECT_TRUE(isTileTint(image.pixelColor(33, 157)));
  EXPECT_FALSE(isTileTint(image.pixelColor(68, 132)));
}

TEST(SettingsPageView, AnEmptyPageDrawsNothing) {
  test::WindowsEnvironment environment;
  SettingsPageView page;
  page.resize(300, 200);
  QImage blank(page.size(), QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  EXPECT_EQ(grab(page), blank);

  page.elevated = true;
  page.cards.emplace_back(10, 10, 200, 100);
  EXPECT_NE(grab(page), blank);
  page.reset();
  EXPECT_EQ(grab(page), blank);
  EXPECT_FALSE(page.elevated);
}

TEST(SettingsPageView, DrawsItsColoursAgainAfterAnAppearanceSwitch) {
  test::WindowsEnvironment environment;
  SettingsPageView page;
  page.resize(120, 80);
  page.cards.emplace_back(0, 0, 120, 80);
  const QColor light = grab(page).pixelColor(60, 40);
  AppearanceManager::shared().setApplicationAppearance(Appearance::dark);
  const QColor dark = grab(page).pixelColor(60, 40);
  EXPECT_GT(light.lightness(), 200);
  EXPECT_LT(dark.lightness(), 80);
}

TEST(ShowAlert, IsASheetOnAWindowAndApplicationModalWithout) {
  test::WindowsEnvironment environment;
  QWidget window;
  window.resize(400, 300);
  window.show();
  showAlert(QStringLiteral("Something failed."), &window);
  auto* sheet = qobject_cast<QMessageBox*>(WindowSheets::attachedSheet(window));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->text(), QStringLiteral("Quillmark"));
  EXPECT_EQ(sheet->informativeText(), QStringLiteral("Something failed."));
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  sheet->close();

  showAlert(QStringLiteral("No window."), nullptr);
  QMessageBox* modal = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(top);
    if (box && box->isVisible() && box->informativeText() == QStringLiteral("No window.")) {
      modal = box;
    }
  }
  ASSERT_TRUE(modal) << "showAlert returned before showing the alert";
  EXPECT_EQ(modal->windowModality(), Qt::ApplicationModal);
  modal->close();
}

}  // namespace
}  // namespace quillmark
