#include "platform/text/FontCatalogue.h"

#include <QFile>
#include <QFileInfo>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <memory>

namespace quillmark {

namespace {

struct FontSetDeleter {
  void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
using FontSetPointer = std::unique_ptr<FcFontSet, FontSetDeleter>;

QString stringValue(FcPattern* pattern, const char* object) {
  FcChar8* value = nullptr;
  if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
  return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

std::optional<FontFace> faceFromPattern(FcPattern* pattern, bool bundled) {
  FcBool flag = FcFalse;
  if (FcPatternGetBool(pattern, FC_VARIABLE, 0, &flag) == FcResultMatch && flag) {
    return std::nullopt;
  }
  if (FcPatternGetBool(pattern, FC_SCALABLE, 0, &flag) == FcResultMatch && !flag) {
    return std::nullopt;
  }
  FontFace face;
  face.family = stringValue(pattern, FC_FAMILY);
  face.foundry = stringValue(pattern, FC_FOUNDRY);
  face.styleName = stringValue(pattern, FC_STYLE);
  face.postScriptName = stringValue(pattern, FC_POSTSCRIPT_NAME);
  const QString file = stringValue(pattern, FC_FILE);
  if (face.family.isEmpty() || file.isEmpty()) return std::nullopt;
  const QString canonical = QFileInfo(file).canonicalFilePath();
  face.file = canonical.isEmpty() ? file : canonical;

  double weight = FC_WEIGHT_REGULAR;
  FcPatternGetDouble(pattern, FC_WEIGHT, 0, &weight);
  const double openType = FcWeightToOpenTypeDouble(weight);
  face.weight =
      std::isfinite(openType) && openType >= 1 ? static_cast<int>(std::lround(openType)) : 400;
  int slant = FC_SLANT_ROMAN;
  FcPatternGetInteger(pattern, FC_SLANT, 0, &slant);
  face.italic = slant != FC_SLANT_ROMAN;
  int index = 0;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  face.index = index;
  face.bundled = bundled;
  return face;
}

std::vector<FontFace> facesOf(const FcFontSet* set, bool bundled) {
  std::vector<FontFace> faces;
  if (!set) return faces;
  faces.reserve(static_cast<size_t>(set->nfont));
  for (int i = 0; i < set->nfont; ++i) {
    if (auto face = faceFromPattern(set->fonts[i], bundled)) faces.push_back(std::move(*face));
  }
  return faces;
}

}  // namespace

std::vector<FontFace> installedFontFaces() {
  if (!FcInit()) return {};
  FcPattern* all = FcPatternCreate();
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_FOUNDRY, FC_STYLE, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT,
                       FC_FILE, FC_INDEX, FC_VARIABLE, FC_SCALABLE, static_cast<char*>(nullptr));
  FontSetPointer set(FcFontList(nullptr, all, objects));
  FcObjectSetDestroy(objects);
  FcPatternDestroy(all);
  return facesOf(set.get(), false);
}

std::vector<FontFace> fontFacesInFile(const QString& file) {
  if (!FcInit()) return {};
  FontSetPointer set(FcFontSetCreate());
  int count = 0;
  const QByteArray path = QFile::encodeName(file);
  // Every face and named instance of the file.
  FcFreeTypeQueryAll(reinterpret_cast<const FcChar8*>(path.constData()), static_cast<unsigned>(-1),
                     nullptr, &count, set.get());
  return facesOf(set.get(), true);
}

}  // namespace quillmark
