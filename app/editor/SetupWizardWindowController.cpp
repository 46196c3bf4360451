#include "app/editor/SetupWizardWindowController.h"

#include "app/editor/chrome/StoredAppearance.h"
#include "app/model/Background.h"
#include "app/model/Composition.h"
#include "app/settings/AppSettings.h"
#include "app/settings/WindowAppearance.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/DynamicColor.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmark {
namespace {

// The wizard's window, its colours following its appearance.
class SetupWizardWindow : public QWidget {
 public:
  SetupWizardWindow() {
    setObjectName(QStringLiteral("setupWizard"));
    setAttribute(Qt::WA_StyledBackground);
  }

  void applyAppearance(Appearance appearance) {
    const auto name = [appearance](std::uint32_t light, std::uint32_t dark) {
      return dynamicColor(light, dark).resolve(appearance).name(QColor::HexRgb);
    };
    setStyleSheet(
        QStringLiteral("#setupWizard { background: %1; }"
                       "QLabel { color: %2; }"
                       "QLabel#detail { color: %3; }"
                       "QPushButton { min-height: 34px; padding: 0 18px; border-radius: 8px;"
                       " font-weight: 600; background: %4; color: %2; border: 1px solid %5; }"
                       "QPushButton:default { background: #2F6BFF; color: white; border: none; }")
            .arg(name(0xF6F7FB, 0x1E2230), name(0x101521, 0xF3F5FB), name(0x586176, 0xBEC5D5),
                 name(0xFFFFFF, 0x3A4052), name(0xD5D9E3, 0x4A5166)));
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() == AppearanceChangeEvent::eventType()) {
      applyAppearance(static_cast<AppearanceChangeEvent*>(event)->appearance());
    }
    return QWidget::event(event);
  }
};

}  // namespace

SetupWizardWindowController::SetupWizardWindowController(AppSettings& settings, QObject* parent)
    : QObject(parent), m_settings(settings) {
  auto* wizardWindow = new SetupWizardWindow();
  m_window.reset(wizardWindow);
  QWidget& window = *m_window;
  window.setWindowTitle(QStringLiteral("Welcome to Quillmark"));
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(32, 28, 32, 24);
  column->setSpacing(10);
  auto* heading = new QLabel(QStringLiteral("Make Quillmark yours"));
  QFont headingFont = heading->font();
  headingFont.setPixelSize(24);
  headingFont.setBold(true);
  heading->setFont(headingFont);
  column->addWidget(heading, 0, Qt::AlignHCenter);
  auto* detail = new QLabel(QStringLiteral("Choose your defaults. Change them anytime."));
  detail->setObjectName(QStringLiteral("detail"));
  column->addWidget(detail, 0, Qt::AlignHCenter);
  column->addSpacing(16);
  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(12);
  auto* skipButton = new QPushButton(QStringLiteral("Skip for now"));
  auto* startButton = new QPushButton(QStringLiteral("Get started"));
  startButton->setDefault(true);
  buttons->addWidget(skipButton);
  buttons->addWidget(startButton);
  column->addLayout(buttons);
  QObject::connect(skipButton, &QPushButton::clicked, &window, [this] { skip(); });
  QObject::connect(startButton, &QPushButton::clicked, &window,
                   [this] { getStarted(currentChoices(m_settings)); });
  assignWindowAppearance(window, settings.windowAppearance());
  wizardWindow->applyAppearance(AppearanceManager::shared().effectiveAppearance(&window));
  window.setMinimumWidth(420);
  window.adjustSize();
}

SetupWizardWindowController::~SetupWizardWindowController() = default;

SetupChoices SetupWizardWindowController::currentChoices(const AppSettings& settings) {
  SetupChoices choices;
  choices.background = settings.compositionDefaults().background != Background::transparent;
  choices.arrow = settings.arrowPreset();
  choices.dark = settings.windowAppearance() == WindowAppearance::dark;
  return choices;
}

void SetupWizardWindowController::centerOnWindow(const QWidget* anchor) {
  const QSize size = m_window->frameGeometry().size();
  QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
  QPoint centre = anchor ? anchor->frameGeometry().center()
                         : (screen ? screen->availableGeometry().center() : QPoint());
  QPoint origin = centre - QPoint(size.width() / 2, size.height() / 2);
  if (screen) {
    const QRect visible = screen->availableGeometry();
    origin.setX(std::clamp(origin.x(), visible.left(),
                           std::max(visible.left(), visible.right() + 1 - size.width())));
    origin.setY(std::clamp(origin.y(), visible.top(),
                           std::max(visible.top(), visible.bottom() + 1 - size.height())));
  }
  m_window->move(origin);
}

void SetupWizardWindowController::showWindow() {
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

void SetupWizardWindowController::close() {
  m_window->close();
}

void SetupWizardWindowController::getStarted(const SetupChoices& choices) {
  if (m_finished) return;
  if (applyChoices) {
    applyChoices(choices);
  } else {
    m_settings.applySetupChoices(choices);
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
  m_window->hide();
  // The owner may let the wizard go from here.
  if (auto complete = std::move(onComplete)) complete();
}

}  // namespace quillmark
