#include "app/shell/FirstRunWindows.h"

#include "app/editor/ImageImportDropOverlay.h"
#include "app/editor/ImportPasteboard.h"
#include "app/editor/PasteboardTracking.h"
#include "app/editor/chrome/AppBrandIcon.h"
#include "app/editor/chrome/EditorHeaderSurface.h"
#include "app/editor/chrome/EditorPalette.h"
#include "app/editor/chrome/StoredAppearance.h"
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

namespace {

QLabel* heading(const QString& text, double size) {
  auto* label = new QLabel(text);
  QFont font = label->font();
  font.setPointSizeF(size);
  font.setWeight(QFont::DemiBold);
  label->setFont(font);
  return label;
}

QLabel* paragraph(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// The window's labels and buttons in its own appearance, whatever the widget
// style would pick; then its background.
void paintFirstRunWindow(QWidget& window) {
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(&window);
  const QColor text = EditorPalette::primaryText().resolve(appearance);
  if (window.palette().color(QPalette::WindowText) != text) {
    QPalette colours = window.palette();
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::Text, text);
    colours.setColor(QPalette::ButtonText, text);
    colours.setColor(QPalette::PlaceholderText, EditorPalette::secondaryText().resolve(appearance));
    colours.setColor(QPalette::Button, EditorPalette::controlSurface().resolve(appearance));
    colours.setColor(QPalette::Base, EditorPalette::cardFill().resolve(appearance));
    colours.setColor(QPalette::Window, EditorPalette::settingsFill().resolve(appearance));
    window.setPalette(colours);
  }
  QPainter(&window).fillRect(window.rect(), EditorPalette::settingsFill().resolve(appearance));
}

// The application's icon, drawn at a fixed size.
class BrandMark : public QWidget {
 public:
  explicit BrandMark(int side) { setFixedSize(side, side); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    AppBrandIcon::draw(painter, QRectF(rect()));
  }
};

}  // namespace

// --- Setup wizard ---

