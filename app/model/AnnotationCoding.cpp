#include "app/model/Annotation.h"

#include "app/model/EnumerationCoding.h"
#include "app/model/TextCoding.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/KeyedValue.h"

#include <string>
#include <type_traits>

namespace quillmark {

namespace {

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Value = T;
};

template <typename T>
concept ModelEnumeration = std::is_enum_v<T> && requires {
  EnumerationRange<T>::count;
};

KeyedValue encodePoint(Point point) {
  return KeyedValue(KeyedValue::Array{KeyedValue(point.x), KeyedValue(point.y)});
}

// A list of exactly two numbers.
Point decodePoint(const ValueReader& reader) {
  if (reader.readArray().size() != 2) reader.fail("expected a list of two numbers");
  return Point{reader.element(0).readDouble(), reader.element(1).readDouble()};
}

// [[x, y], [width, height]], the stored fields as they stand.
KeyedValue encodeRect(const Rect& rect) {
  return KeyedValue(KeyedValue::Array{encodePoint(rect.origin),
                                      encodePoint(Point{rect.size.width, rect.size.height})});
}

Rect decodeRect(const ValueReader& reader) {
  if (reader.readArray().size() != 2) reader.fail("expected a list of a point and a size");
  const Point origin = decodePoint(reader.element(0));
  const Point size = decodePoint(reader.element(1));
  return Rect(origin.x, origin.y, size.x, size.y);
}

template <typename T>
KeyedValue encodeValue(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return KeyedValue(value);
  } else if constexpr (std::is_same_v<T, double>) {
    return KeyedValue(value);
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return KeyedValue(value);
  } else if constexpr (std::is_same_v<T, QString>) {
    return encodeText(value);
  } else if constexpr (std::is_same_v<T, Uuid>) {
    return KeyedValue(value.string());
  } else if constexpr (std::is_same_v<T, Point>) {
    return encodePoint(value);
  } else if constexpr (std::is_same_v<T, std::vector<Point>>) {
    KeyedValue::Array items;
    items.reserve(value.size());
    for (Point point : value) items.push_back(encodePoint(point));
    return KeyedValue(std::move(items));
  } else if constexpr (std::is_same_v<T, std::vector<Rect>>) {
    KeyedValue::Array items;
    items.reserve(value.size());
    for (const Rect& rect : value) items.push_back(encodeRect(rect));
    return KeyedValue(std::move(items));
  } else if constexpr (ModelEnumeration<T>) {
    return encodeEnumeration(value);
  } else {
    // Ink, FreehandEllipse, AnnotationShadow, AnnotationAutomation.
    return value.encode();
  }
}

template <typename T>
T decodeValue(const ValueReader& reader) {
  if constexpr (std::is_same_v<T, bool>) {
    return reader.readBool();
  } else if constexpr (std::is_same_v<T, double>) {
    return reader.readDouble();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    return reader.readInteger();
  } else if constexpr (std::is_same_v<T, QString>) {
    return decodeText(reader);
  } else if constexpr (std::is_same_v<T, Uuid>) {
    return reader.readUuid();
  } else if constexpr (std::is_same_v<T, Point>) {
    return decodePoint(reader);
  } else if constexpr (std::is_same_v<T, std::vector<Point>>) {
    const std::size_t count = reader.readArray().size();
    std::vector<Point> points;
    points.reserve(count);
    for (std::size_t i = 0; i < count; ++i) points.push_back(decodePoint(reader.element(i)));
    return points;
  } else if constexpr (std::is_same_v<T, std::vector<Rect>>) {
    const std::size_t count = reader.readArray().size();
    std::vector<Rect> rects;
    rects.reserve(count);
    for (std::size_t i = 0; i < count; ++i) rects.push_back(decodeRect(reader.element(i)));
    return rects;
  } else if constexpr (ModelEnumeration<T>) {
    return decodeEnumeration<T>(reader);
  } else {
    return T::decode(reader);
  }
}

// Keys are appended: each occurs once, so no look-up is needed.
struct FieldEncoder {
  KeyedValue& record;

  template <typename T>
  void operator()(const char* key, const T& field) const {
    if constexpr (IsOptional<T>::value) {
      if (field) record.asDictionary().emplace_back(key, encodeValue(*field));
    } else {
      record.asDictionary().emplace_back(key, encodeValue(field));
    }
  }
};

struct FieldDecoder {
  const KeyedReader& keys;

  template <typename T>
  void operator()(const char* key, T& field) const {
    if constexpr (IsOptional<T>::value) {
      if (const std::optional<ValueReader> member = keys.optional(key)) {
        field = decodeValue<typename IsOptional<T>::Value>(*member);
      } else {
        field = std::nullopt;
      }
    } else {
      field = decodeValue<T>(keys.require(key));
    }
  }
};

