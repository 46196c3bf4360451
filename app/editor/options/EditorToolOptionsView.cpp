/*
 * Builds the inspector for annotation options and decides when its rows must be made anew.
 * `configure` reduces the incoming annotation to a copy of what the tool's rows show, compares
 * that with the last copy and hands it to `rebuild` if something differs. `rebuild` ends open
 * edits, stores the new state, removes the old rows and lets `addToolRows` pick the row builders.
 * The heading, the reset button and the rows read `m_tool` and `m_displayed`, so these are stored
 * first. `layoutParts` places the fixed parts by hand, while the rows sit in a layout inside the
 * scroll area.
 */
#include "app/editor/options/EditorToolOptionsView.h"

#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorMaterials.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorResetButton.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/InspectorCard.h"
#include "app/chrome/RaisedControl.h"
#include "app/chrome/ScrollIndicators.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/ColorPanel.h"
#include "app/editor/options/PopoverHost.h"
#include "app/editor/options/ToolOptionPopup.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/ArrowAppearance.h"
#include "app/model/CounterSizing.h"
#include "app/model/TextSizing.h"
#include "app/model/FreehandInkStyle.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"

#include <QColorDialog>
#include <QLayoutItem>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillmark {

namespace {

// Passes the length along, so the view need not end in a null character.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// The rounded tile with the heading's symbol.
class HeadingIconTile : public RedrawsOnAppearanceChange<QWidget> {
 public:
  explicit HeadingIconTile(QWidget* parent) : RedrawsOnAppearanceChange(parent) {
    setFixedSize(24, 24);
  }

