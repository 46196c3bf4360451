/*
 * Builds a small top-level window that shows one fixed line of text.
 */
#include "app/shell/ShellWindows.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quillmark {

AssistantConnectionsWindow::AssistantConnectionsWindow(QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Assistant Connections"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 20);
  auto* text = new QLabel(QStringLiteral("Assistant connections are off."));
  text->setWordWrap(true);
  layout->addWidget(text);
  // Takes the spare height, so the label stays at the top when the window grows.
  layout->addStretch(1);
  resize(420, 160);
}

}  // namespace quillmark
