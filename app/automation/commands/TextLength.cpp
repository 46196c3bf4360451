/*
 * Decides whether text passes a limit in grapheme clusters, first by its byte length and then by
 * walking the cluster boundaries.
 */
#include "app/automation/commands/TextLength.h"

#include <QString>
#include <QTextBoundaryFinder>

namespace quillmark::AutomationCatalog {

bool exceedsCharacters(std::string_view text, std::int64_t limit) {
  // Every cluster takes at least one byte.
  if (static_cast<std::int64_t>(text.size()) <= limit) return false;
  const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, string);
  std::int64_t count = 0;
  // toNextBoundary() gives -1 past the end. With limit 2, "abcd" stops at the third cluster.
  while (clusters.toNextBoundary() > 0)
    if (++count > limit) return true;
  return false;
}

}  // namespace quillmark::AutomationCatalog
