#pragma once

// The welcome window: the application's front door while no editor is open.
// A fixed-size window in the design's proportions around a WelcomeView; it
// applies the stored appearance and polls the pasteboard twice a second
// while it can be seen (the pasteboard has no change notice), comparing only
// the change count. `perform` runs one of the application controller's
// actions by name. Main thread only.

#include "app/windows/WelcomeLayout.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/tasks/Timer.h"

#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMimeData;

namespace quillmark {

class AppSettings;
class AppUpdates;
class Clock;
class ImageImportDropOverlay;
class ImportPasteboard;
class WelcomeView;

class WelcomeWindowController : public QWidget {
 public:
  static constexpr auto pollInterval = std::chrono::milliseconds(500);

  struct Hooks {
    // Whether an import may start now; refused while unset.
    std::function<bool()> canImportFile;
    // Imports a dropped item; whether it did.
    std::function<bool(const QMimeData&)> importFile;
    // Opens help over the window.
    std::function<void(QWidget* window)> showHelp;
  };

  WelcomeWindowController(AppSettings& settings, std::function<void(const std::string&)> perform,
                          const WelcomeLayout::Buttons& buttons, ImportPasteboard& pasteboard,
                          Hooks hooks, AppUpdates& updates, const QString& artworkPath = {},
                          Clock* clock = nullptr, QWidget* parent = nullptr);
  ~WelcomeWindowController() override;

  WelcomeView& welcomeView() const { return *m_view; }
  ImageImportDropOverlay& dropOverlay() const;

  // Applies the stored appearance and refreshes the buttons.
  void appearanceChanged();
  // Starts or stops the poll for the window's state now.
  void evaluateClipboardWatch();
  bool isWatchingClipboard() const { return m_clipboardTimer.isActive(); }

  // While the window is hidden: gives up its native window and the drawing
  // buffer it shares with the display server. The window, its content and
  // its frame stay; showing it again makes a new native window in the same
  // place.
  void releaseDrawingBuffers();

  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool shouldWatchClipboard() const;
  void tick();

  AppSettings& m_settings;
  WelcomeView* m_view;
  Timer m_clipboardTimer;
  std::vector<NotificationCenter::Token> m_observations;
  // The frame the window had when its native window went.
  std::optional<QRect> m_releasedGeometry;
};

}  // namespace quillmark
