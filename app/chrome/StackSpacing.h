#pragma once

// Spacing after one view of a stack that takes the place of the stack's own
// spacing there, as stacks with custom spacing lay out: QBoxLayout's
// addSpacing adds its spacer on top of the layout spacing instead.

class QBoxLayout;

namespace quillmark {

// Makes the gap after the stack's last item `spacing`. The gap cannot shrink
// below the stack's own spacing (a box layout has no negative space); the
// inspector's custom gaps are all wider than its stacks' spacing.
void addCustomSpacing(QBoxLayout& stack, double spacing);

}  // namespace quillmark
