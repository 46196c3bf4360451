#include "platform/text/FontAlias.h"
#include "platform/text/FontRegistry.h"

#include "tests/support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontInfo>
#include <QRawFont>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace quillmark {

void PrintTo(const FontFace& face, std::ostream* out) {
  *out << face.postScriptName.toStdString() << " (" << face.family.toStdString() << " "
       << face.styleName.toStdString() << ", " << face.file.toStdString() << ")";
}

namespace {

const QString kBundledFolder = QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts");

class FontRegistryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { FontRegistry::registerBundledFonts(kBundledFolder); }
};

FontFace requireFace(const QString& name) {
  std::optional<FontFace> face = FontRegistry::face(name);
  if (!face) ADD_FAILURE() << "no face for " << name.toStdString();
  return face.value_or(FontFace{});
}

// The QFont made for a face must select that very face, not a substitute and
// not an emboldened or slanted neighbour.
// The font file itself is compared through its "head" table, which holds the
// file's checksum adjustment and creation date.
void expectQtSelects(const FontFace& face) {
  const std::string name = face.postScriptName.toStdString();
  const QFont font = FontRegistry::font(face, 16);
  EXPECT_DOUBLE_EQ(font.pointSizeF(), 16);
  const QFontInfo info(font);
  EXPECT_TRUE(info.family() == face.family ||
              info.family().startsWith(face.family + QStringLiteral(" [")))
      << name << " got " << info.family().toStdString();
  EXPECT_EQ(info.styleName(), face.styleName) << name;
  EXPECT_EQ(info.italic(), face.italic) << name;
  const QByteArray selected = QRawFont::fromFont(font).fontTable("head");
  EXPECT_FALSE(selected.isEmpty()) << name;
  EXPECT_EQ(selected, QRawFont(face.file, 16).fontTable("head")) << name;
}

TEST_F(FontRegistryTest, RegistersEveryBundledFileOnce) {
  const char* expected[] = {"Anton-Regular.ttf",   "Caveat-Bold.ttf",        "Caveat.ttf",
                            "Gelasio-Bold.ttf",    "Gelasio-BoldItalic.ttf", "Gelasio-Italic.ttf",
                            "Gelasio-Regular.ttf", "Kalam-Bold.ttf",         "Kalam-Regular.ttf"};
  const FontRegistration first = FontRegistry::registerBundledFonts(kBundledFolder);
  ASSERT_EQ(first.registeredFiles.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(QFileInfo(first.registeredFiles[i]).fileName().toStdString(), expected[i]);
  }
  EXPECT_TRUE(first.failedFiles.empty());
  EXPECT_EQ(FontRegistry::registerBundledFonts(kBundledFolder), first);

  const FontFace kalam = requireFace(QStringLiteral("Kalam-Bold"));
  EXPECT_TRUE(kalam.bundled);
  EXPECT_EQ(QFileInfo(kalam.file).fileName(), QStringLiteral("Kalam-Bold.ttf"));
}

TEST_F(FontRegistryTest, MissingFolderAndBrokenFilesAreReportedAndIgnored) {
  EXPECT_EQ(FontRegistry::registerBundledFonts(QStringLiteral("/nonexistent/Fonts")),
            FontRegistration{});

  const auto folder = test::makeTemporaryFolder("fonts");
  std::ofstream(folder / "Broken.ttf") << "not a font";
  std::ofstream(folder / "Notes.txt") << "ignored";
  const FontRegistration registration =
      FontRegistry::registerBundledFonts(QString::fromStdString(folder.string()));
  EXPECT_TRUE(registration.registeredFiles.empty());
  ASSERT_EQ(registration.failedFiles.size(), 1u);
  EXPECT_TRUE(registration.failedFiles[0].endsWith(QStringLiteral("/Broken.ttf")));
  EXPECT_TRUE(FontRegistry::exists(QStringLiteral("Caveat-Regular")));
}

struct NamedFont {
  const char* name;
  const char* family;
  const char* postScriptName;
};

