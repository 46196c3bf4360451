#pragma once

// Font lookup by PostScript or family name over the installed fonts, the fonts
// bundled in the application's Fonts folder and one alias table for the names
// Debian lacks. Stored font names stay as given; they are mapped here, at
// lookup. Every face handed out is a real face: a missing bold or italic is
// reported as missing, never synthesised. Safe to call from any thread;
// registering needs the QGuiApplication. Every lookup registers the fonts of
// the bundle first, so no caller sees the installed fonts alone and another
// caller the bundled ones too.

#include "platform/text/FontFace.h"

#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class QFont;

namespace quillmark {

struct FontRegistration {
  std::vector<QString> registeredFiles;  // canonical paths, now registered (earlier calls included)
  std::vector<QString> failedFiles;      // files Qt or fontconfig could not load

  bool operator==(const FontRegistration&) const = default;
};

class FontRegistry {
 public:
  // <application folder>/../Resources/Fonts, the bundle layout.
  static QString defaultBundledFontsFolder();

  // Registers the fonts of defaultBundledFontsFolder(), once per process;
  // before the GUI application exists it does nothing, and a later call tries
  // again. The lookups below call it themselves.
  static void registerOnce();

  // Registers every .ttf and .otf file of the folder for this process. A file
  // already registered is not added again; a missing folder registers nothing;
  // a file that fails is reported and otherwise ignored.
  static FontRegistration registerBundledFonts(const QString& folder);

  // The face a name stands for: a face with that PostScript name; else the
  // regular face of a family of that name; else the face an alias picks (the
  // nearest weight and slant its family has). None for any other name.
  static std::optional<FontFace> face(const QString& name);

  // Whether the name, or its alias, is installed or bundled.
  static bool exists(const QString& name) { return face(name).has_value(); }

  // The face of the same family with the traits changed; none when the family
  // has no such face (e.g. bold asked of a family without a bold face).
  static std::optional<FontFace> withTraits(const FontFace& face, const FontTraits& traits);

  // The faces standing in for the system font and the monospaced system font
  // at a weight; none only when neither they nor any fallback are installed.
  static std::optional<FontFace> systemFace(int weight = 400);
  static std::optional<FontFace> monospacedSystemFace(int weight = 400);

  // A QFont that selects exactly this face, at a size in points; a size that
  // is not positive and finite leaves QFont's default size.
  static QFont font(const FontFace& face, double pointSize);

  // Grows whenever the faces a lookup may answer change (fonts registered,
  // faces hidden or shown, Qt's font database come up). A cache of anything
  // drawn from a looked-up face keeps it beside its entries and starts over
  // when it differs.
  static std::uint64_t generation();

  // For tests of fallbacks: faces whose PostScript or family name is listed
  // count as not installed until the next call (an empty list restores them).
  static void hideFacesForTesting(const QStringList& names);
};

}  // namespace quillmark
