#pragma once

// The worker the build made, which test programs (lying outside the bundle)
// name from their start; tests that stand another in put this one back.

namespace quillmark::test {

inline constexpr const char* builtPDFWorker = QUILLMARK_BUILT_PDF_WORKER;

}  // namespace quillmark::test