  // Keeps the colours in their dynamic form; `paintEvent` resolves them at each paint, so the tile
  // follows a change of appearance without a new call.
  void setSymbol(const QString& name, const DynamicColor& fill, const DynamicColor& tint) {
    m_symbol = ControlImage::symbol(name, 15);
    m_fill = fill;
    m_tint = tint;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    DrawingAppearanceScope scope(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(tile, m_fill.resolved());
    // Without a symbol the tile still shows its filled background.
    if (m_symbol.isNull()) return;
    // Fits the symbol into 15 × 15 and centres it: a 30 × 20 symbol becomes 15 × 10, and in the 24
    // × 24 tile its corner lands at (4.5, 7).
    const QSizeF size = m_symbol.size().scaled(QSizeF(15, 15), Qt::KeepAspectRatio);
    const QRectF target(QRectF(rect()).center() - QPointF(size.width() / 2, size.height() / 2),
                        size);
    m_symbol.drawTinted(painter, target, m_tint.resolved());
  }

 private:
  ControlImage m_symbol;
  DynamicColor m_fill;
  DynamicColor m_tint;
};

const DynamicColor& systemPurple() {
  static const DynamicColor color = dynamicColor(0xAF52DE, 0xBF5AF2);
  return color;
}

}  // namespace

EditorToolOptionsView::EditorToolOptionsView(QWidget* parent)
    : QWidget(parent), m_colorPicker(std::make_unique<AnnotationColorPickerViewController>()) {
  // The picker's swatches are built when the popover first opens.
  m_colorPopover = new PopoverHost(this);
  m_colorPopover->setContentSize(QSize(344, 150));
  m_colorPopover->onWillClose = [this] { popoverWillClose(); };
  // The colour panel the popover's well opened is part of the session.
  m_colorPopover->isCompanionWindow = [](const QWidget& window) {
    // Compares addresses, so when there is no panel and the pointer is null, no window matches.
    return &window == ColorPanel::existing();
  };
  m_bannerPopover = new PopoverHost(this);

  // The picker's callback holds a guarded pointer, so a call that comes after the view is gone
  // does nothing.
  QPointer<EditorToolOptionsView> weak(this);
  m_colorPicker->onTracking = [weak](bool on) {
    if (!weak) return;
    // Set before the editor is told, so that `isChanging()` already gives the new value inside its
    // callback.
    weak->m_isChanging = on;
    if (weak->onTracking) weak->onTracking(on);
  };

  m_optionsScrollView = new QScrollArea(this);
  m_optionsScrollView->setFrameShape(QFrame::NoFrame);
  m_optionsScrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Overlay scrollers: the indicators show while scrolling and take no room.
  m_optionsScrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The content takes the viewport's width, so the rows follow the inspector's width and there is
  // nothing to scroll sideways.
  m_optionsScrollView->setWidgetResizable(true);
  // The inspector's material shows through the scroll area.
  m_optionsScrollView->setAutoFillBackground(false);
  m_optionsScrollView->viewport()->setAutoFillBackground(false);

  m_optionsContent = new EditorSurface();
  m_optionsContent->setColor(DynamicColor::fixed(Qt::transparent));
  m_optionsContent->setFlippedCoordinates(true);
  auto* contentLayout = new QVBoxLayout(m_optionsContent);
  contentLayout->setContentsMargins(12, 0, 12, 12);
  contentLayout->setSpacing(0);
  m_row = new QVBoxLayout();
  m_row->setSpacing(6);
  m_row->setContentsMargins(0, 0, 0, 0);
  contentLayout->addLayout(m_row);
  // Takes up the spare height when the rows are shorter than the viewport, so they stay at the top
  // instead of spreading out.
  contentLayout->addStretch(1);
  m_optionsScrollView->setWidget(m_optionsContent);
  // Has to come after `setWidget`, which turns the background fill on for the widget it is given.
  m_optionsContent->setAutoFillBackground(false);
  m_scrollIndicators = new ScrollIndicators(*m_optionsScrollView, this);

  m_heading = new ChromeLabel(QStringLiteral("Arrow"), this);
  m_heading->setFont(systemFont(14, QFont::DemiBold));
  m_heading->setTextColor(EditorPalette::primaryText());
  m_arrowScrollHint = new ChromeLabel(QStringLiteral("More arrow options below ↓"), this);
  m_arrowScrollHint->setFont(systemFont(9));
  m_arrowScrollHint->setTextColor(SystemColors::secondaryLabel());
  setViewTag(*m_arrowScrollHint, 4041);
  m_arrowScrollHint->hide();
  auto* tile = new HeadingIconTile(this);
  tile->setSymbol(QStringLiteral("sun.max.fill"), EditorPalette::accent(),
                  DynamicColor::fixed(Qt::white));
  tile->hide();
  m_headingIcon = tile;

  m_resetButton = new EditorResetButton(this);
  QObject::connect(m_resetButton, &QAbstractButton::clicked, this, [this] { resetClicked(); });
  m_separator = new InspectorSeparator(this);

  // Both signals are needed: scrolling changes the value, while a rebuild or a resize can change
  // the range and leave the value as it was.
  QObject::connect(m_optionsScrollView->verticalScrollBar(), &QScrollBar::valueChanged, this,
                   [this] { updateArrowScrollHint(); });
  QObject::connect(m_optionsScrollView->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                   [this] { updateArrowScrollHint(); });

  setAccessibleName(QStringLiteral("Annotation options"));
  setMinimumWidth(220);
  updateResetButton();
  // `layoutParts` dereferences the heading, the hint, the tile, the reset button, the separator,
  // the scroll area and the indicators, so it can run only once they all exist.
  layoutParts();
}

EditorToolOptionsView::~EditorToolOptionsView() {
  // A slider destroyed in the middle of a drag closes its tracking bracket
  // through this view: the editor is told nothing more, and the rows and
  // popovers go now, while the view's own members still exist (QWidget
  // would delete them only after those members are gone).
  onChange = nullptr;
  onArrowChanges = nullptr;
  onTracking = nullptr;
  onReset = nullptr;
  onDimBackgroundChange = nullptr;
  minimumShapeBorderWidth = nullptr;
  // Cleared before the deletes below, so that a popover closing as it is destroyed cannot call
  // back into this half-destroyed view.
  m_colorPopover->onWillClose = nullptr;
  m_colorPicker->onSelect = nullptr;
  m_colorPicker->onSelectNone = nullptr;
  m_colorPicker->onTracking = nullptr;
  delete m_optionsScrollView;
  delete m_colorPopover;
  delete m_bannerPopover;
  // The row layout belonged to the scroll area's content and went with it, so the pointers are
  // cleared rather than left dangling.
  m_row = nullptr;
  m_groupContainer = nullptr;
}

QLabel& EditorToolOptionsView::heading() const {
  return *m_heading;
}

QLabel& EditorToolOptionsView::arrowScrollHint() const {
  return *m_arrowScrollHint;
}

QWidget& EditorToolOptionsView::headingIcon() const {
  return *m_headingIcon;
}

// Null when no such label has been built or when it has been deleted with its row, so callers must
// check the result.
QLabel* EditorToolOptionsView::arrowPresetStatus() const {
  return m_arrowPresetStatus.data();
}

QWidget& EditorToolOptionsView::optionsRoot() const {
  return *m_optionsContent;
}

// False for null and for the view itself. `removeRows` detaches widgets at once and deletes them
// later, so a removed control that is still alive already counts as outside.
bool EditorToolOptionsView::contains(const QWidget* widget) const {
  return widget && isAncestorOf(widget);
}

// Works down from the top for the heading and up from the bottom for the reset button; the scroll
// area gets what is left. With a height of 600 the button starts at 540, the separator at 531 and,
// for a tool other than the arrow, the rows at 46, which leaves them 531 - 8 - 46 = 477. The
// `std::max` calls keep sizes from going negative in a very small view.
void EditorToolOptionsView::layoutParts() {
  const int w = width();
  const int h = height();
  const int headingTop = 16;
  const int headingLeading = int(m_headingLeading);
  m_heading->setGeometry(headingLeading, headingTop, std::max(w - headingLeading - 12, 0), 18);
  // Centres the 24-point tile on the middle of the 18-point heading: the heading's middle is at
  // 25, so the tile runs from 13 to 37.
  m_headingIcon->setGeometry(12, headingTop + 9 - 12, 24, 24);
  const QSize hint = m_arrowScrollHint->sizeHint();
  m_arrowScrollHint->setGeometry(headingLeading, headingTop + 18 + 1,
                                 std::min(hint.width(), std::max(w - headingLeading - 12, 0)),
                                 hint.height());
  const int resetTop = h - 12 - 48;
  m_resetButton->setGeometry(12, resetTop, std::max(w - 24, 0), 48);
  const int separatorTop = resetTop - 8 - 1;
  m_separator->setGeometry(12, separatorTop, std::max(w - 24, 0), 1);
  // The arrow rows start below the hint's line, so that it never touches the
  // first section's title; the other tools have no hint.
  const int hintBottom = headingTop + 18 + 1 + hint.height();
  // Depends on the tool and not on whether the hint is visible, so the rows do not jump when
  // scrolling shows or hides it. A hint 12 points high ends at 47, which puts the arrow rows at 55
  // instead of 46.
  const int scrollTop =
      m_tool == Tool::arrow ? std::max(headingTop + 18 + 12, hintBottom + 8) : headingTop + 18 + 12;
  m_optionsScrollView->setGeometry(0, scrollTop, w, std::max(separatorTop - 8 - scrollTop, 0));
  // The indicators are a sibling of the scroll area, not its child, so they need the same geometry
  // and must be raised to lie above it.
  m_scrollIndicators->setGeometry(m_optionsScrollView->geometry());
  m_scrollIndicators->raise();
}

void EditorToolOptionsView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
  // Comes after the layout because the hint depends on the viewport's new height.
  updateArrowScrollHint();
}

