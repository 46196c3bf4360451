/*
 * Shows the window where the user turns assistant access on or off, copies client setup, picks an
 * export folder, saves diagnostics and removes retired files. The connection controller owns the
 * state: a switch change is sent to it, and refresh() then reads back what it holds, as it also
 * does on the controller's status callback. Every status text goes through showStatusText(), which
 * cuts it to size and lets relayout() fix the window's height. Dialogs and file work answer later,
 * so their callbacks hold a weak pointer to m_alive and check it before they touch the window. The
 * steps that reach outside are replaceable functions in m_actions.
 */
#include "app/windows/AssistantConnectionsWindow.h"

#include "app/automation/connection/AssistantClientSetup.h"
#include "app/automation/connection/AutomationConnectionController.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/InitialWindowPlacement.h"
#include "app/chrome/SettingsPalette.h"
#include "app/editor/ImageImportDropOverlay.h"
#include "app/windows/SettingsControls.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/DynamicPalette.h"
#include "platform/appearance/SystemColors.h"
#include "platform/files/AtomicWrite.h"
#include "platform/tasks/Background.h"
#include "platform/tasks/CancellationError.h"
#include "platform/window/WindowSheets.h"

#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QStyleOption>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextLayout>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace quillmark {

namespace fs = std::filesystem;
namespace P = SettingsPalette;

namespace {

// The standard check box draws its frame a shade darker than the window,
// which all but vanishes on the dark window; this one redraws the frame in a
// grey that stands 3:1 off the window in either appearance.
class FramedCheckBoxStyle final : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // The standard style draws the whole box first, with its fill and tick; the code below adds
    // just the outline on top, and leaves every other primitive alone.
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox) return;
    // The keyboard focus keeps the accent frame the standard style gives it.
    if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) return;
    // Made once and shared by all paints; it holds both greys, and the one that fits is picked at
    // each paint for the widget's appearance.
    static const DynamicColor frame = dynamicColor(0x7A8499, 0x8A97AE);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Half a point moves the one-point outline onto pixel centres, where antialiasing does not
    // blur it. With the rectangle one smaller each way, a box of 16 gets lines at 0.5 and 15.5 and
    // stays within its bounds.
    painter->translate(0.5, 0.5);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(frame.resolve(AppearanceManager::shared().effectiveAppearance(widget)));
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }
};

}  // namespace

// Shown by refresh() in place of the controller's own status while the connection is on without
// full control.
const QString AssistantConnectionsWindow::limitedText = QStringLiteral(
    "This existing connection has limited access. Choose Enable Full Control to allow every "
    "capability.");
const QString AssistantConnectionsWindow::codexCopiedText = QStringLiteral(
    "Copied Codex configuration. Add it to your Codex config.toml, then reconnect MCP servers.");
const QString AssistantConnectionsWindow::claudeCopiedText = QStringLiteral(
    "Copied Claude Desktop configuration. Merge its quillmark entry into "
    "claude_desktop_config.json, then reconnect local MCP servers.");
const QString AssistantConnectionsWindow::exportChosenText =
    QStringLiteral("Export folder selected. Connected assistants can save exports here.");
const QString AssistantConnectionsWindow::diagnosticsSavedText =
    QStringLiteral("Saved connection diagnostics without image content or private arguments.");
const QString AssistantConnectionsWindow::retiredRemovedText =
    QStringLiteral("Removed retired connection files.");
const QString AssistantConnectionsWindow::diagnosticsFileName =
    QStringLiteral("Quillmark-Connection-Diagnostics.json");

