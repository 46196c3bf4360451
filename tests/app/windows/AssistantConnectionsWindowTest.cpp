// The Assistant Connections window over a real controller on faked services,
// with the panels and alerts answered by the test.

#include "app/automation/connection/AssistantClientSetup.h"
#include "app/automation/connection/AutomationConnectionController.h"
#include "app/windows/AssistantConnectionsWindow.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/CancellationError.h"
#include "platform/tasks/TestLoop.h"
#include "tests/app/automation/connection/ConnectionTestSupport.h"
#include "tests/support/Legibility.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTest>

#include <fstream>
#include <iterator>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using Window = AssistantConnectionsWindow;
using Controller = AutomationConnectionController;

const AutomationFailure busy("OPERATION_IN_PROGRESS",
                             "Wait for current assistant work to finish before removing retired "
                             "files.",
                             Committed::no, Retryable::yes);

// Member order matters here. The controller is built from the workspace, defaults and services
// above it, and the window is declared last so that it is destroyed first, while the controller it
// refers to and the members its actions read through `this` still exist.
struct WindowFixture : ::testing::Test {
  TestLoop loop;
  std::shared_ptr<test::FakeServices> services =
      std::make_shared<test::FakeServices>(test::makeTemporaryFolder("window"));
  test::FakeWorkspace workspace;
  // A random suite name gives each fixture its own defaults, so flags stored by one test are not
  // read by the next.
  UserDefaults defaults{"window-" + Uuid::random().string()};
  Controller controller{workspace, defaults, services};
  QStringList alerts;
  // Empty stands for a cancelled save panel, and is the answer until a test sets a path.
  std::optional<fs::path> chosenFile;
  bool confirm = false;
  int removals = 0;
  // A lambda coroutine reads its captures through the closure object, so the closure must outlive
  // the task it started. Keeping it in a member does that, provided a test replaces it only before
  // a removal starts or after the loop has gone idle.
  std::function<Task<>()> removal = [this]() -> Task<> {
    ++removals;
    co_return;
  };
  // Has no default: calling an empty std::function throws std::bad_function_call, so a test must
  // set this before it calls chooseExportFolder().
  std::function<Task<>(QWidget*)> exportChoice;
  std::unique_ptr<Window> window;

  void SetUp() override { window = makeWindow(); }

  // The actions capture the fixture and read its members when they are called, not when the window
  // is built. A test can therefore change an answer after SetUp(), and several windows can share
  // the one controller.
  std::unique_ptr<Window> makeWindow() {
    Window::Actions actions;
    actions.installation = [this] { return services->installation(); };
    actions.chooseExportFolder = [this](QWidget* host) { return exportChoice(host); };
    actions.removeRetiredFiles = [this] { return removal(); };
    // The answer is delivered before the call returns, so code after the panel request already
    // runs with the choice made.
    actions.chooseDiagnosticsFile = [this](QWidget*, auto done) { done(chosenFile); };
    actions.confirmRemoval = [this](QWidget*, auto done) { done(confirm); };
    actions.showFailure = [this](const QString& message, QWidget*) { alerts.append(message); };
    return std::make_unique<Window>(controller, std::move(actions));
  }

  // One cleared flag is enough to lose full control. It only writes the defaults, and callers
  // follow it with refresh() before they read the window.
  void limit() { defaults.set("assistantPermission.clipboard", KeyedValue(false)); }
  QString status() const { return window->statusLabel().text(); }
};

