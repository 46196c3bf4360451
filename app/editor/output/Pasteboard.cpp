#include "app/editor/output/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillmark {

SystemPasteboard::SystemPasteboard() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    connect(clipboard, &QClipboard::dataChanged, this, [this] { ++m_changeCount; });
  }
}

std::int64_t SystemPasteboard::clearContents() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear(QClipboard::Clipboard);
  return m_changeCount;
}

bool SystemPasteboard::writePNG(const QByteArray& png) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard || png.isEmpty()) return false;
  // Only the PNG type: no TIFF, no image variant Qt would convert on request,
  // no file URL.
  auto* data = new QMimeData;
  data->setData(pngPasteboardType, png);
  clipboard->setMimeData(data, QClipboard::Clipboard);
  return true;
}

std::int64_t MemoryPasteboard::clearContents() {
  m_items.clear();
  return ++m_changeCount;
}

bool MemoryPasteboard::writePNG(const QByteArray& png) {
  if (m_refusesWrites) return false;
  m_items.push_back({{pngPasteboardType, png}});
  ++m_changeCount;
  return true;
}

}  // namespace quillmark
