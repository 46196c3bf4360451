#pragma once
// How the status item looks: its icon on the panel and its menu.

#include <QIcon>

class QMenu;

namespace quillmark {

enum class Appearance : int;
class ControlImage;

// The icon drawn from the template artwork for a panel of the desktop's
// appearance: a light glyph on a dark panel, a dark one on a light panel,
// each with a faint rim of the other shade so that it still reads on a panel
// that keeps its own colours. Empty without artwork.
QIcon statusItemIcon(Appearance panel, const ControlImage& artwork);
// The tray menu in the application's appearance, as the editors' menus are.
void applyStatusMenuAppearance(QMenu& menu, Appearance appearance);

}  // namespace quillmark