bool EditorToolOptionsView::event(QEvent* event) {
  if (isAppearanceChange(event)) {
    // The reset title's accent is resolved when it is set.
    updateResetButton();
    // Brush samples swap for the other appearance's.
    if (m_tool == Tool::freehand) refreshFreehandControls(optionsRoot());
    if (m_tool == Tool::highlight) refreshHighlightChoices(optionsRoot());
    update();
  }
  // A layout request can mean that the rows have grown or shrunk, which changes whether some lie
  // below the visible part.
  if (event->type() == QEvent::LayoutRequest) updateArrowScrollHint();
  return QWidget::event(event);
}

void EditorToolOptionsView::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  if (isDarkEditorAppearance()) {
    EditorDarkMaterial::drawSurface(painter, EditorDarkMaterial::Surface::inspector,
                                    QRectF(rect()));
  } else {
    // The light material takes the same `Surface` enumeration, which is declared in the dark one.
    EditorLightMaterial::drawSurface(painter, EditorDarkMaterial::Surface::inspector,
                                     QRectF(rect()));
  }
}

// Shows the hint while arrow rows remain below the visible part, with one point of tolerance for
// rounding. With 800 points of content in a 477-point viewport, a scroll value of 300 gives a
// visible bottom of 777 and the hint shows; at 323 the bottom is 800 and it hides.
void EditorToolOptionsView::updateArrowScrollHint() {
  bool show = false;
  if (m_tool == Tool::arrow) {
    const QScrollBar* bar = m_optionsScrollView->verticalScrollBar();
    const double visibleBottom = bar->value() + m_optionsScrollView->viewport()->height();
    show = m_optionsContent->height() > visibleBottom + 1;
  }
  m_arrowScrollHint->setVisible(show);
}