// Every field with its key, in declaration order: the one list that both
// directions walk, so the stored keys are the field names exactly.
template <typename Record, typename Visitor>
void visitFields(Record& a, const Visitor& visit) {
#define QUILLMARK_FIELD(name) visit(#name, a.name)
  QUILLMARK_FIELD(id);
  QUILLMARK_FIELD(automation);
  QUILLMARK_FIELD(tool);
  QUILLMARK_FIELD(start);
  QUILLMARK_FIELD(end);
  QUILLMARK_FIELD(freehandPoints);
  QUILLMARK_FIELD(freehandStyle);
  QUILLMARK_FIELD(freehandMode);
  QUILLMARK_FIELD(freehandOpacity);
  QUILLMARK_FIELD(freehandSmoothing);
  QUILLMARK_FIELD(freehandGlowColor);
  QUILLMARK_FIELD(freehandInnerColor);
  QUILLMARK_FIELD(freehandProcessedPoints);
  QUILLMARK_FIELD(freehandSmoothingVersion);
  QUILLMARK_FIELD(freehandEllipse);
  QUILLMARK_FIELD(highlightRects);
  QUILLMARK_FIELD(highlightColor);
  QUILLMARK_FIELD(highlightIntensity);
  QUILLMARK_FIELD(highlightStyle);
  QUILLMARK_FIELD(highlightSnap);
  QUILLMARK_FIELD(text);
  QUILLMARK_FIELD(number);
  QUILLMARK_FIELD(fontName);
  QUILLMARK_FIELD(fontSize);
  QUILLMARK_FIELD(color);
  QUILLMARK_FIELD(arrowPreset);
  QUILLMARK_FIELD(arrowCurvature);
  QUILLMARK_FIELD(arrowStraighten);
  QUILLMARK_FIELD(shadow);
  QUILLMARK_FIELD(arrowShadow);
  QUILLMARK_FIELD(arrowGlow);
  QUILLMARK_FIELD(arrowGlowColor);
  QUILLMARK_FIELD(arrowGlowAmount);
  QUILLMARK_FIELD(arrowStrokeVisible);
  QUILLMARK_FIELD(arrowOriginalLength);
  QUILLMARK_FIELD(arrowRotation);
  QUILLMARK_FIELD(arrowWidth);
  QUILLMARK_FIELD(strokeScale);
  QUILLMARK_FIELD(arrowBorder);
  QUILLMARK_FIELD(arrowBorderWidth);
  QUILLMARK_FIELD(arrowPathStyle);
  QUILLMARK_FIELD(flipCurve);
  QUILLMARK_FIELD(fadeTail);
  QUILLMARK_FIELD(arrowHead);
  QUILLMARK_FIELD(shapeColor);
  QUILLMARK_FIELD(shapeWidth);
  QUILLMARK_FIELD(shapeFilled);
  QUILLMARK_FIELD(shapeBorderStyle);
  QUILLMARK_FIELD(shapeGlow);
  QUILLMARK_FIELD(shapeOpacity);
  QUILLMARK_FIELD(shapeShadow);
  QUILLMARK_FIELD(counterBackground);
  QUILLMARK_FIELD(counterForeground);
  QUILLMARK_FIELD(counterSize);
  QUILLMARK_FIELD(bold);
  QUILLMARK_FIELD(italic);
  QUILLMARK_FIELD(underline);
  QUILLMARK_FIELD(textSizePercent);
  QUILLMARK_FIELD(counterSizePercent);
  QUILLMARK_FIELD(counterBorder);
  QUILLMARK_FIELD(counterBorderWidth);
  QUILLMARK_FIELD(counterTreatment);
  QUILLMARK_FIELD(counterRotation);
  QUILLMARK_FIELD(counterShadow);
  QUILLMARK_FIELD(shapeFillColor);
  QUILLMARK_FIELD(shapeSize);
  QUILLMARK_FIELD(originalShapeSize);
  QUILLMARK_FIELD(rectangleRounding);
  QUILLMARK_FIELD(redactionTreatment);
  QUILLMARK_FIELD(redactionColor);
  QUILLMARK_FIELD(redactionPadding);
  QUILLMARK_FIELD(redactionPatternSize);
  QUILLMARK_FIELD(redactionShowsLabel);
  QUILLMARK_FIELD(redactionLabelText);
  QUILLMARK_FIELD(redactionCustomColor);
  QUILLMARK_FIELD(redactionTextSize);
  QUILLMARK_FIELD(textBanner);
  QUILLMARK_FIELD(handwritingBold);
  QUILLMARK_FIELD(textBackdrop);
  QUILLMARK_FIELD(bannerTitle);
  QUILLMARK_FIELD(bannerTitleColor);
  QUILLMARK_FIELD(bannerIconColor);
  QUILLMARK_FIELD(bannerIcon);
  QUILLMARK_FIELD(bannerIconVisible);
  QUILLMARK_FIELD(bannerBorderColor);
  QUILLMARK_FIELD(bannerTextColor);
  QUILLMARK_FIELD(bannerBackgroundColor);
  QUILLMARK_FIELD(textBackdropRounding);
  QUILLMARK_FIELD(textAlignment);
  QUILLMARK_FIELD(bannerGradient);
  QUILLMARK_FIELD(spotlightIntensity);
  QUILLMARK_FIELD(spotlightFillIntensity);
  QUILLMARK_FIELD(spotlightGlowIntensity);
  QUILLMARK_FIELD(spotlightZoom);
  QUILLMARK_FIELD(textBoxHeight);
  QUILLMARK_FIELD(textRotation);
#undef QUILLMARK_FIELD
}

}  // namespace

KeyedValue Annotation::encode() const {
  KeyedValue record = KeyedValue::dictionary();
  record.asDictionary().reserve(96);
  visitFields(*this, FieldEncoder{record});
  return record;
}

Annotation Annotation::decode(const ValueReader& reader) {
  const KeyedReader keys = reader.readDictionary();
  Annotation annotation{UninitialisedIdentity{}};
  visitFields(annotation, FieldDecoder{keys});
  return annotation;
}

}  // namespace quillmark
