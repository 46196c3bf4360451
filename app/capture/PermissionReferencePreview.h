#pragma once

// A cropped reference screenshot of the settings pane, the application's
// switch circled; without a readable screenshot, a line of text in its place.
// The screenshot is read and cropped at most once per URL, while drawing.

#include "app/capture/PermissionStyledView.h"

#include <QImage>
#include <QRectF>
#include <QUrl>

#include <functional>
#include <optional>

namespace quillmark {

class PermissionReferencePreview : public PermissionStyledView {
 public:
  explicit PermissionReferencePreview(QWidget* parent = nullptr);

  // The full screenshot's location; nothing by default.
  std::function<std::optional<QUrl>()> imageURL = [] { return std::optional<QUrl>(); };

  const std::optional<QUrl>& cachedURL() const { return m_cachedURL; }
  const std::optional<QImage>& sample() const { return m_sample; }

  // Asks imageURL and loads and crops a new answer (what a draw does first).
  void updateSample();

  // The switch row of a full screenshot of `size` pixels, widened to whole pixels.
  static QRect cropRect(QSize size);
  // Where a sample of `sampleSize` is drawn inside the ground `ground`, and
  // the oval that circles the switch in it.
  static QRectF drawnRect(const QRectF& ground, QSizeF sampleSize);
  static QRectF switchCircle(const QRectF& drawn);

  static QString accessibilityLabel();
  static QString placeholderText();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<QUrl> m_cachedURL;
  std::optional<QImage> m_sample;
};

}  // namespace quillmark
