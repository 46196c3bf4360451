#pragma once

// The one entry point of the recognition engine's module. Tesseract and the
// libraries it stands on (network, TLS, Kerberos, archives: about forty) are
// loaded only with the module, when text is first recognised, rather than by
// every start of the program. Nothing crosses the module's edge but plain
// values: no exception, no object of ours.

#include "platform/ocr/TextRecognition.h"

#include <QImage>

#include <string>
#include <vector>

namespace quillmark {

enum class EngineOutcome : int { recognized = 0, cancelled = 1, failed = 2 };

// `gray` is an 8-bit grayscale image; `cancelled(context)` is polled while
// the engine runs. On failure `error` says why.
using RecognizeFunction = EngineOutcome (*)(const QImage& gray, double density,
                                            bool (*cancelled)(void*), void* context,
                                            std::vector<RecognizedTextLine>& lines,
                                            std::string& error);

inline constexpr const char* recognizeSymbol = "quillmarkRecognizeTextLines";
inline constexpr const char* engineModuleName = "libquillmark_ocr_engine.so";

}  // namespace quillmark
