#pragma once

// The two entries of per-thread drawing state through which the passes tell
// nested drawing code how it is being drawn, without passing arguments down
// every call. Each thread has its own; nothing is shared between threads.

#include <optional>
#include <string>

namespace quillmark::RenderThreadState {

// When present and true, costly layers are drawn through cached bitmaps. Only
// the interactive canvas sets it; exports never do.
std::optional<bool> previewArtworkEnabled();
void setPreviewArtworkEnabled(std::optional<bool> value);
// Present and true.
bool usesPreviewArtwork();

// The base key under which the current annotation's cached layers are filed.
std::optional<std::string> previewAnnotation();
void setPreviewAnnotation(std::optional<std::string> value);

// Sets the preview-artwork entry for its lifetime and puts back what it
// found (removing the entry when there was none).
class PreviewArtworkScope {
 public:
  explicit PreviewArtworkScope(bool enabled);
  // Keeps the value as it is, restoring it at the end all the same.
  PreviewArtworkScope();
  ~PreviewArtworkScope();
  PreviewArtworkScope(const PreviewArtworkScope&) = delete;
  PreviewArtworkScope& operator=(const PreviewArtworkScope&) = delete;

 private:
  std::optional<bool> m_saved;
};

// The same for the preview-annotation entry.
class PreviewAnnotationScope {
 public:
  explicit PreviewAnnotationScope(std::optional<std::string> key);
  ~PreviewAnnotationScope();
  PreviewAnnotationScope(const PreviewAnnotationScope&) = delete;
  PreviewAnnotationScope& operator=(const PreviewAnnotationScope&) = delete;

 private:
  std::optional<std::string> m_saved;
};

}  // namespace quillmark::RenderThreadState
