#pragma once

// The style inspector beside the canvas: a heading with the tool's name, a
// scrolling column of option rows for the current tool and a reset button.
// It edits a style-only copy of the shown annotation (`displayed`) and turns
// every user edit into a ToolStyleChange that it reports to the editor; it
// never touches the document itself.
//
// The editor calls `configure` after every canvas, document or style change
// (never while `isChanging`); the rows are rebuilt only when the tool, the
// shown style, the selection, the dim-background flag, the image size or the
// density changed, so controls the user works with stay put.

#include "app/editor/options/ColorPaletteButton.h"
#include "app/editor/options/MagnitudeSlider.h"
#include "app/chrome/ControlImage.h"
#include "app/model/Annotation.h"
#include "app/model/ArrowPathStyle.h"
#include "app/model/ArrowPreset.h"
#include "app/model/CounterTreatment.h"
#include "app/model/FreehandInkStyle.h"
#include "app/model/HighlightStyle.h"
#include "app/model/ShapeBorderStyle.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/Tool.h"
#include "app/model/ToolStyleChange.h"
#include "platform/appearance/DynamicColor.h"
#include "platform/coding/Uuid.h"
#include "platform/geometry/Size.h"

#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;
class QLabel;
class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace quillmark {

class AnnotationColorPickerViewController;
class BannerGalleryViewController;
class ChromeLabel;
class EditorResetButton;
class EditorSurface;
class HandCursorSegmentedControl;
class TextFontPicker;
class ToolOptionBannerButton;
class ToolOptionPopup;
class InspectorSeparator;
class PopoverHost;
class ScrollIndicators;
class ToolOptionSlider;

// No Q_OBJECT: moc cannot parse the model's headers, and the view needs no
// signals of its own (its callbacks are the editor's interface).
class EditorToolOptionsView final : public QWidget {
 public:
  explicit EditorToolOptionsView(QWidget* parent = nullptr);
  ~EditorToolOptionsView() override;

  // Callbacks the editor sets once.
  std::function<void(Tool, const ToolStyleChange&)> onChange;
  std::function<void(std::vector<ToolStyleChange>, std::string)> onArrowChanges;
  std::function<void(bool)> onTracking;
  std::function<void(Tool)> onReset;
  std::function<void(bool)> onDimBackgroundChange;
  std::function<double(Tool, ShapeBorderStyle)> minimumShapeBorderWidth;
  std::function<std::vector<TextBannerStyle>()> recentTextBanners = [] {
    return std::vector<TextBannerStyle>{};
  };
  // Builds the rows in place of the tool's own; for hosts that try rows on
  // their own (tests and benchmarks).
  std::function<void(EditorToolOptionsView&)> rowsOverride;

  // --- State ------------------------------------------------------------
  // True inside an applied change and during a continuous edit; the editor
  // does not refresh the inspector meanwhile.
  bool isChanging() const { return m_isChanging; }
  Tool tool() const { return m_tool; }
  const Annotation& displayed() const { return m_displayed; }
  const std::optional<Uuid>& displayedSelectionID() const { return m_displayedSelectionID; }
  bool displayedDimBackground() const { return m_displayedDimBackground; }
  bool isConfigured() const { return m_isConfigured; }
  // In the unit of annotation sizes (points), with pixels per point.
  Size imageSize() const { return m_imageSize; }
  double density() const { return m_density; }
  int rebuildCount() const { return m_rebuildCount; }

  // --- The editor's calls -----------------------------------------------
  void configure(Tool tool, const Annotation& annotation, bool dimBackground,
                 std::optional<Uuid> selectionID, Size imageSize, double density);
  // Rebuilds the rows with the view's own state (a row action that changes
  // which rows there are).
  void reconfigure();
  void dismissPopovers();
  // The highlight rows' recognition status and the preset cycling come with
  // those tools' rows.
  void updateHighlightRecognitionStatus(bool recognizing, bool foundLines);
  void cycleArrowPreset(Tool tool);

  // --- The style-change path --------------------------------------------
  void applyStyleChange(const ToolStyleChange& change);
  void applyStyleChanges(const std::vector<ToolStyleChange>& changes,
                         const std::string& actionName);
  void updateShapeBorderWidthLimit();
  double effectiveMinimumShapeBorderWidth() const;
  // Text and counter sizes are shown as percent of the image's shorter side.
  bool sizesInPercent() const;

