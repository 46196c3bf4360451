#include "platform/window/WindowSheets.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace quillmark::WindowSheets {

namespace {

struct Attachment {
  QPointer<QWidget> window;
  QPointer<QDialog> sheet;
  // Hidden because its window was: it comes back when the window does.
  bool hiddenWithWindow = false;
};

std::vector<Attachment>& attachments() {
  static std::vector<Attachment> list;
  return list;
}

void prune() {
  auto& list = attachments();
  std::erase_if(list, [](const Attachment& entry) {
    return !entry.window || !entry.sheet || (!entry.sheet->isVisible() && !entry.hiddenWithWindow);
  });
}

void showAgain(const QPointer<QWidget>& window, const QPointer<QDialog>& sheet) {
  for (Attachment& entry : attachments()) {
    if (entry.window != window || entry.sheet != sheet || !entry.hiddenWithWindow) continue;
    entry.hiddenWithWindow = false;
    if (!window || !sheet || !window->isVisible() || sheet->isVisible()) return;
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
    return;
  }
}

// A sheet is a window of its own to the window system: hiding its window
// leaves it on screen unless it is hidden too. It follows its window out and
// back, so a window hidden for a capture takes its sheet along.
class SheetFollower final : public QObject {
 public:
  explicit SheetFollower(QWidget& window) : QObject(&window) { window.installEventFilter(this); }

  static void attach(QWidget& window) {
    for (QObject* child : window.children()) {
      if (dynamic_cast<SheetFollower*>(child)) return;
    }
    new SheetFollower(window);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Only the program's own hide and show: a window the window manager
    // iconifies takes its transients along by itself.
    if (event->spontaneous()) return false;
    if (event->type() == QEvent::Hide) {
      for (Attachment& entry : attachments()) {
        if (entry.window != watched || !entry.sheet || !entry.sheet->isVisible()) continue;
        entry.hiddenWithWindow = true;
        entry.sheet->hide();
      }
    } else if (event->type() == QEvent::Show) {
      // After the window is mapped, so the sheet stacks over it.
      for (const Attachment& entry : attachments()) {
        if (entry.window != watched || !entry.hiddenWithWindow || !entry.sheet) continue;
        QTimer::singleShot(0, entry.sheet.data(),
                           [window = entry.window, sheet = entry.sheet] { showAgain(window, sheet); });
      }
    }
    return false;
  }
};

}  // namespace

void begin(QWidget& window, QDialog& dialog) {
  prune();
  if (dialog.parentWidget() != &window) dialog.setParent(&window, dialog.windowFlags() | Qt::Sheet);
  dialog.setWindowModality(Qt::WindowModal);
  attachments().push_back({&window, &dialog});
  SheetFollower::attach(window);
  dialog.open();
}

QDialog* attachedSheet(const QWidget& window) {
  prune();
  for (const Attachment& entry : attachments()) {
    if (entry.window != &window) continue;
    // A sheet on its way back with its window is still attached to it.
    if (entry.sheet->isVisible() || (entry.hiddenWithWindow && window.isVisible())) {
      return entry.sheet;
    }
  }
  return nullptr;
}

}  // namespace quillmark::WindowSheets
