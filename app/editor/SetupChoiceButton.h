#pragma once

// A choice card of the setup wizard, working as a radio button whose state
// the wizard sets: a backdrop card shows a small mock-up of a screenshot on
// a colourful backdrop or on none; an arrow card a real arrow drawn by the
// renderer in its preset's style. The selected card is tinted and checked.

#include "app/chrome/EditorSurface.h"
#include "app/model/ArrowPreset.h"

#include <QAbstractButton>
#include <QImage>

#include <optional>

namespace quillmark {

struct Annotation;

class SetupChoiceButton : public RedrawsOnAppearanceChange<QAbstractButton> {
 public:
  struct Choice {
    enum class Kind : int { background = 0, arrow = 1 };
    Kind kind = Kind::background;
    bool withBackground = true;
    ArrowPreset arrow = ArrowPreset::basic;

    bool operator==(const Choice&) const = default;
    static Choice background(bool with) { return {Kind::background, with, ArrowPreset::basic}; }
    static Choice arrowPreset(ArrowPreset preset) { return {Kind::arrow, false, preset}; }
  };

  SetupChoiceButton(const Choice& choice, int tag, QWidget* parent = nullptr);

  const Choice& choice() const { return m_choice; }
  int tag() const { return m_tag; }
  bool isOn() const { return m_on; }
  void setOn(bool on);

  static QString title(const Choice& choice);
  static QString accessibilityHelp(const Choice& choice);
  QString title() const { return title(m_choice); }
  void updateAccessibility();

  // The arrow an arrow card draws in a card `width` wide.
  static Annotation previewArrow(ArrowPreset preset, double width);

  // The photo of the mock-up: a crop of the demo image among the resources,
  // read once per process; none without that file.
  static const std::optional<QImage>& demoCrop();
  // Where the demo image is, only ever among the resources; empty without it.
  static QString demoImagePath();
  // The crop of the image at `path`, or none when it cannot be read.
  static std::optional<QImage> makeDemoCrop(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Choice m_choice;
  int m_tag;
  bool m_on = false;
};

}  // namespace quillmark
