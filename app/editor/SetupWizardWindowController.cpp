#include "app/editor/SetupWizardWindowController.h"

#include "app/chrome/FirstRunChrome.h"
#include "app/chrome/StoredAppearance.h"
#include "app/model/ArrowPreset.h"
#include "app/settings/AppSettings.h"
#include "app/settings/SetupChoices.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quillmark {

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
  titles->addWidget(firstRunHeading(QStringLiteral("Set up Quillmark"), 19));
  titles->addWidget(firstRunParagraph(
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

void SetupWizardWindowController::getStarted(const SetupChoices& answers) {
  if (m_finished) return;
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

void SetupWizardWindowController::showWindow() {
  show();
  raise();
  activateWindow();
}

void SetupWizardWindowController::dismiss() {
  m_finished = true;
  hide();
}

void SetupWizardWindowController::paintEvent(QPaintEvent*) {
  paintFirstRunWindow(*this);
}

void SetupWizardWindowController::closeEvent(QCloseEvent* event) {
  // Closing from the title bar is skipping.
  event->accept();
  skip();
}

}  // namespace quillmark
