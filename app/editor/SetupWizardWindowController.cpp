#include "app/editor/SetupWizardWindowController.h"

#include "app/model/Background.h"
#include "app/model/Composition.h"
#include "app/settings/AppSettings.h"
#include "app/settings/WindowAppearance.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmark {

SetupWizardWindowController::SetupWizardWindowController(AppSettings& settings,
                                                         QObject* parent)
    : QObject(parent), m_settings(settings), m_window(std::make_unique<QWidget>()) {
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
  column->addWidget(new QLabel(QStringLiteral("Choose your defaults. Change them anytime.")), 0,
                    Qt::AlignHCenter);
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
