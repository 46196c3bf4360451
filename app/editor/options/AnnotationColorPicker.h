#pragma once

// The content of the colour popover every colour button of the inspector
// opens: a large preview with the colour's name, ten preset swatches and a
// None swatch, the "More colors" well onto the shared colour panel, and an
// opacity row. One picker serves every button; each session configures it.

#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorSurface.h"
#include "app/model/Ink.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;

namespace quillmark {

class ChromeLabel;
class RainbowColorWell;
class SidebarChoiceButton;
class ToolOptionSlider;

// A view that shows one image scaled into its bounds.
class ImageView : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  explicit ImageView(QWidget* parent = nullptr);
  const ControlImage& image() const { return m_image; }
  void setImage(const ControlImage& image);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ControlImage m_image;
};

class AnnotationColorPickerViewController : public QObject {
  Q_OBJECT

 public:
  // The palette order: preset raw values, then −1 for None.
  static constexpr std::array<int, 11> swatchTags{0, 1, 2, 4, 3, 7, 5, 6, 8, 9, -1};

  AnnotationColorPickerViewController();
  ~AnnotationColorPickerViewController() override;

  std::function<void(const Ink&)> onSelect;
  std::function<void()> onSelectNone;
  std::function<void(bool)> onTracking;

  // The view, built on first use.
  QWidget& view();
  bool isViewLoaded() const { return m_view != nullptr; }

  void configure(const Ink& color, const QString& label, bool none, bool retainsNoneOpacity,
                 bool opaqueOnly);
  void refreshSelection();
  // Detaches and replaces the advanced well; closes the colour panel when it
  // was open for it.
  void resetAdvancedWell();

  // Actions.
  void choose(SidebarChoiceButton& sender);
  void opacityChanged();
  void advancedChanged(RainbowColorWell& sender);

  bool retainsNoneOpacity() const { return m_retainsNoneOpacity; }
  bool opaqueOnly() const { return m_opaqueOnly; }
  bool selectedNone() const { return m_selectedNone; }
  const QString& contextLabel() const { return m_contextLabel; }
  const Ink& selectedColor() const { return m_selectedColor; }
  const std::optional<int>& renderedSelection() const { return m_renderedSelection; }
  const std::optional<bool>& renderedAdvancedSelection() const {
    return m_renderedAdvancedSelection;
  }

  const std::vector<SidebarChoiceButton*>& swatches() const { return m_swatches; }
  SidebarChoiceButton* swatch(int tag) const;
  ToolOptionSlider& opacitySlider() const { return *m_opacity; }
  QLabel& opacityValue() const;
  QLabel& colorName() const;
  ImageView& preview() const { return *m_preview; }
  QWidget& opacityRow() const { return *m_opacityRow; }
  RainbowColorWell& advancedWell() const { return *m_advancedWell; }
  // The shown controls in their Tab order (a closed loop).
  std::vector<QWidget*> keyViewLoop() const;

 private:
  void loadView();
  void installAdvancedWell();

  bool m_retainsNoneOpacity = false;
  bool m_opaqueOnly = false;
  bool m_selectedNone = false;
  QString m_contextLabel = QStringLiteral("Annotation color");
  std::optional<int> m_renderedSelection;
  std::optional<bool> m_renderedAdvancedSelection;
  Ink m_selectedColor{1, 59 / 255.0, 48 / 255.0, 1};

  QPointer<QWidget> m_view;
  QWidget* m_opacityRow = nullptr;
  QHBoxLayout* m_advancedRow = nullptr;
  RainbowColorWell* m_advancedWell = nullptr;
  ChromeLabel* m_opacityValue = nullptr;
  ToolOptionSlider* m_opacity = nullptr;
  std::vector<SidebarChoiceButton*> m_swatches;
  ImageView* m_preview = nullptr;
  ChromeLabel* m_colorName = nullptr;
};

// The accessibility value a control reports (the platform's value of a
// button or swatch: "Selected", a colour's name).
QString accessibilityValue(const QWidget& widget);
void setAccessibilityValue(QWidget& widget, const QString& value);

}  // namespace quillmark
