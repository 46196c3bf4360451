#pragma once

// Overlay scrollers for a scroll area (the magnified view, the inspector's
// options): thin rounded thumbs over its right and bottom edges that show
// while it scrolls or zooms and fade out shortly after. They take no room and
// let every click through. The owner keeps them over the area's viewport.

#include <QWidget>

class QAbstractScrollArea;
class QVariantAnimation;

namespace quillmark {

class ScrollIndicators : public QWidget {
 public:
  ScrollIndicators(QAbstractScrollArea& scrollArea, QWidget* parent);

  // Shows the thumbs (when there is anything to scroll) and starts the fade.
  void flash();
  double opacity() const { return m_opacity; }
  // The thumbs in this widget's coordinates; empty when not scrollable.
  QRectF horizontalThumb() const;
  QRectF verticalThumb() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QAbstractScrollArea& m_scrollArea;
  QVariantAnimation* m_fade = nullptr;
  double m_opacity = 0;
};

}  // namespace quillmark
