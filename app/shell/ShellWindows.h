#pragma once

// The auxiliary windows the application controller opens itself, as far as
// the shell drives them now: the settings window with the two capture
// shortcut recorders, the help window and the Assistant Connections window
// (connections are off until assistants are served).

#include "app/settings/CaptureShortcut.h"
#include "app/settings/ShortcutError.h"
#include "platform/base/Expected.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QLabel;

namespace quillmark {

class AppSettings;
class ShortcutRecorder;

class SettingsWindowController : public QWidget {
 public:
  explicit SettingsWindowController(AppSettings& settings, QWidget* parent = nullptr);

  ShortcutRecorder& areaRecorder() const { return *m_area; }
  ShortcutRecorder& fullRecorder() const { return *m_full; }

  // The pair to register and store; a failure is shown and the recorders go
  // back to the stored pair.
  std::function<Expected<void, ShortcutError>(const CaptureShortcut&, const CaptureShortcut&)>
      onShortcuts;
  std::function<void(bool)> onRecordingChanged;
  std::function<void()> onAssistantConnections;

  // The message of the last refused pair, for the window's status line.
  const QString& lastError() const { return m_lastError; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void recorded();

  AppSettings& m_settings;
  ShortcutRecorder* m_area;
  ShortcutRecorder* m_full;
  QLabel* m_status;
  QString m_lastError;
};

class AssistantConnectionsWindow : public QWidget {
 public:
  explicit AssistantConnectionsWindow(QWidget* parent = nullptr);
};

namespace HelpController {
// The help text as a sheet on the window, or as a window of its own.
QDialog* show(QWidget* window, AppSettings& settings);
}  // namespace HelpController

}  // namespace quillmark
