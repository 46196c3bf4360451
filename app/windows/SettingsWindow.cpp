/*
 * Runs the settings window, a sidebar beside one scrolling page, and carries its actions into the
 * stored settings. The controller window owns a single view that fills it. A build in that view
 * first records labels and controls with their frames, then a layout pass applies fonts and
 * frames, so a new width needs a new build while a new height needs just the layout. Sidebar
 * clicks go back to the controller, which sets the page and asks for the next build. A changed
 * capture shortcut is checked and offered for installing before it is stored.
 */
#include "app/windows/SettingsWindow.h"

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/HandCursorSwitch.h"
#include "app/chrome/SettingsPalette.h"
#include "app/chrome/ShortcutRecorder.h"
#include "app/chrome/StoredAppearance.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsKeys.h"
#include "app/updates/AppUpdates.h"
#include "app/windows/HelpWindow.h"
#include "app/windows/SettingsControls.h"
#include "app/windows/WindowLinks.h"
#include "platform/appearance/Appearance.h"
#include "platform/desktop/DesktopOpener.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace P = SettingsPalette;

SettingsPageInfo SettingsPageInfo::of(SettingsPage page) {
  switch (page) {
    case SettingsPage::general:
      return {QStringLiteral("General"), QStringLiteral("gearshape"),
              QStringLiteral("Opening and editing"),
              QStringLiteral("Make Quillmark fit your capture and copy workflow.")};
    case SettingsPage::shortcuts:
      return {QStringLiteral("Shortcuts"), QStringLiteral("keyboard"),
              QStringLiteral("Keyboard shortcuts"),
              QStringLiteral("Customize keyboard shortcuts to capture and work faster.")};
    case SettingsPage::appearance:
      return {QStringLiteral("Appearance"), QStringLiteral("paintpalette"),
              QStringLiteral("Colors and appearance"),
              QStringLiteral("Choose how Quillmark looks on your computer.")};
    case SettingsPage::about:
      return {QStringLiteral("About"), QStringLiteral("info.circle"),
              QStringLiteral("App updates and help"),
              QStringLiteral("Capture and explain what\u2019s on your screen.")};
  }
  // Reached when the value is none of the four enumerators, which a cast from an integer can
  // produce. The second call hits the shortcuts case and returns there, so it goes no deeper.
  return of(SettingsPage::shortcuts);
}

// --- SettingsView ---

SettingsView::SettingsView(AppSettings& settings, AppUpdates* updates, QWidget* parent)
    : RedrawsOnAppearanceChange(parent),
      m_settings(settings),
      m_updates(updates ? updates : &AppUpdates::shared()),
      m_scroll(new QScrollArea(this)),
      m_body(new SettingsPageView()) {
  // The body was created without a parent; the scroll area owns it from here on.
  m_scroll->setWidget(m_body);
  SettingsDrawing::styleScrollArea(*m_scroll);
  // The callback holds a guarded pointer instead of `this`, so a notification that comes after the
  // view is gone does nothing.
  QPointer<SettingsView> weak(this);
  m_updatesObserver = NotificationCenter::shared().addObserver(
      std::string(AppUpdates::didChangeNotification), m_updates, [weak](const Notification&) {
        if (weak) weak->updatePreferencesChanged();
      });
}

SettingsView::~SettingsView() {
  m_updatesObserver = {};
  // Recorders report nothing while the view goes.
  for (ShortcutRecorder* recorder : m_recorders) {
    // Child widgets are deleted by the QWidget destructor, after this body has run and the view's
    // own members are gone. A callback fired that late would reach into a half-destroyed view.
    recorder->onRecord = nullptr;
    recorder->onRecordingChanged = nullptr;
  }
}

// The 268 is the page's left edge at 244 (sidebar 220 plus a margin of 24) and 24 more on the
// right. A view 1060 wide gives a page of 792. At 748, the smallest window width, it gives exactly
// the minimum of 480; anything narrower keeps 480 and runs past the right edge.
double SettingsView::contentWidth(double viewWidth) {
  return std::max(viewWidth - 268, minimumContentWidth);
}