// Every font the annotation model, the renderer and the font picker name.
TEST_F(FontRegistryTest, EveryNamedFontResolvesToARealFace) {
  const NamedFont cases[] = {
      {"Impact", "Anton", "Anton-Regular"},
      {"Helvetica", "Nimbus Sans", "NimbusSans-Regular"},
      {"Helvetica-Bold", "Nimbus Sans", "NimbusSans-Bold"},
      {"Helvetica-Light", "Inter", "Inter-Light"},
      {"HelveticaNeue", "Nimbus Sans", "NimbusSans-Regular"},
      {"HelveticaNeue-CondensedBlack", "Nimbus Sans Narrow", "NimbusSansNarrow-Bold"},
      {"HelveticaNeue-BoldItalic", "Nimbus Sans", "NimbusSans-BoldItalic"},
      {"Kalam-Bold", "Kalam", "Kalam-Bold"},
      {"Kalam-Regular", "Kalam", "Kalam-Regular"},
      {"Kalam", "Kalam", "Kalam-Regular"},
      {"Caveat-Regular", "Caveat", "Caveat-Regular"},
      {"Noteworthy-Light", "Kalam", "Kalam-Regular"},
      {"Georgia", "Gelasio", "Gelasio-Regular"},
      {"Georgia-Bold", "Gelasio", "Gelasio-Bold"},
      {"AmericanTypewriter", "Nimbus Mono PS", "NimbusMonoPS-Regular"},
      {"ArialRoundedMTBold", "Nimbus Sans", "NimbusSans-Bold"},
      {"BradleyHandITCTT-Bold", "Kalam", "Kalam-Bold"},
      {"Didot", "C059", "C059-Roman"},
      {"Futura-Medium", "URW Gothic", "URWGothic-Book"},
      {"GillSans", "DejaVu Sans", "DejaVuSans"},
      {"MarkerFelt-Thin", "Caveat", "Caveat-Regular"},
      {"Menlo-Regular", "DejaVu Sans Mono", "DejaVuSansMono"},
      {"Rockwell-Regular", "DejaVu Serif", "DejaVuSerif"},
      {".AppleSystemUIFont", "Inter", "Inter-Regular"},
      // Installed faces answer to their own names too.
      {"NimbusSans-Italic", "Nimbus Sans", "NimbusSans-Italic"},
      {"DejaVu Sans Mono", "DejaVu Sans Mono", "DejaVuSansMono"},
      {"anton-regular", "Anton", "Anton-Regular"},
  };
  for (const NamedFont& row : cases) {
    const QString name = QString::fromUtf8(row.name);
    ASSERT_TRUE(FontRegistry::exists(name)) << row.name;
    const FontFace face = requireFace(name);
    EXPECT_EQ(face.family.toStdString(), row.family) << row.name;
    EXPECT_EQ(face.postScriptName.toStdString(), row.postScriptName) << row.name;
    EXPECT_TRUE(QFileInfo::exists(face.file)) << row.name;
    expectQtSelects(face);
  }
}

TEST_F(FontRegistryTest, EveryAliasTargetIsInstalledOrBundled) {
  for (const FontAlias& alias : fontAliases()) {
    const QString name = QString::fromUtf8(alias.name.data(), alias.name.size());
    const std::optional<FontFace> face = FontRegistry::face(name);
    ASSERT_TRUE(face) << alias.name;
    EXPECT_EQ(face->family.toStdString(), alias.family) << alias.name;
  }
}

// Qt substitutes some font for any family it is asked for; none of that may
// make an unknown name exist.
TEST_F(FontRegistryTest, UnknownNamesDoNotExist) {
  const char* names[] = {"",
                         "Quillmark Imaginary Sans",
                         "NoSuchFont-Bold",
                         "Georgia-Condensed",
                         "Impact-",
                         "Helvetica-Wide",
                         "Noteworthy-Bold-Extra",
                         "Sans",
                         "Serif",
                         "Monospace",
                         "Arial"};
  for (const char* name : names) {
    EXPECT_FALSE(FontRegistry::exists(QString::fromUtf8(name))) << name;
    EXPECT_EQ(FontRegistry::face(QString::fromUtf8(name)), std::nullopt) << name;
  }
}

struct TraitCase {
  const char* name;
  FontTraits traits;
  const char* expected;  // PostScript name, or nullptr when the family lacks the face
};