namespace {

// The first `limit` lines of `text` wrapped at `width`, the last one elided
// when more would follow.
QString cutToLines(const QString& text, const QFont& font, int width, int limit) {
  QTextLayout layout(text, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  QList<QPair<int, int>> lines;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // The width must be set before the line is read: it decides how many characters the line takes
    // and where the next one starts.
    line.setLineWidth(width);
    lines.append({line.textStart(), line.textLength()});
  }
  layout.endLayout();
  // Text that fits goes back unchanged and is left to the label to wrap.
  if (lines.size() <= limit) return text;
  QStringList kept;
  for (int index = 0; index < limit - 1; ++index) {
    // Trimming drops the space at which the line broke, which would otherwise stay at its end.
    kept.append(text.mid(lines[index].first, lines[index].second).trimmed());
  }
  // elidedText() works on a single line, so line breaks and runs of spaces in the remainder become
  // single spaces first.
  const QString rest = text.mid(lines[limit - 1].first).simplified();
  kept.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
  return kept.join(QLatin1Char('\n'));
}

// Makes a button that keeps its own size in the layout and does not become a default button by
// itself. The rounded look comes later, from applyButtonStyle(), so a new button must also be
// added to the list there.
QPushButton* roundedButton(const QString& title, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  button->setFont(systemFont(13));
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  button->setAutoDefault(false);
  return button;
}

// Asks for the diagnostics file in a sheet and returns at once; the answer comes through done,
// with a path when a file was selected and with nullopt when the dialog was rejected.
void standardFileChoice(QWidget* window, std::function<void(std::optional<fs::path>)> done) {
  auto* dialog = new QFileDialog(window, QStringLiteral("Save Connection Diagnostics"));
  // Qt's own dialog has a grid layout to which the message below can be added; a native one would
  // offer no place for it.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  // Never in the working folder: in the documents folder, else at home.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  dialog->setDirectory(QFileInfo(documents).isDir() ? documents : QDir::homePath());
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setNameFilter(QStringLiteral("JSON (*.json)"));
  // A name typed without an ending gets one: "report" is saved as "report.json".
  dialog->setDefaultSuffix(QStringLiteral("json"));
  dialog->selectFile(AssistantConnectionsWindow::diagnosticsFileName);
  dialog->setLabelText(QFileDialog::FileName, QStringLiteral("Save As:"));
  // The panel's message, under its own controls.
  if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
    auto* message = new QLabel(
        QStringLiteral("Includes versions, permission flags, request counts and timing totals. "
                       "Excludes images, text, paths, grants, account details and tool "
                       "arguments."),
        dialog);
    message->setWordWrap(true);
    // A new row after the last one, spanning all columns, so no existing control of the dialog
    // moves.
    grid->addWidget(message, grid->rowCount(), 0, 1, grid->columnCount());
  }
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Shared between the two handlers, which run after this function has returned. It keeps a
  // rejection from sending a second answer once a file was given.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                   [done, answered](const QString& file) {
                     *answered = true;
                     done(fs::path(file.toStdString()));
                   });
  QObject::connect(dialog, &QDialog::rejected, dialog, [done, answered] {
    if (!*answered) done(std::nullopt);
  });
  WindowSheets::begin(*window, *dialog);
}

// Asks before saved work is deleted; like the file choice, it returns at once and answers through
// done.
void standardRemovalQuestion(QWidget* window, std::function<void(bool)> done) {
  auto* alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Quillmark"),
                                QStringLiteral("Remove saved work from retired connections?"),
                                QMessageBox::NoButton, window);
  alert->setInformativeText(QStringLiteral(
      "This deletes private assistant documents and operation records from earlier access "
      "grants. The current connection's saved work and open native editors are preserved. This "
      "cannot be undone."));
  QPushButton* remove =
      alert->addButton(QStringLiteral("Remove Retired Files"), QMessageBox::AcceptRole);
  alert->addButton(QMessageBox::Cancel);
  alert->setDefaultButton(remove);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  // One handler covers each way the question can end: anything but a click on the remove button,
  // such as Cancel or Escape, answers false.
  QObject::connect(alert, &QMessageBox::finished, alert,
                   [alert, remove, done](int) { done(alert->clickedButton() == remove); });
  WindowSheets::begin(*window, *alert);
}

}  // namespace

