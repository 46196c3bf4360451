// The page builders of the settings view: each fills the page background,
// makes the page's labels and controls and sets the height it needs.

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/HandCursorSwitch.h"
#include "app/chrome/SettingsPalette.h"
#include "app/chrome/ShortcutRecorder.h"
#include "app/chrome/SidebarChoiceButton.h"
#include "app/model/Tool.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsKeys.h"
#include "app/updates/AppUpdates.h"
#include "app/windows/SettingsAboutCard.h"
#include "app/windows/SettingsControls.h"
#include "app/windows/SettingsPageText.h"
#include "app/windows/SettingsWindow.h"
#include "app/windows/WindowColors.h"

#include <QPushButton>

namespace quillmark {

namespace {

// Walks the tools in dock order and keeps the first occurrence of each title, so tools that share
// a title give one entry. Background goes in just before Shapes and appears only if some tool has
// that title, while Watermark and Appearance are appended whatever the dock holds.
QString shortcutPageToolList() {
  QStringList titles;
  for (const Tool tool : toolDockOrder()) {
    // The length is passed along with the pointer, so the conversion does not depend on a
    // terminating zero after the title.
    const QString title =
        QString::fromUtf8(dockTitle(tool).data(), static_cast<qsizetype>(dockTitle(tool).size()));
    // This test has to come before the Shapes check: otherwise a second tool titled Shapes would
    // insert Background again.
    if (titles.contains(title)) continue;
    if (title == QLatin1String("Shapes")) titles.push_back(QStringLiteral("Background"));
    titles.push_back(title);
  }
  titles.push_back(QStringLiteral("Watermark"));
  titles.push_back(QStringLiteral("Appearance"));
  return titles.join(QStringLiteral(" \u00B7 "));
}

}  // namespace

QString SettingsPageText::markupToolList() {
  return shortcutPageToolList();
}

// The icon and the line are only recorded in the page background's lists for it to paint, while
// the two texts become labels on top of it. Everything hangs off cardTop, a page coordinate: 182
// puts the icon and title at 202, the subtitle at 230 and the line at 260. Both labels start at 78
// and end 24 short of the card's right edge.
void SettingsView::addCardHeading(const QString& symbol, const QString& title,
                                  const QString& subtitle, double cardTop, bool line) {
  const double W = contentWidth(width());
  const double H = W - 102;
  const double y = cardTop + 20;
  m_body->icons.emplace_back(symbol, QRectF(20, y, 42, 42));
  addLabel(m_body, title, QRectF(78, y, H, 24), 16, QFont::DemiBold, false);
  addLabel(m_body, subtitle, QRectF(78, y + 28, H, 32), 12, QFont::Normal, true);
  if (line) m_body->lines.emplace_back(10, y + 58, W - 20, 0.6);
}

// Here top is a page coordinate, not an offset into the card; callers pass the card's top plus 92
// for the first row under a heading. The state is set before the caller connects anything, so
// filling in the stored value does not report a change. The texts end at W - 80, leaving 14 before
// the switch.
HandCursorSwitch* SettingsView::addSwitchRow(const QString& title, const QString& text, double top,
                                             bool on, bool enabled) {
  const double W = contentWidth(width());
  const double R = W - 108;
  addLabel(m_body, title, QRectF(28, top, R, 22), 14, QFont::Medium, false);
  addLabel(m_body, text, QRectF(28, top + 26, R, 34), 12, QFont::Normal, true, true);
  auto* toggle = new HandCursorSwitch();
  toggle->setChecked(on);
  toggle->setEnabled(enabled);
  toggle->setAccessibleName(title);
  toggle->setAccessibleDescription(text);
  addControl(m_body, toggle, QRectF(W - 66, top + 8, 42, 26));
  return toggle;
}

// Stacks the cards downwards with gaps of 20. The first two have fixed places, the updates card is
// optional, and the running top in a decides where the last card goes and how high the page
// becomes.
void SettingsView::buildGeneralPage() {
  const double W = contentWidth(width());
  m_body->elevated = true;

  m_body->cards.emplace_back(0, 0, W, 162);
  addCardHeading(QStringLiteral("gearshape"), QStringLiteral("Startup & Window"),
                 QStringLiteral("Choose what happens when Quillmark starts."), 0, true);
  // Any login item status other than enabled shows the switch as off, and so does having no
  // controller.
  const bool launches =
      controller && controller->loginItem().status() == LoginItem::Status::enabled;
  HandCursorSwitch* launch = addSwitchRow(
      QStringLiteral("Launch at Login"),
      QStringLiteral("Start Quillmark automatically when you log in"), 92, launches, true);
  QPointer<HandCursorSwitch> launchSwitch(launch);
  // Uses clicked, which setChecked does not emit, unlike toggled. The controller is handed the
  // switch itself, so it can change the switch's state without this handler running again.
  connect(launch, &QAbstractButton::clicked, this, [this, launchSwitch] {
    if (controller && launchSwitch) controller->launchChanged(*launchSwitch);
  });

  m_body->cards.emplace_back(0, 182, W, 166);
  addCardHeading(QStringLiteral("move.3d"), QStringLiteral("Editing"),
                 QStringLiteral("Arrange annotations with gentle alignment guides."), 182, true);
  HandCursorSwitch* snapping = addSwitchRow(
      QStringLiteral("Alignment Snapping"),
      QStringLiteral("Align nearby edges, centers and text baselines. Hold Shift or Alt while "
                     "dragging to bypass."),
      274, m_settings.annotationSnapping(), true);
  connect(snapping, &QAbstractButton::toggled, this, [this](bool on) {
    if (controller) controller->snappingChanged(on);
  });
  m_bodyHeight = 348;

  // The top of the next card: the Editing card ends at 182 + 166 = 348, plus the gap of 20. It
  // stays 368 when the updates card is left out, so the last card moves up into that place.
  double a = 368;
  AppUpdates& updates = *m_updates;
  if (updates.website()) {
    m_body->cards.emplace_back(0, 368, W, 280);
    addCardHeading(QStringLiteral("arrow.down.circle"), QStringLiteral("Software Updates"),
                   QStringLiteral("Keep Quillmark up to date."), 368, true);
    // The connections below use the view as their context, which says nothing about how long the
    // updater lives. The guarded pointer turns null if the updater goes first, and each handler
    // tests it.
    QPointer<AppUpdates> target(&updates);
    HandCursorSwitch* checks =
        addSwitchRow(QStringLiteral("Automatically check for updates"),
                     QStringLiteral("Check for new versions in the background."), 460,
                     updates.automaticallyChecksForUpdates(), updates.isAvailable());
    connect(checks, &QAbstractButton::toggled, this, [target](bool on) {
      if (target) target->automaticChecksChanged(on);
    });
    // Can be operated only when updates are available and automatic ones are allowed. Otherwise
    // the row still shows the stored choice, but disabled.
    HandCursorSwitch* downloads = addSwitchRow(
        QStringLiteral("Automatically download updates"),
        QStringLiteral("Prepare updates in the background. Install when you quit or choose "
                       "Restart to update."),
        530, updates.automaticallyDownloadsUpdates(),
        updates.isAvailable() && updates.allowsAutomaticUpdates());
    connect(downloads, &QAbstractButton::toggled, this, [target](bool on) {
      if (target) target->automaticDownloadsChanged(on);
    });
    auto* check = new SidebarChoiceButton();
    check->setText(updates.menuTitle());
    check->setAccessibleName(updates.menuTitle());
    check->setEnabled(updates.canCheckForUpdates());
    connect(check, &QAbstractButton::clicked, this, [target] {
      if (target) target->checkForUpdates();
    });
    addControl(m_body, check, QRectF(24, 606, 190, 28));
    // The card itself ends at 368 + 280 = 648. An error message sits below it, from 662 to 702, so
    // the next card starts at 736 instead of 668.
    if (updates.startupError()) {
      addLabel(m_body, *updates.startupError(), QRectF(28, 662, W - 56, 40), 12, QFont::Normal,
               true, true);
      m_bodyHeight = 716;
      a = 736;
    } else {
      m_bodyHeight = 648;
      a = 668;
    }
  }

  m_body->cards.emplace_back(0, a, W, 145);
  addCardHeading(QStringLiteral("sparkles"), QStringLiteral("Assistant Connections"),
                 QStringLiteral("Control access from local AI assistants."), a, false);
  m_body->lines.emplace_back(10, a + 78, W - 20, 0.6);
  // The kit's button, drawn in the window's appearance like the updates one.
  auto* assistants = new SidebarChoiceButton();
  assistants->setText(QStringLiteral("Assistant Connections\u2026"));
  assistants->setAccessibleName(assistants->text());
  connect(assistants, &QAbstractButton::clicked, this, [this] {
    if (controller) controller->assistantConnections();
  });
  addControl(m_body, assistants, QRectF(28, a + 88, 210, 28));
  // Gives 513 without the updates card, 813 with it and 881 when it also carries an error message.
  m_bodyHeight = a + 145;
}

// The upper card holds the live recorders, which are also kept in m_recorders, and the lower one
// is a fixed reference with no controls. The cards span 0 to 244 and 264 to 536.
void SettingsView::buildShortcutsPage() {
  const double W = contentWidth(width());
  m_body->elevated = true;
  m_body->roundedSectionIcons = true;
  m_body->cards.emplace_back(0, 0, W, 244);
  addCardHeading(QStringLiteral("keyboard"), QStringLiteral("Global Capture Shortcuts"),
                 QStringLiteral("Capture from any app, even when Quillmark is not in focus."), 0,
                 false);

  struct Row {
    QString title;
    QString text;
    std::string_view key;
    CaptureShortcut fallback;
  };
  // The order carries meaning: index 0 is treated as the area shortcut when a combination is
  // recorded, and the same index is sent to resetShortcut. Swapping the rows would apply shortcuts
  // to the wrong capture.
  const Row rows[] = {
      {QStringLiteral("Capture Screen Area"), QStringLiteral("Select and capture a custom area"),
       SettingsKeys::areaShortcut, CaptureShortcut::defaultArea},
      {QStringLiteral("Capture Full Screen"), QStringLiteral("Capture your entire screen"),
       SettingsKeys::fullShortcut, CaptureShortcut::defaultFullScreen},
  };
  // The recorder's callbacks are assigned directly rather than connected with a context object, so
  // nothing drops them when the view is destroyed. They test this guarded pointer instead.
  QPointer<SettingsView> weak(this);
  for (int k = 0; k < 2; ++k) {
    const Row& row = rows[k];
    // The rows start at 86 and 164. The first one's text ends at 146, which leaves room for the
    // separating line at 154.
    const double y = 86 + 78.0 * k;
    addLabel(m_body, row.title, QRectF(22, y, W - 336, 23), 14, QFont::Medium, false);
    addLabel(m_body, row.text, QRectF(22, y + 26, W - 336, 34), 12, QFont::Normal, true, true);
    auto* recorder = new ShortcutRecorder(m_settings.shortcut(row.key, row.fallback));
    recorder->setExpandedLabel(true);
    recorder->setScale(0.875);
    recorder->setAccessibleName(row.title +
                                QStringLiteral(" shortcut. Click to record a key combination."));
    const bool isArea = k == 0;
    recorder->onRecord = [weak, isArea](const CaptureShortcut& combination) {
      if (weak && weak->controller) weak->controller->applyShortcut(combination, isArea);
    };
    recorder->onRecordingChanged = [weak](bool recording) {
      // The controller's callback is optional, so it is tested along with the view and the
      // controller each time recording starts or stops.
      if (weak && weak->controller && weak->controller->onRecordingChanged) {
        weak->controller->onRecordingChanged(recording);
      }
    };
    // Measured from the right edge: the recorder spans W - 292 to W - 72, and the reset button
    // follows after a gap of 12 and ends 22 from the edge. The row's labels stop at W - 314, so a
    // change of width here has to be matched there.
    addControl(m_body, recorder, QRectF(W - 292, y + 4, 220, 38));
    m_recorders.push_back(recorder);

    auto* reset = new SettingsButton(QString());
    reset->setStyle(SettingsButton::Style::icon);
    reset->setSymbol(QStringLiteral("arrow.counterclockwise"));
    reset->setTag(k);
    // The button has an empty title and shows only a symbol, so the accessible name is what tells
    // the two reset buttons apart.
    reset->setAccessibleName(QStringLiteral("Reset ") + row.title +
                             QStringLiteral(" shortcut to default"));
    reset->setToolTip(QStringLiteral("Reset to default"));
    // The index is captured by value, since the loop variable is long gone when the click arrives.
    connect(reset, &QAbstractButton::clicked, this, [this, k] {
      if (controller) controller->resetShortcut(k);
    });
    addControl(m_body, reset, QRectF(W - 60, y + 4, 38, 38));
  }
  m_body->lines.emplace_back(22, 154, W - 44, 0.6);

  m_body->cards.emplace_back(0, 264, W, 272);
  addCardHeading(QStringLiteral("command"), QStringLiteral("Editor Keyboard Shortcuts"),
                 QStringLiteral("A quick reference while marking up your screenshot."), 264, false);
  addLabel(m_body, SettingsPageText::markupToolList(), QRectF(22, 376, W - 178, 50), 12,
           QFont::Normal, true, true);
  struct Reference {
    double y;
    QString title;
    QString keys;
  };
  const Reference references[] = {
      {358, QStringLiteral("Switch markup tools"), QStringLiteral("1\u20139, 0, F")},
      // The keys by their names here: Command is Ctrl and Control is Meta.
      {446, QStringLiteral("Copy PNG & Close"), QStringLiteral("Ctrl+C / Meta+C")},
      {498, QStringLiteral("Undo / Redo"), QStringLiteral("Ctrl+Z / Ctrl+Shift+Z")},
  };
  for (const Reference& reference : references) {
    // The first row is recognised by its y, so the 358 here and in the table must change together.
    // Its title is raised to 350 and ends at 372, clearing the tool list that starts at 376; in
    // the other rows title and keys share one y.
    const bool first = reference.y == 358;
    // The keys' names are longer than their glyphs would be: their column
    // takes 74 more from the titles, which are short.
    addLabel(m_body, reference.title,
             first ? QRectF(22, 350, W - 252, 22) : QRectF(22, reference.y, W - 252, 24), 14,
             QFont::Medium, false);
    ChromeLabel* keys = addLabel(m_body, reference.keys, QRectF(W - 222, reference.y, 200, 24), 14,
                                 QFont::DemiBold, true);
    // The column ends at W - 22, so right alignment makes key names of different lengths finish on
    // the same margin the titles keep on the left.
    keys->setAlignment(Qt::AlignRight | Qt::AlignTop);
  }
  m_body->lines.emplace_back(22, 432, W - 44, 0.6);
  m_body->lines.emplace_back(22, 484, W - 44, 0.6);
  m_bodyHeight = 536;
}

void SettingsView::buildAppearancePage() {
  const double V = width();
  const double W = contentWidth(V);
  m_body->elevated = true;
  m_body->roundedSectionIcons = true;
  // True from a view width of 918. This one flag decides on the note, the preview and the width of
  // the text beside the preview, so they cannot disagree.
  const bool wide = V - 268 >= 650;
  // The note is added to the view itself, not to the page background, so it is placed by the full
  // width V and ends 30 from the view's right edge.
  if (wide) addControl(this, new SettingsAppearanceNote(), QRectF(V - 204, 26, 174, 65));

  m_body->cards.emplace_back(0, 0, W, 318);
  addCardHeading(QStringLiteral("paintpalette"), QStringLiteral("App Theme"),
                 QStringLiteral("Choose an appearance for every Quillmark window."), 0, false);
  struct Choice {
    QString title;
    QString symbol;
    QString subtitle;
  };
  // The position in this table is the stored appearance value: 0 light, 1 dark, 2 follow the
  // system. The index is compared with the setting, used as the button's tag for its artwork and
  // sent to the controller, so the order must not change.
  const Choice choices[] = {
      {QStringLiteral("Light Mode"), QStringLiteral("sun.max.fill"),
       QStringLiteral("Clean and bright")},
      {QStringLiteral("Dark Mode"), QStringLiteral("moon.fill"),
       QStringLiteral("Easy on the eyes")},
      {QStringLiteral("Follow System"), QStringLiteral("desktopcomputer"),
       QStringLiteral("Matches your computer")},
  };
  // The 72 is two side margins of 22 and two gaps of 14. With W at 672 each choice is 200 wide,
  // starting at 22, 236 and 450 and ending at 650. Below a W of 642 the choices drop under
  // narrowAppearanceWidth and stack their parts.
  const double c = (W - 72) / 3;
  const std::int64_t stored = m_settings.appearance();
  for (int k = 0; k < 3; ++k) {
    auto* choice = new SettingsButton(choices[k].title);
    choice->setStyle(SettingsButton::Style::appearance);
    choice->setTag(k);
    choice->setSymbol(choices[k].symbol);
    choice->setSubtitle(choices[k].subtitle);
    choice->setSelected(stored == k);
    choice->setAccessibleDescription(stored == k ? QStringLiteral("Selected") : QString());
    connect(choice, &QAbstractButton::clicked, this, [this, k] {
      if (controller) controller->appearanceChanged(k);
    });
    addControl(m_body, choice, QRectF(22 + (c + 14) * k, 84, c, 210));
  }

  m_body->cards.emplace_back(0, 338, W, 102);
  addControl(m_body,
             new SettingsAccentTile(QStringLiteral("sparkles"),
                                    WindowColors::systemBlue().resolve(Appearance::light)),
             QRectF(20, 368, 42, 42));
  addLabel(m_body,
           QStringLiteral("Markup styles (colors, font, stroke) are configured directly in the "
                          "editor\u2019s options bar and saved automatically."),
           QRectF(78, 362, wide ? W - 312 : W - 100, 66), 13, QFont::Normal, true, true);
  if (wide) addControl(m_body, new SettingsMarkupPreview(), QRectF(W - 208, 347, 188, 83));
  m_bodyHeight = 440;
}

// The card has to exist before the page can be measured: it is built for the content width, and
// its preferred height then sizes the page, the painted background and the card's own frame alike.
void SettingsView::buildAboutPage() {
  const double W = contentWidth(width());
  m_body->elevated = true;
  auto* card = new SettingsAboutCard(controller, *m_updates, W);
  m_bodyHeight = card->preferredHeight();
  m_body->cards.emplace_back(0, 0, W, m_bodyHeight);
  addControl(m_body, card, QRectF(0, 0, W, m_bodyHeight));
}

}  // namespace quillmark
