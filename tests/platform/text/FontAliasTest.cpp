#include "platform/text/FontAlias.h"

#include <QString>

#include <gtest/gtest.h>

namespace quillmark {
namespace {

struct AliasCase {
  const char* name;
  std::optional<FontAliasTarget> target;
};

TEST(FontAlias, MapsNamesAndStyleSuffixes) {
  const AliasCase cases[] = {
      {"Impact", FontAliasTarget{"Anton", 400, false}},
      {"impact", FontAliasTarget{"Anton", 400, false}},
      {"Georgia-BoldItalic", FontAliasTarget{"Gelasio", 700, true}},
      {"Georgia-Italic", FontAliasTarget{"Gelasio", 400, true}},
      {"Helvetica-Bold", FontAliasTarget{"Nimbus Sans", 700, false}},
      {"Helvetica-BoldOblique", FontAliasTarget{"Nimbus Sans", 700, true}},
      {"Helvetica-Light", FontAliasTarget{"Inter", 300, false}},
      {"HelveticaNeue-CondensedBlack", FontAliasTarget{"Nimbus Sans Narrow", 700, false}},
      {"HelveticaNeue-ExtraBold", FontAliasTarget{"Nimbus Sans", 800, false}},
      {"Futura-Medium", FontAliasTarget{"URW Gothic", 500, false}},
      {"Noteworthy-Light", FontAliasTarget{"Kalam", 300, false}},
      {".SFNS-Semibold", FontAliasTarget{"Inter", 600, false}},
      {"ArialRoundedMTBold", FontAliasTarget{"Nimbus Sans", 700, false}},
      // A fixed-weight alias names one face only.
      {"ArialRoundedMTBold-Italic", std::nullopt},
      // Suffixes that are not style words, or two weights, match nothing.
      {"HelveticaNeue-CondensedBold", std::nullopt},
      {"Georgia-BoldLight", std::nullopt},
      {"Georgia-", std::nullopt},
      {"-Bold", std::nullopt},
      {"Georgian", std::nullopt},
      {"Verdana", std::nullopt},
      {"", std::nullopt},
  };
  for (const AliasCase& row : cases) {
    EXPECT_EQ(fontAliasTarget(QString::fromUtf8(row.name)), row.target) << row.name;
  }
}

TEST(FontAlias, TableHasNoDuplicateNames) {
  const auto aliases = fontAliases();
  for (size_t i = 0; i < aliases.size(); ++i) {
    for (size_t j = i + 1; j < aliases.size(); ++j) {
      const QString a = QString::fromUtf8(aliases[i].name.data(), aliases[i].name.size());
      const QString b = QString::fromUtf8(aliases[j].name.data(), aliases[j].name.size());
      EXPECT_NE(a.compare(b, Qt::CaseInsensitive), 0) << a.toStdString();
    }
  }
}

}  // namespace
}  // namespace quillmark