AssistantConnectionsWindow::AssistantConnectionsWindow(AutomationConnectionController& connection,
                                                       Actions actions, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      m_connection(connection),
      m_actions(std::move(actions)) {
  // Fills in the actions the caller left empty. chooseExportFolder and removeRetiredFiles get no
  // default; the methods that use them return without doing anything when they are empty.
  if (!m_actions.installation) {
    m_actions.installation = [] { return AutomationInstallation::enclosingApp(); };
  }
  if (!m_actions.showFailure) m_actions.showFailure = showAlert;
  if (!m_actions.chooseDiagnosticsFile) m_actions.chooseDiagnosticsFile = standardFileChoice;
  if (!m_actions.confirmRemoval) m_actions.confirmRemoval = standardRemovalQuestion;

  setWindowTitle(QStringLiteral("Assistant Connections"));
  // Closing just hides the window, so it can be shown again and its owner remains responsible for
  // deleting it.
  setAttribute(Qt::WA_DeleteOnClose, false);
  setFont(systemFont(13));

  m_stack = new QWidget(this);
  m_layout = new QVBoxLayout(m_stack);
  m_layout->setContentsMargins(0, 0, 0, 0);
  m_layout->setSpacing(14);
  m_layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);

  m_enabled = new QCheckBox(QStringLiteral("Enable AI assistants"), m_stack);
  m_enabled->setFont(systemFont(13));
  auto* boxStyle = new FramedCheckBoxStyle;
  // setStyle() does not take ownership, so the check box is made the parent and the style is
  // deleted with it.
  boxStyle->setParent(m_enabled);
  m_enabled->setStyle(boxStyle);
  // clicked, not toggled: refresh() calls setChecked(), which emits toggled, and that would lead
  // back into changed() and on to the controller.
  connect(m_enabled, &QCheckBox::clicked, this, [this] { changed(); });

  m_explanation = new QLabel(
      QStringLiteral("Enabling assistants allows full app control: screen capture, existing "
                     "images, editing, clipboard, exports and settings. Images can be sent to "
                     "your assistant and its provider.\n\nAccess is shared by all local "
                     "assistants. Export-folder access still needs your approval. Turn this off "
                     "to disconnect assistants."),
      m_stack);
  m_explanation->setWordWrap(true);
  m_explanation->setFont(systemFont(13));

  m_fullControl = roundedButton(QStringLiteral("Enable Full Control"), m_stack);
  connect(m_fullControl, &QPushButton::clicked, this, [this] { enableFullControl(); });

  m_status = new QLabel(m_stack);
  m_status->setWordWrap(true);
  m_status->setFont(systemFont(13));
  // The status comes from the controller, so markup characters in it must appear as typed and not
  // be read as rich text.
  m_status->setTextFormat(Qt::PlainText);

  auto* setupRow = new QHBoxLayout;
  setupRow->setSpacing(8);
  m_codex = roundedButton(QStringLiteral("Copy Codex Setup"), m_stack);
  m_claude = roundedButton(QStringLiteral("Copy Claude Desktop Setup"), m_stack);
  connect(m_codex, &QPushButton::clicked, this, [this] { copySetup(0); });
  connect(m_claude, &QPushButton::clicked, this, [this] { copySetup(1); });
  setupRow->addWidget(m_codex);
  setupRow->addWidget(m_claude);
  setupRow->addStretch(1);

  m_exportFolder = roundedButton(QStringLiteral("Choose Export Folder\u2026"), m_stack);
  connect(m_exportFolder, &QPushButton::clicked, this, [this] { chooseExportFolder(); });

  m_troubleshooting = roundedButton(QStringLiteral("Troubleshooting"), m_stack);
  auto* menu = new QMenu(m_troubleshooting);
  menu->addAction(QStringLiteral("Save Connection Diagnostics\u2026"), this,
                  [this] { saveDiagnostics(); });
  menu->addAction(QStringLiteral("Remove Retired Connection Files\u2026"), this,
                  [this] { removeRetiredFiles(); });
  m_troubleshooting->setMenu(menu);
  // Matches the style sheet's menuButton selector, which widens the right padding for the menu
  // arrow. It is set before applyColors() puts the sheet on, so the rule applies from the start.
  m_troubleshooting->setProperty("menuButton", true);

  m_layout->addWidget(m_enabled);
  m_layout->addWidget(m_explanation);
  // Room below the card that holds the switch and its explanation.
  m_layout->addSpacing(8);
  m_layout->addWidget(m_fullControl);
  m_layout->addWidget(m_status);
  m_layout->addLayout(setupRow);
  m_layout->addWidget(m_exportFolder);
  m_layout->addWidget(m_troubleshooting);

  // Needs the labels and all five buttons to exist, as it sets colours on each of them.
  applyColors();
  std::weak_ptr<bool> alive = m_alive;
  // Replaces whatever callback the controller had. The weak pointer matters because the controller
  // may outlive this window and keep the callback.
  m_connection.onStatus = [this, alive] {
    if (alive.lock()) refresh();
  };
  // Gives the window its first status and its fixed size. Centring has to follow, because it works
  // from size().
  refresh();
  centreOnScreen();
}

