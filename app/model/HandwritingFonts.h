#pragma once

#include "platform/text/FontFace.h"

#include <QString>

#include <optional>

class QFont;

namespace quillmark {

// The faces of the handwritten banner style: the bundled Caveat, else
// Noteworthy (by its alias), else the system font.
struct HandwritingFonts {
  // The font name stored for the style: the name that was found.
  QString name;
  std::optional<FontFace> regular;
  // The regular face with the bold trait, or the regular face itself when its
  // family has no bold.
  std::optional<FontFace> bold;

  bool operator==(const HandwritingFonts&) const = default;
};

// Chooses the faces now, from the fonts registered at this moment.
HandwritingFonts chooseHandwritingFonts();

// Chosen once for the fonts registered now, and again after they change.
HandwritingFonts handwritingFonts();

// The handwriting font at a size in points; a size that is not positive and
// finite gives 16 points.
QFont handwritingFont(bool bold, double pointSize);

}  // namespace quillmark
