/*
 * Gives image import two pasteboards behind one interface, Qt's clipboard and one held in memory.
 * Each raises its own count on a change, so callers can compare counts instead of contents.
 */
#include "app/editor/import/ImportPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace quillmark {

SystemImportPasteboard::SystemImportPasteboard() {
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    connect(clipboard, &QClipboard::dataChanged, this, [this] { ++m_changeCount; });
}

SystemImportPasteboard& SystemImportPasteboard::shared() {
  // Never deleted, so no destructor runs at exit, when the application object may be gone.
  static SystemImportPasteboard* instance = new SystemImportPasteboard();
  return *instance;
}

QStringList SystemImportPasteboard::types() const {
  const QMimeData* data = contents();
  return data ? data->formats() : QStringList();
}

const QMimeData* SystemImportPasteboard::contents() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
}

MemoryImportPasteboard::MemoryImportPasteboard() : m_contents(std::make_unique<QMimeData>()) {}
MemoryImportPasteboard::~MemoryImportPasteboard() = default;

QStringList MemoryImportPasteboard::types() const {
  return m_contents->formats();
}

void MemoryImportPasteboard::setContents(std::unique_ptr<QMimeData> contents) {
  // Null becomes an empty QMimeData, since types() and editInPlace() dereference m_contents
  // unchecked.
  m_contents = contents ? std::move(contents) : std::make_unique<QMimeData>();
  ++m_changeCount;
}

}  // namespace quillmark
