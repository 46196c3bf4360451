#pragma once

// Forward declarations of the model's types.

namespace quillmark {

enum class Tool : int;
enum class AnnotationColorPreset : int;
enum class RedactionColor : int;
enum class SpotlightColorPreset : int;
enum class FreehandInkStyle : int;
enum class FreehandMode : int;
enum class ShapeBorderStyle : int;
enum class RedactionTreatment : int;
enum class ShadowElevation : int;
enum class ArrowHeadStyle : int;
enum class ArrowPathStyle : int;
enum class CounterTreatment : int;
enum class TextAlignment : int;
enum class HighlightStyle : int;
enum class ArrowPreset : int;
enum class TextBannerStyle : int;
enum class TextBannerGradient : int;
enum class BannerIcon : int;
enum class Background : int;
enum class ImageBorderStyle : int;
enum class ScreenshotPresentationMode : int;
enum class WidescreenAlignment : int;
enum class WatermarkType : int;
enum class WatermarkColorMode : int;
enum class WatermarkAppearance : int;
enum class WatermarkPlacement : int;
enum class AlphaComparison;

struct Ink;
struct HueSaturationBrightness;
struct ParagraphStyle;
struct FreehandEllipse;
struct FreehandProcessing;
struct ShadowLighting;
struct AnnotationShadow;
struct ArrowAppearance;
struct BannerMetrics;
struct HandwritingFonts;
struct AnnotationAutomation;
struct Annotation;
struct BannerColors;
class ToolStyleChange;

struct BackgroundBorderDesign;
struct WatermarkStyle;
struct Composition;
struct ImportedPDFPage;
class ImportedPDF;
class ImageRef;

struct CaptureSnapshot;
struct CaptureHistory;
class CaptureUndoManager;
class CaptureDocument;
struct LastCaptureArchive;

}  // namespace quillmark

// Annotation geometry: outlines, arrows and text boxes.
namespace quillmark {

struct StrokeStyle;

}  // namespace quillmark

namespace quillmark::CompositionRenderer {

struct ArrowPaths;
struct BannerParts;
struct MarkerNoteLayout;

}  // namespace quillmark::CompositionRenderer
