#pragma once

// The inspector's panels as far as the editor drives them now: the tool
// options (app/editor/options), the watermark panel and the composition
// sidebar. The latter two's controls come with the panels' own work.

#include "app/editor/options/EditorToolOptionsView.h"

#include <QWidget>

namespace quillmark {

// A panel of the inspector with a heading of its own.
class EditorInspectorPanel : public QWidget {
 public:
  EditorInspectorPanel(QString heading, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_heading;
};

// Paints one heading in the inspector style; shared by the panels.
void paintInspectorHeading(QWidget& panel, const QString& heading, const QString& detail);

}  // namespace quillmark
