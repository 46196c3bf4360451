#pragma once

// The header of the editor window: the surface its content sits on, whose
// tint paints the window background and the header material across the top
// band, and which accepts files dropped onto the window (handed to the
// window when it is an EditorDropTarget; refused otherwise). The hairline is
// the thin line under the header.

#include "app/chrome/EditorSurface.h"

#include <QWidget>

namespace quillmark {

class EditorDropTarget;

// Implemented by a window whose content starts below a header band: the
// band's height in points.
class EditorHeaderLayout {
 public:
  virtual ~EditorHeaderLayout() = default;
  virtual double headerBandHeight() const = 0;
};

class EditorHeaderTint : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  explicit EditorHeaderTint(QWidget* parent = nullptr);
  // The band the header material covers: from the top down to where the
  // window's content layout starts, or the top 78 points without such a
  // window.
  QRectF headerBand() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class EditorHeaderSurface : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  explicit EditorHeaderSurface(QWidget* parent = nullptr);
  EditorHeaderTint* tint() const { return m_tint; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  EditorDropTarget* dropTarget() const;
  // Whether the drag is one the window would take; sets the drop action.
  bool evaluate(QDropEvent* event);

  EditorHeaderTint* m_tint;
};

class EditorHeaderHairline : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  explicit EditorHeaderHairline(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillmark
