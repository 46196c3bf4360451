// The rectangle and circle tools' rows: the kind cards, fill and border
// swatches with a palette button, border style cards, width, rounding,
// shadow, glow and opacity; and the swatch refresh that keeps the presets in
// step with the shown annotation (the highlight tool shares it).

#include "app/chrome/AnnotationSettingButton.h"
#include "app/chrome/ChromeLabel.h"
#include "app/chrome/ChromeText.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/AnnotationColorPicker.h"
#include "app/editor/options/OptionPreviews.h"
#include "app/editor/options/OptionSliders.h"
#include "app/editor/options/ShapeChoiceButton.h"
#include "app/editor/options/ViewTags.h"
#include "app/model/AnnotationColorPreset.h"
#include "app/model/ShapeBorderSizing.h"
#include "app/render/AnnotationDrawing.h"
#include "app/render/BannerSampleDrawing.h"
#include "platform/appearance/SystemColors.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>
#include <cmath>

namespace quillmark {

namespace {

// The view carries its own length and may lack a terminating null, so both are handed to Qt.
QString text(std::string_view value) {
  return QString::fromUtf8(value.data(), qsizetype(value.size()));
}

// Bases of the view tags. A control's tag is its base plus an enum value or swatch index, so fill
// swatches use 800 to 806 and border swatches 900 to 906. The handlers subtract the base again, so
// the ranges must stay apart.
constexpr int kindBase = 4620;
constexpr int fillBase = 800;
constexpr int borderBase = 900;
constexpr int borderStyleBase = 4200;

// Swatch index 1…6; index 0 is "None".
constexpr std::array<AnnotationColorPreset, 6> swatchPresets{
    AnnotationColorPreset::yellow, AnnotationColorPreset::orange, AnnotationColorPreset::magenta,
    AnnotationColorPreset::indigo, AnnotationColorPreset::blue,   AnnotationColorPreset::green};

bool isShapeTool(Tool tool) { return tool == Tool::rectangle || tool == Tool::circle; }

// Resolved at each call, which for the previews is at drawing time, so the artwork follows the
// appearance current then.
Ink labelInk() { return Ink::fromColor(SystemColors::label().resolved()); }

// Draws in a 20 by 20 space scaled to the target rectangle. The circle flag matters only for
// border swatches; a fill swatch is a rounded square for either shape.
ControlImage swatchImage(bool fill, bool circle, const Ink& color) {
  const QColor paint = color.color();
  return ControlImage::drawn(QSizeF(20, 20), [fill, circle, paint](QPainter& painter,
                                                                   const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 20, rect.height() / 20);
    if (fill) {
      QPainterPath shape;
      shape.addRoundedRect(QRectF(1, 1, 18, 18), 4, 4);
      painter.fillPath(shape, paint);
    } else {
      painter.setPen(QPen(paint, 2.4));
      painter.setBrush(Qt::NoBrush);
      // Inset by 2.2 under a pen 2.4 wide, the stroke's outer edge lies 2.2 - 1.2 = 1 from the
      // border, the same margin as the filled swatch has.
      const QRectF box = QRectF(0, 0, 20, 20).adjusted(2.2, 2.2, -2.2, -2.2);
      if (circle) {
        painter.drawEllipse(box);
      } else {
        painter.drawRoundedRect(box, 2.6, 2.6);
      }
    }
    painter.restore();
  });
}

// Makes a card with its tag and initial state. The fixed height of 80 matches the height
// addBorderStyleRow gives its row.
ShapeChoiceButton* makeChoiceCard(const QString& caption, double captionSize, int tag, bool on) {
  auto* button = new ShapeChoiceButton(caption, captionSize);
  setViewTag(*button, tag);
  button->setButtonType(ButtonType::toggle);
  button->setCheckable(true);
  button->setState(on);
  button->setFixedHeight(80);
  return button;
}

void drawShape(GraphicsContext& context, Annotation shape) {
  CompositionRenderer::drawAnnotation(shape, AnnotationPieces::all, context, 0,
                                      CompositionRenderer::defaultShadowLighting);
}

}  // namespace

