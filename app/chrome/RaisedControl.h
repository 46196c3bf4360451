#pragma once

// The kit's shared drawing: the dark-appearance test, the raised look of
// popups, tracks, panels and buttons, the selection chip behind selected
// controls, the content tint of choice controls and the workspace fill.
// Everything chooses its light or dark recipe from the appearance current
// for drawing (DrawingAppearanceScope).

#include <QColor>
#include <QRectF>

#include <cstddef>
#include <functional>
#include <string>

class QPainter;
class QPainterPath;
class QWidget;

namespace quillmark {

bool isDarkEditorAppearance();

void drawRaisedControl(QPainter& painter, const QPainterPath& path);
void drawDarkRaisedControl(QPainter& painter, const QPainterPath& path);
void drawLightRaisedControl(QPainter& painter, const QPainterPath& path);

// A shadowed raised panel over `rect` inset by 2, corners of `radius`.
void drawRaisedPanel(QPainter& painter, bool highlighted, const QRectF& rect, double radius);

// The chip behind a selected control or segment.
void drawSelectionChip(QPainter& painter, bool enabled, bool pressed, const QRectF& rect);

// The content colour of choice controls.
QColor editorControlTint(bool selected, bool enabled);

// Raised panels, raised controls and selection chips are drawn once into a
// bitmap per shape, appearance, state and device scale and then blitted.
namespace RaisedControlCache {
void setEnabled(bool enabled);  // off: every call draws directly
void clear();
std::size_t count();
}  // namespace RaisedControlCache

// Draws `recipe`, which stays within `area`, from a bitmap kept under `key`
// (with the area's size, the device scale and the sub-pixel phase added).
// Only a painter that maps points to device pixels by a translation, at full
// opacity and drawing over, uses the bitmap: the pixels are the same, and a
// repaint blits instead of blurring, filling and stroking again. Any other
// painter gets the recipe directly.
void drawCachedControl(QPainter& painter, const QRectF& area, std::string key,
                       const std::function<void(QPainter&)>& recipe);

// The workspace backdrop spanning `reference` (the view itself when none),
// clipped to `view`; several views sharing one reference show adjacent
// slices of one picture.
void fillWorkspaceBackdrop(QPainter& painter, const QWidget& view, const QWidget* reference);

}  // namespace quillmark
