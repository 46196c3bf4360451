#pragma once

// A button that shows or hides more of what lies around it tells assistive
// technologies whether it has: expandable, and expanded or not.

class QAbstractButton;

namespace quillmark {

void setAccessibilityExpanded(QAbstractButton& button, bool expanded);
// Nothing when the button was never marked.
bool accessibilityExpanded(const QAbstractButton& button);

}  // namespace quillmark