// Starts from a blank annotation and copies only what the tool's rows depend on, so a change to
// any other property does not make `configure` rebuild. Values are resolved where an unset
// property and its explicit default should look the same. A property that a new row shows must be
// copied here too, or the row will miss changes made elsewhere.
Annotation EditorToolOptionsView::displayedCopy(Tool tool, const Annotation& a,
                                                const std::optional<Uuid>& selectionID) const {
  Annotation c(tool, Point{}, Point{});
  // Reuses the stored id, so that the id alone can never make the new copy differ from the
  // displayed one.
  c.id = m_displayed.id;
  switch (tool) {
    case Tool::rectangle:
    case Tool::circle:
    case Tool::spotlight:
    case Tool::redact:
      c.shapeColor = a.shapeColor;
      c.shapeWidth = a.shapeWidth;
      c.shapeFilled = a.shapeFilled;
      c.shapeFillColor = a.resolvedShapeFillColor();
      c.shapeSize = a.currentShapeSize();
      c.spotlightIntensity = a.resolvedSpotlightIntensity();
      c.spotlightFillIntensity = a.spotlightFillIntensity;
      c.spotlightGlowIntensity = a.spotlightGlowIntensity;
      c.spotlightZoom = a.resolvedSpotlightZoom();
      c.rectangleRounding = a.rectangleRounding;
      c.shapeShadow = a.shapeShadow;
      c.shapeGlow = a.shapeGlow;
      c.shapeOpacity = a.resolvedShapeOpacity();
      // A solid border is left at the blank annotation's value, so an unset style and an explicit
      // solid one give the same copy.
      if (a.resolvedShapeBorderStyle() != ShapeBorderStyle::solid) {
        c.shapeBorderStyle = a.shapeBorderStyle;
      }
      break;
    case Tool::highlight:
      c.highlightColor = a.highlightColor;
      c.highlightIntensity = a.highlightIntensity;
      c.highlightStyle = a.highlightStyle;
      c.highlightSnap = a.highlightSnap;
      c.rectangleRounding = a.resolvedRectangleRounding();
      c.shapeSize = a.currentShapeSize();
      break;
    case Tool::freehand:
      c.color = a.color;
      c.shapeWidth = a.shapeWidth;
      c.freehandStyle = a.freehandStyle;
      c.freehandMode = a.freehandMode;
      c.shapeGlow = a.shapeGlow;
      c.freehandOpacity = a.freehandOpacity;
      c.freehandSmoothing = a.freehandSmoothing;
      c.freehandGlowColor = a.freehandGlowColor;
      c.freehandInnerColor = a.freehandInnerColor;
      break;
    case Tool::counter:
      c.counterBackground = a.counterBackground;
      c.counterForeground = a.counterForeground;
      c.counterSize = a.counterSize;
      c.counterSizePercent = a.counterSizePercent;
      c.counterBorder = a.counterBorder;
      c.counterBorderWidth = a.counterBorderWidth;
      c.counterTreatment = a.counterTreatment;
      c.counterShadow = a.counterShadow;
      c.counterRotation = a.resolvedCounterRotation();
      break;
    case Tool::text:
      c.color = a.color;
      c.fontName = a.fontName;
      c.fontSize = a.fontSize;
      c.textSizePercent = a.textSizePercent;
      c.bold = a.effectiveBold();
      c.italic = a.effectiveItalic();
      c.underline = a.underline;
      c.textBanner = a.textBanner;
      c.handwritingBold = a.handwritingBold;
      c.textBackdrop = a.textBackdrop;
      c.textBackdropRounding = a.resolvedTextBackdropRounding();
      c.bannerBorderColor = a.bannerBorderColor;
      c.bannerIconColor = a.bannerIconColor;
      c.bannerIcon = a.bannerIcon;
      c.bannerIconVisible = a.bannerIconVisible.value_or(true);
      c.bannerTitleColor = a.bannerTitleColor;
      c.bannerTextColor = a.bannerTextColor;
      c.bannerBackgroundColor = a.bannerBackgroundColor;
      c.textAlignment = a.textAlignment;
      c.bannerGradient = a.bannerGradient;
      c.textRotation = a.resolvedTextRotation();
      // Every lock card gets the same title here, so typing in the title does not by itself count
      // as a style change.
      if (a.textBanner == TextBannerStyle::lockCard) c.bannerTitle = QString();
      // Without a title, the card's one colour is shown as the title colour: the stored title
      // colour if there is one, otherwise the text colour. This overrides the plain copies above,
      // so it must stay after them.
      if (a.isLockCardWithoutTitle()) {
        c.bannerTitleColor = a.bannerTitleColor ? a.bannerTitleColor : a.bannerTextColor;
        c.bannerTextColor.reset();
        c.bold = false;
      }
      break;
    case Tool::arrow:
      c.apply(a.arrowAppearance());
      c.color = a.color;
      // Stores the arrow's extent from a start at the origin: from (100, 50) to (160, 130) becomes
      // (60, 80). Moving the whole arrow leaves the copy unchanged, while reshaping it does not.
      c.end = Point{a.end.x - a.start.x, a.end.y - a.start.y};
      c.arrowOriginalLength = a.arrowOriginalLength;
      c.arrowRotation = a.arrowRotation;
      break;
  }
  // Redaction has taken the common shape properties in the switch and adds its own here.
  if (tool == Tool::redact) {
    c.redactionTreatment = a.redactionTreatment;
    c.redactionColor = a.redactionColor;
    c.redactionPadding = a.resolvedRedactionPadding();
    c.redactionPatternSize = a.resolvedRedactionPatternSize();
    c.redactionShowsLabel = a.resolvedRedactionShowsLabel();
    c.redactionLabelText = a.redactionLabelText.value_or(QStringLiteral("Redacted"));
    if (a.redactionCustomColor) {
      const Ink& custom = *a.redactionCustomColor;
      // Only the three colour channels are taken over; the custom colour is made opaque whatever
      // alpha was stored.
      c.redactionCustomColor = Ink::opaque(custom.r, custom.g, custom.b);
    }
    c.redactionTextSize = a.resolvedRedactionTextSize();
    // Runs after the treatment and both colours have been copied, since it works on the copy and
    // not on `a`.
    c = c.withResolvedRedactionColor();
  }
  // The reference size is taken only for a selected annotation; without a selection the rows show
  // a tool's style, and the field keeps its blank value.
  if (selectionID && (tool == Tool::rectangle || tool == Tool::circle || tool == Tool::redact)) {
    c.originalShapeSize = a.referenceShapeSize();
  }
  c.shadow = a.shadow;
  return c;
}