// The controller's callback is left in place: another window may have
// installed its own since, and this one's does nothing once it is gone.
AssistantConnectionsWindow::~AssistantConnectionsWindow() {
  // Done first in the destructor, so pending callbacks find the window gone before its members and
  // child widgets are torn down.
  m_alive.reset();
}

bool AssistantConnectionsWindow::event(QEvent* event) {
  // The style sheet's colours are fixed text; the palette's resolve as the
  // window paints.
  if (event->type() == AppearanceChangeEvent::eventType()) applyButtonStyle();
  return QWidget::event(event);
}

void AssistantConnectionsWindow::keyPressEvent(QKeyEvent* event) {
  // Plain Escape closes the window, and the keypad flag is ignored; with Shift or another modifier
  // the key goes on to the base class.
  if (event->key() == Qt::Key_Escape &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

void AssistantConnectionsWindow::applyColors() {
  // The settings window's colours: its text, its fields and its accent.
  setDynamicPaletteColor(*this, QPalette::Window, P::backgroundStart());
  setDynamicPaletteColor(*this, QPalette::WindowText, P::primaryText());
  setDynamicPaletteColor(*this, QPalette::Button, P::controlEnd());
  setDynamicPaletteColor(*this, QPalette::ButtonText, P::primaryText());
  setDynamicPaletteColor(*this, QPalette::Base, P::controlEnd());
  setDynamicPaletteColor(*this, QPalette::Text, P::primaryText());
  setDynamicPaletteColor(*this, QPalette::Highlight, P::accent());
  setDynamicPaletteColor(*m_explanation, QPalette::WindowText, P::secondaryText());
  setDynamicPaletteColor(*m_status, QPalette::WindowText, P::secondaryText());
  // The background is painted: the settings window's gradient.
  setAutoFillBackground(false);
  // Promises Qt that each paint covers the whole window, so nothing is erased beforehand.
  // paintEvent() keeps the promise by filling all of rect() before anything else; leaving a part
  // unpainted would show stale pixels.
  setAttribute(Qt::WA_OpaquePaintEvent);
  applyButtonStyle();
}

void AssistantConnectionsWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF bounds(rect());
  painter.fillRect(bounds, SettingsDrawing::vertical(bounds, P::backgroundStart().resolved(),
                                                     P::backgroundEnd().resolved()));
  // The switch and its explanation sit on a card, as the settings pages' rows do.
  const QRectF card = cardRect();
  if (card.isEmpty()) return;
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Inset by half a point so that the one-point outline falls inside the card's rectangle.
  path.addRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  painter.fillPath(path, P::cardStart().resolved());
  painter.strokePath(path, QPen(P::separator().resolved(), 1));
}

// Computes the card in window coordinates from the children's geometry, which is relative to
// m_stack. With the stack at (24, 24) and the check box at its origin, the card's corner is at
// (12, 14), leaving 12 points to the window's left edge. It follows the layout, so paintEvent()
// needs no stored rectangle.
QRectF AssistantConnectionsWindow::cardRect() const {
  // An empty rectangle tells paintEvent() to draw no card.
  if (!m_stack || !m_explanation) return {};
  const QRect top = m_enabled->geometry().translated(m_stack->pos());
  const QRect bottom = m_explanation->geometry().translated(m_stack->pos());
  return QRectF(QRect(top.topLeft(), bottom.bottomRight())).adjusted(-12, -10, 12, 10);
}

void AssistantConnectionsWindow::applyButtonStyle() {
  // Rounded push buttons in the settings window's control colours.
  const auto name = [](const DynamicColor& color, Appearance appearance) {
    // The form with alpha, so a translucent palette colour stays translucent in the style sheet.
    return color.resolve(appearance).name(QColor::HexArgb);
  };
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(this);
  const QString sheet =
      QStringLiteral("QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                     " stop:0 %1, stop:1 %2); color: %3; border: 1px solid %4;"
                     " border-radius: 7px; padding: 4px 12px; min-height: 18px; }"
                     "QPushButton[menuButton=\"true\"] { padding-right: 22px; }"
                     "QPushButton:pressed { background: %5; }"
                     "QPushButton:focus { border: 1px solid %6; }"
                     "QPushButton::menu-indicator { subcontrol-position: right center;"
                     " right: 6px; }")
          .arg(name(P::controlEnd(), appearance), name(P::controlStart(), appearance),
               name(P::primaryText(), appearance), name(P::controlBorder(), appearance),
               name(P::tileFill(), appearance), name(P::accent(), appearance));
  // On the buttons only: under a style sheet the labels' palette would be
  // frozen where it was polished.
  for (QPushButton* button : {m_fullControl, m_codex, m_claude, m_exportFolder, m_troubleshooting}) {
    // Setting a style sheet makes Qt polish the button again, so an unchanged sheet is skipped,
    // for instance when an appearance event brings the same colours.
    if (button->styleSheet() != sheet) button->setStyleSheet(sheet);
  }
}

