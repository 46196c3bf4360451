// Built as a module of its own: see TesseractEngine.h.
#include "platform/ocr/TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

namespace quillmark {

namespace {

// Loading the English model takes a good part of a recognition, so each
// thread keeps its engine.
tesseract::TessBaseAPI* engine() {
  thread_local std::unique_ptr<tesseract::TessBaseAPI> api = [] {
    auto made = std::make_unique<tesseract::TessBaseAPI>();
    if (made->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return decltype(made)();
    made->SetPageSegMode(tesseract::PSM_AUTO);
    // The engine reports layout guesses on standard error; they mean nothing to
    // the user.
    made->SetVariable("debug_file", "/dev/null");
    return made;
  }();
  return api.get();
}

struct Cancellation {
  bool (*cancelled)(void*);
  void* context;
};

bool cancelRequested(void* cancellation, int) {
  const auto* check = static_cast<const Cancellation*>(cancellation);
  return check->cancelled(check->context);
}

QRectF unitBox(int left, int top, int right, int bottom, int width, int height) {
  return QRectF(double(left) / width, double(top) / height, double(right - left) / width,
                double(bottom - top) / height);
}

EngineOutcome recognize(const QImage& gray, double density, bool (*cancelled)(void*),
                        void* context, std::vector<RecognizedTextLine>& lines,
                        std::string& error) {
  // The engine asks for several threads per page and they spin while they
  // wait for one another: on a busy machine a page of a second's work then
  // takes minutes. Held to this thread (no level of parallel work is active),
  // a page takes its second; pages still run side by side on the pool.
  omp_set_max_active_levels(0);
  tesseract::TessBaseAPI* api = engine();
  if (!api) {
    error = "The text recognizer could not load its English model.";
    return EngineOutcome::failed;
  }
  api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
  const double ppi = std::isfinite(density) && density > 0 ? 72 * density : 72;
  api->SetSourceResolution(int(std::lround(std::clamp(ppi, 70.0, 2400.0))));
  Cancellation cancellation{cancelled, context};
  tesseract::ETEXT_DESC monitor;
  monitor.cancel = &cancelRequested;
  monitor.cancel_this = &cancellation;
  const int status = api->Recognize(&monitor);
  if (cancelled(context)) {
    api->Clear();
    return EngineOutcome::cancelled;
  }
  if (status != 0) {
    api->Clear();
    error = "Text recognition failed.";
    return EngineOutcome::failed;
  }

  std::unique_ptr<tesseract::ResultIterator> iterator(api->GetIterator());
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
  api->Clear();
  return EngineOutcome::recognized;
}

}  // namespace

}  // namespace quillmark

extern "C" __attribute__((visibility("default"))) quillmark::EngineOutcome
quillmarkRecognizeTextLines(const QImage& gray, double density, bool (*cancelled)(void*),
                            void* context, std::vector<quillmark::RecognizedTextLine>& lines,
                            std::string& error) {
  // Nothing may leave the module as an exception.
  try {
    return quillmark::recognize(gray, density, cancelled, context, lines, error);
  } catch (const std::exception& failure) {
    error = failure.what();
  } catch (...) {
    error = "Text recognition failed.";
  }
  return quillmark::EngineOutcome::failed;
}

static_assert(std::is_same_v<decltype(&quillmarkRecognizeTextLines), quillmark::RecognizeFunction>);
