#pragma once

// A transient popover: a frameless tool window anchored to a rectangle of a
// widget, shown on a preferred edge of it (the opposite edge when the
// preferred one would leave the screen), sized to its content size. It
// closes on a press anywhere outside it (except in a companion window its
// content opened, such as the colour panel), when the application goes
// inactive, on Escape, on `close` and on `performClose`; `onWillClose` runs
// exactly once for every close, whatever ended it. A press on the anchor
// that closes it goes no further, so clicking the anchor again toggles it
// off instead of reopening it.

#include "app/chrome/EditorSurface.h"

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace quillmark {

// `left`: beside the anchor, centred on it (the right when the left has no
// room).
enum class PopoverEdge { below, above, left };

class PopoverHost : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  explicit PopoverHost(QWidget* parent = nullptr);
  ~PopoverHost() override;

  void setContent(QWidget* content);
  QWidget* content() const { return m_content; }
  QSize contentSize() const { return m_contentSize; }
  void setContentSize(QSize size);

  // Shows the popover next to `anchorRect` (in `anchor`'s coordinates).
  void showRelativeTo(QWidget& anchor, const QRect& anchorRect, PopoverEdge edge);
  bool isShown() const { return m_shown; }
  QWidget* anchor() const { return m_anchor; }
  // Closes as the user would (the same as `close` here; kept for callers
  // that toggle).
  void performClose();

  std::function<void()> onWillClose;
  // Whether a press in that window leaves the popover open.
  std::function<bool(const QWidget& window)> isCompanionWindow;

  // Where the popover goes for an anchor rectangle in global coordinates on
  // a screen of `available` geometry.
  static QPoint placement(const QRect& anchorGlobal, QSize size, const QRect& available,
                          PopoverEdge edge);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void finishClose();

  QWidget* m_content = nullptr;
  QSize m_contentSize{344, 150};
  QPointer<QWidget> m_anchor;
  QRect m_anchorRect;
  bool m_shown = false;
};

}  // namespace quillmark