void AssistantConnectionsWindow::centreOnScreen() {
  const double primaryHeight = InitialWindowPlacement::primaryHeight();
  QScreen* screen = InitialWindowPlacement::preferredScreen();
  // Without a screen or a height to convert with, the window is not moved.
  if (!screen || primaryHeight <= 0) return;
  const QRectF frame = InitialWindowPlacement::frame(false, QSizeF(size()),
                                                     InitialWindowPlacement::visibleFrame(*screen));
  move(InitialWindowPlacement::fromDesktop(frame, primaryHeight).topLeft().toPoint());
}

// Replaces the status line. The text lasts until the next call, so a message such as the one after
// copying gives way when the controller reports a new status and refresh() runs.
void AssistantConnectionsWindow::showStatusText(const QString& text) {
  const int textWidth = windowWidth - 48;
  // The label may show a cut text, so the tooltip carries the whole of it.
  m_status->setToolTip(text);
  // Measured at the same width that relayout() gives the label; with a different width here the
  // line count would no longer match what is shown.
  m_status->setText(cutToLines(text, m_status->font(), textWidth, statusLineLimit));
  // A status of more lines than the last one needs a taller window.
  relayout();
}

// Brings the window in line with the controller and changes nothing there. With access on but not
// full, the Enable Full Control button appears and limitedText takes the place of the controller's
// status.
void AssistantConnectionsWindow::refresh() {
  const bool on = m_connection.isEnabled();
  m_enabled->setChecked(on);
  const bool limited = on && !m_connection.hasFullControl();
  // Before showStatusText(), because that ends in relayout(), and the height must count the button
  // if it is shown.
  m_fullControl->setVisible(limited);
  showStatusText(limited ? limitedText : QString::fromStdString(m_connection.status()));
}

void AssistantConnectionsWindow::relayout() {
  const int textWidth = windowWidth - 48;
  m_explanation->setFixedWidth(textWidth);
  m_status->setFixedWidth(textWidth);
  // Drops the sizes the layout has cached and works them out again, so that a new text or a button
  // just shown or hidden counts in the height below.
  m_layout->invalidate();
  m_layout->activate();
  // The wrapping labels' height at their width: a plain size hint measures
  // them at a width of its own.
  const int stackHeight = m_layout->hasHeightForWidth() ? m_layout->totalHeightForWidth(textWidth)
                                                        : m_layout->sizeHint().height();
  m_stack->setGeometry(24, 24, textWidth, stackHeight);
  // A stack 500 high gives a window of 548, 24 points above and below, unless minimumHeight is
  // larger. The size is fixed, so the user cannot resize the window and each status text sets it
  // anew.
  setFixedSize(windowWidth, std::max(stackHeight + 48, minimumHeight));
  // The card is painted by the window and not by a child, so it needs a repaint when the labels it
  // surrounds have moved.
  update();
}

void AssistantConnectionsWindow::fail(const QString& message) {
  m_actions.showFailure(message, this);
}

// Sends the switch's new position to the controller.
void AssistantConnectionsWindow::changed() {
  try {
    m_connection.setEnabled(m_enabled->isChecked());
  } catch (const AutomationFailure& failure) {
    fail(QString::fromStdString(failure.message));
  }
  // Runs after a failure too: the click has already flipped the check box, and this puts it back
  // to what the controller really holds.
  refresh();
}

void AssistantConnectionsWindow::enableFullControl() {
  try {
    // The button shows while the connection is already on with limited access, so this enables it
    // a second time; whether full control came of it is read back in refresh().
    m_connection.setEnabled(true);
  } catch (const AutomationFailure& failure) {
    fail(QString::fromStdString(failure.message));
  }
  refresh();
}