// The rows run in order on one window and one controller, so each starts from the state the row
// before it left. The flag cleared in the second row is still off when the third turns the switch
// on.
TEST_F(WindowFixture, ControlsFollowTheSwitchAndTheGrant) {
  enum class State { off, offWithAFlagOff, limited, full };
  const struct {
    State state;
    bool checked;
    bool fullControlShown;
    QString status;
  } cases[] = {
      {State::off, false, false, QString::fromUtf8(Controller::offText.data())},
      {State::offWithAFlagOff, false, false, QString::fromUtf8(Controller::offText.data())},
      {State::limited, true, true, Window::limitedText},
      {State::full, true, false, QString::fromUtf8(Controller::connectedText.data())},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(static_cast<int>(row.state));
    if (row.state == State::offWithAFlagOff) limit();
    if (row.state == State::limited || row.state == State::full) {
      // setChecked() does not emit clicked() as a user's click would, so the test calls changed()
      // itself.
      window->enabledBox().setChecked(true);
      window->changed();
      // The test plays the registration's part by firing its finished event, then moves the test
      // loop on one second so that work due within that time runs before the status is read.
      services->lastRegistration()->events.finished(std::nullopt);
      loop.advance(durationFromSeconds(1));
    }
    // The flag is cleared after the switch, not before. The full row starts with this flag still
    // off and expects full control after the same switch, so a flag cleared earlier would not
    // last.
    if (row.state == State::limited) limit();
    window->refresh();
    EXPECT_EQ(window->enabledBox().isChecked(), row.checked);
    // The window is not shown in this test, so isVisible() would be false for every child.
    // isVisibleTo() tells whether the button would appear if the window did.
    EXPECT_EQ(window->fullControlButton().isVisibleTo(window.get()), row.fullControlShown);
    EXPECT_EQ(status(), row.status);
    EXPECT_EQ(window->statusLabel().toolTip(), row.status);
  }
  // Enable Full Control restores every flag under a new grant.
  limit();
  window->refresh();
  window->enableFullControl();
  EXPECT_TRUE(controller.hasFullControl());
  EXPECT_FALSE(window->fullControlButton().isVisibleTo(window.get()));
}

// 120 copies of a 13-character word make 1560 characters, far more than four lines hold. The
// label's text carries its own line breaks, so four lines mean three newlines, and the last line
// ends in an ellipsis.
TEST_F(WindowFixture, ALongStatusIsCutToFourLinesAndKeptWholeInTheTooltip) {
  std::string longText;
  for (int word = 0; word < 120; ++word) longText += "reconnecting ";
  services->listenerFailure = longText;
  // The switch and all the flags are stored directly, so that start() gets as far as the listener
  // and its failure text becomes the status.
  defaults.set(Controller::enabledKey, KeyedValue(true));
  for (const auto name : Controller::permissionNames) {
    defaults.set("assistantPermission." + std::string(name), KeyedValue(true));
  }
  controller.start();
  const QString shown = status();
  EXPECT_EQ(window->statusLabel().toolTip(), QString::fromStdString(longText));
  EXPECT_EQ(shown.count(QLatin1Char('\n')), Window::statusLineLimit - 1);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
  EXPECT_EQ(window->width(), Window::windowWidth);
  EXPECT_GE(window->height(), Window::minimumHeight);
  const int fourLines = window->height();
  services->listenerFailure = "Short.";
  controller.start();
  EXPECT_EQ(window->width(), Window::windowWidth);
  // Strictly less: the window has to shrink again for a short status, not merely grow for a long
  // one.
  EXPECT_LT(window->height(), fourLines);
  EXPECT_GE(window->height(), Window::minimumHeight);
}

TEST_F(WindowFixture, CancelledPanelsChangeNothing) {
  const QString before = status();
  exportChoice = [](QWidget*) -> Task<> {
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. The
    // exception then goes to the task's promise instead of leaving the call itself.
    throw CancellationError();
    co_return;
  };
  window->chooseExportFolder();
  chosenFile.reset();
  window->saveDiagnostics();
  confirm = false;
  window->removeRetiredFiles();
  // Work still queued could yet change the status or raise an alert, so the loop is drained before
  // checking that nothing happened.
  loop.runUntilIdle();
  EXPECT_EQ(status(), before);
  EXPECT_TRUE(alerts.isEmpty());
  EXPECT_EQ(removals, 0);
}

TEST_F(WindowFixture, RemovingRetiredFilesWhileBusyAlertsAndKeepsTheStatus) {
  const QString before = status();
  removal = []() -> Task<> {
    throw busy;
    co_return;
  };
  confirm = true;
  window->removeRetiredFiles();
  loop.runUntilIdle();
  // Comparing the whole list also proves that there was exactly one alert.
  EXPECT_EQ(alerts, QStringList{QString::fromStdString(busy.message)});
  EXPECT_EQ(status(), before);

  // The busy version did not count its calls, so the single removal expected below can only come
  // from this second attempt.
  removal = [this]() -> Task<> {
    ++removals;
    co_return;
  };
  window->removeRetiredFiles();
  loop.runUntilIdle();
  EXPECT_EQ(removals, 1);
  EXPECT_EQ(status(), Window::retiredRemovedText);
}

