#pragma once

namespace quillmark {

enum class PngRowFilter : int;
enum class RenderError : int;

}  // namespace quillmark
