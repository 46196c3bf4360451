/*
 * Builds one parentless QColorDialog on first request and hands the same one to each caller,
 * together with a single signal connection. Attaching first cuts the old connection, then sets up
 * the dialog, and connects the new receiver last.
 */
#include "app/editor/options/ColorPanel.h"

#include <QColorDialog>
#include <QMetaObject>

namespace quillmark {

namespace {

QPointer<QColorDialog>& panel() {
  static QPointer<QColorDialog> dialog;
  return dialog;
}

QMetaObject::Connection& connection() {
  static QMetaObject::Connection current;
  return current;
}

}  // namespace

QColorDialog& ColorPanel::shared() {
  // The guarded pointer turns null if the dialog is ever destroyed, so the next call builds a new
  // one instead of returning a dangling reference.
  if (!panel()) {
    auto* dialog = new QColorDialog();
    dialog->setObjectName(QStringLiteral("sharedColorPanel"));
    dialog->setWindowTitle(QStringLiteral("Colors"));
    dialog->setModal(false);
    // Our own dialog: its colours arrive as the user picks them.
    dialog->setOption(QColorDialog::DontUseNativeDialog, true);
    dialog->setOption(QColorDialog::NoButtons, true);
    panel() = dialog;
  }
  return *panel();
}

QColorDialog* ColorPanel::existing() {
  return panel().data();
}

void ColorPanel::attach(const QColor& color, bool showsAlpha,
                        std::function<void(const QColor&)> onColor) {
  detach();
  QColorDialog& dialog = shared();
  dialog.setOption(QColorDialog::ShowAlphaChannel, showsAlpha);
  // Set before the connection is made, so this starting colour is not reported to the receiver as
  // a pick.
  dialog.setCurrentColor(color);
  connection() = QObject::connect(&dialog, &QColorDialog::currentColorChanged, &dialog,
                                  [onColor = std::move(onColor)](const QColor& picked) {
                                    if (onColor) onColor(picked);
                                  });
  dialog.show();
  dialog.raise();
}

void ColorPanel::detach() {
  // Also runs when nothing was ever connected; an empty connection tests false and is skipped.
  if (connection()) QObject::disconnect(connection());
  connection() = {};
}

void ColorPanel::orderOut() {
  if (panel()) panel()->hide();
}

}  // namespace quillmark
