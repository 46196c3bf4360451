#pragma once

// The auxiliary windows the application controller opens itself: the
// settings and help windows (app/windows) and the Assistant Connections
// window as far as the shell drives it now (connections are off until
// assistants are served).

#include "app/windows/HelpWindow.h"
#include "app/windows/SettingsWindow.h"

#include <QWidget>

namespace quillmark {

class AssistantConnectionsWindow : public QWidget {
 public:
  explicit AssistantConnectionsWindow(QWidget* parent = nullptr);
};

}  // namespace quillmark
