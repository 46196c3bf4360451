/*
 * Puts chrome widgets and a menu into windows of a chosen light or dark appearance and gathers the
 * texts that cannot be read against what is painted behind them. One test moves a single view
 * between two windows of opposite appearance and examines it before and after. The other examines
 * a menu through the shared list of legibility cases, then samples its background colour. Both
 * work through the process-wide AppearanceManager, so they set the system override before building
 * widgets and put it back to light at the end. Pending events are processed before a window is
 * examined here.
 */
#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorPalette.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/SystemColors.h"
#include "tests/support/Legibility.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>

#include <memory>
#include <string>

namespace quillmark {
namespace {

// A window of one appearance, painted in its window background.
std::unique_ptr<QWidget> windowOf(Appearance appearance) {
  // The window comes back hidden and empty, so that the caller can fill its layout before anything
  // is painted.
  auto window = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(window.get());
  layout->setContentsMargins(12, 12, 12, 12);
  AppearanceManager::shared().setWidgetAppearance(window.get(), appearance);
  window->resize(260, 160);
  return window;
}

// An empty list gives an empty string; otherwise each line ends in a newline for the failure
// message.
std::string joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

TEST(MovedViewLegibility, AViewMovedIntoAWindowOfTheOtherAppearancePaintsInThatOne) {
  setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  // With no choice for the whole application, the system override and the windows' own appearances
  // are what remains to differ.
  AppearanceManager::shared().setApplicationAppearance(std::nullopt);
  for (const Appearance from : {Appearance::light, Appearance::dark}) {
    const Appearance to = from == Appearance::dark ? Appearance::light : Appearance::dark;
    // The system agrees with the first window and contradicts the second, so a view that followed
    // the system would be painted wrongly after the move.
    AppearanceManager::shared().setSystemAppearanceOverride(from);
    std::unique_ptr<QWidget> first = windowOf(from);
    std::unique_ptr<QWidget> second = windowOf(to);
    auto* view = new QWidget();
    auto* rows = new QVBoxLayout(view);
    auto* title = new ChromeLabel(QStringLiteral("Stroke"));
    title->setTextColor(SystemColors::label());
    auto* detail = new ChromeLabel(QStringLiteral("Border Color"));
    detail->setTextColor(SystemColors::secondaryLabel());
    auto* button = new AnnotationSettingButton();
    button->setText(QStringLiteral("Square"));
    auto* field = new QLineEdit(QStringLiteral("Redacted"));
    for (QWidget* each : {static_cast<QWidget*>(title), static_cast<QWidget*>(detail),
                          static_cast<QWidget*>(button), static_cast<QWidget*>(field)}) {
      rows->addWidget(each);
    }
    first->layout()->addWidget(view);
    first->setAutoFillBackground(true);
    second->setAutoFillBackground(true);
    first->show();
    QApplication::processEvents();
    EXPECT_TRUE(test::illegibleTexts(*first, "before the move").empty());
    // Adding the view to this layout gives it a new parent, so the second window now owns and
    // deletes it.
    second->layout()->addWidget(view);
    // Qt hides a widget when its parent changes, so the view has to be shown again.
    view->show();
    second->show();
    QApplication::processEvents();
    const auto lines = test::illegibleTexts(*second, "after the move");
    EXPECT_TRUE(lines.empty()) << joined(lines);
  }
  AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
}

TEST(MenuLegibility, MenusReadInLightAndDarkStartedOrSwitched) {
  std::vector<std::string> failures;
  for (const test::LegibilityCase& legibilityCase : test::everyLegibilityCase()) {
    // Declared outside the factory, which hands out a bare pointer: the menu must outlive the call
    // that builds it.
    std::unique_ptr<QMenu> menu;
    const auto lines = test::illegibleTexts(
        [&](Appearance) -> QWidget* {
          menu = std::make_unique<QMenu>();
          menu->addAction(QStringLiteral("Capture Screen Area"));
          menu->addAction(QStringLiteral("Capture Full Screen"));
          menu->addSeparator();
          menu->addAction(QStringLiteral("Settings\u2026"))->setEnabled(false);
          menu->addAction(QStringLiteral("Quit Quillmark"));
          return menu.get();
        },
        legibilityCase, test::Hosting::ownWindow, QSize(), "Menu");
    failures.insert(failures.end(), lines.begin(), lines.end());
  }
  EXPECT_TRUE(failures.empty()) << joined(failures);
  // And the menu is drawn in its window's appearance, not the desktop's.
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    AppearanceManager::shared().setSystemAppearanceOverride(
        appearance == Appearance::dark ? Appearance::light : Appearance::dark);
    // The window is declared before the menu so that the menu, its child, is destroyed first; the
    // other way round the window would delete an object on the stack.
    QWidget window;
    AppearanceManager::shared().setWidgetAppearance(&window, appearance);
    QMenu menu(&window);
    menu.addAction(QStringLiteral("Capture Screen Area"));
    menu.show();
    QApplication::processEvents();
    const QColor background = menu.grab().toImage().pixelColor(4, menu.height() / 2);
    // Lightness runs from 0 to 255, so 128 splits it in the middle: a dark window needs a value
    // below that, a light one 128 or more.
    EXPECT_EQ(background.lightness() < 128, appearance == Appearance::dark)
        << background.name().toStdString();
  }
  AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
}

}  // namespace
}  // namespace quillmark