// Does nothing visible when the displayed state is already right, so it is cheap to call often.
// The image size, the density and the border limit are updated even then.
void EditorToolOptionsView::configure(Tool tool, const Annotation& annotation, bool dimBackground,
                                      std::optional<Uuid> selectionID, Size imageSize,
                                      double density) {
  // Percent ranges and read-outs follow the image, so a new image size or
  // density rebuilds the rows as a new style does.
  const bool imageChanged = imageSize != m_imageSize || density != m_density;
  m_imageSize = imageSize;
  m_density = density;
  updateShapeBorderWidthLimit();
  Annotation copy = displayedCopy(tool, annotation, selectionID);
  if (m_isConfigured && !imageChanged && tool == m_tool && copy == m_displayed &&
      dimBackground == m_displayedDimBackground && selectionID == m_displayedSelectionID) {
    return;
  }
  rebuild(tool, std::move(copy), dimBackground, selectionID);
}

// Clearing the flag defeats the early return in `configure`, which would otherwise find nothing
// changed. A local copy is passed because `rebuild` overwrites `m_displayed`.
void EditorToolOptionsView::reconfigure() {
  m_isConfigured = false;
  const Annotation copy = m_displayed;
  configure(m_tool, copy, m_displayedDimBackground, m_displayedSelectionID, m_imageSize, m_density);
}

