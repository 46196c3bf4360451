/*
 * Puts image bytes on the desktop clipboard or into an in-memory substitute behind the same
 * interface. The desktop version counts changes through the clipboard's signal, the memory version
 * counts its own successful operations.
 */
#include "app/editor/output/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillmark {

SystemPasteboard::SystemPasteboard() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) {
    // Changes made by other programs arrive here too, so the write methods do not touch the
    // counter themselves.
    connect(clipboard, &QClipboard::dataChanged, this, [this] { ++m_changeCount; });
  }
}

std::int64_t SystemPasteboard::clearContents() {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->clear(QClipboard::Clipboard);
  return m_changeCount;
}

bool SystemPasteboard::writePNG(const QByteArray& png) {
  return replaceContents(png, pngPasteboardType);
}

// All checks come before the clipboard is touched, so a refusal changes nothing.
bool SystemPasteboard::replaceContents(const QByteArray& bytes, const QString& type) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard || bytes.isEmpty()) return false;
  if (type != pngPasteboardType && type != jpegPasteboardType) return false;
  // Only the one type: no TIFF, no image variant Qt would convert on request,
  // no file URL. setMimeData takes the clipboard over in one step.
  auto* data = new QMimeData;
  data->setData(type, bytes);
  // The clipboard takes ownership of data.
  clipboard->setMimeData(data, QClipboard::Clipboard);
  return true;
}

std::int64_t MemoryPasteboard::clearContents() {
  m_items.clear();
  return ++m_changeCount;
}

bool MemoryPasteboard::writePNG(const QByteArray& png) {
  if (m_refusesWrites) return false;
  // Adds an item beside the existing ones, whereas the desktop version replaces everything.
  m_items.push_back({{pngPasteboardType, png}});
  ++m_changeCount;
  return true;
}

bool MemoryPasteboard::replaceContents(const QByteArray& bytes, const QString& type) {
  if (m_refusesWrites) return false;
  if (type != pngPasteboardType && type != jpegPasteboardType) return false;
  m_items = {{{type, bytes}}};
  ++m_changeCount;
  return true;
}

}  // namespace quillmark
