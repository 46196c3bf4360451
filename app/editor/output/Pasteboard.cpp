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

bool SystemPasteboard::writePNG(const QByteArray& png) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard || png.isEmpty()) return false;
  // Only the PNG type: no TIFF, no image variant Qt would convert on request,
  // no file URL.
  auto* data = new QMimeData;
  data->setData(pngPasteboardType, png);
  const std::int64_t before = m_changeCount;
  clipboard->setMimeData(data, QClipboard::Clipboard);
  // Platforms that report the change later still count it now.
  if (m_changeCount == before) ++m_changeCount;
  return true;
}

bool MemoryPasteboard::writePNG(const QByteArray& png) {
  if (m_refusesWrites) return false;
  m_items.assign(1, Item{{pngPasteboardType, png}});
  ++m_changeCount;
  return true;
}

}  // namespace quillmark
