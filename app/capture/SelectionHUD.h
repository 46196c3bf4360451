#pragma once

// A small floating capsule over the selection overlay: a main text and an
// optional second one right of a divider, white on a dark rounded capsule.
// Painted, without blur; opaque under reduced transparency, with a firmer
// border under increased contrast. Clicks pass through to the view beneath.

#include "platform/geometry/Rect.h"
#include "platform/geometry/Size.h"

#include <QFont>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

namespace quillmark {

class SelectionHUD final : public QWidget {
 public:
  static constexpr double height = 34;
  static constexpr double cornerRadius = 17;

  explicit SelectionHUD(QWidget* parent);
  ~SelectionHUD() override;

  // Sets the texts and resizes the capsule; nothing changes when the texts
  // are the ones shown.
  void show(const QString& primary, const std::optional<QString>& secondary, bool monospaced);

  // The capsule's size in points, without its shadow.
  Size capsuleSize() const { return m_size; }
  // Where the capsule sits, in the parent's y-up points (bottom-left origin).
  void place(const Rect& frame, double parentHeight);
  const Rect& capsuleFrame() const { return m_frame; }

  const QString& contents() const { return m_contents; }
  bool hasSecondary() const { return m_hasSecondary; }
  QString primaryText() const { return m_primary; }
  QString secondaryText() const { return m_secondary; }
  bool isMonospaced() const { return m_monospaced; }
  bool opaqueBackground() const { return m_opaqueBackground; }
  double borderWidth() const { return m_borderWidth; }
  // Label frames within the capsule (y-up points), as laid out by show().
  Rect primaryFrame() const { return m_primaryFrame; }
  Rect secondaryFrame() const { return m_secondaryFrame; }
  Rect dividerFrame() const { return m_dividerFrame; }

  void applyAccessibilityOptions();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double textWidth(const QString& text, const QFont& font) const;
  void drawText(class QPainter& painter, const QString& text, const QFont& font,
                const Rect& frame) const;

  QString m_primary;
  QString m_secondary;
  QString m_contents;
  bool m_hasSecondary = false;
  bool m_monospaced = false;
  bool m_opaqueBackground = false;
  double m_borderWidth = 0.5;
  QFont m_primaryFont;
  QFont m_secondaryFont;
  Size m_size{32, height};
  Rect m_frame;
  Rect m_primaryFrame;
  Rect m_secondaryFrame;
  Rect m_dividerFrame;
};

}  // namespace quillmark
