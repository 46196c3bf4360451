#include "platform/text/FontAlias.h"

#include <QString>

#include <array>

namespace quillmark {

namespace {

// clang-format off
constexpr std::array kAliases = {
  // The system font: Inter, the grotesque Debian ships for interfaces (fonts-inter).
  FontAlias{systemFontName, "Inter"},
  FontAlias{".SFNS", "Inter"},  // the system font's PostScript names, ".SFNS-Regular" ...
  // The monospaced system font: DejaVu Sans Mono (fonts-dejavu-core).
  FontAlias{monospacedSystemFontName, "DejaVu Sans Mono"},
  // Impact: Anton is the free heavy condensed display face modelled on it (bundled).
  FontAlias{"Impact", "Anton"},
  // Helvetica: Nimbus Sans is URW's metric clone of it (fonts-urw-base35).
  FontAlias{"Helvetica", "Nimbus Sans"},
  // Helvetica Light: Nimbus Sans has no light face; Inter Light is the nearest light grotesque.
  FontAlias{"Helvetica-Light", "Inter", 300},
  FontAlias{"Helvetica-LightOblique", "Inter", 300, true},
  // Helvetica Neue redraws Helvetica, so the same clone stands in.
  FontAlias{"HelveticaNeue", "Nimbus Sans"},
  FontAlias{"Helvetica Neue", "Nimbus Sans"},
  // Condensed Black: Nimbus Sans Narrow Bold is the heaviest condensed Helvetica clone installed.
  FontAlias{"HelveticaNeue-CondensedBlack", "Nimbus Sans Narrow", 700},
  // Georgia: Gelasio is metric-compatible with it (bundled, all four faces).
  FontAlias{"Georgia", "Gelasio"},
  // Noteworthy, the fallback handwriting face: Kalam is the bundled hand nearest to it.
  FontAlias{"Noteworthy", "Kalam"},
  // Menlo was derived from DejaVu Sans Mono (fonts-dejavu-core).
  FontAlias{"Menlo", "DejaVu Sans Mono"},
  // American Typewriter: Nimbus Mono PS, URW's Courier, is the installed typewriter face.
  FontAlias{"AmericanTypewriter", "Nimbus Mono PS"},
  FontAlias{"American Typewriter", "Nimbus Mono PS"},
  // Arial Rounded MT Bold: no rounded sans is installed; Nimbus Sans Bold keeps shape and weight.
  FontAlias{"ArialRoundedMTBold", "Nimbus Sans", 700},
  FontAlias{"Arial Rounded MT Bold", "Nimbus Sans", 700},
  // Bradley Hand, a brush-pen hand with a bold: Kalam, the bundled hand with a bold face.
  FontAlias{"BradleyHandITCTT", "Kalam"},
  FontAlias{"Bradley Hand", "Kalam"},
  // Didot: C059, URW's Century Schoolbook, is the installed serif closest to a Didone.
  FontAlias{"Didot", "C059"},
  // Futura: URW Gothic, the Avant Garde clone, is the installed geometric sans.
  FontAlias{"Futura", "URW Gothic"},
  // Gill Sans: DejaVu Sans is the installed sans with humanist proportions.
  FontAlias{"GillSans", "DejaVu Sans"},
  FontAlias{"Gill Sans", "DejaVu Sans"},
  // Marker Felt: Caveat, the other bundled marker hand (not Kalam: the font picker matches a
  // face's family against its entry names, and a Kalam face would select the Kalam entry).
  FontAlias{"MarkerFelt", "Caveat"},
  FontAlias{"Marker Felt", "Caveat"},
  // Rockwell: DejaVu Serif's slab serifs come closest among installed faces.
  FontAlias{"Rockwell", "DejaVu Serif"},
};
// clang-format on

struct StyleWord {
  std::string_view word;
  int weight;  // 0: the word says nothing about weight
  bool italic;
};

// The style words of PostScript suffixes ("BoldItalic", "LightOblique", ...),
// longest first so "ExtraBold" is not read as "Extra" + "Bold".
constexpr std::array kStyleWords = {
    StyleWord{"UltraLight", 200, false}, StyleWord{"ExtraLight", 200, false},
    StyleWord{"ExtraBold", 800, false},  StyleWord{"UltraBold", 800, false},
    StyleWord{"SemiBold", 600, false},   StyleWord{"DemiBold", 600, false},
    StyleWord{"Regular", 400, false},    StyleWord{"Oblique", 0, true},
    StyleWord{"Italic", 0, true},        StyleWord{"Medium", 500, false},
    StyleWord{"Light", 300, false},      StyleWord{"Heavy", 800, false},
    StyleWord{"Black", 900, false},      StyleWord{"Roman", 400, false},
    StyleWord{"Thin", 100, false},       StyleWord{"Book", 400, false},
    StyleWord{"Bold", 700, false},       StyleWord{"Demi", 600, false},
};

QString toQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool sameName(const QString& name, std::string_view aliasName) {
  return name.compare(toQString(aliasName), Qt::CaseInsensitive) == 0;
}

// Reads a suffix such as "BoldItalic" into a weight and a slant; none when a
// part of it is not a style word.
std::optional<FontAliasTarget> parseStyleSuffix(QStringView suffix) {
  if (suffix.isEmpty()) return std::nullopt;
  FontAliasTarget target;
  bool weightSeen = false;
  while (!suffix.isEmpty()) {
    bool matched = false;
    for (const StyleWord& style : kStyleWords) {
      QString word = toQString(style.word);
      if (!suffix.startsWith(word, Qt::CaseInsensitive)) continue;
      if (style.weight != 0) {
        if (weightSeen) return std::nullopt;
        weightSeen = true;
        target.weight = style.weight;
      }
      if (style.italic) target.italic = true;
      suffix = suffix.mid(word.size());
      matched = true;
      break;
    }
    if (!matched) return std::nullopt;
  }
  return target;
}

}  // namespace

std::span<const FontAlias> fontAliases() {
  return kAliases;
}

std::optional<FontAliasTarget> fontAliasTarget(const QString& name) {
  for (const FontAlias& alias : kAliases) {
    if (sameName(name, alias.name)) {
      return FontAliasTarget{alias.family, alias.weight != 0 ? alias.weight : 400, alias.italic};
    }
  }
  const qsizetype dash = name.lastIndexOf(u'-');
  if (dash <= 0) return std::nullopt;
  const QString base = name.left(dash);
  for (const FontAlias& alias : kAliases) {
    // A fixed-weight alias names one face; a suffix cannot ask it for another.
    if (alias.weight != 0 || !sameName(base, alias.name)) continue;
    std::optional<FontAliasTarget> style = parseStyleSuffix(QStringView(name).mid(dash + 1));
    if (!style) return std::nullopt;
    style->family = alias.family;
    return style;
  }
  return std::nullopt;
}

}  // namespace quillmark
