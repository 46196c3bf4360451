#include "app/chrome/ChromeLabel.h"
#include "app/chrome/HandCursorSwitch.h"
#include "app/settings/LoginItem.h"
#include "app/windows/SettingsAboutCard.h"
#include "app/windows/SettingsControls.h"
#include "app/windows/SettingsPageText.h"
#include "app/windows/SettingsWindow.h"
#include "platform/coding/KeyedValue.h"
#include "tests/app/windows/WindowsTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGridLayout>

namespace quillmark {
namespace {

// A settings view of one width on one page, as the window shows it.
struct PageFixture {
  test::WindowsEnvironment environment;
  std::unique_ptr<AppUpdates> updates;
  std::unique_ptr<SettingsWindowController> controller;

  PageFixture(bool website, double viewWidth, SettingsPage page, const QString& startupError = {})
      : updates(test::makeUpdates(environment.defaults, website, startupError)),
        controller(
            std::make_unique<SettingsWindowController>(environment.settings, updates.get())) {
    controller->setMinimumSize(0, 0);
    controller->resize(static_cast<int>(viewWidth), 720);
    controller->show();
    controller->navigate(static_cast<int>(page));
  }
  ~PageFixture() { controller->hide(); }
  SettingsView& view() const { return controller->settingsView(); }
  QRectF frameOf(const QWidget* widget) const {
    for (const SettingsView::Control& control : view().controls()) {
      if (control.view == widget) return control.frame;
    }
    for (const SettingsView::Label& label : view().labels()) {
      if (label.field == widget) return label.frame;
    }
    return {};
  }
};

struct GeneralCase {
  const char* name;
  bool website;
  QString startupError;
  double bodyHeight;
  double assistantsTop;
};

TEST(SettingsPages, GeneralPageHeightsByEdition) {
  const GeneralCase cases[] = {
      {"not the website edition", false, {}, 513, 368},
      {"website edition", true, {}, 813, 668},
      {"website edition whose updates failed to start", true,
       QStringLiteral("The updater is not configured."), 881, 736},
  };
  for (const GeneralCase& row : cases) {
    SCOPED_TRACE(row.name);
    PageFixture page(row.website, 1000, SettingsPage::general, row.startupError);
    EXPECT_EQ(page.view().bodyHeight(), row.bodyHeight);
    QWidget* assistants = page.view().control(QStringLiteral("Assistant Connections\u2026"));
    ASSERT_TRUE(assistants);
    EXPECT_EQ(page.frameOf(assistants).top(), row.assistantsTop + 88);
    EXPECT_EQ(page.view().label(QStringLiteral("Software Updates")) != nullptr, row.website);
    ChromeLabel* error = row.startupError.isEmpty() ? nullptr : page.view().label(row.startupError);
    if (!row.startupError.isEmpty()) {
      ASSERT_TRUE(error);
      EXPECT_EQ(page.frameOf(error), QRectF(28, 662, 1000 - 268 - 56, 40));
    }
    if (row.website) {
      // Updates never started: the switches are off limits.
      auto* downloads = page.view().control(QStringLiteral("Automatically download updates"));
      ASSERT_TRUE(downloads);
      EXPECT_FALSE(downloads->isEnabled());
    }
  }
}

TEST(SettingsPages, AssistantConnectionsButtonCallsTheController) {
  PageFixture page(false, 1000, SettingsPage::general);
  int asked = 0;
  page.controller->onAssistantConnections = [&] { ++asked; };
  auto* button = qobject_cast<QAbstractButton*>(
      page.view().control(QStringLiteral("Assistant Connections\u2026")));
  ASSERT_TRUE(button);
  button->click();
  EXPECT_EQ(asked, 1);
}

TEST(SettingsPages, AppearanceChoicesAndNoteByWidth) {
  struct Row {
    double viewWidth;
    double choiceWidth;
    bool note;
  };
  for (const Row& row : {Row{748, 136, false}, Row{917, (649 - 72) / 3.0, false},
                         Row{918, (650 - 72) / 3.0, true}}) {
    SCOPED_TRACE(row.viewWidth);
    PageFixture page(false, row.viewWidth, SettingsPage::appearance);
    auto* light = qobject_cast<SettingsButton*>(page.view().control(QStringLiteral("Light Mode")));
    ASSERT_TRUE(light);
    EXPECT_DOUBLE_EQ(page.frameOf(light).width(), row.choiceWidth);
    // Nothing stored: Light Mode is the choice.
    EXPECT_TRUE(light->selected());
    bool hasNote = false;
    bool hasSample = false;
    for (const SettingsView::Control& control : page.view().controls()) {
      hasNote = hasNote || dynamic_cast<SettingsAppearanceNote*>(control.view.data());
      hasSample = hasSample || dynamic_cast<SettingsMarkupPreview*>(control.view.data());
    }
    EXPECT_EQ(hasNote, row.note);
    EXPECT_EQ(hasSample, row.note);
  }
}

TEST(SettingsPages, TheMarkupToolListFollowsTheDock) {
  EXPECT_EQ(SettingsPageText::markupToolList(),
            QStringLiteral("Text \u00B7 Arrow \u00B7 Background \u00B7 Shapes \u00B7 Counter "
                           "\u00B7 Freehand \u00B7 Spotlight \u00B7 Redact \u00B7 Highlight "
                           "\u00B7 Watermark \u00B7 Appearance"));
  PageFixture page(false, 1000, SettingsPage::shortcuts);
  EXPECT_TRUE(page.view().label(SettingsPageText::markupToolList()));
  EXPECT_EQ(page.view().bodyHeight(), 536);
  EXPECT_EQ(page.view().recorders().size(), 2u);
}

TEST(SettingsAboutCard, LayoutByWidth) {
  test::WindowsEnvironment environment;
  auto updates = test::makeUpdates(environment.defaults, false);
  struct Row {
    double width;
    bool sideBySide;
    int linkRows;
  };
  for (const Row& row :
       {Row{649, false, 2}, Row{650, true, 2}, Row{735, true, 2}, Row{736, true, 1}}) {
    SCOPED_TRACE(row.width);
    SettingsAboutCard card(nullptr, *updates, row.width);
    const double l = row.width - 56;
    EXPECT_EQ(card.width(), static_cast<int>(row.width));
    EXPECT_EQ(card.height(), static_cast<int>(card.preferredHeight()));
    EXPECT_EQ(card.preferredHeight(), std::ceil(card.contentGrid()->height()) + 56);
    if (row.sideBySide) {
      EXPECT_LT(card.heroGrid()->height(), 400);
      EXPECT_NEAR(card.illustration()->width(), l - (l - 16) * 0.57 - 16, 1);
      EXPECT_GE(card.illustration()->height(), 280);
    } else {
      EXPECT_EQ(card.illustration()->width(), static_cast<int>(l));
      EXPECT_EQ(card.illustration()->height(), 220);
    }
    // Stacked features are one under another: the grid is taller than wide rows.
    const int featureHeight = card.featureGrid()->height();
    EXPECT_EQ(featureHeight > 150, !row.sideBySide) << featureHeight;
    ASSERT_EQ(card.links().size(), 4u);
    EXPECT_EQ(static_cast<QGridLayout*>(card.linkGrid()->layout())->rowCount(), row.linkRows);
    EXPECT_EQ(card.updateButton(), nullptr);
  }
}

TEST(SettingsAboutCard, TheWebsiteEditionHasTheUpdateButton) {
  test::WindowsEnvironment environment;
  auto updates = test::makeUpdates(environment.defaults, true);
  SettingsAboutCard card(nullptr, *updates, 700);
  ASSERT_TRUE(card.updateButton());
  EXPECT_EQ(card.updateButton()->text(), updates->menuTitle());
  EXPECT_FALSE(card.updateButton()->isEnabled());
}

TEST(SettingsAboutCard, VersionText) {
  KeyedValue info = KeyedValue::dictionary();
  EXPECT_EQ(SettingsAboutCard::versionText(nullptr), QStringLiteral("Version \u2014"));
  EXPECT_EQ(SettingsAboutCard::versionText(&info), QStringLiteral("Version \u2014"));
  info.set("CFBundleShortVersionString", KeyedValue(std::int64_t{3}));
  EXPECT_EQ(SettingsAboutCard::versionText(&info), QStringLiteral("Version \u2014"));
  info.set("CFBundleShortVersionString", KeyedValue(std::string("2.4.1")));
  EXPECT_EQ(SettingsAboutCard::versionText(&info), QStringLiteral("Version 2.4.1"));
}

TEST(LoginItem, TheEntryStartsTheProgramWhateverItsPathHolds) {
  struct Row {
    QString program;
    QString exec;  // the Exec value as written
  };
  const Row rows[] = {
      {QStringLiteral("/opt/Quillmark.app/Contents/MacOS/Quillmark"),
       QStringLiteral("\"/opt/Quillmark.app/Contents/MacOS/Quillmark\"")},
      {QStringLiteral("/home/a b/Quill\"mark"), QStringLiteral("\"/home/a b/Quill\\\\\"mark\"")},
      {QStringLiteral("/x/$HOME/`id`/100%"), QStringLiteral("\"/x/\\\\$HOME/\\\\`id\\\\`/100%%\"")},
      {QStringLiteral("/x\\y"), QStringLiteral("\"/x\\\\\\\\y\"")},
  };
  for (const Row& row : rows) {
    const auto contents = LoginItem::entryContents(row.program);
    ASSERT_TRUE(contents) << row.program.toStdString();
    EXPECT_TRUE(QString::fromUtf8(*contents).contains(QStringLiteral("\nExec=") + row.exec +
                                                      QLatin1Char('\n')))
        << QString::fromUtf8(*contents).toStdString();
  }
  // A line break would add a key of its own; a relative path is not ours.
  EXPECT_FALSE(LoginItem::entryContents(QStringLiteral("/x\nHidden=true")));
  EXPECT_FALSE(LoginItem::entryContents(QStringLiteral("Quillmark")));

  const std::filesystem::path folder = test::makeTemporaryFolder("autostart");
  LoginItem refused(folder, QStringLiteral("/x\nHidden=true"));
  EXPECT_FALSE(refused.registerItem());
  EXPECT_EQ(refused.status(), LoginItem::Status::notRegistered);
}

}  // namespace
}  // namespace quillmark