void EditorToolOptionsView::rebuild(Tool tool, Annotation copy, bool dimBackground,
                                    std::optional<Uuid> selectionID) {
  // The label edit and the colour session end while `m_tool`, `m_displayed` and the rows still
  // belong together, so a last change is not applied to the new tool's state.
  finishRedactionLabelEditing();
  const bool toolChanged = tool != m_tool;
  endColorPickerSession();
  m_colorPopover->close();
  m_tool = tool;
  m_displayedDimBackground = dimBackground;
  m_displayed = std::move(copy);
  m_isConfigured = true;
  // Puts back the standard spacing in case a row builder has set another one.
  m_row->setSpacing(6);
  m_displayedSelectionID = selectionID;
  removeRows();
  setAccessibleName(text(dockTitle(tool)) + QStringLiteral(" annotation options"));
  updateHeading();
  updateResetButton();
  addToolRows();
  ++m_rebuildCount;
  // Another tool starts at the top; a rebuild for the same tool does not reset the scroll
  // position, so the user stays near the control just used.
  if (toolChanged) m_optionsScrollView->verticalScrollBar()->setValue(0);
  m_optionsContent->updateGeometry();
  updateGeometry();
  updateArrowScrollHint();
}

// Empties the column. Rows must be in `m_row` as widgets: the widgets of a layout nested there
// directly would not be removed by this loop.
void EditorToolOptionsView::removeRows() {
  // Rebuilds run inside the actions of the rows they remove: the widgets go
  // later, once the action has returned.
  while (QLayoutItem* item = m_row->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Hidden before it loses its parent, since a widget without a parent is a window of its own.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    // `takeAt` hands the item over to the caller; deleting it leaves the widget alone, which
    // `deleteLater` takes care of.
    delete item;
  }
  // The group belonged to a removed section; new rows must not be added to it.
  m_groupContainer = nullptr;
}

void EditorToolOptionsView::addToolRows() {
  if (rowsOverride) {
    rowsOverride(*this);
    return;
  }
  // There is no default case, so a compiler that checks switches over enumerations can point out a
  // tool that has no rows.
  switch (m_tool) {
    case Tool::counter:
      addCounterRows();
      break;
    case Tool::arrow:
      addArrowRows();
      break;
    case Tool::text:
      addTextRows();
      break;
    case Tool::rectangle:
    case Tool::circle:
      addShapeRows();
      break;
    case Tool::spotlight:
      addSpotlightRows();
      break;
    case Tool::redact:
      addRedactionRows();
      break;
    case Tool::highlight:
      buildHighlightOptions();
      break;
    case Tool::freehand:
      buildFreehandOptions();
      break;
  }
}

void EditorToolOptionsView::addCounterRows() {
  beginSection();
  addCounterColorRow(0);
  addCounterColorRow(1);
  // An explicit percentage wins; otherwise the stored size is converted with the current image
  // size, which is why a new image size needs a rebuild.
  const double percent = m_displayed.counterSizePercent
                             ? *m_displayed.counterSizePercent
                             : TextSizing::percent(m_displayed.counterSize, m_imageSize.width,
                                                   m_imageSize.height);
  // The slider runs from the default size to the maximum, both rounded up to whole percents: a
  // default of 3.2 would make the left end 4.
  addSizeSliderRow(QStringLiteral("Size"), true, false, percent,
                   std::ceil(CounterSizing::defaultPercent(m_imageSize.width, m_imageSize.height,
                                                           m_density)),
                   std::ceil(CounterSizing::maximumPercent(m_imageSize.width, m_imageSize.height)));
  addCounterStyleRow();
  addShadowIntensityRow();
  addCounterColorRow(2);
  addSizeSliderRow(QStringLiteral("Border width"), false, true, m_displayed.counterBorderWidth, 0,
                   24);
  addAngleRow();
  endSection();
}

void EditorToolOptionsView::addArrowRows() {
  addArrowAppearanceSection();
  addArrowChoiceSection(ArrowChoiceKind::style);
  addArrowChoiceSection(ArrowChoiceKind::path);
  addArrowHeadSection();
  addArrowPathSection();
  endSection();
}

void EditorToolOptionsView::updateHeading() {
  QString headingText;
  switch (m_tool) {
    case Tool::text:
      headingText = QStringLiteral("Text & Banner");
      break;
    case Tool::freehand:
      // Freehand is headed by its ink style and not by the tool, so `m_displayed` must be up to
      // date before this runs.
      headingText = text(title(m_displayed.resolvedFreehandStyle()));
      break;
    default:
      headingText = text(dockTitle(m_tool));
      break;
  }
  m_heading->setText(headingText);
  // The cast holds because the constructor stores a `HeadingIconTile` in this member and nothing
  // here replaces it.
  auto* tile = static_cast<HeadingIconTile*>(m_headingIcon);
  const bool showsIcon =
      m_tool == Tool::spotlight || m_tool == Tool::highlight || m_tool == Tool::freehand;
  if (showsIcon) {
    const DynamicColor white = DynamicColor::fixed(Qt::white);
    if (m_tool == Tool::spotlight) {
      m_headingSymbol = QStringLiteral("sun.max.fill");
      tile->setSymbol(m_headingSymbol, EditorPalette::accent(), white);
    } else if (m_tool == Tool::highlight) {
      m_headingSymbol = QStringLiteral("highlighter");
      const DynamicColor purple = systemPurple();
      // Works on a copy, because `systemPurple` returns a shared colour. Both appearances get 12 %
      // opacity, so the full purple symbol stands out from its tile.
      DynamicColor fill = purple;
      fill.light.setAlphaF(0.12f);
      fill.dark.setAlphaF(0.12f);
      tile->setSymbol(m_headingSymbol, fill, purple);
    } else {
      m_headingSymbol = QStringLiteral("pencil.tip");
      tile->setSymbol(m_headingSymbol, EditorPalette::accent(), white);
    }
  } else {
    m_headingSymbol.clear();
  }
  tile->setVisible(showsIcon);
  // 44 is the 12-point margin, the 24-point tile and a gap of 8. The layout must run afterwards,
  // since it reads this value and the tool.
  m_headingLeading = showsIcon ? 44 : 12;
  layoutParts();
}

void EditorToolOptionsView::updateResetButton() {
  m_resetButton->setEnabled(true);
  m_resetButton->setText(QStringLiteral("Reset Settings"));
  // Passes a resolved colour, fixed at this moment, so `event` calls this method again when the
  // appearance changes.
  m_resetButton->setAttributedTitle(EditorPalette::accent().resolved(),
                                    systemFont(13, QFont::Medium));
  const QString lowered = text(dockTitle(m_tool)).toLower();
  m_resetButton->setAccessibleName(QStringLiteral("Reset ") + lowered +
                                   QStringLiteral(" settings"));
  m_resetButton->setToolTip(QStringLiteral("Reset ") + lowered +
                            QStringLiteral(" to default settings"));
}

void EditorToolOptionsView::resetClicked() {
  if (!m_resetButton->isEnabled()) return;
  // Finishes the label edit first, so that its text cannot arrive after the reset and undo part of
  // it.
  finishRedactionLabelEditing();
  if (onReset) onReset(m_tool);
}

// Closes the pop-ups in the option rows, then the two popovers. The colour session ends before its
// popover closes, in the same order as in `rebuild`.
void EditorToolOptionsView::dismissPopovers() {
  for (ToolOptionPopup* popup : descendantsOfType<ToolOptionPopup>(optionsRoot())) {
    popup->hidePopup();
  }
  endColorPickerSession();
  m_colorPopover->close();
  m_bannerPopover->close();
}


}  // namespace quillmark
