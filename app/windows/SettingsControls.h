#pragma once

// The settings window's own controls: the six-style button, the page
// background with its cards, lines and section icons, and the small drawn
// views beside them. Every one is drawn in code in top-left coordinates and
// repaints in the new colours when its appearance changes.

#include "app/chrome/EditorSurface.h"
#include "app/chrome/SidebarChoiceButton.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <utility>
#include <vector>

class QPainter;
class QScrollArea;

namespace quillmark {

class SettingsButton : public SidebarChoiceButton {
  Q_OBJECT

 public:
  enum class Style : int { link = 0, primary, outlined, navigation, appearance, icon };

  explicit SettingsButton(const QString& title, QWidget* parent = nullptr);

  Style style() const { return m_style; }
  void setStyle(Style style);
  const QString& subtitle() const { return m_subtitle; }
  void setSubtitle(const QString& subtitle) { m_subtitle = subtitle; }
  const QString& symbol() const { return m_symbol; }
  void setSymbol(const QString& symbol) { m_symbol = symbol; }
  bool selected() const { return m_selected; }
  void setSelected(bool selected) { m_selected = selected; }
  bool showsTrailingArrow() const { return m_showsTrailingArrow; }
  void setShowsTrailingArrow(bool shows) { m_showsTrailingArrow = shows; }
  bool underlinesTitle() const { return m_underlinesTitle; }
  void setUnderlinesTitle(bool underlines) { m_underlinesTitle = underlines; }
  double scale() const { return m_scale; }
  void setScale(double scale);
  int tag() const { return m_tag; }
  void setTag(int tag) { m_tag = tag; }

  // An appearance choice narrower than this stacks its parts centred.
  static constexpr double narrowAppearanceWidth = 190;

 protected:
  void drawRect(QPainter& painter) override;

 private:
  void drawNavigation(QPainter& painter, double alpha) const;
  void drawAppearance(QPainter& painter) const;
  void drawIcon(QPainter& painter, double alpha) const;

  Style m_style = Style::link;
  QString m_subtitle;
  QString m_symbol;
  bool m_selected = false;
  bool m_showsTrailingArrow = false;
  bool m_underlinesTitle = false;
  double m_scale = 1;
  int m_tag = 0;
};

// Redraws itself whenever its effective appearance changes.
class SettingsDrawnView : public RedrawsOnAppearanceChange<QWidget> {
 public:
  explicit SettingsDrawnView(QWidget* parent = nullptr);

 protected:
  virtual void draw(QPainter& painter) = 0;
  void paintEvent(QPaintEvent* event) override;
};

class SettingsPageView : public SettingsDrawnView {
 public:
  explicit SettingsPageView(QWidget* parent = nullptr);

  std::vector<QRectF> cards;
  std::vector<QRectF> lines;
  std::vector<std::pair<QString, QRectF>> icons;
  double scale = 1;
  bool elevated = false;
  bool roundedSectionIcons = false;

  // Back to the empty page: nothing drawn, scale 1, flat style.
  void reset();

 protected:
  void draw(QPainter& painter) override;
};

class SettingsAccentTile : public SettingsDrawnView {
 public:
  SettingsAccentTile(QString symbol, QColor color, QWidget* parent = nullptr);
  const QString& symbol() const { return m_symbol; }

 protected:
  void draw(QPainter& painter) override;

 private:
  QString m_symbol;
  QColor m_color;
};

class SettingsMarkupPreview : public SettingsDrawnView {
 public:
  using SettingsDrawnView::SettingsDrawnView;

 protected:
  void draw(QPainter& painter) override;
};

class SettingsAppearanceNote : public SettingsDrawnView {
 public:
  using SettingsDrawnView::SettingsDrawnView;
  static QString text() { return QStringLiteral("A workspace\nthat feels like you."); }

 protected:
  void draw(QPainter& painter) override;
};

class SettingsAppIcon : public SettingsDrawnView {
 public:
  using SettingsDrawnView::SettingsDrawnView;

 protected:
  void draw(QPainter& painter) override;
};

namespace SettingsThemeArtwork {
// The preview of appearance choice `tag` (0 light, 1 dark, 2 both halves).
void draw(QPainter& painter, int tag, const QRectF& rect);
}  // namespace SettingsThemeArtwork

namespace SettingsDrawing {
// A gradient filling `rect` from `top` at its top edge to `bottom` at its bottom.
QLinearGradient vertical(const QRectF& rect, const QColor& top, const QColor& bottom);
// The system symbol tinted one colour, square and centred in `rect`.
void drawSymbol(QPainter& painter, const QString& name, const QRectF& rect, const QColor& tint);
// A scroll area as these windows use it: no frame and no background of its
// own, no horizontal scroller, and a thin vertical one only while needed.
void styleScrollArea(QScrollArea& scroll);
// The width the thin scroller takes at the right edge.
inline constexpr int scrollerWidth = 10;
}  // namespace SettingsDrawing

}  // namespace quillmark