// Matches the exact text and returns the first hit in build order, or null. The result belongs to
// the current build, so don't keep it across a rebuild.
ChromeLabel* SettingsView::label(const QString& text) const {
  for (const Label& entry : m_labels) {
    if (entry.field && entry.field->text() == text) return entry.field;
  }
  return nullptr;
}

QWidget* SettingsView::control(const QString& accessibleName) const {
  for (const Control& entry : m_controls) {
    if (entry.view && entry.view->accessibleName() == accessibleName) return entry.view;
  }
  return nullptr;
}

// Records size, weight and frame without applying them; layoutViews does that. The frame is in the
// coordinates of `parent`. The explicit show is needed because Qt leaves a child hidden when it is
// added to a parent that is already visible.
ChromeLabel* SettingsView::addLabel(QWidget* parent, const QString& text, const QRectF& frame,
                                    double size, QFont::Weight weight, bool secondary, bool wraps) {
  auto* field = new ChromeLabel(text, parent);
  field->setTextColor(secondary ? P::secondaryText() : P::primaryText());
  field->setWordWrap(wraps);
  field->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  field->show();
  m_labels.push_back({field, frame, size, weight});
  return field;
}

// Passes ownership to `parent`. The show has to follow setParent, since changing the parent hides
// a widget.
void SettingsView::addControl(QWidget* parent, QWidget* view, const QRectF& frame) {
  view->setParent(parent);
  view->show();
  m_controls.push_back({view, frame});
}

// Throws the old widgets away, creates the sidebar, header and page for m_page, then lays them
// out. Pointers taken from the accessors before the call are stale afterwards.
void SettingsView::rebuild() {
  // A call that arrives during a build, for example from a recorder's callback below, is dropped
  // and not queued.
  if (m_rebuilding) return;
  m_rebuilding = true;
  ++m_rebuildCount;
  // Set before the layout at the end, so that layoutViews finds the width unchanged and places the
  // widgets.
  m_builtWidth = width();

  // Deletion is put off because a build can run inside the click of one of these very buttons, and
  // deleting the sender there would pull it from under its own signal. Until the event loop
  // deletes them the old widgets still exist, so they are hidden to keep them from showing among
  // the new ones.
  for (SettingsButton* entry : m_navigation) {
    entry->hide();
    entry->deleteLater();
  }
  m_navigation.clear();
  for (const Label& entry : m_labels) {
    if (!entry.field) continue;
    entry.field->hide();
    entry.field->deleteLater();
  }
  m_labels.clear();
  // Each recorder says it stopped before it goes.
  for (ShortcutRecorder* recorder : m_recorders) recorder->cancelRecording();
  // A second pass, so that all the cancels above still report. After it, a recorder waiting for
  // its deletion can't call back any more.
  for (ShortcutRecorder* recorder : m_recorders) {
    recorder->onRecord = nullptr;
    recorder->onRecordingChanged = nullptr;
  }
  for (const Control& entry : m_controls) {
    if (!entry.view) continue;
    entry.view->hide();
    entry.view->deleteLater();
  }
  m_controls.clear();
  // These are plain pointers, unlike the guarded ones in the other lists, so they must be dropped
  // before the deferred deletions run.
  m_recorders.clear();

  m_body->reset();

  const double W = contentWidth(width());
  // The index serves as page value, button tag and row number at once, so the enumerators must
  // stay 0 to 3 in sidebar order.
  for (int index = 0; index < 4; ++index) {
    const auto page = static_cast<SettingsPage>(index);
    const SettingsPageInfo info = SettingsPageInfo::of(page);
    auto* entry = new SettingsButton(info.title, this);
    entry->setTag(index);
    entry->setStyle(SettingsButton::Style::navigation);
    entry->setSymbol(info.symbol);
    entry->setSubtitle(info.sidebarSubtitle);
    entry->setSelected(page == m_page);
    entry->setAccessibleDescription(page == m_page ? QStringLiteral("Selected") : QString());
    // Looks the controller up at the time of the click; without one the click does nothing.
    connect(entry, &QAbstractButton::clicked, this, [this, index] {
      if (controller) controller->navigate(index);
    });
    entry->show();
    m_navigation.push_back(entry);
  }

  addControl(this, new SettingsAppIcon(), QRectF(20, 52, 40, 40));
  addLabel(this, QStringLiteral("Quillmark"), QRectF(72, 52, 136, 24), 18, QFont::DemiBold, false);
  addLabel(this, QStringLiteral("Capture. Explain. Share."), QRectF(72, 78, 136, 30), 11.5,
           QFont::Normal, true);

  const SettingsPageInfo info = SettingsPageInfo::of(m_page);
  addLabel(this, info.title, QRectF(244, 30, W, 42), m_page == SettingsPage::about ? 28 : 32,
           QFont::Bold, false);
  addLabel(this, info.headerSubtitle, QRectF(244, 72, W, 25), 13, QFont::Normal, true);

  // The builder has to run before layoutViews, which reads m_bodyHeight and gives the added labels
  // and controls their geometry.
  switch (m_page) {
    case SettingsPage::general:
      buildGeneralPage();
      break;
    case SettingsPage::shortcuts:
      buildShortcutsPage();
      break;
    case SettingsPage::appearance:
      buildAppearancePage();
      break;
    case SettingsPage::about:
      buildAboutPage();
      break;
  }

  // Each build starts at the top of the page; a caller that wants to keep the position must save
  // and restore it.
  m_scroll->verticalScrollBar()->setValue(0);
  layoutViews();
  update();
  m_body->update();
  m_rebuilding = false;
}

