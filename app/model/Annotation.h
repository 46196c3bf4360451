#pragma once

#include "app/model/AnnotationAutomation.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/ArrowHeadStyle.h"
#include "app/model/ArrowPathStyle.h"
#include "app/model/ArrowPreset.h"
#include "app/model/BannerIcon.h"
#include "app/model/CounterStyle.h"
#include "app/model/CounterTreatment.h"
#include "app/model/FreehandEllipse.h"
#include "app/model/FreehandInkStyle.h"
#include "app/model/FreehandMode.h"
#include "app/model/HighlightStyle.h"
#include "app/model/Ink.h"
#include "app/model/RedactionColor.h"
#include "app/model/RedactionTreatment.h"
#include "app/model/ShapeBorderStyle.h"
#include "app/model/ShapeStyle.h"
#include "app/model/TextAlignment.h"
#include "app/model/TextBannerGradient.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/Tool.h"
#include "platform/coding/Uuid.h"
#include "platform/geometry/Point.h"
#include "platform/geometry/Rect.h"
#include "platform/text/FontFace.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class QFont;

namespace quillmark {

class KeyedValue;
class ValueReader;
class ToolStyleChange;
struct ArrowAppearance;

// One mark on an image, whatever its tool: the fields of every tool are
// present and those of other tools ignored. Positions are image points with
// the image's top-left corner at (0, 0). Fields that may be absent are
// optionals; absent is a state of its own. The record stores any number it is
// given: the resolved readings below hold them to their ranges.
//
// Equality is exact on every field in declaration order: numbers by
// floating-point equality (a NaN equals nothing), rectangles as Core Graphics
// compares them (standardised), lists element by element.
struct Annotation {
  // A new annotation with a fresh random identifier and every other field at
  // its default.
  Annotation(Tool tool, Point start, Point end);

  // Identity and geometry.
  Uuid id;
  std::optional<AnnotationAutomation> automation;
  Tool tool;
  // Where the drag began; the origin of a freehand stroke's points.
  Point start;
  // Where the drag ended; start and end span the annotation's box.
  Point end;

  // Freehand. Points, the processed points and the ellipse's centre are
  // relative to start; fields 12 to 14 are derived and stale unless the
  // smoothing version is FreehandSmoothing::currentVersion.
  std::optional<std::vector<Point>> freehandPoints;
  std::optional<FreehandInkStyle> freehandStyle;
  std::optional<FreehandMode> freehandMode;
  std::optional<double> freehandOpacity;
  std::optional<double> freehandSmoothing;
  std::optional<Ink> freehandGlowColor;
  std::optional<Ink> freehandInnerColor;
  std::optional<std::vector<Point>> freehandProcessedPoints;
  std::optional<std::int64_t> freehandSmoothingVersion;
  std::optional<FreehandEllipse> freehandEllipse;

  // Highlight: the lines in unit coordinates of the box; absent or empty means
  // the whole box.
  std::optional<std::vector<Rect>> highlightRects;
  std::optional<Ink> highlightColor;
  std::optional<double> highlightIntensity;
  std::optional<HighlightStyle> highlightStyle;
  std::optional<bool> highlightSnap;

  // Text and common.
  QString text;
  std::int64_t number = 0;
  QString fontName = QStringLiteral("Impact");
  double fontSize = 16;
  Ink color = Ink::defaultMarkup;

  // Arrow; shadow and strokeScale serve other tools too.
  ArrowPreset arrowPreset = ArrowPreset::basic;
  double arrowCurvature = 0.22;
  double arrowStraighten = 0;
  // An explicit shadow; absent means the tool's simple shadow fields decide.
  std::optional<AnnotationShadow> shadow;
  bool arrowShadow = false;
  bool arrowGlow = false;
  std::optional<Ink> arrowGlowColor;
  std::optional<double> arrowGlowAmount;
  std::optional<bool> arrowStrokeVisible;
  std::optional<double> arrowOriginalLength;
  // Degrees.
  std::optional<double> arrowRotation;
  double arrowWidth = 30;
  std::optional<double> strokeScale;
  // An alpha of 0 means no border.
  Ink arrowBorder = Ink::white;
  double arrowBorderWidth = 5;
  ArrowPathStyle arrowPathStyle = ArrowPathStyle::standard;
  bool flipCurve = false;
  bool fadeTail = false;
  ArrowHeadStyle arrowHead = ArrowHeadStyle::open;