  // --- Row building -----------------------------------------------------
  // A row: a title line above (or, inline, beside) a host of `height` that
  // holds the control; appended to the current group.
  QWidget* addOptionRow(const QString& title, QWidget* control, QWidget* accessory, bool inlineRow,
                        double height, double width);
  ToolOptionSlider* addSizeSliderRow(const QString& title, bool isSize, bool isBorder, double value,
                                     double minimum, double maximum);
  ToolOptionSlider* addRoundingRow();
  void syncArrowBorderSlider(MagnitudeSlider& slider);
  void addSeparatorLine();
  void addSectionTitle(const QString& title);
  void addGroupSpacing();
  void addSectionDivider();
  // A section: rows after this go into it until `endSection`.
  void beginSection();
  void endSection();
  QVBoxLayout* groupContainer() const { return m_groupContainer; }
  ChromeLabel* makeOptionLabel(const QString& text, double size, QFont::Weight weight) const;
  QWidget* makeCaptionedControl(const QString& caption, QWidget* control) const;
  // The tracking hand-off the slider rows install.
  std::function<void(bool)> sliderTrackingHandler();
  void finishRedactionLabelEditing();
  void setEditingRedactionLabel(QLineEdit* field) { m_editingRedactionLabel = field; }

  // Slider actions.
  void sliderChanged(MagnitudeSlider& slider);
  void roundingChanged(MagnitudeSlider& slider);

  // --- Refresh of the controls on screen ---------------------------------
  // Each pass updates controls in place and never adds or removes any.
  void refreshOptionControls();
  void syncControls(QWidget& view);
  // The text tool's part of syncControls for one control; false when the
  // control is not one of the text rows'.
  bool syncTextControl(QWidget& view, int tag);
  void syncMagnitudeColors(QWidget& view);
  void updateArrowPresetStatus();
  void syncArrowControls(QWidget& view);
  QLabel* arrowPresetStatus() const;
  // The widget the refresh passes walk: everything under the options column.
  QWidget& optionsRoot() const;

  // --- Angle and shadow rows (text, counter, shapes, arrow) ---------------
  void addAngleRow();
  void addShadowIntensityRow();
  void anglePresetChanged(QAbstractButton& sender);
  void shadowIntensityChanged(MagnitudeSlider& slider);
  // The slider's right end in shadow intensity for the current tool.
  double shadowScale() const;
  std::function<void(bool)> plainTrackingHandler();

  // --- Counter rows ------------------------------------------------------
  struct CounterColorChoice {
    QString title;
    Ink color;
  };
  static std::vector<CounterColorChoice> counterColorChoices(int role);
  void addCounterColorRow(int role);
  ColorPaletteButton* makeCounterPaletteButton(int role);
  void addCounterStyleRow();
  static bool drawCounterStylePreview(QPainter& painter, CounterTreatment treatment);
  void applyCounterTreatment(CounterTreatment treatment);
  void refreshCounterColors(QWidget& view);
  void counterPresetChanged(QAbstractButton& sender);
  void counterTreatmentChanged(QAbstractButton& sender);

  // --- Text rows and their actions ---------------------------------------
  void addTextRows();
  void addBannerStyleRow();
  void addBannerIconRow();
  void addAlignmentRow();
  void addBackdropRoundingRow();
  void addBannerColorRows();
  void addTypographyRows();
  // Whether emphasis segment 0 (bold), 1 (italic) or 2 (underline) can be
  // toggled for the annotation's font.
  static bool emphasisAvailable(const Annotation& annotation, int segment);
  void applyBannerStyle(TextBannerStyle style);
  // A style the banner gallery reports: closes the gallery, then applies it.
  void chooseGalleryBanner(TextBannerStyle style);
  void bannerChanged(ToolOptionBannerButton& sender);
  void bannerIconChanged(ToolOptionPopup& sender);
  void alignmentChanged(HandCursorSegmentedControl& sender);
  void textBackdropRoundingChanged(MagnitudeSlider& slider);
  void bannerGradientChanged(ToolOptionPopup& sender);
  void resetBannerColors(QAbstractButton& sender);
  void fontChanged(TextFontPicker& sender);
  void emphasisChanged(HandCursorSegmentedControl& sender);
  // The font pop-up of the latest build.
  TextFontPicker* fontPicker() const;
  // --- Shape rows (rectangle and circle; the swatches serve highlight) ----
  static constexpr int shapeGlowTag = 4610;
  static constexpr int shapeOpacityTag = 4611;
  static constexpr int shapeOpacityReadoutTag = 4612;
  void addShapeRows();
  void addShapeColorRow(bool fill);
  void addBorderStyleRow();
  void addShapeEffectRow(const QString& title, int tag, double value);
  static bool drawShapeKindPreview(QPainter& painter, Tool kind);
  static bool drawBorderStylePreview(QPainter& painter, Tool tool, ShapeBorderStyle style);
  void refreshShapeSwatches();
  void syncShapeSwatches(QWidget& view, bool highlight);
  void shapeKindChanged(QAbstractButton& sender);
  void shapePresetChanged(QAbstractButton& sender);
  void shapeBorderStyleChanged(QAbstractButton& sender);
  void shapeEffectChanged(MagnitudeSlider& slider);

  // --- Spotlight rows ----------------------------------------------------
  void addSpotlightRows();
  QWidget* makeSpotlightPalette();
  void addSpotlightSliderRow(const QString& title, int tag, double value, double minimum,
                             double maximum);
  void updateSpotlightReadouts();
  // round(fraction × 100) and "%", or a dash when that is no finite number.
  static QString spotlightPercentText(double fraction);
  void refreshSpotlightSwatches(QWidget& view);
  void spotlightChanged(MagnitudeSlider& slider);
  void spotlightPresetChanged(QAbstractButton& sender);
  void spotlightDimChanged(QAbstractButton& checkbox);
  MagnitudeSlider* spotlightSizeControl() const { return m_spotlightSizeControl; }
  QLabel* spotlightSizeReadout() const;
  QLabel* spotlightZoomReadout() const;

  // --- Banner gallery ------------------------------------------------------
  // Opens the gallery beside `sender` (the text rows' gallery button); a
  // second click while it shows leaves it open.
  void bannerGalleryClicked(QWidget& sender);
  BannerGalleryViewController* bannerGallery() const { return m_bannerGallery.get(); }

  // --- Arrow rows and their actions --------------------------------------
  void addArrowAppearanceSection();
  enum class ArrowChoiceKind { style, path };
  void addArrowChoiceSection(ArrowChoiceKind kind);
  void addArrowHeadSection();
  void addArrowPathSection();
  void addArrowTailRow();
  void addArrowEffectRow(const QString& title, int sliderTag, int colorTag, double value,
                         double maximum, const Ink& color);
  void addArrowSliderRow(const QString& title, MagnitudeSlider* slider,
                         ColorPaletteButton* colorButton, bool offCaption);
  void addArrowHint(const QString& text);
  MagnitudeSlider* makeArrowSlider(int tag, double value, double minimum, double maximum);
  ColorPaletteButton* makeArrowColorButton(const QString& title, int tag, const Ink& color);
  ControlImage arrowChoicePreview(ArrowPreset preset, ArrowPathStyle path) const;
  // What each arrow slider shows for `displayed`.
  double arrowSliderValue(int tag) const;
  void arrowInlineChanged(MagnitudeSlider& slider);
  void arrowRotationChanged(MagnitudeSlider& slider);
  void arrowPathAmountChanged(MagnitudeSlider& slider);
  void arrowVisualChoiceChanged(QAbstractButton& sender);
  void arrowEndsChanged(int segment);
  void headChanged(int itemTag);
  void fadeTailChanged(QAbstractButton& sender);

  // --- Redaction rows ------------------------------------------------------
  void addRedactionRows();
  void addRedactionOptions();
  void refreshRedactionColors(QWidget& view);
  void redactionStyleChanged(QAbstractButton& sender);
  void redactionColorChanged(QAbstractButton& sender);
  void redactionLabelVisibilityChanged(QAbstractButton& sender);
  void redactionSliderChanged(MagnitudeSlider& slider);
  void redactionLabelDidBeginEditing(QLineEdit& field);
  void redactionLabelDidChange(QLineEdit& field);
  void redactionLabelDidEndEditing(QLineEdit& field);
  QLineEdit* editingRedactionLabel() const { return m_editingRedactionLabel; }

  // --- Highlight rows ------------------------------------------------------
  void buildHighlightOptions();
  void refreshHighlightChoices(QWidget& view);
  static bool drawHighlightStylePreview(QPainter& painter, HighlightStyle style, double rounding);
  void refreshHighlightIntensityLabel(QWidget& view, MagnitudeSlider& slider);
  static QString highlightStatusText(bool recognizing, bool hasLines);
  void highlightPreviewClicked(QAbstractButton& sender);
  void highlightIntensityChanged(MagnitudeSlider& slider);
  void highlightCornerClicked(QAbstractButton& sender);
  void highlightSnapChanged(QAbstractButton& sender);
  // A wrapping note in the secondary colour (highlight and freehand rows).
  ChromeLabel* makeDescriptionLabel(const QString& text) const;

  // --- Freehand rows -------------------------------------------------------
  void buildFreehandOptions();
  void addFreehandEffectRow(const QString& title, int sliderTag, const std::optional<Ink>& color,
                            int colorTag, double value);
  void refreshFreehandControls(QWidget& view);
  // The 72 × 32-point sample of a brush, cached per brush, appearance and
  // pixel ratio; none when no bitmap could be drawn.
  static std::optional<ControlImage> freehandBrushPreview(FreehandInkStyle brush, bool dark,
                                                          double ratio);
  // How many samples have been drawn (not served from the cache).
  static int freehandBrushSampleDraws();
  // Empties the sample cache, so that the next build draws every sample
  // again, as the first one after start-up does (for measuring that build).
  static void forgetFreehandBrushSamples();
  void freehandBrushClicked(QAbstractButton& sender);
  void freehandModeChanged(HandCursorSegmentedControl& sender);
  void freehandSliderChanged(MagnitudeSlider& slider);