SetupWizardWindowController::SetupWizardWindowController(AppSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_settings(settings),
      m_background(new QCheckBox(QStringLiteral("Frame screenshots on a backdrop"))),
      m_arrow(new QComboBox()),
      m_dark(new QCheckBox(QStringLiteral("Use the dark appearance"))),
      m_getStarted(new QPushButton(QStringLiteral("Get started"))),
      m_skip(new QPushButton(QStringLiteral("Skip for now"))) {
  setWindowTitle(QStringLiteral("Set Up Quillmark"));
  assignWindowAppearance(*this, settings.windowAppearance());
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(32, 28, 32, 24);
  layout->setSpacing(10);
  auto* top = new QHBoxLayout();
  top->setSpacing(16);
  top->addWidget(new BrandMark(56), 0, Qt::AlignTop);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(4);
  titles->addWidget(heading(QStringLiteral("Set up Quillmark"), 19));
  titles->addWidget(paragraph(
      QStringLiteral("Choose how new screenshots look. You can change each of these later.")));
  top->addLayout(titles, 1);
  layout->addLayout(top);
  layout->addSpacing(12);

  // The factory answers, with the appearance the user already chose.
  const SetupChoices current;
  m_background->setChecked(current.background);
  for (int raw = 0; raw < EnumerationRange<ArrowPreset>::count; ++raw) {
    m_arrow->addItem(QString::fromUtf8(title(static_cast<ArrowPreset>(raw)).data()), raw);
  }
  m_dark->setChecked(settings.windowAppearance() == WindowAppearance::dark);
  auto* form = new QGridLayout();
  form->setHorizontalSpacing(12);
  form->setVerticalSpacing(10);
  form->addWidget(m_background, 0, 0, 1, 3);
  form->addWidget(new QLabel(QStringLiteral("Arrow style")), 1, 0);
  form->addWidget(m_arrow, 1, 1, Qt::AlignLeft);
  form->addWidget(m_dark, 2, 0, 1, 3);
  form->setColumnStretch(2, 1);
  form->setContentsMargins(72, 0, 0, 0);
  layout->addLayout(form);
  layout->addStretch(1);

  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(m_skip);
  buttons->addWidget(m_getStarted);
  m_getStarted->setDefault(true);
  layout->addLayout(buttons);
  connect(m_getStarted, &QPushButton::clicked, this, [this] { getStarted(); });
  connect(m_skip, &QPushButton::clicked, this, [this] { skip(); });
  resize(520, 320);
}

SetupChoices SetupWizardWindowController::choices() const {
  SetupChoices answers;
  answers.background = m_background->isChecked();
  answers.arrow = static_cast<ArrowPreset>(m_arrow->currentData().toInt());
  answers.dark = m_dark->isChecked();
  return answers;
}

void SetupWizardWindowController::getStarted() {
  if (m_finished) return;
  const SetupChoices answers = choices();
  if (applyChoices) {
    applyChoices(answers);
  } else {
    m_settings.applySetupChoices(answers);
  }
  finish();
}

void SetupWizardWindowController::skip() {
  if (m_finished) return;
  finish();
}

void SetupWizardWindowController::finish() {
  m_finished = true;
  m_settings.markSetupWizardCompleted();
  hide();
  // Last: the shell may let go of this window from inside it.
  if (onComplete) onComplete();
}

void SetupWizardWindowController::centerOnWindow(const QWidget* window) {
  QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect visible = screen->availableGeometry();
  const QPoint centre =
      window && window->isVisible() ? window->frameGeometry().center() : visible.center();
  QRect frame(QPoint(), frameGeometry().size());
  frame.moveCenter(centre);
  // Kept inside the screen's visible frame, top-left first when too large.
  frame.moveRight(std::min(frame.right(), visible.right()));
  frame.moveBottom(std::min(frame.bottom(), visible.bottom()));
  frame.moveLeft(std::max(frame.left(), visible.left()));
  frame.moveTop(std::max(frame.top(), visible.top()));
  move(frame.topLeft());
}

void SetupWizardWindowController::paintEvent(QPaintEvent*) {
  paintFirstRunWindow(*this);
}

void SetupWizardWindowController::closeEvent(QCloseEvent* event) {
  // Closing from the title bar is skipping.
  event->accept();
  skip();
}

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
  layout->addStretch(1);
  auto* mark = new BrandMark(72);
  layout->addWidget(mark, 0, Qt::AlignHCenter);
  layout->addSpacing(6);
  layout->addWidget(heading(QStringLiteral("Welcome to Quillmark"), 22), 0, Qt::AlignHCenter);
  auto* intro = paragraph(
      QStringLiteral("Capture part of your screen, or open an image or PDF to mark it up."));
  intro->setAlignment(Qt::AlignHCenter);
  layout->addWidget(intro);
  layout->addSpacing(16);

  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(10);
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
    grid->addWidget(button, index / 2, index % 2);
    m_buttons.emplace_back(action, button);
    ++index;
  }
  layout->addLayout(grid);
  layout->addSpacing(10);
  auto* hint = paragraph(QStringLiteral("Or drop an image or PDF onto this window."));
  hint->setAlignment(Qt::AlignHCenter);
  layout->addWidget(hint);
  layout->addStretch(2);
  auto* demo = new QPushButton(QStringLiteral("Try the Demo Image"));
  demo->setFlat(true);
  layout->addWidget(demo, 0, Qt::AlignHCenter);
  m_buttons.emplace_back("showDemo", demo);

  for (const auto& [action, button] : m_buttons) {
    connect(button, &QPushButton::clicked, this, [this, name = action] {
      if (m_perform) m_perform(name);
    });
  }
  resize(560, 460);
  appearanceChanged();

  m_pasteboardTracking->isOnScreen = [this] { return isVisible() && !isMinimized(); };
  m_pasteboardTracking->canImport = [this] { return m_canImportFile && m_canImportFile(); };
  m_pasteboardTracking->setPasteEnabled = [this](bool enabled) {
    if (QPushButton* clipboard = button("captureFromClipboard")) clipboard->setEnabled(enabled);
  };
  m_pasteboardTracking->refresh(true);
}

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
    if (child != m_surface->tint()) child->setVisible(!active);
  }
}

void WelcomeWindowController::paintEvent(QPaintEvent*) {
  paintFirstRunWindow(*this);
}

void WelcomeWindowController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_surface->setGeometry(rect());
  m_dropOverlay->setGeometry(rect());
}

}  // namespace quillmark