  // Shapes; some serve spotlight, redact and freehand too.
  Ink shapeColor = ShapeStyle::defaultColor;
  double shapeWidth = 24;
  bool shapeFilled = false;
  std::optional<ShapeBorderStyle> shapeBorderStyle;
  std::optional<double> shapeGlow;
  std::optional<double> shapeOpacity;
  double shapeShadow = 0;

  // Counter and text style.
  Ink counterBackground = Ink::white;
  Ink counterForeground = CounterStyle::defaultForeground;
  double counterSize = 30;
  std::optional<bool> bold;
  std::optional<bool> italic;
  bool underline = false;
  std::optional<double> textSizePercent;
  std::optional<double> counterSizePercent;
  Ink counterBorder = CounterStyle::defaultBorderColor;
  double counterBorderWidth = CounterStyle::defaultBorderWidth;
  CounterTreatment counterTreatment = CounterTreatment::filledCircle;
  // Degrees.
  double counterRotation = 0;
  double counterShadow = 0;
  // Absent means shapeColor.
  std::optional<Ink> shapeFillColor;
  double shapeSize = 60;
  std::optional<double> originalShapeSize;
  double rectangleRounding = 0;

  // Redaction.
  RedactionTreatment redactionTreatment = RedactionTreatment::solid;
  RedactionColor redactionColor = RedactionColor::black;
  double redactionPadding = 0;
  std::optional<double> redactionPatternSize;
  std::optional<bool> redactionShowsLabel;
  std::optional<QString> redactionLabelText;
  std::optional<Ink> redactionCustomColor;
  std::optional<double> redactionTextSize;

  // Banner and text backdrop.
  TextBannerStyle textBanner = TextBannerStyle::none;
  std::optional<bool> handwritingBold;
  std::optional<Ink> textBackdrop;
  std::optional<QString> bannerTitle;
  std::optional<Ink> bannerTitleColor;
  std::optional<Ink> bannerIconColor;
  std::optional<BannerIcon> bannerIcon;
  std::optional<bool> bannerIconVisible;
  std::optional<Ink> bannerBorderColor;
  std::optional<Ink> bannerTextColor;
  std::optional<Ink> bannerBackgroundColor;
  std::optional<double> textBackdropRounding;
  TextAlignment textAlignment = TextAlignment::left;
  TextBannerGradient bannerGradient = TextBannerGradient::spectrum;

  // Spotlight. A new annotation carries fill and glow intensities; a decoded
  // record without them holds them absent.
  double spotlightIntensity = 0.7;
  std::optional<double> spotlightFillIntensity = 0.5;
  std::optional<double> spotlightGlowIntensity = 0.5;
  double spotlightZoom = 1;

  // Text box and rotation. Absent height: the box follows the text.
  std::optional<double> textBoxHeight;
  // Degrees.
  double textRotation = 0;

  bool operator==(const Annotation&) const = default;

  // One keyed record, keys named after the fields, written in declaration
  // order; absent fields are left out. Throws EncodingError for text that is
  // not valid Unicode (the writers refuse non-finite numbers).
  KeyedValue encode() const;
  // Strict: a missing or null required key, a wrong kind or a raw value
  // without a case throws DecodingError. Absent or null optional keys read as
  // absent; unknown keys are ignored; nothing is clamped or recomputed.
  static Annotation decode(const ValueReader& reader);

