#pragma once

// Translucent top-level windows with rounded corners. A compositing manager
// blends their transparent corners with what lies below; without one the X
// server shows those pixels black, so for as long as none runs the window is
// cut to its rounded outline and drawn over an opaque backdrop, as what lies
// below cannot show through.

#include <functional>

class QColor;
class QRegion;
class QSize;
class QWidget;

namespace quillmark {

// `window` is translucent and fills its whole rectangle rounded by `radius`;
// `backdrop` gives the opaque colour it is drawn over when it is cut.
void keepRoundedOutline(QWidget& window, double radius, std::function<QColor()> backdrop);

// The pixels whose centres lie inside a rectangle of `size` rounded by `radius`.
QRegion roundedOutline(const QSize& size, double radius);

}  // namespace quillmark