void SettingsView::resizeEvent(QResizeEvent*) {
  layoutViews();
}

// Places everything from the recorded frames. Those frames depend on the width, so after a width
// change it hands over to rebuild, which calls back here with the new width recorded. A change of
// height alone goes straight to the placing.
void SettingsView::layoutViews() {
  if (width() != m_builtWidth && !m_rebuilding) {
    rebuild();
    return;
  }
  // The scroll area below starts at 112 and leaves 24 free at the bottom, together the 136 taken
  // off the height: a view 560 high gives it 424. It doesn't shrink below 100.
  const double W = contentWidth(width());
  // The scroller sits in the right margin, beside the page rather than on it.
  m_scroll->setGeometry(
      QRectF(244, 112, W + SettingsDrawing::scrollerWidth + 4, std::max(height() - 136.0, 100.0))
          .toRect());
  // The body is at least as tall as the viewport, so a short page fills it and a taller one
  // scrolls. The viewport is read after the scroll area has its new geometry.
  m_body->setGeometry(
      QRectF(0, 0, W, std::max<double>(m_bodyHeight, m_scroll->viewport()->height())).toRect());
  // Rows are 54 high at a step of 60, which leaves gaps of 6; the fourth runs from 312 to 366.
  for (std::size_t index = 0; index < m_navigation.size(); ++index) {
    m_navigation[index]->setGeometry(
        QRectF(12, 132 + 60.0 * static_cast<double>(index), 196, 54).toRect());
  }
  for (const Label& entry : m_labels) {
    if (!entry.field) continue;
    entry.field->setFont(systemFont(entry.size, entry.weight));
    entry.field->setGeometry(entry.frame.toRect());
  }
  for (const Control& entry : m_controls) {
    if (entry.view) entry.view->setGeometry(entry.frame.toRect());
  }
  m_body->update();
}

bool SettingsView::event(QEvent* event) {
  // The body is a widget of its own inside the scroll area, so it gets its own repaint request.
  if (isAppearanceChange(event)) m_body->update();
  return RedrawsOnAppearanceChange::event(event);
}

void SettingsView::paintEvent(QPaintEvent*) {
  // Must be in place before the palette colors below are resolved.
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  const QRectF bounds(rect());
  painter.fillRect(bounds, SettingsDrawing::vertical(bounds, P::backgroundStart().resolved(),
                                                     P::backgroundEnd().resolved()));
  const QRectF sidebar(0, 0, sidebarWidth, height());
  painter.fillRect(sidebar, SettingsDrawing::vertical(sidebar, P::sidebarStart().resolved(),
                                                      P::sidebarEnd().resolved()));
  painter.fillRect(QRectF(sidebarWidth, 0, 0.6, height()), P::separator().resolved());
}