  // Resolved style values: the default for an absent field, a fallback for a
  // number that is not finite, the clamp to the field's range, and a neutral
  // value for tools a field does not apply to.
  double resolvedFreehandOpacity() const;
  double resolvedFreehandSmoothing() const;
  FreehandInkStyle resolvedFreehandStyle() const;
  FreehandMode resolvedFreehandMode() const;
  Ink resolvedFreehandGlowColor() const;
  Ink resolvedFreehandInnerColor() const;
  Ink resolvedHighlightColor() const;
  double resolvedHighlightIntensity() const;
  HighlightStyle resolvedHighlightStyle() const;
  bool resolvedHighlightSnap() const;
  double resolvedTextBackdropRounding() const;
  double resolvedArrowCurvature() const;
  double resolvedArrowStraighten() const;
  double resolvedArrowGlowAmount() const;
  bool resolvedArrowStrokeVisible() const;
  double resolvedArrowRotation() const;
  double resolvedCounterShadow() const;
  // Snapped to TextRotation::snapAngles().
  double resolvedCounterRotation() const;
  double resolvedTextRotation() const;
  Ink resolvedShapeFillColor() const;
  ShapeBorderStyle resolvedShapeBorderStyle() const;
  // Rectangle, redact and highlight; 0 for other tools.
  double resolvedRectangleRounding() const;
  // Rectangle, circle and freehand; 0 for other tools.
  double resolvedShapeGlow() const;
  // Rectangle and circle; 1 for other tools.
  double resolvedShapeOpacity() const;
  // Rectangle and circle; 0 for other tools.
  double resolvedShapeShadow() const;
  double resolvedRedactionPadding() const;
  double resolvedRedactionPatternSize() const;
  // Absent: shown exactly for the labelled treatment.
  bool resolvedRedactionShowsLabel() const;
  double resolvedRedactionTextSize() const;
  double resolvedSpotlightIntensity() const;
  // Absent reads 1 (an old record without the field), not the 0.5 default.
  double resolvedSpotlightFillIntensity() const;
  double resolvedSpotlightGlowIntensity() const;
  double resolvedSpotlightZoom() const;
  // Above 0, no upper bound; anything else reads 1.
  double resolvedStrokeScale() const;
  // The flag when present, else the trait of the face fontName names (false
  // when no such font exists).
  bool effectiveBold() const;
  bool effectiveItalic() const;

  // Derived sizes and widths.
  double length() const;
  // The longer side of the bounds when above 0, else shapeSize.
  double currentShapeSize() const;
  // originalShapeSize when present, finite and above 0; else the current
  // shape size, at least 1.
  double referenceShapeSize() const;
  // The line width of a freehand stroke, stroke scale included.
  double clampedScaledShapeWidth() const;
  double scaledArrowWidth() const;
  // 0 for a border of alpha 0; not scaled by the stroke scale.
  double resolvedArrowBorderWidth() const;
  // The signed bend of a curved arrow.
  double arrowBend() const;
  double shapeGlowRadius() const;

  // Geometry and shadow.
  // The box the annotation occupies, in image points.
  Rect bounds() const;
  // The points a freehand stroke is drawn through, relative to start; at most
  // 4096, each finite within 1,000,000; never empty.
  std::vector<Point> renderedFreehandPoints() const;
  // The highlighted rectangles in image points; may be empty.
  std::vector<Rect> highlightRectsInImage() const;
  // The stored shadow, else one derived from the tool's simple shadow fields.
  AnnotationShadow effectiveShadow() const;
  // The effective shadow, with a freehand stroke's intensity strengthened.
  AnnotationShadow renderedShadow() const;

  // Recomputes the derived freehand fields (processed points, ellipse and
  // version) from the raw points.
  void refreshFreehandProcessing();
  // Makes rectangles in image points the highlighted lines, moving start and
  // end to enclose them; a list without area clears them.
  void setHighlightRects(const std::vector<Rect>& rectangles);

  // The fallback for an absent or non-finite fraction, else it clamped to 0...1.
  static double clampedFraction(const std::optional<double>& value, double fallback);

  // Style changes. One change is written with the clamps, defaults, tool
  // restrictions and follow-up adjustments of its case; a change that does
  // not concern the tool is ignored. A list is applied element by element, so
  // later changes see the effect of earlier ones.
  void apply(const ToolStyleChange& change);
  void apply(std::span<const ToolStyleChange> changes);
  // The arrow's look read back, clamped as drawn.
  ArrowAppearance arrowAppearance() const;
  // Writes a look: applies its fifteen changes in order.
  void apply(const ArrowAppearance& appearance);

