#pragma once

#include <QString>

namespace quillmark {

// The font new text annotations and the banner gallery's samples are set in.
inline QString defaultTextFontName() {
  return QStringLiteral("Impact");
}

}  // namespace quillmark
