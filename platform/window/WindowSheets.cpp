#include "platform/window/WindowSheets.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <vector>

namespace quillmark::WindowSheets {

namespace {

struct Attachment {
  QPointer<QWidget> window;
  QPointer<QDialog> sheet;
};

std::vector<Attachment>& attachments() {
  static std::vector<Attachment> list;
  return list;
}

void prune() {
  auto& list = attachments();
  std::erase_if(list, [](const Attachment& entry) {
    return !entry.window || !entry.sheet || !entry.sheet->isVisible();
  });
}

}  // namespace

void begin(QWidget& window, QDialog& dialog) {
  prune();
  if (dialog.parentWidget() != &window) dialog.setParent(&window, dialog.windowFlags() | Qt::Sheet);
  dialog.setWindowModality(Qt::WindowModal);
  attachments().push_back({&window, &dialog});
  dialog.open();
}

QDialog* attachedSheet(const QWidget& window) {
  prune();
  for (const Attachment& entry : attachments()) {
    if (entry.window == &window) return entry.sheet;
  }
  return nullptr;
}

}  // namespace quillmark::WindowSheets
