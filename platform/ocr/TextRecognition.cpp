#include "platform/ocr/TextRecognition.h"

#include "platform/tasks/CancellationError.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace quillmark {

namespace {

// Loading the English model takes a good part of a recognition, so each
// thread keeps its engine.
tesseract::TessBaseAPI& engine() {
  thread_local std::unique_ptr<tesseract::TessBaseAPI> api = [] {
    auto made = std::make_unique<tesseract::TessBaseAPI>();
    if (made->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return decltype(made)();
    made->SetPageSegMode(tesseract::PSM_AUTO);
    // The engine reports layout guesses on standard error; they mean nothing to
    // the user.
    made->SetVariable("debug_file", "/dev/null");
    return made;
  }();
  if (!api) throw std::runtime_error("The text recognizer could not load its English model.");
  return *api;
}

bool cancelRequested(void* token, int) {
  return static_cast<const CancellationToken*>(token)->isCancelled();
}

QRectF unitBox(int left, int top, int right, int bottom, int width, int height) {
  return QRectF(double(left) / width, double(top) / height, double(right - left) / width,
                double(bottom - top) / height);
}

}  // namespace

std::vector<RecognizedTextLine> recognizeTextLines(const QImage& image, double density,
                                                   const CancellationToken& token) {
  token.throwIfCancelled();
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
  if (gray.isNull()) throw std::runtime_error("The image could not be prepared for recognition.");

  tesseract::TessBaseAPI& api = engine();
  api.SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
  const double ppi = std::isfinite(density) && density > 0 ? 72 * density : 72;
  api.SetSourceResolution(int(std::lround(std::clamp(ppi, 70.0, 2400.0))));
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = &cancelRequested;
  monitor.cancel_this = const_cast<CancellationToken*>(&token);
  const int status = api.Recognize(&monitor);
  if (token.isCancelled()) {
    api.Clear();
    throw CancellationError();
  }
  if (status != 0) {
    api.Clear();
    throw std::runtime_error("Text recognition failed.");
  }

  std::vector<RecognizedTextLine> lines;
  std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
  const int width = gray.width();
  const int height = gray.height();
  if (iterator) {
    do {
      int left = 0, top = 0, right = 0, bottom = 0;
      if (!iterator->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom)) continue;
      RecognizedTextLine line;
      line.bounds = unitBox(left, top, right, bottom, width, height);
      line.confidence = iterator->Confidence(tesseract::RIL_TEXTLINE) / 100.0;
      do {
        if (iterator->Empty(tesseract::RIL_WORD)) continue;
        if (iterator->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom)) {
          line.words.push_back(unitBox(left, top, right, bottom, width, height));
        }
      } while (!iterator->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
               iterator->Next(tesseract::RIL_WORD));
      lines.push_back(std::move(line));
    } while (iterator->Next(tesseract::RIL_TEXTLINE));
  }
  api.Clear();
  return lines;
}

}  // namespace quillmark