// Renders a real annotation, so the card shows what the tool draws. The coordinates belong to a
// 132 by 50 canvas: the circle is 36 by 36 and the rectangle 64 by 24, both centred on x = 66.
// Callers scale the painter to that canvas beforehand.
bool EditorToolOptionsView::drawShapeKindPreview(QPainter& painter, Tool kind) {
  return drawRenderedPreview(painter, QRectF(0, 0, 132, 50), QSizeF(132, 50),
                             [kind](GraphicsContext& context) {
                               const bool circle = kind == Tool::circle;
                               Annotation shape(kind, circle ? Point{48, 5} : Point{34, 14},
                                                circle ? Point{84, 41} : Point{98, 38});
                               shape.shapeColor = labelInk();
                               shape.shapeWidth = 1.5;
                               shape.rectangleRounding = 0.08;
                               shape.shadow = AnnotationShadow{};
                               drawShape(context, shape);
                             });
}

// Works like the kind preview on a 72 by 48 canvas, with a 32 by 32 circle or a 48 by 26 rectangle
// centred on x = 36. A tool other than circle is drawn as a rectangle.
bool EditorToolOptionsView::drawBorderStylePreview(QPainter& painter, Tool tool,
                                                   ShapeBorderStyle style) {
  return drawRenderedPreview(
      painter, QRectF(0, 0, 72, 48), QSizeF(72, 48), [tool, style](GraphicsContext& context) {
        const bool circle = tool == Tool::circle;
        Annotation shape(circle ? Tool::circle : Tool::rectangle,
                         circle ? Point{20, 12} : Point{12, 16},
                         circle ? Point{52, 44} : Point{60, 42});
        // A fixed identifier keeps the hand-drawn wobble the same every time.
        if (auto id = Uuid::parse("4D77822D-AC55-46AA-B909-557E095BD337")) {
          shape.id = *id;
        }
        shape.shapeBorderStyle = style;
        shape.shapeWidth = style == ShapeBorderStyle::handDrawn ? 1.7 : 1.5;
        shape.shapeColor = labelInk();
        shape.shadow = AnnotationShadow{};
        shape.rectangleRounding = 0.15;
        drawShape(context, shape);
      });
}

// Adds the rows from top to bottom, so the order of the calls is the order on screen. Values come
// from m_displayed, and the set of rows depends on m_tool, which is why a change of kind has to
// configure the view again.
void EditorToolOptionsView::addShapeRows() {
  // Straight onto the column: the dividers and section titles split it.
  endSection();
  // Kind cards.
  auto* kinds = new QWidget();
  auto* kindLayout = new QHBoxLayout(kinds);
  kindLayout->setContentsMargins(0, 0, 0, 0);
  kindLayout->setSpacing(8);
  for (const Tool kind : {Tool::rectangle, Tool::circle}) {
    const QString name = text(title(kind));
    auto* button = makeChoiceCard(name, 11, kindBase + int(kind), kind == m_tool);
    button->setAccessibleName(name);
    button->setToolTip(QStringLiteral("Use a ") + name.toLower() + QStringLiteral(" shape"));
    // The picture is drawn later through this callback, so the kind is captured by value. The
    // scaling maps whatever rectangle is asked for onto the 132 by 50 canvas of the preview.
    button->setPreviewImage(ControlImage::drawn(QSizeF(132, 50), [kind](QPainter& painter,
                                                                       const QRectF& rect) {
      painter.save();
      painter.translate(rect.topLeft());
      painter.scale(rect.width() / 132, rect.height() / 50);
      drawShapeKindPreview(painter, kind);
      painter.restore();
    }));
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { shapeKindChanged(*button); });
    kindLayout->addWidget(button, 1);
  }
  appendToGroup(kinds);
  addSectionDivider();
  addSectionTitle(QStringLiteral("Fill"));
  addShapeColorRow(true);
  addSectionDivider();
  addSectionTitle(QStringLiteral("Border"));
  addShapeColorRow(false);
  addBorderStyleRow();
  addSizeSliderRow(QStringLiteral("Border Width"), false, true, m_displayed.shapeWidth, 1,
                   ShapeBorderSizing::maximumWidth);
  addGroupSpacing();
  if (m_tool == Tool::rectangle) addRoundingRow();
  addSectionDivider();
  addShadowIntensityRow();
  addGroupSpacing();
  // Glow and opacity share one builder and one handler; the tag alone tells them apart.
  addShapeEffectRow(QStringLiteral("Glow"), shapeGlowTag, m_displayed.resolvedShapeGlow());
  addGroupSpacing();
  addShapeEffectRow(QStringLiteral("Opacity"), shapeOpacityTag,
                    m_displayed.resolvedShapeOpacity());
  endSection();
}

