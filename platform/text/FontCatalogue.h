#pragma once

// The faces fontconfig knows, read straight from its database (not through its
// substitution rules, which would make every name seem to exist).

#include "platform/text/FontFace.h"

#include <vector>

namespace quillmark {

// Every scalable face of the installed fonts and of the application fonts
// added to fontconfig. Variable-font masters are left out; their named
// instances are listed.
std::vector<FontFace> installedFontFaces();

// The faces of one font file, marked as bundled; empty when fontconfig cannot
// read it.
std::vector<FontFace> fontFacesInFile(const QString& file);

}  // namespace quillmark
