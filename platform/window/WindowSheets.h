#pragma once

// Sheets: dialogs shown modal to one window (QDialog::open with window
// modality), tracked per window so callers can ask whether a window already
// has one attached and bring it forward.

class QDialog;
class QWidget;

namespace quillmark::WindowSheets {

// Shows the dialog as a sheet of the window; it stays attached until it
// closes.
void begin(QWidget& window, QDialog& dialog);
// The open sheet of the window, none when it has none.
QDialog* attachedSheet(const QWidget& window);
inline bool hasAttachedSheet(const QWidget& window) {
  return attachedSheet(window) != nullptr;
}

}  // namespace quillmark::WindowSheets