// Copies the setup text for one client: tag 0 is Codex, any other value Claude Desktop. Without an
// installation or a text it returns early, leaving the clipboard and the status as they were.
void AssistantConnectionsWindow::copySetup(int tag) {
  const auto installation = m_actions.installation();
  if (!installation) return;
  const fs::path helper = installation->helperExecutable();
  const auto text = tag == 0 ? codexSetupText(helper) : claudeDesktopSetupText(helper);
  if (!text) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(*text));
  showStatusText(tag == 0 ? codexCopiedText : claudeCopiedText);
}

void AssistantConnectionsWindow::chooseExportFolder() {
  if (!m_actions.chooseExportFolder) return;
  std::weak_ptr<bool> alive = m_alive;
  auto task = startTask([this, alive]() -> Task<> {
    // The outcome is noted inside the try and shown after it, so a single check of alive stands
    // between the wait and any use of the window.
    std::optional<QString> failure;
    bool chosen = false;
    try {
      co_await m_actions.chooseExportFolder(this);
      // Reached when the wait ended without an exception. After a cancellation both chosen and
      // failure stay unset, so neither a status nor an alert appears.
      chosen = true;
    } catch (const CancellationError&) {
    } catch (const AutomationFailure& error) {
      failure = QString::fromStdString(error.message);
    } catch (const std::exception& error) {
      failure = QString::fromUtf8(error.what());
    }
    if (!alive.lock()) co_return;
    if (chosen) showStatusText(exportChosenText);
    if (failure) fail(*failure);
  });
  (void)task;
}

// Runs in three steps: the file question, a task started from its answer, and writeDiagnostics()
// within that task.
void AssistantConnectionsWindow::saveDiagnostics() {
  std::weak_ptr<bool> alive = m_alive;
  m_actions.chooseDiagnosticsFile(this, [this, alive](std::optional<fs::path> file) {
    // No file means the user cancelled, which needs no message.
    if (!file || !alive.lock()) return;
    auto task = startTask([this, alive, file = *file]() -> Task<> {
      // Checked again because the window may have gone between the answer and the moment the task
      // runs.
      if (!alive.lock()) co_return;
      co_await writeDiagnostics(file);
    });
    (void)task;
  });
}

// Takes the path by value, so the coroutine owns it across the wait in the background.
Task<> AssistantConnectionsWindow::writeDiagnostics(fs::path file) {
  std::weak_ptr<bool> alive = m_alive;
  // The controller is read here, before the background work starts; the other thread receives
  // finished bytes.
  const QByteArray bytes = QByteArray::fromStdString(m_connection.diagnostics().canonicalData());
  // Captures nothing and gets copies of the path and the bytes, so the write does not depend on
  // the window still being there.
  auto write = [](fs::path target, QByteArray contents) {
    AtomicWriteOptions options;
    options.permissions = FilePermissions::standard;
    options.folder = WriteFolder::user;
    return writeFileAtomically(target, contents, options);
  };
  auto written = co_await runInBackground(write, file, bytes);
  // The file may have been written by now, but with the window gone there is nowhere to report it.
  if (!alive.lock()) co_return;
  // A failed write comes back as a value, not as an exception, so it is tested here and not
  // caught.
  if (written) {
    showStatusText(diagnosticsSavedText);
  } else {
    fail(QString::fromStdString(written.error().message));
  }
}

// Asks first and starts the removal after a yes; a no leaves the files and the status untouched.
void AssistantConnectionsWindow::removeRetiredFiles() {
  if (!m_actions.removeRetiredFiles) return;
  std::weak_ptr<bool> alive = m_alive;
  m_actions.confirmRemoval(this, [this, alive](bool remove) {
    if (!remove || !alive.lock()) return;
    auto task = startTask([this, alive]() -> Task<> {
      std::optional<QString> failure;
      try {
        co_await m_actions.removeRetiredFiles();
      } catch (const AutomationFailure& error) {
        failure = QString::fromStdString(error.message);
      } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
      }
      // The removal is not undone when the window goes away meanwhile; just its report is dropped.
      if (!alive.lock()) co_return;
      if (failure) {
        fail(*failure);
      } else {
        showStatusText(retiredRemovedText);
      }
    });
    (void)task;
  });
}

}  // namespace quillmark
