// Every key of the settings store: what a write stores and what a read gives
// for absent, malformed, out-of-range and wrongly typed stored values.

#include "app/model/Annotation.h"
#include "app/model/Composition.h"
#include "app/model/WatermarkStyle.h"
#include "app/settings/AppSettings.h"
#include "app/settings/CaptureShortcut.h"
#include "platform/coding/Json.h"
#include "tests/app/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

namespace quillmark {
namespace {

using test::colorValue;
using test::jsonBytes;
using test::jsonData;

struct None {
  bool operator==(const None&) const = default;
};

// What a read gives, in a form every row can compare.
struct Reading {
  using Value =
      std::variant<None, bool, std::int64_t, double, std::string, Ink, std::vector<std::int64_t>>;

  template <typename T>
  Reading(T value) : value(std::move(value)) {}
  Reading(const char* text) : value(std::string(text)) {}

  bool operator==(const Reading&) const = default;

  Value value;
};

void PrintTo(const Reading& reading, std::ostream* out) {
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, None>) {
          *out << "none";
        } else if constexpr (std::is_same_v<T, bool>) {
          *out << (value ? "true" : "false");
        } else if constexpr (std::is_same_v<T, Ink>) {
          *out << "ink(" << value.r << ", " << value.g << ", " << value.b << ", " << value.a << ")";
        } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
          *out << "[";
          for (std::int64_t element : value) *out << element << " ";
          *out << "]";
        } else if constexpr (std::is_same_v<T, std::string>) {
          *out << '"' << value << '"';
        } else {
          *out << value;
        }
      },
      reading.value);
}

Reading reading(bool value) {
  return value;
}
Reading reading(double value) {
  return value;
}
Reading reading(std::int64_t value) {
  return value;
}
Reading reading(const Ink& value) {
  return value;
}
Reading reading(const QString& value) {
  return value.toStdString();
}
Reading reading(std::string_view value) {
  return std::string(value);
}
template <typename E>
requires std::is_enum_v<E> Reading reading(E value) {
  return std::int64_t{static_cast<int>(value)};
}
Reading reading(const CaptureShortcut& shortcut) {
  return std::to_string(shortcut.keyCode) + "/" + std::to_string(shortcut.modifiers);
}
Reading reading(const ShadowLighting& lighting) {
  return writeJson(lighting.encode());
}
Reading reading(const AnnotationShadow& shadow) {
  return writeJson(shadow.encode());
}
Reading reading(const std::vector<TextBannerStyle>& styles) {
  std::vector<std::int64_t> raw;
  for (TextBannerStyle style : styles) raw.push_back(static_cast<int>(style));
  return raw;
}
template <typename T>
Reading reading(const std::optional<T>& value) {
  if (!value) return None{};
  return reading(*value);
}

using Reader = std::function<Reading(AppSettings&)>;

template <typename T>
Reader property(T (AppSettings::*getter)() const) {
  return [getter](AppSettings& settings) { return reading((settings.*getter)()); };
}

template <typename Field>
Reader field(Tool tool, Field Annotation::*member) {
  return [tool, member](AppSettings& settings) {
    return reading(settings.defaultAnnotation(tool, 0, 0).*member);
  };
}

template <typename Field>
Reader composition(Field Composition::*member) {
  return
      [member](AppSettings& settings) { return reading(settings.compositionDefaults().*member); };
}

struct KeyRow {
  std::string name;
  std::string key;
  // Stored under the key as it is, or, for a written row, nothing.
  std::optional<KeyedValue> stored;
  // Written through the store instead; then the key must hold `expectStored`
  // (or be gone).
  std::function<void(AppSettings&)> write;
  std::optional<KeyedValue> expectStored;
  Reader read;
  Reading expected;
  // Other keys stored as they are before the row runs.
  KeyedValue::Dictionary also;

  KeyRow with(std::string otherKey, KeyedValue value) && {
    also.emplace_back(std::move(otherKey), std::move(value));
    return std::move(*this);
  }
};

KeyRow absent(std::string key, Reader read, Reading expected) {
  return KeyRow{"absent",     std::move(key),  std::nullopt,        {},
                std::nullopt, std::move(read), std::move(expected), {}};
}

KeyRow stored(std::string key, KeyedValue value, Reader read, Reading expected) {
  return KeyRow{"stored",     std::move(key),  std::move(value),    {},
                std::nullopt, std::move(read), std::move(expected), {}};
}

KeyRow written(std::string key, std::function<void(AppSettings&)> write,
               std::optional<KeyedValue> expectStored, Reader read, Reading expected) {
  return KeyRow{"written",
                std::move(key),
                std::nullopt,
                std::move(write),
                std::move(expectStored),
                std::move(read),
                std::move(expected),
                {}};
}

// Text read as a number, the way the platform reads numbers from text; it
// overflows to infinity, which no property list holds.
const KeyedValue infinity("1e999");
const KeyedValue garbage(QByteArray("not json"));

std::string shadowJson(const AnnotationShadow& shadow) {
  return writeJson(shadow.encode());
}

Ink bytes(int red, int green, int blue) {
  return inkFromBytes(red, green, blue);
}

