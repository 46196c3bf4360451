#pragma once

// Stack layouts as the inspectors arrange them: spacing after one view that
// takes the place of the stack's own spacing there (QBoxLayout's addSpacing
// adds its spacer on top of the layout spacing instead), and views that
// share the stack's length equally.

class QBoxLayout;
class QWidget;

namespace quillmark {

// Makes the gap after the stack's last item `spacing`. The gap cannot shrink
// below the stack's own spacing (a box layout has no negative space); the
// inspector's custom gaps are all wider than its stacks' spacing.
void addCustomSpacing(QBoxLayout& stack, double spacing);

// Appends a view that gets the same share of the stack's length as every
// other view added this way, whatever its own size hint.
void addFillingEqually(QBoxLayout& stack, QWidget* view);

}  // namespace quillmark