// Adds seven swatches, None and the six presets, followed by a palette button. Shape tools call it
// once for the fill and once for the border. The highlight tool gets fixed 28 by 28 buttons packed
// to the left, whereas the shape tools' buttons share the column's width.
void EditorToolOptionsView::addShapeColorRow(bool fill) {
  const bool highlight = m_tool == Tool::highlight;
  const bool circle = m_tool == Tool::circle;
  const QString toolTitle = text(title(m_tool));
  const QString role = fill ? QStringLiteral("fill") : QStringLiteral("border");
  auto* stack = new QWidget();
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(highlight ? 3 : 4);
  for (int i = 0; i <= int(swatchPresets.size()); ++i) {
    auto* button = new AnnotationSettingButton();
    setViewTag(*button, (fill ? fillBase : borderBase) + i);
    button->setButtonType(ButtonType::toggle);
    button->setCheckable(true);
    button->setAnimatesOnHover(true);
    button->setImagePosition(ImagePosition::imageOnly);
    // Index 0 has no preset, so index i reads entry i - 1: index 1 is yellow and index 6 is green.
    const QString name =
        i == 0 ? QStringLiteral("None") : text(title(swatchPresets[std::size_t(i - 1)]));
    button->setAccessibleName(toolTitle + QStringLiteral(" ") + role + QStringLiteral(" ") + name);
    button->setToolTip(name);
    if (highlight) {
      button->setFixedSize(28, 28);
    } else {
      // Equal shares of the column, whatever their images would ask for.
      button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
      button->setFixedHeight(30);
    }
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { shapePresetChanged(*button); });
    layout->addWidget(button, highlight ? 0 : 1, Qt::AlignVCenter);
  }
  auto* palette = new ColorPaletteButton();
  const bool fillButton = fill && !highlight;
  palette->setBorderPreview(!fill);
  palette->setCircularBorderPreview(!fill && circle);
  // Tag 3 marks the fill palette of a shape tool; border and highlight palettes get 0.
  // syncShapeSwatches uses this to decide which colour a palette button previews.
  setViewTag(*palette, fillButton ? 3 : 0);
  palette->ownerTool = m_tool;
  palette->setButtonType(ButtonType::toggle);
  palette->setAccessibleName(toolTitle + QStringLiteral(" ") + role +
                             QStringLiteral(" color and opacity palette"));
  palette->setToolTip(QStringLiteral("More colors and opacity"));
  if (highlight) {
    palette->setFixedSize(28, 28);
  } else {
    palette->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    palette->setFixedHeight(30);
  }
  QObject::connect(palette, &QAbstractButton::clicked, this,
                   [this, palette] { colorPickerClicked(*palette); });
  layout->addWidget(palette, highlight ? 0 : 1, Qt::AlignVCenter);
  // The highlight row takes its label through addOptionRow, while the shape tools put the swatches
  // straight into the group with the label after them.
  if (highlight) {
    layout->addStretch(1);
    addOptionRow(QStringLiteral("Fill Color"), stack, nullptr, false, 32, 44);
  } else {
    appendToGroup(stack);
    appendToGroup(makeOptionLabel(fill ? QStringLiteral("Fill Color")
                                       : QStringLiteral("Border Color"),
                                  11, QFont::Normal));
    if (!fill) addGroupSpacing();
  }
  // The swatches have neither picture nor state until this runs. It searches from the options
  // root, so it has to follow the calls that put the row there.
  refreshShapeSwatches();
}

