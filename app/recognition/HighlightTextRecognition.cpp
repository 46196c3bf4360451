#include "app/recognition/HighlightTextRecognition.h"

#include "platform/geometry/QtGeometry.h"

#include <algorithm>

namespace quillmark {

namespace HighlightTextRecognition {

std::vector<HighlightTextLine> linesFrom(const std::vector<RecognizedTextLine>& recognized,
                                         const CancellationToken& token) {
  token.throwIfCancelled();
  const std::size_t kept = std::min(recognized.size(), maximumLines);
  std::size_t total = 0;
  std::vector<HighlightTextLine> lines;
  for (std::size_t index = 0; index < kept; ++index) {
    token.throwIfCancelled();
    if (total >= maximumWords) continue;
    const RecognizedTextLine& observation = recognized[index];
    if (!(observation.confidence >= minimumConfidence)) continue;
    HighlightTextLine line;
    for (const QRectF& word : observation.words) {
      if (line.words.size() < std::min(maximumWordsPerLine, maximumWords - total)) {
        line.words.push_back(fromQt(word));
      }
    }
    if (line.words.empty()) line.words.push_back(fromQt(observation.bounds));
    total += line.words.size();
    std::stable_sort(line.words.begin(), line.words.end(),
                     [](const Rect& a, const Rect& b) { return a.minX() < b.minX(); });
    lines.push_back(std::move(line));
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const HighlightTextLine& a, const HighlightTextLine& b) {
                     const Rect ab = a.bounds();
                     const Rect bb = b.bounds();
                     if (ab.midY() != bb.midY()) return ab.midY() < bb.midY();
                     return ab.minX() < bb.minX();
                   });
  return lines;
}

std::vector<HighlightTextLine> recognize(const QImage& image, double density,
                                         const CancellationToken& token) {
  token.throwIfCancelled();
  const std::vector<RecognizedTextLine> recognized = recognizeTextLines(image, density, token);
  token.throwIfCancelled();
  return linesFrom(recognized, token);
}

}  // namespace HighlightTextRecognition

HighlightRecognitionQueue& HighlightRecognitionQueue::shared() {
  static HighlightRecognitionQueue* const queue = new HighlightRecognitionQueue();
  return *queue;
}

HighlightRecognitionQueue::HighlightRecognitionQueue() : m_executor("highlight-recognition") {}

std::vector<HighlightTextLine> HighlightRecognitionQueue::perform(
    const QImage& image, double density, const HighlightRecognizer& recognizer,
    const CancellationToken& token) {
  token.throwIfCancelled();
  return recognizer(image, density, token);
}

}  // namespace quillmark
