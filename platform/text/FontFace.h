#pragma once

#include <QString>

#include <optional>

namespace quillmark {

// One real face of an installed or bundled font file, as fontconfig describes
// it. Every face the registry hands out is one of these, so a bold or italic
// face is a drawn one, never synthesised.
struct FontFace {
  QString family;          // the family name, e.g. "Nimbus Sans"
  QString foundry;         // fontconfig's foundry; tells apart copies of a family
  QString styleName;       // e.g. "Bold Italic"; pins the face in a QFont
  QString postScriptName;  // e.g. "Kalam-Bold"
  int weight = 400;        // OpenType weight class, 1...1000
  bool italic = false;     // italic or oblique
  QString file;            // canonical path of the font file
  int index = 0;           // face index inside the file
  bool bundled = false;    // registered from the application's Fonts folder

  // The bold trait: semibold and heavier, as Qt's QFont::bold() counts it.
  bool bold() const { return weight > 500; }

  bool operator==(const FontFace&) const = default;
};

// A change of a face's traits: true adds the trait, false removes it, absent
// keeps the face's own.
struct FontTraits {
  std::optional<bool> bold;
  std::optional<bool> italic;

  bool operator==(const FontTraits&) const = default;
};

}  // namespace quillmark
