#pragma once

// The hover pulse: a small scale animation of a control's layer, kept under
// the single key "controlHover". Controls that are not layer-backed, are
// disabled, or run while the user asks for reduced motion do not pulse.

#include <QTransform>

class QWidget;

namespace quillmark::EditorHoverAnimation {

inline constexpr char key[] = "controlHover";

// Grows to 110 % and settles at 104 % (once), or breathes between 100 % and
// 102.5 % (repeating), about the centre of the control.
void begin(QWidget& view, bool repeats);
// Lets the control settle back to its normal size in 0.12 s.
void end(QWidget& view);
// Removes the pulse at once and resets the transform.
void cancel(QWidget& view);
// The layer transform that scales the view by `scale` about the centre of its
// bounds, whatever the layer's anchor point.
QTransform scaleTransform(const QWidget& view, double scale);

}  // namespace quillmark::EditorHoverAnimation
