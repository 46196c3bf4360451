#pragma once

// The inspector's watermark page: the on/off switch, the text field, the
// intensity slider, and the style controls (type, colour mode, size and
// weight, placement and insets for a single watermark, scale, spacing, angle
// and appearance for a tiled one). It shows a style and reports edits; it
// never changes the document and never writes the text field (its owner
// does both).

#include "app/model/Composition.h"
#include "app/model/WatermarkStyle.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QVBoxLayout;

namespace quillmark {

class ChromeLabel;
class EditorResetButton;
class HandCursorSwitch;
class InspectorCard;
class InspectorSegmentedControl;
class MarkedTextField;
class ToolOptionSlider;

// One cell of the 3 × 3 placement grid: a dot where the watermark goes.
class WatermarkPlacementButton : public QAbstractButton {
 public:
  WatermarkPlacementButton(WatermarkPlacement placement, QWidget* parent = nullptr);
  WatermarkPlacement placement() const { return m_placement; }
  // Where the dot's centre sits, as fractions of the cell.
  static QPointF dotFraction(WatermarkPlacement placement);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  WatermarkPlacement m_placement;
};

class EditorWatermarkOptionsView : public QWidget {
 public:
  explicit EditorWatermarkOptionsView(QWidget* parent = nullptr);
  ~EditorWatermarkOptionsView() override;

  using QWidget::update;
  void update(const Composition& composition, bool exporting);
  const WatermarkStyle& style() const { return m_style; }

  HandCursorSwitch* enabled() const { return m_enabled; }
  MarkedTextField* content() const { return m_content; }
  ToolOptionSlider* opacity() const { return m_opacity; }
  EditorResetButton* resetButton() const { return m_resetButton; }
  InspectorSegmentedControl* type() const { return m_type; }
  InspectorSegmentedControl* color() const { return m_color; }
  InspectorSegmentedControl* appearanceSelector() const { return m_appearanceSelector; }
  QWidget* single() const { return m_single; }
  QWidget* tiled() const { return m_tiled; }
  ToolOptionSlider* slider(const QString& name) const;
  ChromeLabel* value(const QString& name) const;
  const std::vector<WatermarkPlacementButton*>& positions() const { return m_positions; }
  const std::vector<QWidget*>& advanced() const { return m_advanced; }
  ChromeLabel* typeHelp() const { return m_typeHelp; }
  ChromeLabel* info() const { return m_info; }

  std::function<void(const WatermarkStyle&)> onChange;
  std::function<void(bool)> onTracking;
  std::function<void()> onReset;

  // The actions of the controls.
  void typeChanged();
  void colorChanged();
  void appearanceChanged();
  void positionChanged(WatermarkPlacementButton& sender);
  void sliderChanged(ToolOptionSlider& sender);
  void resetClicked();

 private:
  ChromeLabel* makeLabel(const QString& text, double size, bool semibold = false);
  void addSection(QVBoxLayout* stack, const QString& title);
  QWidget* makeSliderRow(const QString& name, ToolOptionSlider* slider, bool readOut);
  InspectorSegmentedControl* makeSegments(const QStringList& labels, const QStringList& symbols,
                                          const QString& name);
  ToolOptionSlider* makeStyleSlider(const QString& name, double value, double minimum,
                                    double maximum);
  void report();

  HandCursorSwitch* m_enabled = nullptr;
  MarkedTextField* m_content = nullptr;
  ToolOptionSlider* m_opacity = nullptr;
  EditorResetButton* m_resetButton = nullptr;
  WatermarkStyle m_style = WatermarkStyle::defaultStyle;
  QWidget* m_single = nullptr;
  QWidget* m_tiled = nullptr;
  ChromeLabel* m_typeHelp = nullptr;
  ChromeLabel* m_info = nullptr;
  InspectorCard* m_infoCard = nullptr;
  InspectorSegmentedControl* m_type = nullptr;
  InspectorSegmentedControl* m_color = nullptr;
  InspectorSegmentedControl* m_appearanceSelector = nullptr;
  std::map<QString, ToolOptionSlider*> m_sliders;
  std::map<QString, ChromeLabel*> m_values;
  std::vector<WatermarkPlacementButton*> m_positions;
  std::vector<QWidget*> m_advanced;
};

}  // namespace quillmark
