#pragma once
// The export form's own views: the pop-up of the image size and the folder,
// the preview of the encoded result on a checkerboard, and the spinner shown
// while a preview is computed.
#include "app/chrome/HandCursorPopUpButton.h"

#include <QImage>
#include <QPushButton>
#include <QWidget>

class QTimer;

namespace quillmark {

// A rounded field with its title and a chevron drawn by the view; the title
// never runs under the chevron and is elided in the middle.
class ExportPopup : public HandCursorPopUpButton {
 public:
  explicit ExportPopup(QWidget* parent = nullptr);

  // Where the title is drawn within `frame`.
  static QRectF titleRect(const QRectF& frame, const QRectF& bounds);
  // The chevron's opacity: 1 enabled, 0.35 disabled.
  static double chevronOpacity(bool enabled) { return enabled ? 1.0 : 0.35; }

 protected:
  void drawRect(QPainter& painter) override;
};

class ExportPreviewImage : public QWidget {
 public:
  using QWidget::QWidget;

  const QImage& image() const { return m_image; }
  void setImage(QImage image);

  // The rectangle the image is drawn in: scaled to fit inside the bounds
  // less 14 on each side and 18 above and below, centred, never rounded.
  static QRectF drawnRect(const QSizeF& bounds, const QSize& image);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage m_image;
};

// The form's push buttons: a rounded raised field, or the system blue with
// white text for the one that saves.
class ExportButton : public QPushButton {
 public:
  enum class Style : int { standard = 0, primary = 1 };
  ExportButton(const QString& title, Style style, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Style m_style;
};

// A small indeterminate spinner, hidden while stopped.
class ExportSpinner : public QWidget {
 public:
  explicit ExportSpinner(QWidget* parent = nullptr);
  void startAnimation();
  void stopAnimation();
  bool isAnimating() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTimer* m_timer = nullptr;
  int m_step = 0;
};

}  // namespace quillmark
