#pragma once

// The material sections of the inspector column and the tool rail: the
// material of their kind, top corners rounded by 12, and a 0.5-point border
// in the control-border colour of the current appearance.

#include "app/chrome/EditorMaterials.h"
#include "app/chrome/EditorSurface.h"

#include <QColor>

namespace quillmark {

class EditorSectionSurface : public EditorSurface {
  Q_OBJECT

 public:
  explicit EditorSectionSurface(QWidget* parent = nullptr);

  // Kept for the owner; not drawn.
  DynamicColor bottomColor() const { return m_bottomColor; }
  void setBottomColor(const DynamicColor& color) { m_bottomColor = color; }
  EditorDarkMaterial::Surface material() const { return m_material; }
  void setMaterial(EditorDarkMaterial::Surface material) { m_material = material; }

  // The border as last resolved for the view's appearance.
  QColor borderColor() const { return m_borderColor; }
  // The faint highlight along the top in the dark appearance: 12 points in
  // from each side, nothing when narrower than 24.
  static QRectF highlightStrip(const QSizeF& size);

 protected:
  void drawRect(QPainter& painter) override;
  void viewDidChangeEffectiveAppearance() override;

 private:
  void resolveBorderColor();

  DynamicColor m_bottomColor;
  EditorDarkMaterial::Surface m_material = EditorDarkMaterial::Surface::inspector;
  QColor m_borderColor;
};

}  // namespace quillmark
