/*
 * Builds the welcome window and routes what the user does in it to callbacks given to the
 * constructor. The constructor fills m_buttons with pairs of action name and button; a click
 * passes the name to m_perform, and later code finds a button again by that name. The pasteboard
 * tracker enables or disables the clipboard button, and its monitoring follows the window being
 * shown, hidden, minimised and restored. A drag is judged by accepts() both while it hovers and
 * when it is dropped.
 */
#include "app/shell/FirstRunWindows.h"

#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/import/ImportPasteboard.h"
#include "app/editor/PasteboardTracking.h"
#include "app/chrome/EditorHeaderSurface.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/FirstRunChrome.h"
#include "app/chrome/StoredAppearance.h"
#include "app/editor/import/ImageImportSource.h"
#include "app/model/ArrowPreset.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/SetupChoices.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/tasks/Clock.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace quillmark {

// --- Welcome window ---

WelcomeWindowController::WelcomeWindowController(AppSettings& settings,
                                                 std::function<void(const std::string&)> perform,
                                                 ImportPasteboard& pasteboard,
                                                 std::function<bool()> canImportFile,
                                                 std::function<bool(const QMimeData&)> importFile,
                                                 QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_settings(settings),
      m_perform(std::move(perform)),
      m_canImportFile(std::move(canImportFile)),
      m_importFile(std::move(importFile)),
      m_surface(new EditorHeaderSurface(this)),
      m_dropOverlay(new ImageImportDropOverlay(false, this)),
      m_pasteboardTracking(std::make_unique<PasteboardTracking>(pasteboard, Clock::current())) {
  setWindowTitle(QStringLiteral("Quillmark"));
  // The surface takes drags for the whole window and hands them to it; this
  // window has no header band.
  m_surface->tint()->hide();
  auto* layout = new QVBoxLayout(m_surface);
  layout->setContentsMargins(40, 36, 40, 24);
  layout->setSpacing(8);
  // Spare height is shared 1 to 2 between this stretch and the one under the hint: 90 spare pixels
  // put 30 above the mark and 60 below the hint, which also pushes the demo button to the bottom.
  layout->addStretch(1);
  auto* mark = new BrandMark(72);
  layout->addWidget(mark, 0, Qt::AlignHCenter);
  layout->addSpacing(6);
  layout->addWidget(firstRunHeading(QStringLiteral("Welcome to Quillmark"), 22), 0,
                    Qt::AlignHCenter);
  auto* intro = firstRunParagraph(
      QStringLiteral("Capture part of your screen, or open an image or PDF to mark it up."));
  intro->setAlignment(Qt::AlignHCenter);
  layout->addWidget(intro);
  layout->addSpacing(16);

  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
  // The names are both what m_perform receives and what button() looks up, so renaming
  // captureArea, captureFull or captureFromClipboard must be matched in appearanceChanged() or the
  // paste callback below.
  const std::pair<const char*, QString> actions[] = {
      {"captureArea", QStringLiteral("Capture Screen Area")},
      {"captureFull", QStringLiteral("Capture Full Screen")},
      {"openFile", QStringLiteral("Open a File…")},
      {"captureFromClipboard", QStringLiteral("Open from Clipboard")},
  };
  int index = 0;
  for (const auto& [action, title] : actions) {
    auto* button = new QPushButton(title);
    button->setMinimumHeight(34);
    // Two buttons to a row: index 2, openFile, lands in row 1, column 0.
    grid->addWidget(button, index / 2, index % 2);
    m_buttons.emplace_back(action, button);
    ++index;
  }
  layout->addLayout(grid);
  layout->addSpacing(10);
  auto* hint = firstRunParagraph(QStringLiteral("Or drop an image or PDF onto this window."));
  hint->setAlignment(Qt::AlignHCenter);
  layout->addWidget(hint);
  layout->addStretch(2);
  auto* demo = new QPushButton(QStringLiteral("Try the Demo Image"));
  demo->setFlat(true);
  layout->addWidget(demo, 0, Qt::AlignHCenter);
  // Joins the table before the loop below, which connects its click with the others.
  m_buttons.emplace_back("showDemo", demo);

  for (const auto& [action, button] : m_buttons) {
    connect(button, &QPushButton::clicked, this, [this, name = action] {
      if (m_perform) m_perform(name);
    });
  }
  resize(560, 460);
  // Needs m_buttons filled, since it finds the two capture buttons by name to add their shortcuts.
  appearanceChanged();

  // Qt still counts a minimised window as visible, so both states are asked.
  m_pasteboardTracking->isOnScreen = [this] { return isVisible() && !isMinimized(); };
  m_pasteboardTracking->canImport = [this] { return m_canImportFile && m_canImportFile(); };
  m_pasteboardTracking->setPasteEnabled = [this](bool enabled) {
    if (QPushButton* clipboard = button("captureFromClipboard")) clipboard->setEnabled(enabled);
  };
  // Comes after the three callbacks are assigned and the clipboard button is in m_buttons, where
  // setPasteEnabled looks for it.
  m_pasteboardTracking->refresh(true);
}

// Defined here, where PasteboardTracking is a complete type: the header just forward-declares it,
// and unique_ptr needs the full type to delete it.
WelcomeWindowController::~WelcomeWindowController() = default;

void WelcomeWindowController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  m_pasteboardTracking->refresh(true);
  m_pasteboardTracking->startMonitoring();
}

