#pragma once

// The shared colour panel: one non-modal colour dialog for the whole
// application, opened by a colour well. Only the well that activated it
// hears its colours; when that well's session ends its connection is cut,
// so a colour chosen later reaches no one.

#include <QColor>
#include <QPointer>

#include <functional>

class QColorDialog;

namespace quillmark {

class ColorPanel {
 public:
  // The panel, made on first use.
  static QColorDialog& shared();
  // The panel when it has been made, else null.
  static QColorDialog* existing();
  // Shows the panel with the colour and the alpha option; `onColor` receives
  // each colour the user picks until `detach` or the next `attach`.
  static void attach(const QColor& color, bool showsAlpha,
                     std::function<void(const QColor&)> onColor);
  static void detach();
  // Hides the panel ("order out"), keeping it for the next use.
  static void orderOut();
};

}  // namespace quillmark
