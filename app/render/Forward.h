#pragma once

namespace quillmark {

enum class PngRowFilter : int;
enum class RenderError : int;
enum class RenderResolution : int;
enum class RasterExportFormat : int;
enum class RasterMetadata : int;

struct ExportArtifact;
struct RasterExportSizing;
class ExportPipeline;
class RasterImageCache;

namespace CompositionRenderer {
struct BasePassOptions;
struct OverlayPassOptions;
struct MagnifierOptions;
}  // namespace CompositionRenderer

}  // namespace quillmark
