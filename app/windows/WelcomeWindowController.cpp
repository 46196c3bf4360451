/*
 * Hosts a WelcomeView in a fixed-size top-level window and keeps its appearance and clipboard
 * button current. Show, hide, minimise and activation events, like the application's hide and
 * activate notifications, lead to evaluateClipboardWatch, which runs the repeating timer only
 * while shouldWatchClipboard holds. A tick compares change counts and does the full refresh in
 * appearanceChanged only when the count moved. Closing keeps the object, so releaseDrawingBuffers
 * can drop the native window of a hidden one and setVisible restores the saved geometry at the
 * next show.
 */
#include "app/windows/WelcomeWindowController.h"

#include "app/chrome/ApplicationHiding.h"
#include "app/chrome/InitialWindowPlacement.h"
#include "app/chrome/StoredAppearance.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SettingsNotifications.h"
#include "app/windows/WelcomeView.h"
#include "platform/tasks/Clock.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScreen>

namespace quillmark {

WelcomeWindowController::WelcomeWindowController(AppSettings& settings,
                                                 std::function<void(const std::string&)> perform,
                                                 const WelcomeLayout::Buttons& buttons,
                                                 ImportPasteboard& pasteboard, Hooks hooks,
                                                 AppUpdates& updates, const QString& artworkPath,
                                                 Clock* clock, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_settings(settings),
      m_view(new WelcomeView(settings, std::move(perform), buttons, pasteboard, updates,
                             artworkPath, this)),
      m_clipboardTimer(clock ? *clock : Clock::current()) {
  setWindowTitle(QStringLiteral("Quillmark"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  m_view->canImportFile = std::move(hooks.canImportFile);
  m_view->importFile = std::move(hooks.importFile);
  m_view->onHelp = std::move(hooks.showHelp);

  // Sized for the screen under the pointer, in the design's proportions,
  // and centred on it.
  std::optional<QSizeF> visibleSize;
  // Stands in for the screen's frame when no screen is found; visibleSize then stays empty, so
  // contentSize is told that there is none.
  QRectF visible(0, 0, 1400, 900);
  const double primaryHeight = InitialWindowPlacement::primaryHeight();
  if (QScreen* screen = InitialWindowPlacement::preferredScreen()) {
    visible = InitialWindowPlacement::visibleFrame(*screen);
    visibleSize = visible.size();
  }
  const QSizeF content = WelcomeLayout::contentSize(visibleSize, buttons);
  // toSize rounds to the nearest whole pixel, so 700.6 by 450.4 becomes 701 by 450; the frame
  // below is still worked out from the unrounded size.
  const QSize fixed = content.toSize();
  setFixedSize(fixed);
  m_view->setGeometry(0, 0, fixed.width(), fixed.height());
  const QRectF frame = InitialWindowPlacement::frame(false, content, visible);
  if (primaryHeight > 0) {
    move(InitialWindowPlacement::fromDesktop(frame, primaryHeight).topLeft().toPoint());
  }

  NotificationCenter& centre = NotificationCenter::shared();
  // The observers hold a QPointer instead of `this`, so a notification delivered after the window
  // is gone does nothing.
  QPointer<WelcomeWindowController> weak(this);
  m_observations.push_back(centre.addObserver(std::string(SettingsNotifications::appearanceChanged),
                                              &settings, [weak](const Notification&) {
                                                if (weak) weak->appearanceChanged();
                                              }));
  for (const std::string_view name :
       {ApplicationHiding::didHideNotification, ApplicationHiding::didUnhideNotification,
        ApplicationHiding::didBecomeActiveNotification}) {
    // The handler captures a string_view, not a copy of the text, so the name constants must
    // outlive the observers.
    m_observations.push_back(
        centre.addObserver(std::string(name), nullptr, [weak, name](const Notification&) {
          if (!weak) return;
          if (ApplicationHiding::isHidden()) weak->m_view->endDropTarget();
          // The clipboard may have changed while another application was active.
          // evaluateClipboardWatch returns early when the timer already runs, so the refresh has
          // to be made here.
          if (name == ApplicationHiding::didBecomeActiveNotification &&
              weak->shouldWatchClipboard())
            weak->appearanceChanged();
          weak->evaluateClipboardWatch();
        }));
  }
  ApplicationHiding::observeActivation();
  appearanceChanged();
}

WelcomeWindowController::~WelcomeWindowController() = default;

ImageImportDropOverlay& WelcomeWindowController::dropOverlay() const {
  return m_view->dropOverlay();
}

void WelcomeWindowController::appearanceChanged() {
  assignWindowAppearance(*this, m_settings.storedAppearance());
  m_view->refresh();
}

bool WelcomeWindowController::shouldWatchClipboard() const {
  return m_view->clipboardButton() && !ApplicationHiding::isHidden() && isVisible() &&
         !isMinimized();
}

void WelcomeWindowController::evaluateClipboardWatch() {
  if (!shouldWatchClipboard()) {
    m_clipboardTimer.stop();
    return;
  }
  // A running timer is left alone, because this is called on many events and a restart each time
  // would keep pushing the next tick back.
  if (m_clipboardTimer.isActive()) return;
  // Picks up what changed while the poll was off, without waiting 500 ms for the first tick.
  appearanceChanged();
  m_clipboardTimer.start(pollInterval, TimerMode::repeating, [weak = QPointer(this)] {
    if (weak) weak->tick();
  });
}

void WelcomeWindowController::tick() {
  // If the window can no longer be watched, evaluateClipboardWatch takes its stopping branch and
  // ends the timer from within its own tick.
  if (!shouldWatchClipboard()) {
    evaluateClipboardWatch();
    return;
  }
  // One integer per tick; the content is read only when it moved.
  if (m_view->pasteboardChanged()) appearanceChanged();
}

void WelcomeWindowController::releaseDrawingBuffers() {
  // A closed window may already have lost its native window; its window
  // object and drawing buffer stay until destroyed here.
  if (isVisible() || (!windowHandle() && !backingStore())) return;
  // Must be read before destroy; setVisible uses it up once, so later shows leave the position
  // alone.
  m_releasedGeometry = geometry();
  destroy(true, true);
}

void WelcomeWindowController::setVisible(bool visible) {
  if (visible && m_releasedGeometry) {
    // Where the user left it, not where a new window would be placed.
    setGeometry(*m_releasedGeometry);
    // Restored before QWidget::setVisible, so that the new native window is created in the old
    // place.
    m_releasedGeometry.reset();
  }
  QWidget::setVisible(visible);
}

void WelcomeWindowController::showEvent(QShowEvent* event) {
  // Refreshes before the window is first painted, and also when the timer is already running, in
  // which case evaluateClipboardWatch would not.
  appearanceChanged();
  QWidget::showEvent(event);
  evaluateClipboardWatch();
}

void WelcomeWindowController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Closed or ordered out: no drop target and no poll.
  m_view->endDropTarget();
  evaluateClipboardWatch();
}

void WelcomeWindowController::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    if (isMinimized()) m_view->endDropTarget();
    evaluateClipboardWatch();
  } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    // Returning to this window refreshes at once, even between two ticks of a running poll.
    appearanceChanged();
    evaluateClipboardWatch();
  }
}

void WelcomeWindowController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_view->setGeometry(rect());
}

void WelcomeWindowController::keyPressEvent(QKeyEvent* event) {
  // The view is offered the key first; what it does not take gets QWidget's default handling.
  if (m_view->performKeyEquivalent(event->key(), event->modifiers())) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace quillmark
