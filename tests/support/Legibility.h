#pragma once

// Whether the texts a view draws can be read: every text item the view and
// its children paint is located by recording the paint calls, and its
// contrast is measured on the pixels actually drawn there (the text's
// darkest or lightest ink against the dominant background colour of its
// box), not on the colours the palette asks for.

#include "platform/appearance/Appearance.h"

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace quillmark::test {

struct DrawnText {
  QString text;
  QString painter;  // class and object name of the widget that drew it
  QRect box;        // in the root's coordinates, clipped to what is shown
  double pixelSize = 0;
  bool bold = false;
  bool disabled = false;
  double contrast = 0;
  double required = 0;
};

// WCAG's contrast ratio of two opaque colours, 1 … 21.
double contrastRatio(unsigned int rgb1, unsigned int rgb2);

// Every text the widget draws, measured on its grab. The widget is laid out
// and polished first; hidden children draw nothing. A widget whose property
// "sampleArtwork" is true draws samples of document content (a style's
// miniature), which are not interface text; its children still count.
std::vector<DrawnText> measureDrawnTexts(QWidget& root);

// One line for each text below its required contrast (4.5:1, 3:1 for large
// text, 2:1 for disabled text); empty when all are legible. `where` names
// the view in the lines.
std::vector<std::string> illegibleTexts(QWidget& root, const std::string& where);

// The lines above as one failure message: their count, then one a line.
std::string illegibleReport(const std::vector<std::string>& lines);

// How the view comes to its appearance: built in it, or built in the other
// one and switched after it has painted.
enum class AppearanceArrival { started, switched };
// Whether the view is shown inside a plain window or is a window itself.
enum class Hosting { inWindow, ownWindow };

struct LegibilityCase {
  Appearance appearance;
  AppearanceArrival arrival;
};
// Light and dark, each started and switched.
const std::vector<LegibilityCase>& everyLegibilityCase();
std::string describe(const LegibilityCase& legibilityCase);

// For views that are not windows of their own (sheets, popovers): the
// desktop is put in the appearance other than the case's and `window` in the
// one the case starts in; `arrive` then gives the window the case's one.
Appearance startingAppearance(const LegibilityCase& legibilityCase);
void startIn(QWidget& window, const LegibilityCase& legibilityCase);
void arrive(QWidget& window, const LegibilityCase& legibilityCase);

// The view `build` makes for the appearance it starts in is shown in the
// case's appearance, given to its window as the application's windows get
// theirs, while the desktop's is the other one (so a colour resolved against
// the application instead of the window shows); then its texts are checked.
// A hosted view fills a window of `size` that takes it over; a window stays
// the caller's and is resized to `size` unless that is empty.
std::vector<std::string> illegibleTexts(const std::function<QWidget*(Appearance)>& build,
                                        const LegibilityCase& legibilityCase, Hosting hosting,
                                        QSize size, const std::string& where);

}  // namespace quillmark::test