TEST_F(FontRegistryTest, TraitsComeOnlyFromRealFaces) {
  const TraitCase cases[] = {
      {"Kalam-Regular", {true, std::nullopt}, "Kalam-Bold"},
      {"Kalam-Bold", {false, std::nullopt}, "Kalam-Regular"},
      {"Kalam-Bold", {true, std::nullopt}, "Kalam-Bold"},
      {"Kalam-Regular", {std::nullopt, true}, nullptr},
      {"Kalam-Regular", {std::nullopt, false}, "Kalam-Regular"},
      {"Impact", {true, std::nullopt}, nullptr},
      {"Impact", {false, false}, "Anton-Regular"},
      {"Caveat-Regular", {true, std::nullopt}, "Caveat-Bold"},
      {"Georgia", {true, true}, "Gelasio-BoldItalic"},
      {"Georgia-BoldItalic", {std::nullopt, false}, "Gelasio-Bold"},
      {"Georgia-Bold", {false, std::nullopt}, "Gelasio-Regular"},
      {"Helvetica-Bold", {std::nullopt, true}, "NimbusSans-BoldItalic"},
      {"Helvetica-Light", {true, std::nullopt}, "Inter-Bold"},
      {"Helvetica-Light", {std::nullopt, true}, "Inter-LightItalic"},
      {"HelveticaNeue-CondensedBlack", {false, std::nullopt}, "NimbusSansNarrow-Regular"},
      {"Impact", {std::nullopt, true}, nullptr},
      {"Caveat-Regular", {false, true}, nullptr},
      {"Rockwell-Regular", {true, std::nullopt}, "DejaVuSerif-Bold"},
  };
  for (const TraitCase& row : cases) {
    const FontFace face = requireFace(QString::fromUtf8(row.name));
    const std::optional<FontFace> changed = FontRegistry::withTraits(face, row.traits);
    if (!row.expected) {
      EXPECT_EQ(changed, std::nullopt) << row.name;
      continue;
    }
    ASSERT_TRUE(changed) << row.name;
    EXPECT_EQ(changed->postScriptName.toStdString(), row.expected) << row.name;
    EXPECT_EQ(changed->family, face.family) << row.name;
    EXPECT_EQ(changed->bold(), row.traits.bold.value_or(face.bold())) << row.name;
    EXPECT_EQ(changed->italic, row.traits.italic.value_or(face.italic)) << row.name;
    expectQtSelects(*changed);
  }
}

TEST_F(FontRegistryTest, HiddenFacesCountAsMissingUntilRestored) {
  // Looked up first, so that remembered answers must not outlive the change.
  ASSERT_TRUE(FontRegistry::exists(QStringLiteral("Caveat-Regular")));
  const std::optional<FontFace> caveat = FontRegistry::face(QStringLiteral("Caveat"));
  ASSERT_TRUE(caveat);
  ASSERT_TRUE(FontRegistry::withTraits(*caveat, FontTraits{.bold = true}));
  FontRegistry::hideFacesForTesting({QStringLiteral("Caveat-Regular"), QStringLiteral("Gelasio")});
  EXPECT_FALSE(FontRegistry::exists(QStringLiteral("Caveat-Regular")));
  EXPECT_FALSE(FontRegistry::exists(QStringLiteral("Georgia-Bold")));
  // The family's other face is still there.
  EXPECT_EQ(requireFace(QStringLiteral("Caveat")).postScriptName, QStringLiteral("Caveat-Bold"));
  EXPECT_TRUE(FontRegistry::exists(QStringLiteral("Noteworthy-Light")));
  FontRegistry::hideFacesForTesting({QStringLiteral("Caveat-Bold")});
  EXPECT_FALSE(FontRegistry::withTraits(*caveat, FontTraits{.bold = true}));
  FontRegistry::hideFacesForTesting({});
  EXPECT_TRUE(FontRegistry::exists(QStringLiteral("Caveat-Regular")));
  EXPECT_EQ(requireFace(QStringLiteral("Georgia-Bold")).postScriptName,
            QStringLiteral("Gelasio-Bold"));
}

TEST_F(FontRegistryTest, SystemFontsAreInterAndDejaVuSansMono) {
  const std::optional<FontFace> regular = FontRegistry::systemFace();
  ASSERT_TRUE(regular);
  EXPECT_EQ(regular->postScriptName, QStringLiteral("Inter-Regular"));
  const std::optional<FontFace> medium = FontRegistry::systemFace(500);
  ASSERT_TRUE(medium);
  EXPECT_EQ(medium->postScriptName, QStringLiteral("Inter-Medium"));
  expectQtSelects(*medium);

  const std::optional<FontFace> mono = FontRegistry::monospacedSystemFace(500);
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->family, QStringLiteral("DejaVu Sans Mono"));
  EXPECT_FALSE(mono->bold());
  EXPECT_TRUE(QFontInfo(FontRegistry::font(*mono, 12)).fixedPitch());
}

TEST_F(FontRegistryTest, FontIgnoresSizesThatAreNotPositiveAndFinite) {
  const FontFace face = requireFace(QStringLiteral("Kalam-Regular"));
  const double defaultSize = QFont(face.family).pointSizeF();
  for (double size : {0.0, -4.0, std::nan(""), HUGE_VAL}) {
    EXPECT_DOUBLE_EQ(FontRegistry::font(face, size).pointSizeF(), defaultSize) << size;
  }
  EXPECT_DOUBLE_EQ(FontRegistry::font(face, 31.5).pointSizeF(), 31.5);
}

}  // namespace
}  // namespace quillmark