TEST_F(WindowFixture, ACopyMessageStaysUntilTheStatusChanges) {
  // Taken as a copy before installationFailure is set further down.
  const auto installation = *services->installation();
  for (const int tag : {0, 1}) {
    SCOPED_TRACE(tag);
    window->copySetup(tag);
    const auto expected = tag == 0 ? codexSetupText(installation.helperExecutable())
                                   : claudeDesktopSetupText(installation.helperExecutable());
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), *expected);
    EXPECT_EQ(status(), tag == 0 ? Window::codexCopiedText : Window::claudeCopiedText);
    // Ten seconds on the test loop show that no timer takes the message away. Only the stop() that
    // follows replaces it.
    loop.advance(durationFromSeconds(10));
    EXPECT_EQ(status(), tag == 0 ? Window::codexCopiedText : Window::claudeCopiedText);
    controller.stop();
    EXPECT_EQ(status(), QString::fromUtf8(Controller::offText.data()));
  }
  // Without an installation nothing is copied and nothing said.
  QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
  // The clipboard holds a known text by now, so a copy made in spite of the failure would show as
  // a changed clipboard.
  services->installationFailure = AutomationFailure::invalid("gone");
  window->copySetup(0);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
  EXPECT_EQ(status(), QString::fromUtf8(Controller::offText.data()));
}

TEST_F(WindowFixture, SavesTheDiagnosticsReportAndReportsAFailedWrite) {
  chosenFile = test::makeTemporaryFolder("diagnostics") / "report.json";
  window->saveDiagnostics();
  loop.runUntilIdle();
  // Binary mode keeps line endings untranslated, so the comparison is byte for byte. It also needs
  // the report to come out the same when it is built a second time.
  std::ifstream stream(*chosenFile, std::ios::binary);
  const std::string written(std::istreambuf_iterator<char>(stream), {});
  EXPECT_EQ(written, controller.diagnostics().canonicalData());
  EXPECT_EQ(status(), Window::diagnosticsSavedText);
  EXPECT_TRUE(alerts.isEmpty());

  // Nothing creates the "missing" folder, so the file cannot be opened for writing. The alert list
  // was empty until here, so the one alert belongs to this save.
  chosenFile = test::makeTemporaryFolder("diagnostics") / "missing" / "report.json";
  window->saveDiagnostics();
  loop.runUntilIdle();
  EXPECT_EQ(alerts.size(), 1);
}

TEST_F(WindowFixture, AFailedSwitchAlertsAndShowsTheStoredState) {
  // The failure is tied to the helper's path, so turning the switch on runs into it.
  services->componentFailures = {
      {services->files.helper,
       AutomationFailure("ACCESS_DENIED", "Bad helper.", Committed::no, Retryable::no)}};
  // click() toggles the box and emits clicked() as a user would. The box is therefore checked for
  // a moment, and the window has to set it back once the switch fails.
  window->enabledBox().click();
  EXPECT_EQ(alerts, QStringList{QStringLiteral("Bad helper.")});
  EXPECT_FALSE(window->enabledBox().isChecked());
  EXPECT_FALSE(controller.isEnabled());
}

TEST_F(WindowFixture, TheCheckBoxFrameStandsOutFromTheWindowInLightAndDark) {
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
    AppearanceManager::shared().setWidgetAppearance(window.get(), appearance);
    window->show();
    // Pending layout and style events must run first, or the indicator's position could be out of
    // date.
    QApplication::processEvents();
    QCheckBox& box = window->enabledBox();
    QStyleOptionButton option;
    option.initFrom(&box);
    // The style gives the indicator in the box's own coordinates. Moving it by the box's place in
    // the window lets it index the window's image.
    const QRect indicator = box.style()
                                ->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box)
                                .translated(box.mapTo(window.get(), QPoint(0, 0)));
    const QImage shot = window->grab().toImage();
    const int middle = indicator.center().y();
    // Three pixels left of the indicator, on its middle row, lies plain window background.
    const QRgb background = shot.pixel(indicator.left() - 3, middle);
    double frame = 0;
    // The border may fall on either of the first two columns, so the one with the stronger
    // contrast counts.
    for (const int x : {indicator.left(), indicator.left() + 1}) {
      frame = std::max(frame, test::contrastRatio(shot.pixel(x, middle), background));
    }
    EXPECT_GE(frame, 3.0);
  }
}

