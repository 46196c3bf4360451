#pragma once

namespace quillmark {

struct Color;
struct PathElement;
class Path;
struct GradientStop;
struct Gradient;
struct Shadow;
struct BitmapLimits;
class GraphicsContext;

enum class FillRule : int;
enum class LineCap : int;
enum class LineJoin : int;
enum class PathDrawingMode : int;
enum class ArcDirection : int;
enum class BlendMode : int;
enum class InterpolationQuality : int;
enum class GradientExtension : unsigned;
enum class BlurEdges : int;
enum class BitmapError : int;

}  // namespace quillmark
