#pragma once

// The hint over a window while a dragged image or PDF would be taken: a
// translucent sheet over the content with a centred card. The welcome window
// makes it for importing; the editor for replacing its image, which also
// dims the window and keeps the card light in the dark appearance. It never
// takes mouse events; its owner drives the hidden flag and the frame.

#include <QRectF>
#include <QWidget>

class QLabel;

namespace quillmark {

class ImageImportDropCard;

class ImageImportDropOverlay : public QWidget {
 public:
  explicit ImageImportDropOverlay(bool replacesCurrentImage, QWidget* parent = nullptr);

  // The card's frame in an overlay of that size: at most 440 wide and 310
  // high, 24 clear of every edge, about 0.71 as high as wide, centred.
  static QRectF cardFrame(QSizeF overlay);

  QString title() const;
  QString message() const;
  QString detail() const;

  ImageImportDropCard& card() const { return *m_card; }
  QWidget& dimming() const { return *m_dimming; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool m_replaces;
  QWidget* m_dimming;
  ImageImportDropCard* m_card;
};

class ImageImportDropCard : public QWidget {
 public:
  // Where everything lies in a card of that size, k = min(width / 440, 1).
  struct Layout {
    QRectF photo;
    QRectF pdf;
    QRectF title;
    QRectF subtitle;
    QRectF undoHint;
    double titleSize = 0;
    double subtitleSize = 0;
    double undoHintSize = 0;
  };
  static Layout layoutFor(QSizeF card, bool showsUndoHint);

  ImageImportDropCard(bool replacesCurrentImage, QWidget* parent = nullptr);

  QLabel& titleLabel() const { return *m_title; }
  QLabel& subtitleLabel() const { return *m_subtitle; }
  QLabel& undoHintLabel() const { return *m_undoHint; }
  const Layout& currentLayout() const { return m_layout; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyLayout();
  void applyColors();

  bool m_replaces;
  QLabel* m_title;
  QLabel* m_subtitle;
  QLabel* m_undoHint;
  Layout m_layout;
};

// An alert titled with the product name: a sheet on the window, or
// application-modal without one.
void showAlert(const QString& message, QWidget* window);

}  // namespace quillmark