void SettingsView::refreshRecorders() {
  // Does nothing unless both recorders exist. Their order is fixed: the area shortcut first, the
  // full one second, as areaRecorder and fullRecorder also assume.
  if (m_recorders.size() != 2) return;
  m_recorders[0]->setShortcut(m_settings.areaShortcut());
  m_recorders[1]->setShortcut(m_settings.fullShortcut());
}

void SettingsView::cancelRecording() {
  for (ShortcutRecorder* recorder : m_recorders) recorder->cancelRecording();
}

// The other two pages are left alone. The scroll position is saved around the rebuild, which
// resets it to 0; if the new page is shorter, the scroll bar limits the value to its range.
void SettingsView::updatePreferencesChanged() {
  if (m_page != SettingsPage::general && m_page != SettingsPage::about) return;
  const int position = m_scroll->verticalScrollBar()->value();
  rebuild();
  m_scroll->verticalScrollBar()->setValue(position);
}

// --- SettingsWindowController ---

QSizeF SettingsWindowController::contentSize(const std::optional<QSizeF>& visibleArea) {
  // Takes the largest size of ratio 1204 to 940 that is at most 1060 wide and leaves 80 free in
  // each direction. With the default area the width cap decides: 1060 by about 828. An area of
  // 1280 by 720 is limited by its height: 640 high and about 820 wide.
  const QSizeF area = visibleArea.value_or(QSizeF(1400, 1000));
  const double w = std::min({1060.0, area.width() - 80, (area.height() - 80) * 1204 / 940});
  return QSizeF(w, w * 940 / 1204);
}