void EditorToolOptionsView::addBorderStyleRow() {
  auto* stack = new QWidget();
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  // Copied into a local because the drawing callback runs later and captures the tool by value
  // instead of reaching back into this view.
  const Tool shapeTool = m_tool;
  for (const ShapeBorderStyle style : allCases<ShapeBorderStyle>()) {
    const QString name = text(title(style));
    auto* button = makeChoiceCard(name, 10, borderStyleBase + int(style),
                                  style == m_displayed.resolvedShapeBorderStyle());
    button->setAccessibleName(name + QStringLiteral(" border style"));
    button->setToolTip(QStringLiteral("Use ") + name.toLower() + QStringLiteral(" borders"));
    button->setPreviewImage(ControlImage::drawn(
        QSizeF(72, 48), [shapeTool, style](QPainter& painter, const QRectF& rect) {
          painter.save();
          painter.translate(rect.topLeft());
          painter.scale(rect.width() / 72, rect.height() / 48);
          drawBorderStylePreview(painter, shapeTool, style);
          painter.restore();
        }));
    QObject::connect(button, &QAbstractButton::clicked, this,
                     [this, button] { shapeBorderStyleChanged(*button); });
    layout->addWidget(button, 1);
  }
  addOptionRow(QStringLiteral("Border Style"), stack, nullptr, false, 80, 44);
  addGroupSpacing();
}

// Shows a fraction as a percentage: 0.35 puts the slider at 35, and shapeEffectChanged divides by
// 100 on the way back. Only the opacity row gets a number beside its slider.
void EditorToolOptionsView::addShapeEffectRow(const QString& title, int tag, double value) {
  auto* slider = new ToolOptionSlider();
  slider->setRange(0, 100);
  slider->setValue(value * 100);
  slider->setTag(tag);
  slider->setAccessibleName(QStringLiteral("Shape ") + title.toLower());
  slider->onTracking = plainTrackingHandler();
  slider->setFixedHeight(32);
  QObject::connect(slider, &MagnitudeSlider::triggered, this,
                   [this, slider] { shapeEffectChanged(*slider); });
  if (tag != shapeOpacityTag) {
    addOptionRow(title, slider, nullptr, false, 32, 44);
    return;
  }
  // Rounded to a whole percent for display only; the slider keeps the unrounded value.
  auto* readout = makeOptionLabel(QString::number(std::lround(value * 100)) + QStringLiteral("%"),
                                  11, QFont::Normal);
  setViewTag(*readout, shapeOpacityReadoutTag);
  readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  readout->setFixedWidth(42);
  auto* stack = new QWidget();
  auto* layout = new QHBoxLayout(stack);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(slider, 1, Qt::AlignVCenter);
  layout->addWidget(readout, 0, Qt::AlignVCenter);
  addOptionRow(title, stack, nullptr, false, 32, 44);
}

// Does nothing for tools without these swatches, so that tags in the same ranges are not touched
// while another tool's rows are shown.
void EditorToolOptionsView::refreshShapeSwatches() {
  if (!isShapeTool(m_tool) && m_tool != Tool::highlight) return;
  syncShapeSwatches(optionsRoot(), m_tool == Tool::highlight);
}

