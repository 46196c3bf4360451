#pragma once

namespace quillmark {

struct FontFace;
struct FontTraits;
struct FontAlias;
struct FontRegistration;
class FontRegistry;

}  // namespace quillmark
