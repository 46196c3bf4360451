#pragma once

// The welcome window's large drawn button: a rounded card with a coloured
// symbol (in a tinted tile when it has a subtitle), a title, an optional
// subtitle, and at the right a key cap with its shortcut or a chevron.
// Every measure is multiplied by `scale`, which the welcome layout sets.

#include "app/chrome/EditorSurface.h"

#include <QAbstractButton>
#include <QFont>
#include <QRectF>

namespace quillmark {

class WelcomeActionButton : public RedrawsOnAppearanceChange<QAbstractButton> {
 public:
  WelcomeActionButton(const QString& title, const QString& symbol, const QString& subtitle,
                      QWidget* parent = nullptr);

  // Plain fields: whoever changes one calls update().
  QString subtitle;
  QString shortcut;
  QString symbol;
  bool emphasized = false;

  double scale() const { return m_scale; }
  void setScale(double scale);

  // Fonts and places for a button of that size and scale.
  struct Metrics {
    QFont titleFont;
    QFont subtitleFont;
    QFont keycapFont;
    QRectF iconSquare;
    double textX = 0;
    // Null without a key cap.
    QRectF keycap;
    // Null without a chevron.
    QRectF chevron;
    // The line boxes of the texts as drawn; null for a text not there.
    QRectF titleText;
    QRectF subtitleText;
    QRectF keycapText;
  };
  Metrics metrics() const;
  static Metrics metricsFor(QSizeF size, double scale, const QString& title,
                            const QString& subtitle, const QString& shortcut,
                            const QString& symbol);
  // Title size in logical pixels, as the fonts were asked for.
  static double titleSize(double scale, bool hasSubtitle);
  static double subtitleSize(double scale);
  static double keycapSize(double scale);

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;

 private:
  double m_scale = 1.0;
};

}  // namespace quillmark
