#pragma once

// One block of an inspector: a vertical stack of rows inside either a framed
// card (fill, border, rounded corners, padding) or a plain section that is
// set apart from the section above by a separator line.

#include "app/chrome/EditorSurface.h"

#include <QFrame>

class QVBoxLayout;

namespace quillmark {

class InspectorCard : public RedrawsOnAppearanceChange<QFrame> {
  Q_OBJECT

 public:
  enum class Presentation { card, section };

  // A section ignores the padding: its rows start at its edges.
  InspectorCard(Presentation presentation, double spacing, double padding,
                QWidget* parent = nullptr);

  // The content stack callers add their rows to.
  QVBoxLayout* groups() const { return m_groups; }
  Presentation presentation() const { return m_presentation; }
  double padding() const { return m_padding; }

  // A title row (13-point semibold; 11 with an accessory, which sits at the
  // trailing end), then the detail text below it when given.
  void addHeader(const QString& title, const QString& detail = {}, QWidget* accessory = nullptr);
  // Appends the card to the inspector's outer stack; a section after other
  // views gets a separator with `spacing` above and below it.
  void addToStack(QVBoxLayout* stack, double spacing);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Presentation m_presentation;
  double m_padding;
  QVBoxLayout* m_groups;
};

// The thin line between inspector sections.
class InspectorSeparator : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  explicit InspectorSeparator(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillmark
