#pragma once

// The inspector's composition sidebar: presentation choice, backdrop
// gallery, geometry sliders (padding, rounding, crop, widescreen with its
// alignment), then the frame gallery with the border width when framed or
// the floating-shadow slider when floating, and a reset button pinned at the
// bottom. It never changes the document: each control reports through the
// callbacks below and `refresh` shows the document again. A change of the
// presentation mode needs a new sidebar (the two modes have different
// sections); `refresh` reports that through its result.

#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace quillmark {

class EditorResetButton;
class GradientSwatch;
class ImageBorderSwatch;
class InspectorCard;
class InspectorSegmentedControl;
class MagnitudeSlider;
class NoneBorderSwatch;
class ScreenshotPresentationButton;
class ScrollIndicators;
class SidebarChoiceButton;
class SteppedGeometrySlider;
class ToolOptionSlider;
class BorderWidthSlider;
class ChromeLabel;
class WidescreenSlider;
class HandCursorSlider;
class AnnotationSettingButton;

// What the refresh reads besides the document: drags under way leave their
// slider's value, range and enabled flag alone.
struct CompositionSidebarState {
  explicit CompositionSidebarState(CaptureSnapshot shown)
      : composition(shown.composition), snapshot(std::move(shown)) {}

  Composition composition;
  CaptureSnapshot snapshot;
  bool exporting = false;
  bool roundingTracking = false;
  bool floatingShadowTracking = false;
  bool borderWidthTracking = false;
};

class CompositionSidebar : public QWidget {
 public:
  CompositionSidebar(const CompositionSidebarState& state, bool backgroundsExpanded,
                     bool bordersExpanded, QWidget* parent = nullptr);

  // False when the sidebar was built for another presentation mode; it then
  // changes nothing and must be rebuilt.
  bool refresh(const CompositionSidebarState& state);
  void refreshPresentationButtons(const CompositionSidebarState& state);
  void refreshPaddingControl(const CompositionSidebarState& state);
  void refreshRoundingControls(const CompositionSidebarState& state);
  void refreshCropControl(const CompositionSidebarState& state);
  void refreshWidescreenControls(const CompositionSidebarState& state);
  void refreshFloatingShadowControl(const CompositionSidebarState& state);
  void refreshBorderWidthControl(const CompositionSidebarState& state);

  ~CompositionSidebar() override;
  // Forgets every report callback (a sidebar on its way out).
  void detach();

  ScreenshotPresentationMode presentationMode() const { return m_mode; }
  // "Show screenshot at the left of the widescreen canvas" and the like.
  static QString alignmentToolTip(int segment);
  int scrollPosition() const;
  ScrollIndicators& scrollIndicators() const { return *m_scrollIndicators; }
  void setScrollPosition(int position);
  // The editor's metrics pass: every registered label, height and stack
  // gets its font, height and spacing again, whatever changed them since.
  void applyLayoutMetrics();

  // --- Reports (the owner changes the document) ---
  std::function<void(int tag)> onPresentation;
  std::function<void(int tag)> onBackground;
  std::function<void(ImageBorderStyle)> onImageBorder;
  std::function<void()> onImageBorderNone;
  std::function<void()> onBackgroundGalleryToggled;
  std::function<void()> onBorderGalleryToggled;
  std::function<void(double)> onPadding;
  std::function<void(double, bool inner)> onRounding;
  std::function<void(double)> onCrop;
  std::function<void(double)> onWidescreen;
  std::function<void(int segment)> onWidescreenAlignment;
  std::function<void(double)> onBorderWidth;
  std::function<void(double)> onFloatingShadow;
  std::function<void()> onReset;
  // Drags of the coalesced sliders: true at the start, false at the end.
  std::function<void(bool began, bool inner)> onRoundingTracking;
  std::function<void(bool)> onCropTracking;
  std::function<void(bool)> onWidescreenTracking;
  std::function<void(bool)> onBorderWidthTracking;
  std::function<void(bool)> onFloatingShadowTracking;

  // --- The controls (absent sections stay empty) ---
  std::vector<ScreenshotPresentationButton*> presentationButtons;
  std::vector<GradientSwatch*> swatches;
  std::vector<ImageBorderSwatch*> borderSwatches;
  NoneBorderSwatch* borderNoneSwatch = nullptr;
  AnnotationSettingButton* backgroundDisclosure = nullptr;
  AnnotationSettingButton* borderDisclosure = nullptr;
  ToolOptionSlider* paddingSlider = nullptr;
  SteppedGeometrySlider* outerRoundingSlider = nullptr;
  SteppedGeometrySlider* innerRoundingSlider = nullptr;
  ToolOptionSlider* cropSlider = nullptr;
  WidescreenSlider* widescreenSlider = nullptr;
  BorderWidthSlider* borderWidthSlider = nullptr;
  SteppedGeometrySlider* floatingShadowSlider = nullptr;
  InspectorSegmentedControl* widescreenAlignmentControl = nullptr;
  QLabel* innerRoundingLabel = nullptr;
  QLabel* cropHelp = nullptr;
  std::map<QString, QLabel*> geometryValues;
  EditorResetButton* backgroundResetButton = nullptr;

  // --- What the metrics pass re-applies ---
  struct SidebarLabel {
    QPointer<QLabel> label;
    double pointSize;
    QFont::Weight weight;
  };
  struct SidebarHeight {
    QPointer<QWidget> view;
    double height;
    double otherHeight;
  };
  struct SidebarStack {
    QPointer<QBoxLayout> stack;
    int spacing;
  };
  std::vector<SidebarLabel> sidebarLabels;
  std::vector<SidebarHeight> sidebarHeights;
  std::vector<SidebarStack> sidebarStacks;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ChromeLabel* makeLabel(const QString& text, bool semibold, double size);
  QWidget* makeSectionHeader(const QString& title, const QString& symbol);
  QWidget* makeSliderRow(const QString& title, QWidget* slider, QWidget* accessory);
  void registerSwatchHeight(QWidget* view);
  void addSwatchRow(const std::vector<QWidget*>& views, QVBoxLayout* stack);
  AnnotationSettingButton* makeDisclosure(bool backdrops, bool expanded, bool exporting);
  void buildBackdropGallery(QVBoxLayout* stack, const CompositionSidebarState& state,
                            bool expanded);
  void buildFrameGallery(QVBoxLayout* stack, const CompositionSidebarState& state,
                         bool expanded);
  void setChip(const QString& title, const QString& text);

  ScreenshotPresentationMode m_mode;
  QScrollArea* m_scroll = nullptr;
  ScrollIndicators* m_scrollIndicators = nullptr;
};

}  // namespace quillmark