std::vector<KeyRow> keyRows() {
  const Reader needsSetup = property(&AppSettings::needsSetupWizard);
  const Reader prefix = [](AppSettings& settings) {
    return reading(settings.shapeKeyPrefix(Tool::rectangle));
  };
  const Reader areaShortcut = property(&AppSettings::areaShortcut);
  const Reader backgroundsExpanded = [](AppSettings& settings) {
    return reading(settings.isGallerySectionExpanded(AppSettings::GallerySection::backgrounds, 2));
  };
  const Reader bordersExpanded = [](AppSettings& settings) {
    return reading(settings.isGallerySectionExpanded(AppSettings::GallerySection::borders, 1));
  };
  const Reader watermarkSize = [](AppSettings& settings) {
    const std::optional<WatermarkStyle> style = settings.compositionDefaults().watermarkStyle;
    return style ? reading(style->size) : Reading(None{});
  };
  const AnnotationShadow counterShadow{ShadowElevation::floating,    4.5, 2.0, 12, 4, 0.14,
                                       AnnotationShadow::defaultTint};
  const AnnotationShadow freehandShadow{
      ShadowElevation::custom, 0.0, std::nullopt, 12, 4, 0.14, AnnotationShadow::defaultTint};
  WatermarkStyle largeWatermark;
  largeWatermark.size = 500;

  return {
      // Application.
      absent("appearance", property(&AppSettings::appearance), std::int64_t{0}),
      stored("appearance", "2", property(&AppSettings::appearance), std::int64_t{2}),
      written(
          "appearance", [](AppSettings& s) { s.setAppearance(1); }, KeyedValue(1),
          property(&AppSettings::appearance), std::int64_t{1}),
      absent("setupWizardCompleted", needsSetup, true),
      stored("setupWizardCompleted", false, needsSetup, true),
      written(
          "setupWizardCompleted", [](AppSettings& s) { s.markSetupWizardCompleted(); },
          KeyedValue(true), needsSetup, false),
      absent("copyClosesEditor", property(&AppSettings::copyClosesEditor), true),
      stored("copyClosesEditor", "NO", property(&AppSettings::copyClosesEditor), false),
      written(
          "copyClosesEditor", [](AppSettings& s) { s.setCopyClosesEditor(false); },
          KeyedValue(false), property(&AppSettings::copyClosesEditor), false),
      absent("annotationSnapping", property(&AppSettings::annotationSnapping), true),
      stored("annotationSnapping", 0, property(&AppSettings::annotationSnapping), false),
      written(
          "annotationSnapping", [](AppSettings& s) { s.setAnnotationSnapping(false); },
          KeyedValue(false), property(&AppSettings::annotationSnapping), false),
      absent("areaShortcut", areaShortcut, "19/768"),
      stored("areaShortcut", garbage, areaShortcut, "19/768"),
      stored("areaShortcut", "{\"keyCode\":0,\"modifiers\":256}", areaShortcut, "19/768"),
      stored("areaShortcut", jsonBytes(R"({"keyCode":1})"), areaShortcut, "19/768"),
      written(
          "areaShortcut",
          [](AppSettings& s) {
            s.setAreaShortcut(CaptureShortcut{0, 0x100});
          },
          jsonBytes(R"({"keyCode":0,"modifiers":256})"), areaShortcut, "0/256"),
      absent("fullShortcut", property(&AppSettings::fullShortcut), "18/768"),
      written(
          "fullShortcut",
          [](AppSettings& s) {
            s.setFullShortcut(CaptureShortcut{1, 0x900});
          },
          jsonBytes(R"({"keyCode":1,"modifiers":2304})"), property(&AppSettings::fullShortcut),
          "1/2304"),
      absent("gallery.backgrounds.expanded.2", backgroundsExpanded, false),
      written(
          "gallery.backgrounds.expanded.2",
          [](AppSettings& s) {
            s.setGallerySectionExpanded(AppSettings::GallerySection::backgrounds, 2, true);
          },
          KeyedValue(true), backgroundsExpanded, true),
      written(
          "gallery.borders.expanded.1",
          [](AppSettings& s) {
            s.setGallerySectionExpanded(AppSettings::GallerySection::borders, 1, true);
          },
          KeyedValue(true), bordersExpanded, true),

      // Composition.
      absent("background", composition(&Composition::background), std::int64_t{11}),
      stored("background", 0, composition(&Composition::background), std::int64_t{0}),
      stored("background", 7, composition(&Composition::background), std::int64_t{11}),
      stored("background", 8, composition(&Composition::background), std::int64_t{11}),
      stored("background", 9, composition(&Composition::background), std::int64_t{9}),
      stored("background", 26, composition(&Composition::background), std::int64_t{11}),
      stored("background", "3", composition(&Composition::background), std::int64_t{3}),
      absent("padding", composition(&Composition::padding), 32.0),
      stored("padding", 0, composition(&Composition::padding), 0.0),
      stored("padding", 900.5, composition(&Composition::padding), 900.5),
      absent("watermark", composition(&Composition::customWatermark), ""),
      stored("watermark", "Draft", composition(&Composition::customWatermark), "Draft"),
      stored("watermark", 5, composition(&Composition::customWatermark), ""),
      absent("cornerRadius", composition(&Composition::cornerRadius), 60.0),
      stored("cornerRadius", 500, composition(&Composition::cornerRadius), 200.0),
      stored("cornerRadius", -4, composition(&Composition::cornerRadius), 0.0),
      absent("innerCornerRadius", composition(&Composition::innerCornerRadius), 60.0),
      stored("innerCornerRadius", 300, composition(&Composition::innerCornerRadius), 200.0),
      absent("shadowLighting", composition(&Composition::shadowLighting), None{}),
      stored("shadowLighting", jsonBytes(R"({"angle":90,"elevation":2})"),
             composition(&Composition::shadowLighting), R"({"angle":90,"elevation":2})"),
      stored("shadowLighting", jsonBytes(R"({"angle":90})"),
             composition(&Composition::shadowLighting), None{}),
      absent("floatingShadow", composition(&Composition::floatingShadow), None{}),
      stored("floatingShadow", 500, composition(&Composition::floatingShadow), 200.0),
      stored("floatingShadow", infinity, composition(&Composition::floatingShadow), 36.0),
      absent("spotlightDimBackground", property(&AppSettings::spotlightDimBackground), true),
      stored("spotlightDimBackground", false, composition(&Composition::spotlightDimBackground),
             false),
      absent("watermarkIntensity", composition(&Composition::watermarkIntensity), 0.65),
      stored("watermarkIntensity", 2, composition(&Composition::watermarkIntensity), 1.0),
      absent("watermarkStyle", watermarkSize, None{}),
      stored("watermarkStyle", jsonData(largeWatermark.encode()), watermarkSize, 72.0),
      stored("watermarkStyle", jsonBytes(R"({"size":20})"), watermarkSize, None{}),
      absent("imageBorderEnabled", composition(&Composition::borderEnabled), false),
      stored("imageBorderEnabled", true, composition(&Composition::borderEnabled), true),
      absent("imageBorderStyle", composition(&Composition::borderStyle), std::int64_t{0}),
      stored("imageBorderStyle", 5, composition(&Composition::borderStyle), std::int64_t{5}),
      stored("imageBorderStyle", 27, composition(&Composition::borderStyle), std::int64_t{0}),
      absent("imageBorderWidth", composition(&Composition::borderWidth), None{}),
      stored("imageBorderWidth", 100, composition(&Composition::borderWidth), 72.0),
      absent("widescreen", composition(&Composition::widescreen), None{}),
      stored("widescreen", false, composition(&Composition::widescreen), false),
      absent("widescreenLevel", composition(&Composition::widescreenLevel), None{}),
      stored("widescreenLevel", 4, composition(&Composition::widescreenLevel), std::int64_t{4}),
      absent("widescreenAlignment", composition(&Composition::widescreenAlignment), None{}),
      stored("widescreenAlignment", 0, composition(&Composition::widescreenAlignment),
             std::int64_t{0}),
      stored("widescreenAlignment", 3, composition(&Composition::widescreenAlignment), None{}),
      absent("presentationMode", composition(&Composition::presentationMode), std::int64_t{0}),
      stored("presentationMode", "framed", composition(&Composition::presentationMode),
             std::int64_t{1}),
      stored("presentationMode", "Framed", composition(&Composition::presentationMode),
             std::int64_t{0}),
      stored("presentationMode", 1, composition(&Composition::presentationMode), std::int64_t{0}),

      // Text and banner.
      absent("fontName", property(&AppSettings::fontName), "Impact"),
      stored("fontName", "Georgia", field(Tool::text, &Annotation::fontName), "Georgia"),
      stored("fontName", 3, property(&AppSettings::fontName), "Impact"),
      absent("fontSize", property(&AppSettings::fontSize), 16.0),
      stored("fontSize", 400, property(&AppSettings::fontSize), 400.0),
      stored("fontSize", 400, field(Tool::text, &Annotation::fontSize), 360.0),
      stored("fontSize", 4, field(Tool::arrow, &Annotation::fontSize), 10.0),
      absent("textSizePercent", property(&AppSettings::textSizePercent), 6.0),
      stored("textSizePercent", 1, field(Tool::text, &Annotation::textSizePercent), 3.0),
      written(
          "textSizePercent", [](AppSettings& s) { s.setTextSizePercent(40); }, KeyedValue(40.0),
          property(&AppSettings::textSizePercent), 24.0),
      stored("textBold", true, property(&AppSettings::textBold), true),
      stored("textBold", "YES", field(Tool::text, &Annotation::bold), true),
      stored("textItalic", true, field(Tool::counter, &Annotation::italic), true),
      absent("textUnderline", property(&AppSettings::textUnderline), false),
      stored("textUnderline", true, field(Tool::text, &Annotation::underline), true),
      absent("textAlignment", property(&AppSettings::textAlignment), std::int64_t{0}),
      stored("textAlignment", 2, field(Tool::text, &Annotation::textAlignment), std::int64_t{2}),
      stored("textAlignment", 3, property(&AppSettings::textAlignment), std::int64_t{0}),
      absent("textRotation", property(&AppSettings::textRotation), 0.0),
      stored("textRotation", 200, field(Tool::text, &Annotation::textRotation), 180.0),
      stored("textRotation", 40, field(Tool::arrow, &Annotation::textRotation), 0.0),
      written(
          "textRotation", [](AppSettings& s) { s.setTextRotation(40); }, KeyedValue(45.0),
          property(&AppSettings::textRotation), 45.0),
      absent("textBanner", property(&AppSettings::textBanner), std::int64_t{0}),
      stored("textBanner", 34, field(Tool::text, &Annotation::textBanner), std::int64_t{0}),
      written(
          "textBanner", [](AppSettings& s) { s.setTextBanner(TextBannerStyle::ribbon); },
          KeyedValue(13), property(&AppSettings::lastTextBanner), std::int64_t{13}),
      absent("lastTextBanner", property(&AppSettings::lastTextBanner), std::int64_t{15}),
      stored("lastTextBanner", 0, property(&AppSettings::lastTextBanner), std::int64_t{15}),
      stored("lastTextBanner", 0, property(&AppSettings::lastTextBanner), std::int64_t{13})
          .with("textBanner", 13),
      stored("lastTextBanner", 22, property(&AppSettings::lastTextBanner), std::int64_t{22}),
      absent("recentTextBanners", property(&AppSettings::recentTextBanners),
             std::vector<std::int64_t>{}),
      absent("recentTextBanners", property(&AppSettings::recentTextBanners),
             std::vector<std::int64_t>{13})
          .with("lastTextBanner", 13),
      stored("recentTextBanners", KeyedValue::Array{15, 4},
             property(&AppSettings::recentTextBanners), std::vector<std::int64_t>{}),
      stored("recentTextBanners", KeyedValue::Array{24, 25},
             property(&AppSettings::recentTextBanners), std::vector<std::int64_t>{25}),
      stored("recentTextBanners", KeyedValue::Array{"13", 12, 99, 22, 13},
             property(&AppSettings::recentTextBanners), std::vector<std::int64_t>{22, 13}),
      stored("recentTextBanners", "13", property(&AppSettings::recentTextBanners),
             std::vector<std::int64_t>{13})
          .with("lastTextBanner", 13),
      written(
          "recentTextBanners",
          [](AppSettings& s) {
            s.setRecentTextBanners(TextBannerStyle::ribbon);
            s.setRecentTextBanners(TextBannerStyle::titleSoft);
            s.setRecentTextBanners(TextBannerStyle::solid);
            s.setRecentTextBanners(TextBannerStyle::neon);
          },
          KeyedValue(KeyedValue::Array{22, 25}), property(&AppSettings::recentTextBanners),
          std::vector<std::int64_t>{22, 25}),
      absent("handwritingBold", property(&AppSettings::handwritingBold), None{}),
      stored("handwritingBold", false, field(Tool::text, &Annotation::handwritingBold), false),
      stored("handwritingBold", 1, property(&AppSettings::handwritingBold), None{}),
      written(
          "handwritingBold", [](AppSettings& s) { s.setHandwritingBold(std::nullopt); },
          std::nullopt, property(&AppSettings::handwritingBold), None{})
          .with("handwritingBold", true),
      absent("textBackdrop", field(Tool::text, &Annotation::textBackdrop), None{}),
      stored("textBackdrop", colorValue(0, 0, 0, 0), property(&AppSettings::textBackdrop), None{}),
      stored("textBackdrop", colorValue(1, 0, 0, 0.5), field(Tool::text, &Annotation::textBackdrop),
             Ink{1, 0, 0, 0.5}),
      written(
          "textBackdrop",
          [](AppSettings& s) {
            s.setTextBackdrop(Ink{1, 0, 0, 0});
          },
          std::nullopt, property(&AppSettings::textBackdrop), None{})
          .with("textBackdrop", colorValue(1, 0, 0, 1)),
      absent("textBackdropRounding", field(Tool::text, &Annotation::textBackdropRounding), 0.2),
      stored("textBackdropRounding", 3, property(&AppSettings::textBackdropRounding), 1.0),
      stored("textBackdropRounding", infinity, property(&AppSettings::textBackdropRounding), 0.0),
      written(
          "textBackdropRounding", [](AppSettings& s) { s.setTextBackdropRounding(2); },
          KeyedValue(1.0), property(&AppSettings::textBackdropRounding), 1.0),
      absent("bannerBorderColor", field(Tool::text, &Annotation::bannerBorderColor), None{}),
      stored("bannerBorderColor", KeyedValue::Array{1, 0, 0},
             property(&AppSettings::bannerBorderColor), bytes(255, 20, 147)),
      stored("bannerBorderColor", colorValue(0, 0, 1, 1),
             field(Tool::text, &Annotation::bannerBorderColor), Ink{0, 0, 1, 1}),
      stored("bannerBorderColor", colorValue(0, 0, 1, 1),
             field(Tool::arrow, &Annotation::bannerBorderColor), None{}),
      stored("bannerTitleColor", colorValue(0, 0, 0, 1.2),
             field(Tool::text, &Annotation::bannerTitleColor), bytes(255, 20, 147)),
      stored("bannerTextColor", "red", property(&AppSettings::bannerTextColor), Ink::white),
      stored("bannerBackgroundColor", KeyedValue::Array{1, 0, 0, 1, 1},
             field(Tool::text, &Annotation::bannerBackgroundColor), Ink::white),
      stored("bannerIconColor", KeyedValue::Array{1, 0, "0", 1},
             field(Tool::text, &Annotation::bannerIconColor), Ink::systemBlue),
      absent("bannerIcon", property(&AppSettings::bannerIcon), None{}),
      stored("bannerIcon", 4, field(Tool::text, &Annotation::bannerIcon), std::int64_t{4}),
      stored("bannerIcon", 99, property(&AppSettings::bannerIcon), None{}),
      stored("bannerIcon", "4", property(&AppSettings::bannerIcon), None{}),
      absent("bannerIconVisible", field(Tool::text, &Annotation::bannerIconVisible), true),
      stored("bannerIconVisible", "NO", property(&AppSettings::bannerIconVisible), true),
      stored("bannerIconVisible", false, field(Tool::text, &Annotation::bannerIconVisible), false),
      absent("bannerGradient", property(&AppSettings::bannerGradient), std::int64_t{0}),
      stored("bannerGradient", 2, field(Tool::text, &Annotation::bannerGradient), std::int64_t{2}),
      stored("bannerGradient", -1, property(&AppSettings::bannerGradient), std::int64_t{0}),
      absent("textColor", property(&AppSettings::textColor), Ink::defaultMarkup),
      absent("textColor", property(&AppSettings::textColor), Ink{0, 20.0 / 255, 147.0 / 255, 1})
          .with("inkR", 0),
      absent("textColor", field(Tool::text, &Annotation::color), Ink{1, 2, 147.0 / 255, 1})
          .with("inkG", 2),
      stored("textColor", colorValue(0, 0.5, 0, 1), field(Tool::counter, &Annotation::color),
             Ink{0, 0.5, 0, 1})
          .with("inkR", 0.25),
      written(
          "textColor",
          [](AppSettings& s) {
            s.setTextColor(Ink{0.25, 0.5, 0.75, 0.5});
          },
          colorValue(0.25, 0.5, 0.75, 0.5), property(&AppSettings::textColor),
          Ink{0.25, 0.5, 0.75, 0.5}),
      written(
          "inkB",
          [](AppSettings& s) {
            s.setTextColor(Ink{0.25, 0.5, 0.75, 0.5});
          },
          KeyedValue(0.75), property(&AppSettings::arrowColor), Ink{0.25, 0.5, 0.75, 0.5}),

      // Arrow.
      absent("arrowColor", property(&AppSettings::arrowColor), bytes(255, 59, 48)),
      absent("arrowColor", field(Tool::arrow, &Annotation::color),
             Ink{0, 20.0 / 255, 147.0 / 255, 1})
          .with("inkR", 0),
      absent("arrowColor", property(&AppSettings::arrowColor), Ink{0, 0, 1, 1})
          .with("textColor", colorValue(0, 0, 1, 1)),
      stored("arrowColor", colorValue(0, 1, 0, 1), field(Tool::arrow, &Annotation::color),
             Ink{0, 1, 0, 1})
          .with("textColor", colorValue(0, 0, 1, 1)),
      stored("arrowColor", KeyedValue::Array{1, 0, 0}, property(&AppSettings::arrowColor),
             bytes(255, 59, 48)),
      absent("arrowPreset", property(&AppSettings::arrowPreset), std::int64_t{0}),
      stored("arrowPreset", 3, field(Tool::arrow, &Annotation::arrowPreset), std::int64_t{3}),
      stored("arrowPreset", 4, field(Tool::arrow, &Annotation::arrowPreset), std::int64_t{0}),
      // The integer reader gives 0 for an absent key; the launch migration
      // stores a path on every start.
      absent("arrowPathStyle", property(&AppSettings::arrowPathStyle), std::int64_t{0}),
      stored("arrowPathStyle", 4, field(Tool::arrow, &Annotation::arrowPathStyle), std::int64_t{1}),
      stored("arrowPathStyle", 2, property(&AppSettings::arrowPathStyle), std::int64_t{2}),
      absent("arrowCurvature", field(Tool::arrow, &Annotation::arrowCurvature), 0.22),
      stored("arrowCurvature", 5, property(&AppSettings::arrowCurvature), 0.6),
      stored("arrowCurvature", infinity, property(&AppSettings::arrowCurvature), 0.22),
      absent("arrowStraighten", property(&AppSettings::arrowStraighten), 0.0),
      stored("arrowStraighten", -1, field(Tool::arrow, &Annotation::arrowStraighten), 0.0),
      absent("arrowShadow", field(Tool::arrow, &Annotation::arrowShadow), false),
      stored("arrowShadow", true, property(&AppSettings::arrowShadow), true),
      absent("arrowGlow", property(&AppSettings::arrowGlow), false),
      stored("arrowGlow", "yes", field(Tool::arrow, &Annotation::arrowGlow), true),
      absent("arrowGlowAmount", field(Tool::arrow, &Annotation::arrowGlowAmount), 1.0),
      stored("arrowGlowAmount", 3, property(&AppSettings::arrowGlowAmount), 1.0),
      stored("arrowGlowAmount", 0.25, field(Tool::arrow, &Annotation::arrowGlowAmount), 0.25),
      absent("arrowGlowColor", field(Tool::arrow, &Annotation::arrowGlowColor), None{}),
      stored("arrowGlowColor", colorValue(2, 0, 0, 1), property(&AppSettings::arrowGlowColor),
             bytes(255, 59, 48)),
      absent("arrowStrokeVisible", field(Tool::arrow, &Annotation::arrowStrokeVisible), None{}),
      stored("arrowStrokeVisible", true, field(Tool::arrow, &Annotation::arrowStrokeVisible),
             None{}),
      stored("arrowStrokeVisible", false, field(Tool::arrow, &Annotation::arrowStrokeVisible),
             false),
      absent("arrowStrokeVisible", property(&AppSettings::arrowStrokeVisible), true),
      absent("arrowWidth", property(&AppSettings::arrowWidth), 30.0),
      stored("arrowWidth", 100, field(Tool::arrow, &Annotation::arrowWidth), 72.0),
      written(
          "arrowWidth", [](AppSettings& s) { s.setArrowWidth(100); }, KeyedValue(72.0),
          property(&AppSettings::arrowWidth), 72.0),
      written(
          "arrowWidth",
          [](AppSettings& s) { s.setArrowWidth(std::numeric_limits<double>::quiet_NaN()); },
          KeyedValue(30.0), property(&AppSettings::arrowWidth), 30.0),
      absent("arrowFlipCurve", field(Tool::arrow, &Annotation::flipCurve), false),
      stored("arrowFlipCurve", true, field(Tool::arrow, &Annotation::flipCurve), true),
      stored("arrowFlipCurve", true, field(Tool::text, &Annotation::flipCurve), false),
      absent("arrowFadeTail", field(Tool::arrow, &Annotation::fadeTail), true),
      absent("arrowFadeTail", field(Tool::circle, &Annotation::fadeTail), false),
      stored("arrowFadeTail", false, property(&AppSettings::arrowFadeTail), false),
      absent("arrowBorder", field(Tool::arrow, &Annotation::arrowBorder), bytes(255, 214, 10)),
      stored("arrowBorder", colorValue(0, 0, 0, 0), property(&AppSettings::arrowBorder),
             Ink::clear),
      absent("arrowBorderWidth", field(Tool::arrow, &Annotation::arrowBorderWidth), 12.0),
      stored("arrowBorderWidth", 60, property(&AppSettings::arrowBorderWidth), 48.0),
      written(
          "arrowBorderWidth",
          [](AppSettings& s) { s.setArrowBorderWidth(std::numeric_limits<double>::infinity()); },
          KeyedValue(5.0), property(&AppSettings::arrowBorderWidth), 5.0),
      absent("arrowHead", field(Tool::arrow, &Annotation::arrowHead), std::int64_t{1}),
      stored("arrowHead", 0, property(&AppSettings::arrowHead), std::int64_t{0}),
      stored("arrowHead", 9, property(&AppSettings::arrowHead), std::int64_t{1}),

      // Shapes.
      absent("separateShapeStyles", prefix, ""),
      stored("separateShapeStyles", true, prefix, "rectangle."),
      absent("shapeKind", property(&AppSettings::shapeKind), std::int64_t{3}),
      stored("shapeKind", 1, property(&AppSettings::shapeKind), std::int64_t{3}),
      stored("shapeKind", 5, property(&AppSettings::shapeKind), std::int64_t{5}),
      written(
          "shapeKind", [](AppSettings& s) { s.setShapeKind(Tool::text); }, std::nullopt,
          property(&AppSettings::shapeKind), std::int64_t{3}),
      written(
          "shapeKind", [](AppSettings& s) { s.setShapeKind(Tool::circle); }, KeyedValue(5),
          property(&AppSettings::shapeKind), std::int64_t{5}),
      absent("shapeColor", field(Tool::rectangle, &Annotation::shapeColor), bytes(255, 45, 146)),
      written(
          "shapeColor",
          [](AppSettings& s) {
            s.setShapeColor(Ink{0, 0, 1, 1});
          },
          colorValue(0, 0, 1, 1), field(Tool::text, &Annotation::shapeColor), Ink{0, 0, 1, 1}),
      absent("shapeFillColor", field(Tool::circle, &Annotation::shapeFillColor), Ink::white),
      stored("shapeFillColor", colorValue(0, 1, 0, 1),
             field(Tool::arrow, &Annotation::shapeFillColor), Ink{0, 1, 0, 1}),
      absent("shapeFilled", field(Tool::rectangle, &Annotation::shapeFilled), false),
      stored("shapeFilled", true, property(&AppSettings::shapeFilled), true),
      absent("shapeWidth", field(Tool::circle, &Annotation::shapeWidth), 24.0),
      stored("shapeWidth", 0, property(&AppSettings::shapeWidth), 1.0),
      stored("shapeWidth", 200, field(Tool::rectangle, &Annotation::shapeWidth), 96.0),
      written(
          "shapeWidth", [](AppSettings& s) { s.setShapeWidth(200); }, KeyedValue(200.0),
          property(&AppSettings::shapeWidth), 96.0),
      absent("shapeSize", field(Tool::rectangle, &Annotation::shapeSize), 60.0),
      stored("shapeSize", 5, property(&AppSettings::shapeSize), 16.0),
      stored("shapeSize", 20000, field(Tool::counter, &Annotation::shapeSize), 10000.0),
      absent("shapeBorderStyle", field(Tool::rectangle, &Annotation::shapeBorderStyle), None{}),
      stored("shapeBorderStyle", 1, field(Tool::circle, &Annotation::shapeBorderStyle),
             std::int64_t{1}),
      stored("shapeBorderStyle", 0, field(Tool::rectangle, &Annotation::shapeBorderStyle), None{}),
      stored("shapeBorderStyle", 99, field(Tool::rectangle, &Annotation::shapeBorderStyle), None{}),
      stored("shapeBorderStyle", 1, field(Tool::arrow, &Annotation::shapeBorderStyle), None{}),
      absent("shapeShadow", field(Tool::rectangle, &Annotation::shapeShadow), 0.0),
      stored("shapeShadow", 5, field(Tool::circle, &Annotation::shapeShadow), 1.0),
      absent("shapeGlow", field(Tool::rectangle, &Annotation::shapeGlow), 0.0),
      absent("shapeGlow", field(Tool::arrow, &Annotation::shapeGlow), None{}),
      stored("shapeGlow", 2, field(Tool::circle, &Annotation::shapeGlow), 1.0),
      absent("shapeOpacity", field(Tool::rectangle, &Annotation::shapeOpacity), 1.0),
      stored("shapeOpacity", -1, field(Tool::circle, &Annotation::shapeOpacity), 0.0),
      stored("circle.shapeWidth", 50, field(Tool::circle, &Annotation::shapeWidth), 50.0)
          .with("separateShapeStyles", true)
          .with("shapeWidth", 10),
      stored("circle.shapeWidth", 50, field(Tool::circle, &Annotation::shapeWidth), 10.0)
          .with("shapeWidth", 10),
      stored("rectangle.shapeColor", colorValue(0, 0, 1, 1),
             field(Tool::circle, &Annotation::shapeColor), bytes(255, 45, 146))
          .with("separateShapeStyles", true),
      absent("rectangleRounding", field(Tool::rectangle, &Annotation::rectangleRounding), 0.2),
      stored("rectangleRounding", 2, property(&AppSettings::rectangleRounding), 1.0),
      stored("rectangleRounding", 0.5, field(Tool::circle, &Annotation::rectangleRounding), 0.0),
      stored("rectangleRounding", 0.5, field(Tool::rectangle, &Annotation::rectangleRounding), 0.5)
          .with("separateShapeStyles", true)
          .with("rectangle.rectangleRounding", 0.9),
      written(
          "rectangleRounding", [](AppSettings& s) { s.setRectangleRounding(5); }, KeyedValue(1.0),
          property(&AppSettings::rectangleRounding), 1.0),

      // Spotlight.
      absent("spotlightColor", field(Tool::spotlight, &Annotation::shapeColor),
             Ink{1, 0.78, 0.13, 1}),
      absent("spotlightFillColor", field(Tool::spotlight, &Annotation::shapeFillColor),
             Ink{1, 1, 0.25, 1}),
      stored("spotlightFillColor", colorValue(0, 0, 0, 1),
             property(&AppSettings::spotlightFillColor), Ink::black),
      absent("spotlightSize", field(Tool::spotlight, &Annotation::shapeSize), 320.0),
      stored("spotlightSize", 5, property(&AppSettings::spotlightSize), 16.0),
      absent("spotlightWidth", field(Tool::spotlight, &Annotation::shapeWidth), 2.0),
      stored("spotlightWidth", 30, property(&AppSettings::spotlightWidth), 24.0),
      absent("spotlightIntensity", field(Tool::spotlight, &Annotation::spotlightIntensity), 0.7),
      stored("spotlightIntensity", 0, property(&AppSettings::spotlightIntensity), 0.15),
      written(
          "spotlightIntensity", [](AppSettings& s) { s.setSpotlightIntensity(5); }, KeyedValue(1.0),
          property(&AppSettings::spotlightIntensity), 1.0),
      absent("spotlightFillIntensity", field(Tool::spotlight, &Annotation::spotlightFillIntensity),
             0.5),
      stored("spotlightFillIntensity", 0.25,
             field(Tool::arrow, &Annotation::spotlightFillIntensity), None{}),
      written(
          "spotlightFillIntensity",
          [](AppSettings& s) {
            s.setSpotlightFillIntensity(std::numeric_limits<double>::quiet_NaN());
          },
          KeyedValue(0.5), property(&AppSettings::spotlightFillIntensity), 0.5),
      stored("spotlightGlowIntensity", 2,
             field(Tool::spotlight, &Annotation::spotlightGlowIntensity), 1.0),
      absent("spotlightZoom", field(Tool::spotlight, &Annotation::spotlightZoom), 1.0),
      stored("spotlightZoom", 5, property(&AppSettings::spotlightZoom), 3.0),
      stored("spotlightZoom", 2, field(Tool::text, &Annotation::spotlightZoom), 1.0),
      written(
          "spotlightZoom", [](AppSettings& s) { s.setSpotlightZoom(5); }, KeyedValue(3.0),
          property(&AppSettings::spotlightZoom), 3.0),
      absent("spotlightFilled", field(Tool::spotlight, &Annotation::shapeFilled), true),
      stored("spotlightFilled", false, property(&AppSettings::spotlightFilled), false),

      // Counter.
      absent("counterBackground", field(Tool::counter, &Annotation::counterBackground), Ink::white),
      absent("counterForeground", field(Tool::counter, &Annotation::counterForeground),
             bytes(255, 45, 146)),
      absent("counterBorder", property(&AppSettings::counterBorder), bytes(255, 45, 146)),
      absent("counterBorderWidth", field(Tool::counter, &Annotation::counterBorderWidth), 18.0),
      stored("counterBorderWidth", 30, property(&AppSettings::counterBorderWidth), 24.0),
      written(
          "counterBorderWidth", [](AppSettings& s) { s.setCounterBorderWidth(30); },
          KeyedValue(30.0), property(&AppSettings::counterBorderWidth), 24.0),
      absent("counterTreatment", property(&AppSettings::counterTreatment), std::int64_t{0}),
      stored("counterTreatment", 2, field(Tool::counter, &Annotation::counterTreatment),
             std::int64_t{2}),
      stored("counterTreatment", 99, property(&AppSettings::counterTreatment), std::int64_t{0}),
      absent("counterRotation", field(Tool::counter, &Annotation::counterRotation), 0.0),
      stored("counterRotation", 200, field(Tool::counter, &Annotation::counterRotation), 180.0),
      stored("counterRotation", 90, field(Tool::text, &Annotation::counterRotation), 0.0),
      written(
          "counterRotation", [](AppSettings& s) { s.setCounterRotation(40); }, KeyedValue(45.0),
          property(&AppSettings::counterRotation), 45.0),
      absent("counterShadow", field(Tool::counter, &Annotation::counterShadow), 0.0),
      stored("counterShadow", 3, property(&AppSettings::counterShadow), 2.0),
      absent("counterSize", field(Tool::counter, &Annotation::counterSize), 30.0),
      stored("counterSize", 500, property(&AppSettings::counterSize), 432.0),
      absent("counterSizePercent", field(Tool::counter, &Annotation::counterSizePercent), 18.0),
      stored("counterSizePercent", 2, property(&AppSettings::counterSizePercent), 4.0),
      stored("counterSizePercent", 500, property(&AppSettings::counterSizePercent), 500.0),
      stored("counterSizePercent", infinity, property(&AppSettings::counterSizePercent), 18.0),

      // Highlight.
      absent("highlight.color", field(Tool::highlight, &Annotation::highlightColor),
             bytes(255, 214, 10)),
      absent("highlight.intensity", field(Tool::highlight, &Annotation::highlightIntensity), 0.35),
      stored("highlight.intensity", 0, field(Tool::highlight, &Annotation::highlightIntensity),
             0.05),
      stored("highlight.style", 1, field(Tool::highlight, &Annotation::highlightStyle),
             std::int64_t{1}),
      stored("highlight.style", 5, field(Tool::highlight, &Annotation::highlightStyle),
             std::int64_t{0}),
      absent("highlight.snap", field(Tool::highlight, &Annotation::highlightSnap), true),
      stored("highlight.snap", false, field(Tool::highlight, &Annotation::highlightSnap), false),
      absent("highlight.rounding", field(Tool::highlight, &Annotation::rectangleRounding), 0.15),
      stored("highlight.rounding", 2, field(Tool::highlight, &Annotation::rectangleRounding), 1.0),

      // Redaction.
      stored("redact.treatment", 9, field(Tool::redact, &Annotation::redactionTreatment),
             std::int64_t{0}),
      stored("redact.treatment", 1, field(Tool::redact, &Annotation::redactionTreatment),
             std::int64_t{1}),
      stored("redact.color", 99, field(Tool::redact, &Annotation::redactionColor), std::int64_t{0}),
      stored("redact.padding", 50, field(Tool::redact, &Annotation::redactionPadding), 32.0),
      absent("redact.patternSize", field(Tool::redact, &Annotation::redactionPatternSize), 0.5),
      stored("redact.patternSize", 2, field(Tool::redact, &Annotation::redactionPatternSize), 1.0),
      absent("redact.showsLabel", field(Tool::redact, &Annotation::redactionShowsLabel), None{}),
      stored("redact.showsLabel", true, field(Tool::redact, &Annotation::redactionShowsLabel),
             true),
      absent("redact.labelText", field(Tool::redact, &Annotation::redactionLabelText), None{}),
      stored("redact.labelText", "Top\tsecret",
             field(Tool::redact, &Annotation::redactionLabelText), "Top secret"),
      stored("redact.labelText", 7, field(Tool::redact, &Annotation::redactionLabelText), None{}),
      absent("redact.customColor", field(Tool::redact, &Annotation::redactionCustomColor), None{}),
      stored("redact.customColor", jsonBytes(R"({"r":2,"g":0.5,"b":0,"a":0.3})"),
             field(Tool::redact, &Annotation::redactionCustomColor), Ink{1, 0.5, 0, 1}),
      stored("redact.customColor", garbage, field(Tool::redact, &Annotation::redactionCustomColor),
             None{}),
      stored("redact.customColor", jsonBytes(R"({"r":1,"g":0.5,"b":0})"),
             field(Tool::redact, &Annotation::redactionCustomColor), None{}),
      stored("redact.textSize", 5, field(Tool::redact, &Annotation::redactionTextSize), 1.5),
      absent("redact.shapeSize", field(Tool::redact, &Annotation::shapeSize), 60.0),
      stored("redact.shapeSize", 5, field(Tool::redact, &Annotation::shapeSize), 16.0),
      absent("redact.rectangleRounding", field(Tool::redact, &Annotation::rectangleRounding), 0.0),
      stored("redact.rectangleRounding", 0.5, field(Tool::redact, &Annotation::rectangleRounding),
             0.5),

      // Freehand.
      stored("freehand.style", 9, field(Tool::freehand, &Annotation::freehandStyle),
             std::int64_t{0}),
      stored("freehand.style", 2, field(Tool::freehand, &Annotation::freehandStyle),
             std::int64_t{2}),
      stored("freehand.mode", 9, field(Tool::freehand, &Annotation::freehandMode), std::int64_t{0}),
      absent("freehand.color", field(Tool::freehand, &Annotation::color), Ink{1, 0.22, 0.3, 1}),
      stored("freehand.opacity", 2, field(Tool::freehand, &Annotation::freehandOpacity), 1.0),
      absent("freehand.smoothing", field(Tool::freehand, &Annotation::freehandSmoothing), 0.75),
      absent("freehand.glowColor", field(Tool::freehand, &Annotation::freehandGlowColor), None{}),
      stored("freehand.glowColor", KeyedValue::Array{},
             field(Tool::freehand, &Annotation::freehandGlowColor), Ink{0, 0, 1, 1})
          .with("freehand.color", colorValue(0, 0, 1, 1)),
      stored("freehand.innerColor", colorValue(-0.2, 0, 0, 1),
             field(Tool::freehand, &Annotation::freehandInnerColor), Ink::white),
      stored("freehand.width", 100, field(Tool::freehand, &Annotation::shapeWidth), 64.0),
      stored("freehand.glow", 2, field(Tool::freehand, &Annotation::shapeGlow), 1.0),

      // Per-tool shadows.
      absent("shadow.4", field(Tool::counter, &Annotation::shadow), shadowJson(counterShadow)),
      absent("shadow.4", field(Tool::counter, &Annotation::shadow), None{})
          .with("counterShadow", 0),
      absent("shadow.1", field(Tool::arrow, &Annotation::shadow),
             shadowJson(AnnotationShadow::subtleDefault)),
      absent("shadow.1", field(Tool::arrow, &Annotation::shadow), None{})
          .with("arrowShadow", false),
      absent("shadow.2", field(Tool::text, &Annotation::shadow), None{}).with("textBanner", 0),
      absent("shadow.3", field(Tool::rectangle, &Annotation::shadow), None{})
          .with("shapeShadow", 0),
      absent("shadow.6", field(Tool::spotlight, &Annotation::shadow), None{}),
      stored("shadow.5", jsonData(AnnotationShadow::defaultShadow.encode()),
             field(Tool::circle, &Annotation::shadow), shadowJson(AnnotationShadow::defaultShadow)),
      stored("shadow.1", garbage, field(Tool::arrow, &Annotation::shadow), None{}),
      absent("shadow.9", field(Tool::freehand, &Annotation::shadow), shadowJson(freehandShadow)),
      stored("shadow.9", garbage, field(Tool::freehand, &Annotation::shadow),
             shadowJson(freehandShadow)),
  };
}