TEST_F(WindowFixture, ScreenshotsOfItsThreeStates) {
  // Without the variable the test is skipped, so ordinary runs write no images.
  const QString folder = QString::fromLocal8Bit(qgetenv("QUILLMARK_SCREENSHOT_DIR"));
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR not set";
  for (const bool dark : {false, true}) {
    AppearanceManager::shared().setApplicationAppearance(dark ? Appearance::dark
                                                              : Appearance::light);
    const QString suffix = dark ? QStringLiteral("-dark") : QStringLiteral("-light");
    // The light pass leaves the controller enabled and the clipboard flag stored. Both are undone
    // so that the dark pass also starts from the off state.
    controller.setEnabled(false);
    defaults.removeObject("assistantPermission.clipboard");
    window = makeWindow();
    window->show();
    const auto save = [&](const QString& name) {
      QApplication::processEvents();
      // This waits in real time while Qt handles its events, whereas loop.advance() moves only the
      // test loop.
      QTest::qWait(50);
      window->grab().save(folder + QLatin1Char('/') + name + suffix + QStringLiteral(".png"));
    };
    save(QStringLiteral("connections-off"));
    window->enabledBox().click();
    limit();
    window->refresh();
    save(QStringLiteral("connections-limited"));
    window->enableFullControl();
    services->lastRegistration()->events.finished(std::nullopt);
    loop.advance(durationFromSeconds(1));
    save(QStringLiteral("connections-full"));
    services->lastRegistration()->events.otherInstallation("/home/someone/Downloads/Quillmark.app");
    save(QStringLiteral("connections-other-installation"));
    window->copySetup(1);
    save(QStringLiteral("connections-copied"));
    // The standard save panel, as the user meets it.
    Window standard(controller, {});
    standard.show();
    standard.saveDiagnostics();
    QApplication::processEvents();
    // saveDiagnostics() does not hand back its panel, so it is looked up among the top-level
    // widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (auto* panel = qobject_cast<QFileDialog*>(widget); panel && panel->isVisible()) {
        EXPECT_NE(panel->directory().absolutePath(), QDir::currentPath());
        QTest::qWait(50);
        panel->grab().save(folder + QStringLiteral("/connections-save-panel") + suffix +
                           QStringLiteral(".png"));
        // Dismisses the panel as a cancel would, so that it is not still open in the next
        // appearance.
        panel->reject();
      }
    }
    standard.hide();
    window->hide();
  }
  // The appearance is set for the whole application, so it is cleared for the tests that follow.
  AppearanceManager::shared().setApplicationAppearance(std::nullopt);
}

}  // namespace
}  // namespace quillmark

