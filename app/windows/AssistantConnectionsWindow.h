#pragma once

// The Assistant Connections window: the switch, Enable Full Control after a
// limited grant, the status line, the client setup copies, the export folder,
// and the troubleshooting commands (diagnostics, retired files). It reads and
// changes everything through the connection controller; the panels, alerts
// and workspace calls it needs are given in Actions so tests can answer them.
// Closing it only hides it.

#include "platform/base/Expected.h"
#include "platform/tasks/Task.h"
#include "shared/automation/AutomationFailure.h"
#include "shared/automation/AutomationInstallation.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QCheckBox;
class QRectF;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quillmark {

class AutomationConnectionController;

class AssistantConnectionsWindow : public QWidget {
  Q_OBJECT

 public:
  struct Actions {
    // The installation whose MCP helper the setup texts run.
    std::function<Expected<AutomationInstallation, AutomationFailure>()> installation;
    // Chooses and grants the export folder; throws CancellationError when the
    // user cancels, AutomationFailure otherwise. Empty without a native bridge.
    std::function<Task<>(QWidget* window)> chooseExportFolder;
    // The workspace's removal; throws AutomationFailure (busy, for instance).
    std::function<Task<>()> removeRetiredFiles;
    // The save panel as a sheet; answers the chosen file or nothing.
    std::function<void(QWidget* window,
                       std::function<void(std::optional<std::filesystem::path>)> done)>
        chooseDiagnosticsFile;
    // The removal question as a sheet; answers whether to remove.
    std::function<void(QWidget* window, std::function<void(bool)> done)> confirmRemoval;
    // An alert for a failure, as a sheet.
    std::function<void(const QString& message, QWidget* window)> showFailure;
  };

  static constexpr int windowWidth = 560;
  static constexpr int minimumHeight = 330;
  static constexpr int statusLineLimit = 4;

  static const QString limitedText;
  static const QString codexCopiedText;
  static const QString claudeCopiedText;
  static const QString exportChosenText;
  static const QString diagnosticsSavedText;
  static const QString retiredRemovedText;
  static const QString diagnosticsFileName;

  // Empty actions take the standard ones (the installation around this
  // program, the kit's alert, a non-native save dialog, a message box).
  AssistantConnectionsWindow(AutomationConnectionController& connection, Actions actions,
                             QWidget* parent = nullptr);
  ~AssistantConnectionsWindow() override;

  void refresh();

  // The controls, for tests and screenshots.
  QCheckBox& enabledBox() const { return *m_enabled; }
  QLabel& statusLabel() const { return *m_status; }
  QPushButton& fullControlButton() const { return *m_fullControl; }
  QPushButton& codexButton() const { return *m_codex; }
  QPushButton& claudeButton() const { return *m_claude; }
  QPushButton& exportFolderButton() const { return *m_exportFolder; }
  QPushButton& troubleshootingButton() const { return *m_troubleshooting; }

  // The actions of the controls.
  void changed();
  void enableFullControl();
  void copySetup(int tag);
  void chooseExportFolder();
  void saveDiagnostics();
  void removeRetiredFiles();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  // Escape that no control took closes the window.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void showStatusText(const QString& text);
  // Measures the labels at their width and fits the window to them.
  void relayout();
  QRectF cardRect() const;
  void fail(const QString& message);
  void applyColors();
  void applyButtonStyle();
  void centreOnScreen();
  Task<> writeDiagnostics(std::filesystem::path file);

  AutomationConnectionController& m_connection;
  Actions m_actions;
  QWidget* m_stack = nullptr;
  QVBoxLayout* m_layout = nullptr;
  QCheckBox* m_enabled = nullptr;
  QLabel* m_explanation = nullptr;
  QPushButton* m_fullControl = nullptr;
  QLabel* m_status = nullptr;
  QPushButton* m_codex = nullptr;
  QPushButton* m_claude = nullptr;
  QPushButton* m_exportFolder = nullptr;
  QPushButton* m_troubleshooting = nullptr;
  // Callbacks that outlive a step hold the window weakly.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace quillmark