void WelcomeWindowController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  m_pasteboardTracking->stopMonitoring();
}

void WelcomeWindowController::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange) {
    if (isMinimized()) {
      m_pasteboardTracking->stopMonitoring();
    } else if (isVisible()) {
      // Maximising a window arrives here too, so startMonitoring() can be called while monitoring
      // already runs. A window that is still hidden is left to showEvent().
      m_pasteboardTracking->startMonitoring();
    }
  }
}

QPushButton* WelcomeWindowController::button(const std::string& action) const {
  for (const auto& [name, button] : m_buttons) {
    if (name == action) return button;
  }
  return nullptr;
}

void WelcomeWindowController::appearanceChanged() {
  assignWindowAppearance(*this, m_settings.windowAppearance());
  // Works from the plain title each time, so a changed shortcut replaces the old one instead of
  // being appended to it. The two-argument arg() fills both places in one pass, so a percent sign
  // in the keys is not read as a placeholder.
  const auto label = [](const QString& title, const CaptureShortcut& shortcut) {
    const std::string keys = shortcut.symbolDescription();
    return keys.empty() ? title
                        : QStringLiteral("%1   %2").arg(title, QString::fromStdString(keys));
  };
  if (QPushButton* area = button("captureArea")) {
    area->setText(label(QStringLiteral("Capture Screen Area"), m_settings.areaShortcut()));
  }
  if (QPushButton* full = button("captureFull")) {
    full->setText(label(QStringLiteral("Capture Full Screen"), m_settings.fullShortcut()));
  }
  update();
}

bool WelcomeWindowController::accepts(const QMimeData& data) const {
  return m_canImportFile && m_canImportFile() && ImageImportSource::canImportPasteboard(data);
}

bool WelcomeWindowController::updateDropTarget(const QMimeData& data) {
  const bool accepted = accepts(data);
  setDropTargetActive(accepted);
  return accepted;
}

bool WelcomeWindowController::acceptDrop(const QMimeData& data) {
  // Cleared before the drop is judged, so the window's content comes back even when the item is
  // refused or the import fails.
  setDropTargetActive(false);
  return accepts(data) && m_importFile && m_importFile(data);
}

void WelcomeWindowController::setDropTargetActive(bool active) {
  if (m_dropTargetActive == active) return;
  m_dropTargetActive = active;
  m_dropOverlay->setGeometry(rect());
  m_dropOverlay->setVisible(active);
  if (active) m_dropOverlay->raise();
  // The hint stands alone over the window while it shows; the surface's
  // children go, the surface itself keeps taking the drag.
  for (QWidget* child : m_surface->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The tint was hidden in the constructor; without this test the end of a drag would show it.
    if (child != m_surface->tint()) child->setVisible(!active);
  }
}

void WelcomeWindowController::paintEvent(QPaintEvent*) {
  paintFirstRunWindow(*this);
}

void WelcomeWindowController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Neither the surface nor the overlay sits in a layout of this window, so both are sized by
  // hand.
  m_surface->setGeometry(rect());
  m_dropOverlay->setGeometry(rect());
}

}  // namespace quillmark
