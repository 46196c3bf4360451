#include "app/render/RenderThreadState.h"

#include <utility>

namespace quillmark::RenderThreadState {
namespace {

thread_local std::optional<bool> artworkEntry;
thread_local std::optional<std::string> annotationEntry;

}  // namespace

std::optional<bool> previewArtworkEnabled() {
  return artworkEntry;
}

void setPreviewArtworkEnabled(std::optional<bool> value) {
  artworkEntry = value;
}

bool usesPreviewArtwork() {
  return artworkEntry.value_or(false);
}

std::optional<std::string> previewAnnotation() {
  return annotationEntry;
}

void setPreviewAnnotation(std::optional<std::string> value) {
  annotationEntry = std::move(value);
}

PreviewArtworkScope::PreviewArtworkScope(bool enabled) : m_saved(artworkEntry) {
  artworkEntry = enabled;
}

PreviewArtworkScope::PreviewArtworkScope() : m_saved(artworkEntry) {}

PreviewArtworkScope::~PreviewArtworkScope() {
  artworkEntry = m_saved;
}

PreviewAnnotationScope::PreviewAnnotationScope(std::optional<std::string> key)
    : m_saved(annotationEntry) {
  if (key) annotationEntry = std::move(key);
}

PreviewAnnotationScope::~PreviewAnnotationScope() {
  annotationEntry = std::move(m_saved);
}

}  // namespace quillmark::RenderThreadState
