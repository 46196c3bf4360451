#pragma once

// One picture an import produced: the decoded image with its density and,
// for a file, the name to show.

#include <QImage>
#include <QString>

#include <optional>

namespace quillmark {

struct ImportedImage {
  QImage image;
  double density = 1;
  std::optional<QString> displayName;
};

}  // namespace quillmark