SettingsWindowController::SettingsWindowController(AppSettings& settings, AppUpdates* updates,
                                                   QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_settings(settings),
      m_view(new SettingsView(settings, updates)) {
  std::optional<QSizeF> visible;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen) visible = QSizeF(screen->availableGeometry().size());
  const QSizeF size = contentSize(visible);
  setWindowTitle(QStringLiteral("Quillmark Settings"));
  // Set before the resize below, so on a small screen the window is enlarged to this minimum. The
  // width of 748 is the narrowest at which a page of 480 still fits.
  setMinimumSize(748, 560);
  m_view->setParent(this);
  resize(static_cast<int>(std::round(size.width())), static_cast<int>(std::round(size.height())));
  if (screen) {
    // Uses the size the window really got, which the minimum may have raised, not the computed
    // one.
    QRect frame(QPoint(), this->size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  openURL = [](const QUrl& url) { DesktopOpener::openURL(url); };
  m_view->controller = this;
  applyAppearance();
  // A hidden window gets its resize event only when it is shown, so the view is sized by hand
  // here. Otherwise the first build would use the wrong width.
  m_view->resize(this->size());
  m_view->rebuild();
}

SettingsWindowController::~SettingsWindowController() = default;

// Throws std::out_of_range when no recorders are built, so show the Shortcuts page first.
ShortcutRecorder& SettingsWindowController::areaRecorder() const {
  return *m_view->recorders().at(0);
}

ShortcutRecorder& SettingsWindowController::fullRecorder() const {
  return *m_view->recorders().at(1);
}

void SettingsWindowController::showEvent(QShowEvent* event) {
  applyAppearance();
  // Picks up settings that changed while the window was hidden.
  m_view->rebuild();
  QWidget::showEvent(event);
}

// The view fills the window, also while it is hidden.
void SettingsWindowController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_view->setGeometry(rect());
}

void SettingsWindowController::closeEvent(QCloseEvent* event) {
  // Closing only hides: the window keeps its page for the next opening.
  cancelRecording();
  QWidget::closeEvent(event);
}

void SettingsWindowController::keyPressEvent(QKeyEvent* event) {
  // The keypad flag is ignored, but Escape with Shift, Ctrl or another modifier doesn't close the
  // window.
  if (event->key() == Qt::Key_Escape &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void SettingsWindowController::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Recording ends as soon as another window becomes active, so later keys aren't taken for a
  // shortcut.
  if (event->type() == QEvent::ActivationChange && !isActiveWindow()) cancelRecording();
}

void SettingsWindowController::applyAppearance() {
  assignWindowAppearance(*this, m_settings.windowAppearance());
}

void SettingsWindowController::cancelRecording() {
  m_view->cancelRecording();
}

void SettingsWindowController::fail(const QString& message) {
  m_lastError = message;
  // A window never shown has nothing to attach an alert to.
  if (isVisible()) showAlert(message, this);
}

void SettingsWindowController::navigate(int tag) {
  // The range is checked before the cast; a tag such as 7 or -1 leads to Shortcuts.
  const bool known = tag >= 0 && tag <= 3;
  m_view->setPage(known ? static_cast<SettingsPage>(tag) : SettingsPage::shortcuts);
  m_view->rebuild();
}

// Completes the pair with the stored other shortcut, then goes through three steps: the two must
// differ, onShortcuts may refuse them, and then they are stored. Choosing the stored full shortcut
// for the area stops at the first step, before onShortcuts is asked. A refusal leaves the settings
// as they were and returns false.
bool SettingsWindowController::applyShortcut(const CaptureShortcut& shortcut, bool isArea) {
  const CaptureShortcut other =
      isArea ? m_settings.shortcut(SettingsKeys::fullShortcut, CaptureShortcut::defaultFullScreen)
             : m_settings.shortcut(SettingsKeys::areaShortcut, CaptureShortcut::defaultArea);
  const CaptureShortcut area = isArea ? shortcut : other;
  const CaptureShortcut full = isArea ? other : shortcut;
  QString failure;
  if (area == full) {
    failure = QStringLiteral("The two capture shortcuts must be different.");
  } else if (onShortcuts) {
    const Expected<void, ShortcutError> installed = onShortcuts(area, full);
    if (!installed) failure = QString::fromStdString(installed.error().message);
  }
  if (!failure.isEmpty()) {
    // The recorders go back to the stored pair.
    m_view->refreshRecorders();
    fail(failure);
    return false;
  }
  // Both are written, the unchanged one too, so that the stored pair is the one that was checked.
  m_settings.setShortcut(area, SettingsKeys::areaShortcut);
  m_settings.setShortcut(full, SettingsKeys::fullShortcut);
  m_lastError.clear();
  m_view->refreshRecorders();
  return true;
}

// Tag 0 means the area shortcut, any other tag the full one. A reset can be refused like any other
// change, for instance when the other shortcut already uses this default.
void SettingsWindowController::resetShortcut(int tag) {
  if (tag == 0) {
    applyShortcut(CaptureShortcut::defaultArea, true);
  } else {
    applyShortcut(CaptureShortcut::defaultFullScreen, false);
  }
}

void SettingsWindowController::launchChanged(HandCursorSwitch& sender) {
  const bool on = sender.isChecked();
  const Expected<void, QString> result =
      on ? m_loginItem.registerItem() : m_loginItem.unregisterItem();
  if (!result) fail(result.error());
  // Shows what the login item reports, not what was asked for, so the switch goes back when the
  // change didn't take effect.
  sender.setChecked(m_loginItem.status() == LoginItem::Status::enabled);
}

void SettingsWindowController::snappingChanged(bool on) {
  m_settings.setAnnotationSnapping(on);
}

void SettingsWindowController::assistantConnections() {
  if (onAssistantConnections) onAssistantConnections();
}

void SettingsWindowController::copyChanged(bool on) {
  m_settings.setCopyClosesEditor(on);
}

void SettingsWindowController::appearanceChanged(int tag) {
  // Stores it, lets every window follow its own and posts the change.
  m_settings.setAppearance(tag);
  applyAppearance();
  m_view->rebuild();
}

void SettingsWindowController::website() {
  if (openURL) openURL(WindowLinks::website());
}

// A set onSupport replaces the help window entirely.
void SettingsWindowController::support() {
  if (onSupport) {
    onSupport();
    return;
  }
  HelpController::show(this, m_settings);
}

void SettingsWindowController::terms() {
  if (openURL) openURL(WindowLinks::terms());
}

void SettingsWindowController::privacy() {
  if (openURL) openURL(WindowLinks::privacy());
}

}  // namespace quillmark
