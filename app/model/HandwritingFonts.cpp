#include "app/model/HandwritingFonts.h"

#include "platform/text/FontRegistry.h"

#include <QFont>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <utility>

namespace quillmark {

namespace {

constexpr double defaultPointSize = 16;

}  // namespace

HandwritingFonts chooseHandwritingFonts() {
  HandwritingFonts fonts;
  for (const char* name : {"Caveat-Regular", "Noteworthy-Light"}) {
    if (std::optional<FontFace> face = FontRegistry::face(QString::fromLatin1(name))) {
      fonts.name = QString::fromLatin1(name);
      fonts.regular = std::move(face);
      break;
    }
  }
  if (!fonts.regular) {
    fonts.regular = FontRegistry::systemFace();
    if (fonts.regular) fonts.name = fonts.regular->postScriptName;
  }
  if (fonts.regular) {
    fonts.bold = FontRegistry::withTraits(*fonts.regular, FontTraits{true, std::nullopt});
    if (!fonts.bold) fonts.bold = fonts.regular;
  }
  return fonts;
}

HandwritingFonts handwritingFonts() {
  static std::mutex mutex;
  static std::optional<std::pair<std::uint64_t, HandwritingFonts>> chosen;
  // Read before choosing, so a choice made while fonts came in is made again.
  const std::uint64_t generation = FontRegistry::generation();
  {
    std::lock_guard lock(mutex);
    if (chosen && chosen->first == generation) return chosen->second;
  }
  HandwritingFonts fonts = chooseHandwritingFonts();
  std::lock_guard lock(mutex);
  chosen.emplace(generation, fonts);
  return fonts;
}

QFont handwritingFont(bool bold, double pointSize) {
  const double size = std::isfinite(pointSize) && pointSize > 0 ? pointSize : defaultPointSize;
  const HandwritingFonts fonts = handwritingFonts();
  const std::optional<FontFace>& face = bold ? fonts.bold : fonts.regular;
  if (!face) {
    QFont font;
    font.setPointSizeF(size);
    return font;
  }
  return FontRegistry::font(*face, size);
}

}  // namespace quillmark