  // Presentation: the values derived from the sparse style fields that decide
  // how the annotation looks and how large it is.

  // shapeWidth times the stroke scale for rectangles and circles.
  double scaledShapeWidth() const;
  // 0...24; not finite gives 18.
  double resolvedCounterBorderWidth() const;
  // 0 for a transparent border.
  double effectiveCounterBorderWidth() const;
  // Rectangle, redact and highlight: the shorter side times 0.4 times the
  // rounding (capped at 1); 0 for other tools.
  double cornerRadius() const;

  // The custom colour or the preset's, made opaque.
  Ink resolvedRedactionColor() const;
  // Black or white, whichever reads on the redaction colour.
  Ink redactionLabelInk() const;
  // The label to draw: at most 128 characters, controls turned into spaces,
  // trimmed; "Redacted" when nothing remains.
  QString redactionLabel() const;
  // The bounds grown by the padding (capped at 32).
  Rect redactionRect() const;
  // A copy with the redaction's colours, fill, border, rounding, padding and
  // shadow settled; every style change of a redaction starts from it.
  Annotation withResolvedRedactionColor() const;

  // A lock card keeps its title in bannerTitle, or, without one, in text.
  bool isLockCardWithoutTitle() const;
  // bannerTitle; else a lock card's text when not empty; else "Title".
  QString resolvedBannerTitle() const;
  // Empty for a lock card without a title (its text is the title).
  QString bodyText() const;
  // Moves a titleless lock card's text into its title (and its text colour
  // into the title colour); any other annotation is left as it is.
  void normalizeLockCardTitle();

  TextBannerStyle resolvedTextBanner() const;
  // The backdrop of a text of an unboxed style, when visible (alpha above 0).
  std::optional<Ink> resolvedTextBackdrop() const;
  bool hasTextBackground() const;
  // Fractions of fontSize by which the text rectangle grows to its box.
  BannerMetrics textBackdropInsets() const;
  BannerMetrics bannerPadding() const;
  // The outline round plain text, in canvas units, for a drawing scale in
  // pixels per point (a scale that is not positive and finite counts as 1).
  double textOutlineWidth(double scale) const;
  // textBoxHeight when present, finite and above 0.
  std::optional<double> resolvedTextBoxHeight() const;
  // After a font size change, with the annotation as it was before: the box
  // keeps its start, its width and fixed height scale with the font, and its
  // height follows the newly measured text, keeping the old room beyond the
  // text scaled. Text annotations with a finite positive old and new size
  // only.
  void scaleTextBox(const Annotation& previous);

  Ink bannerTextInk() const;
  Ink bannerTitleInk() const;
  Ink bannerBorderInk() const;
  // bannerBorderColor for styles with a border colour.
  std::optional<Ink> resolvedBannerBorderColor() const;
  Ink bannerIconInk() const;
  BannerIcon resolvedBannerIcon() const;
  // bannerBackgroundColor for styles with a box.
  std::optional<Ink> resolvedBannerBackgroundColor() const;
  // bannerGradient for gradientText.
  std::optional<TextBannerGradient> resolvedBannerGradient() const;
  // bannerTextColor for gradientText, laid out with the gradient.
  std::optional<Ink> textGradientTint() const;

  // The face of the text: the handwriting face for the handwritten style;
  // else the face fontName names (or the system face) with the bold and
  // italic flags applied where the family has such a face. None only when no
  // font at all is installed.
  std::optional<FontFace> textFace() const;
  // The text face at a size in points (fontSize when none is given).
  QFont textFont(std::optional<double> size = std::nullopt) const;
  // "Georgia-Bold" for titleClassic when installed; else the text face made
  // bold (unchanged without a bold face).
  std::optional<FontFace> bannerTitleFace() const;
  // The title face at 1.12 times the size (or fontSize).
  QFont bannerTitleFont(std::optional<double> size = std::nullopt) const;

  // The opacity of the dimming outside a spotlight.
  double spotlightDimAlpha() const;
  // The line width of the spotlight's ring.
  double spotlightRingWidth() const;

 private:
  struct UninitialisedIdentity {};
  explicit Annotation(UninitialisedIdentity);
};

}  // namespace quillmark