  // --- Colour popover session -------------------------------------------
  void colorPickerClicked(ColorPaletteButton& sender);
  bool prepareColorPicker(ColorPaletteButton& button);
  void endColorPickerSession();
  void applyPickedColor(const Ink& color, ColorPaletteButton& button);
  void popoverWillClose();
  AnnotationColorPickerViewController& colorPicker() const { return *m_colorPicker; }
  PopoverHost& colorPopover() const { return *m_colorPopover; }
  PopoverHost& bannerPopover() const { return *m_bannerPopover; }
  ColorPaletteButton* activeColorButton() const { return m_activeColorButton; }
  const std::optional<Uuid>& colorPickerSession() const { return m_colorPickerSession; }

  // --- Parts of the view ------------------------------------------------
  QLabel& heading() const;
  QLabel& arrowScrollHint() const;
  QWidget& headingIcon() const;
  QString headingSymbol() const { return m_headingSymbol; }
  EditorResetButton& resetButton() const { return *m_resetButton; }
  QVBoxLayout& rowStack() const { return *m_row; }
  QScrollArea& optionsScrollView() const { return *m_optionsScrollView; }
  EditorSurface& optionsContent() const { return *m_optionsContent; }
  ScrollIndicators& scrollIndicators() const { return *m_scrollIndicators; }
  MagnitudeSlider* shapeBorderWidthSlider() const { return m_shapeBorderWidthSlider; }
  // Whether `widget` lies inside the view (a control of a removed row does not).
  bool contains(const QWidget* widget) const;

  void resetClicked();
  void updateArrowScrollHint();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  Annotation displayedCopy(Tool tool, const Annotation& annotation,
                           const std::optional<Uuid>& selectionID) const;
  void layoutParts();
  void rebuild(Tool tool, Annotation copy, bool dimBackground, std::optional<Uuid> selectionID);
  void removeRows();
  void updateHeading();
  void updateResetButton();
  void addToolRows();
  void addCounterRows();
  void addArrowRows();
  void appendToGroup(QWidget* widget);
  bool acceptsRedactionAction(const QWidget& sender) const;
  bool acceptsHighlightAction(const QWidget& sender) const;
  bool acceptsFreehandAction(const QWidget& sender) const;
  bool freehandAppearanceIsDark() const;
  double freehandSampleRatio() const;
  std::function<void(bool)> freehandTrackingHandler();
  ToolOptionSlider* makeFreehandSlider(const QString& title, int tag, double value, double minimum,
                                       double maximum);
  ColorPaletteButton* makeFreehandColorButton(int tag, const Ink& color, const QString& name,
                                              const QString& tip);
  bool acceptsRedactionLabel(const QLineEdit& field) const;
  void rebuildRedactionRows();

  bool m_isChanging = false;
  Tool m_tool = Tool::arrow;
  Annotation m_displayed{Tool::arrow, {}, {}};
  std::optional<Uuid> m_displayedSelectionID;
  bool m_displayedDimBackground = true;
  bool m_isConfigured = false;
  Size m_imageSize{1200, 760};
  double m_density = 2;
  int m_rebuildCount = 0;

  ChromeLabel* m_heading = nullptr;
  ChromeLabel* m_arrowScrollHint = nullptr;
  QWidget* m_headingIcon = nullptr;
  QString m_headingSymbol;
  double m_headingLeading = 12;
  EditorResetButton* m_resetButton = nullptr;
  InspectorSeparator* m_separator = nullptr;
  QScrollArea* m_optionsScrollView = nullptr;
  EditorSurface* m_optionsContent = nullptr;
  ScrollIndicators* m_scrollIndicators = nullptr;
  QVBoxLayout* m_row = nullptr;
  QVBoxLayout* m_groupContainer = nullptr;

  std::unique_ptr<AnnotationColorPickerViewController> m_colorPicker;
  PopoverHost* m_colorPopover = nullptr;
  PopoverHost* m_bannerPopover = nullptr;
  QPointer<ColorPaletteButton> m_activeColorButton;
  std::optional<Uuid> m_colorPickerSession;

  QPointer<MagnitudeSlider> m_shapeBorderWidthSlider;
  QPointer<QLabel> m_arrowPresetStatus;
  QPointer<QLineEdit> m_editingRedactionLabel;
  QPointer<TextFontPicker> m_fontPicker;
  std::shared_ptr<BannerGalleryViewController> m_bannerGallery;
  QPointer<MagnitudeSlider> m_spotlightSizeControl;
  QPointer<QLabel> m_spotlightSizeReadout;
  QPointer<QLabel> m_spotlightZoomReadout;
};

}  // namespace quillmark