TEST(AppSettingsKeys, EveryKeyKeepsItsEncodingDefaultAndClamp) {
  for (const KeyRow& row : keyRows()) {
    SCOPED_TRACE(row.name + " " + row.key);
    test::SettingsHarness harness(test::alreadySeeded());
    UserDefaults& defaults = harness.defaults();
    // The launch steps store an arrow colour and path; each row starts from
    // exactly the keys it names.
    for (const std::string& key : harness.storedKeys()) {
      if (key != "initialAppearanceSeeded") defaults.removeObject(key);
    }
    for (const auto& [key, value] : row.also) ASSERT_TRUE(defaults.set(key, value)) << key;
    if (row.stored) {
      ASSERT_TRUE(defaults.set(row.key, *row.stored));
    } else if (row.write) {
      row.write(harness.settings());
      EXPECT_EQ(defaults.objectForKey(row.key), row.expectStored);
    } else if (std::none_of(row.also.begin(), row.also.end(),
                            [&](const auto& member) { return member.first == row.key; })) {
      defaults.removeObject(row.key);
    }
    const std::optional<KeyedValue> before = defaults.objectForKey(row.key);
    const KeyedValue::Dictionary everything = defaults.dictionaryRepresentation();

    const Reading result = row.read(harness.settings());
    if (const double* number = std::get_if<double>(&row.expected.value)) {
      ASSERT_TRUE(std::holds_alternative<double>(result.value)) << ::testing::PrintToString(result);
      EXPECT_DOUBLE_EQ(std::get<double>(result.value), *number);
    } else {
      EXPECT_EQ(result, row.expected);
    }
    // A read never writes.
    EXPECT_EQ(defaults.objectForKey(row.key), before);
    EXPECT_EQ(defaults.dictionaryRepresentation(), everything);
  }
}

}  // namespace
}  // namespace quillmark