namespace quillmark {
namespace {

// Words of a status that wraps to `lines` lines at the label's width.
QString statusOfLines(const QLabel& label, int lines) {
  const QFontMetrics metrics(label.font());
  QString text = QStringLiteral("Reconnecting");
  // Counts lines by dividing the wrapped height by the line spacing. The 10000-pixel rectangle
  // leaves the height free, so only the label's width forces a wrap.
  const auto wrapped = [&](const QString& candidate) {
    return metrics.boundingRect(QRect(0, 0, label.width(), 10000), Qt::TextWordWrap, candidate)
               .height() /
           metrics.lineSpacing();
  };
  // The next word is tried before it is added, so the result is the longest text that still fits.
  // For one line it stops just before the word that would start a second.
  while (wrapped(text + QStringLiteral(" reconnecting")) <= lines) {
    text += QStringLiteral(" reconnecting");
  }
  return text;
}

TEST_F(WindowFixture, OpensCentredAndGrowsSoEveryTextStaysWhole) {
  std::vector<std::pair<std::string, QString>> statuses;
  for (const std::string_view text :
       {Controller::offText, Controller::approvalText, Controller::connectedText,
        Controller::newGrantText, Controller::notRecoveredText, Controller::retryRecoveryText,
        Controller::reconnectingText, Controller::unavailableText}) {
    statuses.emplace_back(std::string(text),
                          QString::fromUtf8(text.data(), qsizetype(text.size())));
  }
  for (const QString& text :
       {Window::limitedText, Window::codexCopiedText, Window::claudeCopiedText,
        Window::exportChosenText, Window::diagnosticsSavedText}) {
    statuses.emplace_back(text.toStdString(), text);
  }
  for (const int lines : {1, 2, 4}) {
    statuses.emplace_back(std::to_string(lines) + " lines",
                          statusOfLines(window->statusLabel(), lines));
  }
  defaults.set(Controller::enabledKey, KeyedValue(true));
  for (const auto name : Controller::permissionNames) {
    defaults.set("assistantPermission." + std::string(name), KeyedValue(true));
  }
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  for (const auto& [name, text] : statuses) {
    SCOPED_TRACE(name);
    // The listener's failure text is shown as the status, so any wording can be put through the
    // controller, even messages the window otherwise sets itself.
    services->listenerFailure = text.toStdString();
    controller.start();
    // Built after start(), so this window opens on the status, while the fixture's window has to
    // adapt to it.
    std::unique_ptr<Window> shown = makeWindow();
    shown->show();
    QApplication::processEvents();
    // The tooltip holds the whole text without added line breaks. If it differs, the measurements
    // below would be of some other status, so the test stops.
    ASSERT_EQ(shown->statusLabel().toolTip(), text);
    // Two pixels of slack allow for rounding when sizes are halved.
    EXPECT_LE(std::abs(shown->geometry().center().x() - screen.center().x()), 2);
    EXPECT_LE(std::abs(shown->geometry().center().y() - screen.center().y()), 2);
    // In the window opened on the status and in the one that was open before
    // it: every control lies inside the margins, none covers another, and
    // every wrapping label is tall enough for all its lines.
    for (Window* each : {shown.get(), window.get()}) {
      EXPECT_GE(each->height(), Window::minimumHeight);
      std::vector<QRect> frames;
      for (QWidget* child : each->findChildren<QWidget*>()) {
        // Direct children of the window are left out because a container among them would
        // intersect every control it holds.
        if (child->isWindow() || !child->isVisibleTo(each) || child->parentWidget() == each) {
          continue;
        }
        const QRect frame(child->mapTo(each, QPoint(0, 0)), child->size());
        EXPECT_TRUE(each->rect().adjusted(24, 24, -24, -24).contains(frame))
            << child->metaObject()->className();
        // Each frame is compared with those before it, so every pair is checked once.
        for (const QRect& other : frames) EXPECT_FALSE(frame.intersects(other));
        frames.push_back(frame);
        if (auto* label = qobject_cast<QLabel*>(child); label && label->wordWrap()) {
          EXPECT_GE(label->height(), label->heightForWidth(label->width()))
              << label->text().toStdString();
        }
      }
    }
    controller.stop();
  }
}

// A status set by a command (a copy, the export folder, a saved report) is
// measured as the controller's are: the window grows to show it whole.
TEST_F(WindowFixture, ACommandsStatusRefitsTheWindow) {
  defaults.set(Controller::enabledKey, KeyedValue(true));
  for (const auto name : Controller::permissionNames) {
    defaults.set("assistantPermission." + std::string(name), KeyedValue(true));
  }
  // Completes without suspending, as if a folder had been picked at once.
  exportChoice = [](QWidget*) -> Task<> { co_return; };
  chosenFile = test::makeTemporaryFolder("refit") / "report.json";
  const std::function<void()> commands[] = {
      [this] { window->copySetup(0); },
      [this] { window->copySetup(1); },
      [this] { window->chooseExportFolder(); },
      [this] { window->saveDiagnostics(); },
  };
  for (const auto& command : commands) {
    // Every command starts from the same short status, so the height before it is the small one.
    services->listenerFailure = "Short.";
    controller.start();
    window->show();
    QApplication::processEvents();
    const int shortHeight = window->height();
    command();
    // The test loop runs the command's task first, and only then does Qt process the layout
    // changes it caused.
    loop.runUntilIdle();
    QApplication::processEvents();
    SCOPED_TRACE(status().toStdString());
    // Equal heights are allowed, since a command's message may need no more room than the short
    // status.
    EXPECT_GE(window->height(), shortHeight);
    // Every control inside the margins, none over another, every wrapping
    // label tall enough for all its lines.
    std::vector<QRect> frames;
    for (QWidget* child : window->findChildren<QWidget*>()) {
      if (child->isWindow() || !child->isVisibleTo(window.get()) ||
          child->parentWidget() == window.get()) {
        continue;
      }
      const QRect frame(child->mapTo(window.get(), QPoint(0, 0)), child->size());
      EXPECT_TRUE(window->rect().adjusted(24, 24, -24, -24).contains(frame))
          << child->metaObject()->className();
      for (const QRect& other : frames) EXPECT_FALSE(frame.intersects(other));
      frames.push_back(frame);
      if (auto* label = qobject_cast<QLabel*>(child); label && label->wordWrap()) {
        EXPECT_GE(label->height(), label->heightForWidth(label->width()))
            << label->text().toStdString();
      }
    }
    controller.stop();
  }
}

}  // namespace
}  // namespace quillmark
