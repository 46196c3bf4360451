// New annotations assembled from the stored defaults.

#include "app/model/Annotation.h"
#include "app/settings/AppSettings.h"
#include "tests/app/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <optional>

namespace quillmark {
namespace {

// The first name whose face has the trait, or none where no such font is installed.
std::optional<QString> fontWith(bool (Annotation::*trait)() const,
                                std::initializer_list<const char*> names) {
  for (const char* name : names) {
    Annotation probe(Tool::text, Point{}, Point{});
    probe.fontName = name;
    if ((probe.*trait)()) return QString(name);
  }
  return std::nullopt;
}

TEST(AppSettingsDefaultAnnotation, ANewAnnotationIsFreshAndSitsAtItsPoint) {
  test::SettingsHarness harness;
  for (Tool tool : allCases<Tool>()) {
    SCOPED_TRACE(std::string(title(tool)));
    const Annotation first = harness.settings().defaultAnnotation(tool, 12.5, -3);
    const Annotation second = harness.settings().defaultAnnotation(tool, 12.5, -3);
    EXPECT_EQ(first.tool, tool);
    EXPECT_EQ(first.start, (Point{12.5, -3}));
    EXPECT_EQ(first.end, (Point{12.5, -3}));
    EXPECT_EQ(first.automation, std::nullopt);
    EXPECT_NE(first.id, second.id);
    Annotation same = second;
    same.id = first.id;
    EXPECT_EQ(same, first);
  }
}

TEST(AppSettingsDefaultAnnotation, BoldAndItalicFollowTheStoredFontUntilTheyAreStored) {
  struct Row {
    std::optional<QString> font;
    bool (AppSettings::*read)() const;
    void (AppSettings::*write)(bool);
    std::optional<bool> Annotation::*field;
  };
  const Row rows[] = {
      {fontWith(&Annotation::effectiveBold,
                {"Helvetica-Bold", "NimbusSans-Bold", "DejaVuSans-Bold"}),
       &AppSettings::textBold, &AppSettings::setTextBold, &Annotation::bold},
      {fontWith(&Annotation::effectiveItalic,
                {"Helvetica-Oblique", "NimbusSans-Italic", "DejaVuSans-Oblique"}),
       &AppSettings::textItalic, &AppSettings::setTextItalic, &Annotation::italic},
  };
  for (const Row& row : rows) {
    if (!row.font) GTEST_SKIP() << "no installed font has the trait";
    test::SettingsHarness harness(test::alreadySeeded());
    AppSettings& settings = harness.settings();
    EXPECT_FALSE((settings.*row.read)());
    settings.setFontName(*row.font);
    EXPECT_TRUE((settings.*row.read)());
    EXPECT_EQ(settings.defaultAnnotation(Tool::counter, 0, 0).*row.field, true);
    (settings.*row.write)(false);
    EXPECT_FALSE((settings.*row.read)());
    EXPECT_EQ(settings.defaultAnnotation(Tool::text, 0, 0).*row.field, false);
  }
}

TEST(AppSettingsDefaultAnnotation, ARedactionComesWithItsColourSettled) {
  test::SettingsHarness harness(test::alreadySeeded());
  harness.defaults().set("redact.color", 1);
  const Annotation white = harness.settings().defaultAnnotation(Tool::redact, 0, 0);
  EXPECT_EQ(white.redactionColor, RedactionColor::white);
  EXPECT_EQ(white.shapeColor, white.resolvedRedactionColor());
  Annotation settled = white.withResolvedRedactionColor();
  EXPECT_EQ(settled, white);

  harness.defaults().set("redact.customColor", test::jsonData(Ink{0, 0, 1, 1}.encode()));
  const Annotation custom = harness.settings().defaultAnnotation(Tool::redact, 0, 0);
  EXPECT_EQ(custom.resolvedRedactionColor(), (Ink{0, 0, 1, 1}));
  EXPECT_EQ(custom.shapeColor, (Ink{0, 0, 1, 1}));
}

TEST(AppSettingsDefaultAnnotation, NothingIsCached) {
  test::SettingsHarness harness(test::alreadySeeded());
  AppSettings& settings = harness.settings();
  EXPECT_EQ(settings.defaultAnnotation(Tool::arrow, 0, 0).arrowWidth, 30);
  harness.defaults().set("arrowWidth", 44);
  EXPECT_EQ(settings.defaultAnnotation(Tool::arrow, 0, 0).arrowWidth, 44);
}

}  // namespace
}  // namespace quillmark
