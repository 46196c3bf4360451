#pragma once

// The views that show the workspace backdrop: the divider between the
// columns and the backdrop behind a column's content. Both draw the slice of
// one backdrop that spans their workspace view, so neighbours join into one
// picture; without a workspace view each spans its own bounds.

#include "app/chrome/EditorSurface.h"

#include <QPointer>

namespace quillmark {

class EditorDividerSurface : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  explicit EditorDividerSurface(QWidget* parent = nullptr);
  QWidget* workspaceView() const { return m_workspaceView; }
  void setWorkspaceView(QWidget* view) { m_workspaceView = view; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<QWidget> m_workspaceView;
};

class EditorSectionBackdrop : public EditorSurface {
  Q_OBJECT

 public:
  // The content fills the backdrop.
  explicit EditorSectionBackdrop(QWidget* content, QWidget* parent = nullptr);
  QWidget* content() const { return m_content; }
  QWidget* workspaceView() const { return m_workspaceView; }
  void setWorkspaceView(QWidget* view) { m_workspaceView = view; }

 protected:
  void drawRect(QPainter& painter) override;

 private:
  QWidget* m_content;
  QPointer<QWidget> m_workspaceView;
};

}  // namespace quillmark
