/*
 * Reduces an image to 8-bit gray, hands it to the engine function looked up in the loaded module,
 * and turns the outcome code and error string that come back into a result or an exception.
 */
#include "platform/ocr/TextRecognition.h"

#include "platform/modules/LoadableModule.h"
#include "platform/ocr/TesseractEngine.h"
#include "platform/tasks/CancellationError.h"

#include <stdexcept>
#include <string>

namespace quillmark {

namespace {

// Loaded once for the process, on first use; never unloaded, as its threads'
// engines live as long as their threads.
RecognizeFunction engine() {
  static const RecognizeFunction function = reinterpret_cast<RecognizeFunction>(
      LoadableModule::entryPoint(engineModuleName, QUILLMARK_OCR_ENGINE_BUILD_PATH,
                                 recognizeSymbol));
  // A null lookup is kept by the static as well, so each later call throws here without trying the
  // load again.
  if (!function) throw std::runtime_error("The text recognizer is not installed.");
  return function;
}

// Undoes the const_cast made for the engine's untyped context pointer; the token is only read.
bool cancelRequested(void* token) {
  return static_cast<const CancellationToken*>(token)->isCancelled();
}

}  // namespace

std::vector<RecognizedTextLine> recognizeTextLines(const QImage& image, double density,
                                                   const CancellationToken& token) {
  token.throwIfCancelled();
  // An empty image is no error: it yields no lines, and the module is not loaded for it.
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  if (gray.isNull()) throw std::runtime_error("The image could not be prepared for recognition.");

  std::vector<RecognizedTextLine> lines;
  std::string error;
  switch (engine()(gray, density, &cancelRequested, const_cast<CancellationToken*>(&token), lines,
                   error)) {
    case EngineOutcome::recognized:
      return lines;
    case EngineOutcome::cancelled:
      throw CancellationError();
    case EngineOutcome::failed:
      break;
  }
  // Lines gathered before a failure part way through are dropped with the local vector.
  throw std::runtime_error(error.empty() ? "Text recognition failed." : error);
}

}  // namespace quillmark