// Visits the root and the views under it and updates the buttons it knows by tag from m_displayed.
// Palette buttons are handled first and return early, because they are buttons too and would
// otherwise go on to the swatch tests.
void EditorToolOptionsView::syncShapeSwatches(QWidget& root, bool highlight) {
  const bool circle = m_tool == Tool::circle;
  auto update = [&](QWidget& view) {
    const int tag = viewTag(view);
    auto* button = dynamic_cast<QAbstractButton*>(&view);
    if (!button) return true;
    if (auto* palette = dynamic_cast<ColorPaletteButton*>(button)) {
      // A palette button with another tag belongs to some other row and keeps its look.
      if (tag != 0 && tag != 3) return true;
      Ink color = m_displayed.shapeColor;
      // For a border or highlight, "none" means an alpha of 0. For a shape's fill it is the
      // separate shapeFilled flag, so the fill colour survives while the fill is off.
      bool none = color.a == 0;
      if (highlight) {
        color = m_displayed.resolvedHighlightColor();
        none = color.a == 0;
      } else if (tag == 3) {
        color = m_displayed.resolvedShapeFillColor();
        none = !m_displayed.shapeFilled;
      }
      if (palette->color() != color.color()) palette->setColor(color.color());
      palette->setShowsNone(none);
      palette->refreshPreview();
      return true;
    }
    // The style cards take part only for the rectangle and circle tools. The upper bound follows
    // the enum's count, so an added style is covered without a change here.
    if (tag >= borderStyleBase && tag < borderStyleBase + EnumerationRange<ShapeBorderStyle>::count) {
      if (!isShapeTool(m_tool)) return true;
      const bool on = ShapeBorderStyle(tag - borderStyleBase) ==
                      m_displayed.resolvedShapeBorderStyle();
      if (auto* card = dynamic_cast<AnnotationSettingButton*>(button)) card->setState(on);
      setAccessibilityValue(*button, on ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
      return true;
    }
    const bool fill = tag >= fillBase && tag <= fillBase + 6;
    const bool border = tag >= borderBase && tag <= borderBase + 6;
    if (!fill && !border) return true;
    const int index = tag - (fill ? fillBase : borderBase);
    Ink reference = m_displayed.shapeColor;
    bool none = reference.a == 0;
    // The highlight tool has a single colour, which is used for either tag range.
    if (highlight) {
      reference = m_displayed.resolvedHighlightColor();
      none = reference.a == 0;
    } else if (fill) {
      reference = m_displayed.resolvedShapeFillColor();
      none = !m_displayed.shapeFilled;
    }
    // Alpha is ignored, so a half transparent yellow still selects the yellow swatch. The test for
    // none is needed because choosing None keeps the colour and only sets its alpha to 0: that
    // yellow would still match its preset, and two swatches would light up.
    const bool on = index == 0 ? none
                               : !none && matches(swatchPresets[std::size_t(index - 1)], reference,
                                                  AlphaComparison::ignored);
    auto* swatch = dynamic_cast<AnnotationSettingButton*>(button);
    if (!swatch) return true;
    swatch->setState(on);
    setAccessibilityValue(*button, on ? QStringLiteral("Selected") : QStringLiteral("Not selected"));
    // Pictures are made anew at each sync since border swatches follow the shape kind. Highlight
    // swatches are filled whichever range their tag is in.
    swatch->setImage(index == 0 ? ControlImage::symbol(QStringLiteral("nosign"), 15)
                                : swatchImage(fill || highlight, circle,
                                              ink(swatchPresets[std::size_t(index - 1)])));
    swatch->updateAppearance();
    return true;
  };
  update(root);
  walkViews(root, update);
}

// Switches between rectangle and circle. The view must still show a shape tool and contain the
// enabled sender, and the tag must decode to one of the two kinds.
void EditorToolOptionsView::shapeKindChanged(QAbstractButton& sender) {
  if (!isShapeTool(m_tool) || !sender.isEnabled() || !contains(&sender)) return;
  const int raw = viewTag(sender) - kindBase;
  if (raw != int(Tool::rectangle) && raw != int(Tool::circle)) return;
  const Tool kind = Tool(raw);
  // Clicking the kind already in use has toggled its card off, so the state is put back on and no
  // style change is sent.
  if (kind == m_tool) {
    refreshShapeSwatches();
    if (auto* card = dynamic_cast<AnnotationSettingButton*>(&sender)) card->setState(true);
    return;
  }
  applyStyleChange(ToolStyleChange::shapeKind(kind));
  // The new kind's rows (the rectangle alone has rounding) even though the
  // style is otherwise the same.
  m_isConfigured = false;
  configure(kind, m_displayed, m_displayedDimBackground, m_displayedSelectionID, m_imageSize,
            m_density);
}

// Turns a swatch click into a style change. None on a border or highlight keeps the colour and
// sets its alpha to 0. A preset replaces the colour but keeps the alpha, so blue at 0.4 becomes
// green at 0.4.
void EditorToolOptionsView::shapePresetChanged(QAbstractButton& sender) {
  const bool highlight = m_tool == Tool::highlight;
  if ((!isShapeTool(m_tool) && !highlight) || !sender.isEnabled() || !contains(&sender)) return;
  const int tag = viewTag(sender);
  const bool fill = tag >= fillBase && tag <= fillBase + 6;
  const bool border = tag >= borderBase && tag <= borderBase + 6;
  if (!fill && !border) return;
  const int index = tag - (fill ? fillBase : borderBase);
  const auto withAlpha = [](Ink color, double alpha) {
    color.a = alpha;
    return color;
  };
  if (highlight) {
    const Ink current = m_displayed.resolvedHighlightColor();
    // A current alpha of 0 becomes 1 when a preset is picked; carried over as it is, the new
    // colour would be invisible. The border branch follows the same rule.
    applyStyleChange(ToolStyleChange::highlightColor(
        index == 0 ? withAlpha(current, 0)
                   : withAlpha(ink(swatchPresets[std::size_t(index - 1)]),
                               current.a == 0 ? 1 : current.a)));
  } else if (border) {
    const Ink current = m_displayed.shapeColor;
    applyStyleChange(ToolStyleChange::color(
        index == 0 ? withAlpha(current, 0)
                   : withAlpha(ink(swatchPresets[std::size_t(index - 1)]),
                               current.a == 0 ? 1 : current.a)));
  } else if (index == 0) {
    // Removing the fill clears a flag and leaves the colour's alpha alone, so the alpha is still
    // there for the preset branch to reuse.
    applyStyleChange(ToolStyleChange::filled(false));
  } else {
    // The editor turns the fill on with the colour; the inspector shows it at
    // once.
    m_displayed.shapeFilled = true;
    applyStyleChange(ToolStyleChange::shapeFillColor(
        withAlpha(ink(swatchPresets[std::size_t(index - 1)]),
                  m_displayed.resolvedShapeFillColor().a)));
  }
}

void EditorToolOptionsView::shapeBorderStyleChanged(QAbstractButton& sender) {
  if (!isShapeTool(m_tool) || !sender.isEnabled() || !contains(&sender)) return;
  const int raw = viewTag(sender) - borderStyleBase;
  // Rejects tags outside the enum before the cast, for instance those of swatches or kind cards.
  if (raw < 0 || raw >= EnumerationRange<ShapeBorderStyle>::count) return;
  applyStyleChange(ToolStyleChange::shapeBorderStyle(ShapeBorderStyle(raw)));
}

// Converts the percentage back to a fraction, 35 to 0.35. Every tag other than the glow's counts
// as opacity, so only the two effect sliders may be connected here.
void EditorToolOptionsView::shapeEffectChanged(MagnitudeSlider& slider) {
  if (!isShapeTool(m_tool) || !slider.isEnabled() || !contains(&slider)) return;
  const double value = slider.value() / 100;
  applyStyleChange(slider.tag() == shapeGlowTag ? ToolStyleChange::shapeGlow(value)
                                                : ToolStyleChange::shapeOpacity(value));
}

}  // namespace quillmark
