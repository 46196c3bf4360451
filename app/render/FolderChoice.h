#pragma once

// A resource folder that tools and tests may choose in place of the bundle's,
// read under a lock from any thread.

#include <QString>

#include <mutex>
#include <optional>

namespace quillmark::CompositionRenderer {

class FolderChoice {
 public:
  void choose(const QString& folder) {
    std::lock_guard guard(m_lock);
    m_folder = folder;
  }
  QString chosenOr(const QString& fallback) const {
    std::lock_guard guard(m_lock);
    return m_folder.value_or(fallback);
  }

 private:
  mutable std::mutex m_lock;
  std::optional<QString> m_folder;
};

}  // namespace quillmark::CompositionRenderer
