#include "app/shell/ShellWindows.h"

#include "app/chrome/ChromeText.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/ShortcutRecorder.h"
#include "app/chrome/StoredAppearance.h"
#include "app/settings/AppSettings.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/window/WindowSheets.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillmark {

SettingsWindowController::SettingsWindowController(AppSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_settings(settings),
      m_area(new ShortcutRecorder(settings.areaShortcut())),
      m_full(new ShortcutRecorder(settings.fullShortcut())),
      m_status(new QLabel()) {
  setWindowTitle(QStringLiteral("Quillmark Settings"));
  assignWindowAppearance(*this, settings.windowAppearance());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  layout->setSpacing(14);
  auto* heading = new QLabel(QStringLiteral("Shortcuts"));
  heading->setFont(systemFont(15, QFont::DemiBold));
  layout->addWidget(heading);
  auto* form = new QFormLayout();
  form->setHorizontalSpacing(16);
  form->addRow(QStringLiteral("Capture area"), m_area);
  form->addRow(QStringLiteral("Capture full screen"), m_full);
  layout->addLayout(form);
  m_status->setWordWrap(true);
  m_status->hide();
  layout->addWidget(m_status);
  auto* assistants = new QPushButton(QStringLiteral("Assistant Connections…"));
  layout->addWidget(assistants, 0, Qt::AlignLeft);
  layout->addStretch(1);
  connect(assistants, &QPushButton::clicked, this, [this] {
    if (onAssistantConnections) onAssistantConnections();
  });

  for (ShortcutRecorder* recorder : {m_area, m_full}) {
    recorder->onRecord = [this](const CaptureShortcut&) { recorded(); };
    recorder->onRecordingChanged = [this](bool recording) {
      if (onRecordingChanged) onRecordingChanged(recording);
    };
  }
  resize(460, 260);
}

void SettingsWindowController::paintEvent(QPaintEvent*) {
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
  // The labels follow the window's own appearance, not the widget style's.
  const QColor text = EditorPalette::primaryText().resolve(appearance);
  if (palette().color(QPalette::WindowText) != text) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, text);
    setPalette(colours);
  }
  QPainter(this).fillRect(rect(), EditorPalette::settingsFill().resolve(appearance));
}

void SettingsWindowController::recorded() {
  if (!onShortcuts) return;
  const Expected<void, ShortcutError> result = onShortcuts(m_area->shortcut(), m_full->shortcut());
  if (result) {
    m_lastError.clear();
    m_status->hide();
    return;
  }
  // The previous pair stays registered and stored; the recorders show it.
  m_lastError = QString::fromStdString(result.error().message);
  m_status->setText(m_lastError);
  m_status->show();
  m_area->setShortcut(m_settings.areaShortcut());
  m_full->setShortcut(m_settings.fullShortcut());
}

AssistantConnectionsWindow::AssistantConnectionsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Assistant Connections"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* text = new QLabel(QStringLiteral("Assistant connections are off."));
  text->setWordWrap(true);
  layout->addWidget(text);
  layout->addStretch(1);
  resize(420, 160);
}

namespace HelpController {

QDialog* show(QWidget* window, AppSettings& settings) {
  auto* help = new QDialog(window);
  help->setAttribute(Qt::WA_DeleteOnClose);
  help->setWindowTitle(QStringLiteral("Quillmark Help"));
  assignWindowAppearance(*help, settings.windowAppearance());
  auto* layout = new QVBoxLayout(help);
  auto* text =
      new QLabel(QStringLiteral("Choose a tool in the dock or press its letter: T text, A arrow, S "
                                "shapes, C counter, F freehand, "
                                "P spotlight, R redact, H highlight. B opens the background, W the "
                                "watermark. Escape cancels what "
                                "you are drawing."));
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  QObject::connect(buttons, &QDialogButtonBox::rejected, help, &QDialog::reject);
  layout->addWidget(buttons);
  help->resize(440, 200);
  if (window) {
    WindowSheets::begin(*window, *help);
  } else {
    help->show();
  }
  return help;
}

}  // namespace HelpController

}  // namespace quillmark
