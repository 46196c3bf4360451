/*
 * Fills two kinds of surface through one fillWorkspaceBackdrop call that takes the widget and its
 * workspace view; the divider calls it from its own paintEvent, the section from its base's
 * drawRect hook.
 */
#include "app/chrome/EditorWorkspaceSurfaces.h"

#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quillmark {

EditorDividerSurface::EditorDividerSurface(QWidget* parent) : RedrawsOnAppearanceChange(parent) {
  // Qt does not erase the background under this attribute, so the fill has to cover the whole
  // widget.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EditorDividerSurface::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  fillWorkspaceBackdrop(painter, *this, m_workspaceView);
}

EditorSectionBackdrop::EditorSectionBackdrop(QWidget* content, QWidget* parent)
    : EditorSurface(parent), m_content(content) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // The layout reparents the content to this backdrop, which then owns it.
  if (content) layout->addWidget(content);
}

void EditorSectionBackdrop::drawRect(QPainter& painter) {
  fillWorkspaceBackdrop(painter, *this, m_workspaceView);
}

}  // namespace quillmark
