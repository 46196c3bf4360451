#pragma once

// Where the highlight tool's text comes from: recognised lines of the image
// as word boxes in unit coordinates, bounded in size, cancellable, in reading
// order; and the one queue through which every recognition of the
// application runs, one at a time.

#include "app/model/HighlightTextLine.h"
#include "platform/ocr/TextRecognition.h"
#include "platform/tasks/CancellationToken.h"
#include "platform/tasks/SerialExecutor.h"

#include <QImage>

#include <functional>
#include <vector>

namespace quillmark {

namespace HighlightTextRecognition {

constexpr std::size_t maximumLines = 1024;
constexpr std::size_t maximumWordsPerLine = 512;
constexpr std::size_t maximumWords = 20000;
constexpr double minimumConfidence = 0.2;

// The engine's lines turned into highlight lines: the first 1024 lines, none
// below the confidence cut, at most 512 words a line and 20,000 in all (a
// line without words is one word of its own bounds), words left to right and
// lines in reading order. Throws CancellationError when cancelled before a
// line.
std::vector<HighlightTextLine> linesFrom(const std::vector<RecognizedTextLine>& recognized,
                                         const CancellationToken& token);

// Recognises `image` (pixels per point `density`).
std::vector<HighlightTextLine> recognize(const QImage& image, double density,
                                         const CancellationToken& token);

}  // namespace HighlightTextRecognition

// Callable from any thread.
using HighlightRecognizer = std::function<std::vector<HighlightTextLine>(
    const QImage&, double density, const CancellationToken&)>;

class HighlightRecognitionQueue {
 public:
  static HighlightRecognitionQueue& shared();

  // `co_await queue.run(...)` recognises on the queue's thread and resumes on
  // the main thread with the lines, or rethrows the recognizer's failure.
  auto run(QImage image, double density, HighlightRecognizer recognizer, CancellationToken token) {
    return m_executor.run(&HighlightRecognitionQueue::perform, std::move(image), density,
                          std::move(recognizer), std::move(token));
  }

 private:
  HighlightRecognitionQueue();
  static std::vector<HighlightTextLine> perform(const QImage& image, double density,
                                                const HighlightRecognizer& recognizer,
                                                const CancellationToken& token);
  SerialExecutor m_executor;
};

}  // namespace quillmark
