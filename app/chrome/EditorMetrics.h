#pragma once

namespace quillmark {

// The editor's layout metrics as the window last reported them.
struct EditorMetrics {
  double width = 1220;  // points: the width of the editor's content view

  bool operator==(const EditorMetrics&) const = default;
};

}  // namespace quillmark
