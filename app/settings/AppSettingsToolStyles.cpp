// Style changes kept as the tools' defaults, the separate style sets of the
// two shapes, the reset of a tool and the spotlight's zoom.

#include "app/settings/AppSettings.h"

#include "app/model/Annotation.h"
#include "app/model/ArrowStyle.h"
#include "app/model/Clamping.h"
#include "app/model/HighlightStyleDefaults.h"
#include "app/model/RectangleStyle.h"
#include "app/model/RedactStyle.h"
#include "app/model/SpotlightStyle.h"
#include "app/model/TextRotation.h"
#include "app/model/ToolStyleChange.h"
#include "app/settings/SettingsKeys.h"
#include "app/settings/SettingsNotifications.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/undo/UndoManager.h"

#include <string>

namespace quillmark {

namespace Keys = SettingsKeys;
using Kind = ToolStyleChange::Kind;

namespace {

// Whether the tool keeps the change as a default at all; the arrow's length
// and direction stay with each annotation.
bool keepsAsDefault(Tool tool, Kind kind) {
  switch (tool) {
    case Tool::freehand:
      switch (kind) {
        case Kind::freehandStyle:
        case Kind::freehandMode:
        case Kind::freehandOpacity:
        case Kind::freehandSmoothing:
        case Kind::freehandGlowColor:
        case Kind::freehandInnerColor:
        case Kind::shapeGlow:
        case Kind::shadow:
        case Kind::color:
        case Kind::width:
          return true;
        default:
          return false;
      }
    case Tool::highlight:
      switch (kind) {
        case Kind::highlightColor:
        case Kind::highlightIntensity:
        case Kind::highlightStyle:
        case Kind::highlightSnap:
        case Kind::rectangleRounding:
          return true;
        default:
          return false;
      }
    case Tool::redact:
      switch (kind) {
        case Kind::redactionPatternSize:
        case Kind::redactionShowsLabel:
        case Kind::redactionLabelText:
        case Kind::redactionCustomColor:
        case Kind::redactionTextSize:
        case Kind::shapeSize:
        case Kind::rectangleRounding:
        case Kind::redactionTreatment:
        case Kind::redactionColor:
        case Kind::redactionPadding:
          return true;
        default:
          return false;
      }
    default:
      return kind != Kind::arrowLength && kind != Kind::arrowRotation;
  }
}

// The prefix of a shape's own style set, whether or not it is in use yet.
std::string_view ownShapePrefix(Tool tool) {
  return tool == Tool::circle ? "circle." : "rectangle.";
}

std::string joined(std::string_view prefix, std::string_view key) {
  return std::string(prefix) + std::string(key);
}

}  // namespace

bool AppSettings::hasKey(const ToolStyleChange& change, Tool tool) {
  const bool shape = isShape(tool);
  switch (change.kind()) {
    case Kind::shapeBorderStyle:
    case Kind::shapeOpacity:
      return shape;
    case Kind::shapeGlow:
      return shape || tool == Tool::freehand;
    case Kind::shapeKind:
      return isShape(change.valueAs<Tool>());
    case Kind::color:
      return tool != Tool::redact;
    case Kind::rectangleRounding:
      return tool == Tool::highlight || tool == Tool::redact || tool == Tool::rectangle;
    case Kind::spotlightZoom:
      return tool == Tool::spotlight;
    case Kind::arrowLength:
    case Kind::arrowRotation:
      return false;
    default:
      return true;
  }
}

std::optional<Ink> AppSettings::customColorBeforeChange(Tool tool,
                                                        const ToolStyleChange& change) const {
  if (tool != Tool::redact || change.kind() != Kind::redactionColor) return std::nullopt;
  return defaultAnnotation(Tool::redact, 0, 0).redactionCustomColor;
}

void AppSettings::saveToolStyle(const ToolStyleChange& change, Tool tool, UndoManager* undoManager,
                                Posting posting) {
  if (!keepsAsDefault(tool, change.kind())) return;
  if (tool == Tool::spotlight && change.kind() == Kind::spotlightZoom) {
    Annotation spotlight = defaultAnnotation(Tool::spotlight, 0, 0);
    spotlight.apply(change);
    saveSpotlightZoom(undoManager, posting, SpotlightStyle::clampedZoom(change.valueAs<double>()),
                      spotlight.currentShapeSize());
    return;
  }
  // A case without a key for this tool would leave an undo step that does
  // nothing and a notification of a change that did not happen.
  if (!hasKey(change, tool)) return;
  if (isShape(tool)) splitShapeStyles();

  const ToolStyleChange before = change.kind() == Kind::shapeKind
                                     ? ToolStyleChange::shapeKind(shapeKind())
                                     : change.currentValue(defaultAnnotation(tool, 0, 0));
  const std::optional<Ink> customColor = customColorBeforeChange(tool, change);
  if (before == change && !customColor) return;

  bool openedGroup = false;
  if (undoManager) {
    if (undoManager->groupingLevel() == 0) {
      undoManager->beginUndoGrouping();
      openedGroup = true;
    }
    registerStyleUndo(*undoManager, before, tool, customColor);
  }
  writeToolStyle(change, tool);
  if (posting == Posting::post) post(SettingsNotifications::toolStylesChanged);
  if (openedGroup) undoManager->endUndoGrouping();
}

void AppSettings::registerStyleUndo(UndoManager& undoManager, const ToolStyleChange& before,
                                    Tool tool, std::optional<Ink> customColor) {
  // The handler lives in the manager, so the manager outlives it; the store
  // may not.
  UndoManager* manager = &undoManager;
  std::weak_ptr<AppSettings*> lifetime = m_lifetime;
  undoManager.registerUndo([lifetime, manager, before, tool, customColor] {
    const std::shared_ptr<AppSettings*> settings = lifetime.lock();
    if (!settings) return;
    (*settings)->saveToolStyle(before, tool, manager, Posting::post);
    if (customColor) {
      (*settings)->saveToolStyle(ToolStyleChange::redactionCustomColor(customColor), Tool::redact,
                                 manager, Posting::post);
    }
  });
  undoManager.setActionName("Style " + std::string(title(tool)));
}

void AppSettings::writeToolStyle(const ToolStyleChange& change, Tool tool) {
  const std::string_view prefix = shapeKeyPrefix(tool);
  const std::string toolShadow = Keys::shadowKey(rawValue(tool));
  const auto number = [&] { return change.valueAs<double>(); };
  const auto flag = [&] { return change.valueAs<bool>(); };
  const auto ink = [&] { return change.valueAs<Ink>(); };
  const auto optionalInk = [&] { return change.valueAs<std::optional<Ink>>(); };
  const auto integer = [&](auto value) { return std::int64_t{rawValue(value)}; };

  switch (change.kind()) {
    case Kind::freehandStyle:
      writeInteger(integer(change.valueAs<FreehandInkStyle>()), Keys::freehandStyle);
      break;
    case Kind::freehandMode:
      writeInteger(integer(change.valueAs<FreehandMode>()), Keys::freehandMode);
      break;
    case Kind::freehandOpacity:
      writeDouble(clampedNumber(number(), 0, 1, 1), Keys::freehandOpacity.name);
      break;
    case Kind::freehandSmoothing:
      writeDouble(clampedNumber(number(), 0, 1, 0.75), Keys::freehandSmoothing.name);
      break;
    case Kind::freehandGlowColor:
      writeOptionalColor(optionalInk(), Keys::freehandGlowColor);
      break;
    case Kind::freehandInnerColor:
      writeOptionalColor(optionalInk(), Keys::freehandInnerColor);
      break;
    case Kind::redactionPatternSize:
      writeDouble(number(), Keys::redactPatternSize.name, &RedactStyle::clampedPatternSize);
      break;
    case Kind::redactionShowsLabel:
      writeBool(flag(), Keys::redactShowsLabel);
      break;
    case Kind::redactionLabelText:
      m_defaults.set(Keys::redactLabelText,
                     RedactStyle::sanitizedLabelText(change.valueAs<QString>()).toStdString());
      break;
    case Kind::redactionCustomColor:
      if (const std::optional<Ink> color = optionalInk()) {
        const Ink opaque = Ink::opaque(color->r, color->g, color->b);
        writeJsonRecord([&] { return opaque.encode(); }, Keys::redactCustomColor);
      } else {
        m_defaults.removeObject(Keys::redactCustomColor);
      }
      break;
    case Kind::redactionTextSize:
      writeDouble(number(), Keys::redactTextSize.name, &RedactStyle::clampedTextSize);
      break;
    case Kind::highlightColor:
      writeColor(ink(), Keys::highlightColor);
      break;
    case Kind::highlightIntensity:
      writeDouble(number(), Keys::highlightIntensity.name,
                  &HighlightStyleDefaults::clampedIntensity);
      break;
    case Kind::highlightStyle:
      writeInteger(integer(change.valueAs<HighlightStyle>()), Keys::highlightStyle);
      break;
    case Kind::highlightSnap:
      writeBool(flag(), Keys::highlightSnap);
      break;
    case Kind::bannerColors: {
      const BannerColors& colors = change.valueAs<BannerColors>();
      writeOptionalColor(colors.text, Keys::bannerTextColor);
      writeOptionalColor(colors.background, Keys::bannerBackgroundColor);
      break;
    }
    case Kind::bannerTitleColor:
      writeOptionalColor(optionalInk(), Keys::bannerTitleColor);
      break;
    case Kind::bannerIconColor:
      writeOptionalColor(optionalInk(), Keys::bannerIconColor);
      break;
    case Kind::bannerIcon:
      setBannerIcon(change.valueAs<std::optional<BannerIcon>>());
      break;
    case Kind::bannerIconVisible:
      writeBool(flag(), Keys::bannerIconVisible);
      break;
    case Kind::bannerBorderColor:
      writeOptionalColor(optionalInk(), Keys::bannerBorderColor);
      break;
    case Kind::textBackdrop:
      setTextBackdrop(optionalInk());
      break;
    case Kind::textBackdropRounding:
      writeDouble(number(), Keys::textBackdropRounding, &RectangleStyle::clampedRounding);
      break;
    case Kind::handwritingWeight:
      setHandwritingBold(change.valueAs<std::optional<bool>>());
      break;
    case Kind::shapeBorderStyle:
      if (!isShape(tool)) return;
      writeInteger(integer(change.valueAs<ShapeBorderStyle>()),
                   joined(prefix, Keys::shapeBorderStyle));
      break;
    case Kind::shapeKind:
      if (!isShape(change.valueAs<Tool>())) return;
      setShapeKind(change.valueAs<Tool>());
      break;
    case Kind::shapeGlow:
      if (tool == Tool::freehand) {
        writeDouble(clampedNumber(number(), 0, 1, 0), Keys::freehandGlow.name);
      } else if (isShape(tool)) {
        writeDouble(clampedNumber(number(), 0, 1, 0), joined(prefix, Keys::shapeGlow.name));
      } else {
        return;
      }
      break;
    case Kind::shapeOpacity:
      if (!isShape(tool)) return;
      writeDouble(clampedNumber(number(), 0, 1, 1), joined(prefix, Keys::shapeOpacity.name));
      break;
    case Kind::shadow:
      if (const auto& shadow = change.valueAs<std::optional<AnnotationShadow>>()) {
        writeJsonRecord([&] { return shadow->encode(); }, toolShadow);
      } else {
        m_defaults.removeObject(toolShadow);
      }
      break;
    case Kind::arrowGlowColor:
      writeOptionalColor(optionalInk(), Keys::arrowGlowColor);
      break;
    case Kind::arrowGlowAmount:
      writeDouble(number(), Keys::arrowGlowAmount.name);
      break;
    case Kind::arrowStroke:
      writeBool(flag(), Keys::arrowStrokeVisible);
      break;
    case Kind::arrowLength:
    case Kind::arrowRotation:
      return;
    case Kind::arrowPreset:
      writeInteger(integer(change.valueAs<ArrowPreset>()), Keys::arrowPreset);
      break;
    case Kind::arrowPath:
      writeInteger(integer(change.valueAs<ArrowPathStyle>()), Keys::arrowPathStyle);
      break;
    case Kind::arrowCurvature:
      writeDouble(number(), Keys::arrowCurvature.name);
      break;
    case Kind::arrowStraighten:
      writeDouble(number(), Keys::arrowStraighten.name);
      break;
    case Kind::arrowShadow:
      writeBool(flag(), Keys::arrowShadow);
      m_defaults.removeObject(toolShadow);
      break;
    case Kind::arrowGlow:
      writeBool(flag(), Keys::arrowGlow);
      break;
    case Kind::color:
      switch (tool) {
        case Tool::arrow:
          setArrowColor(ink());
          break;
        case Tool::text:
          setTextColor(ink());
          break;
        case Tool::counter:
          setCounterBackground(ink());
          break;
        case Tool::spotlight:
          setSpotlightColor(ink());
          break;
        case Tool::freehand:
          writeColor(ink(), Keys::freehandColor);
          break;
        case Tool::rectangle:
        case Tool::circle:
          writeColor(ink(), joined(prefix, Keys::shapeColor));
          break;
        case Tool::redact:
        case Tool::highlight:
          return;
      }
      break;
    case Kind::font: {
      // The font's own traits decide bold and italic only while nothing is
      // stored; keep the look the old font gave.
      const bool bold = textBold();
      const bool italic = textItalic();
      setFontName(change.valueAs<QString>());
      writeBool(bold, Keys::textBold);
      writeBool(italic, Keys::textItalic);
      break;
    }
    case Kind::size:
      writeDouble(number(), tool == Tool::counter ? Keys::counterSize.name : Keys::fontSize);
      break;
    case Kind::textScale:
      writeDouble(number(), Keys::textSizePercent.name);
      break;
    case Kind::counterScale:
      writeDouble(number(), Keys::counterSizePercent);
      break;
    case Kind::width:
      if (tool == Tool::freehand) {
        writeDouble(clampedNumber(number(), 1, 64, 8), Keys::freehandWidth.name);
      } else if (tool == Tool::arrow) {
        writeDouble(number(), Keys::arrowWidth.name, &ArrowStyle::clampedWidth);
      } else if (tool == Tool::spotlight) {
        writeDouble(number(), Keys::spotlightWidth.name);
      } else {
        writeDouble(number(), joined(prefix, Keys::shapeWidth.name));
      }
      break;
    case Kind::head:
      writeInteger(integer(change.valueAs<ArrowHeadStyle>()), Keys::arrowHead);
      break;
    case Kind::flipCurve:
      writeBool(flag(), Keys::arrowFlipCurve);
      break;
    case Kind::fadeTail:
      writeBool(flag(), Keys::arrowFadeTail);
      break;
    case Kind::filled:
      writeBool(flag(), tool == Tool::spotlight ? std::string(Keys::spotlightFilled)
                                                : joined(prefix, Keys::shapeFilled));
      break;
    case Kind::foreground:
      writeColor(ink(), Keys::counterForeground);
      break;
    case Kind::counterBorder:
      writeColor(ink(), Keys::counterBorder);
      break;
    case Kind::counterBorderWidth:
      writeDouble(number(), Keys::counterBorderWidth.name);
      break;
    case Kind::counterTreatment:
      writeInteger(integer(change.valueAs<CounterTreatment>()), Keys::counterTreatment);
      break;
    case Kind::counterShadow:
      writeDouble(number(), Keys::counterShadow.name);
      m_defaults.removeObject(toolShadow);
      break;
    case Kind::counterRotation:
      writeDouble(number(), Keys::counterRotation, &TextRotation::snapped);
      break;
    case Kind::shapeFillColor:
      writeColor(ink(), tool == Tool::spotlight ? std::string(Keys::spotlightFillColor)
                                                : joined(prefix, Keys::shapeFillColor));
      break;
    case Kind::shapeSize:
      if (tool == Tool::redact) {
        writeDouble(number(), Keys::redactShapeSize.name);
      } else if (tool == Tool::spotlight) {
        writeDouble(number(), Keys::spotlightSize.name);
      } else {
        writeDouble(number(), joined(prefix, Keys::shapeSize.name));
      }
      break;
    case Kind::rectangleRounding:
      if (tool == Tool::highlight) {
        writeDouble(number(), Keys::highlightRounding.name, &RectangleStyle::clampedRounding);
      } else if (tool == Tool::redact) {
        writeDouble(number(), Keys::redactRectangleRounding.name, &RectangleStyle::clampedRounding);
      } else if (tool == Tool::rectangle) {
        writeDouble(number(), Keys::rectangleRounding.name, &RectangleStyle::clampedRounding);
      } else {
        return;
      }
      break;
    case Kind::shapeShadow:
      m_defaults.removeObject(toolShadow);
      if (isShape(tool)) {
        writeDouble(number(), joined(prefix, Keys::shapeShadow.name),
                    &RectangleStyle::clampedRounding);
      }
      break;
    case Kind::bold:
      writeBool(flag(), Keys::textBold);
      break;
    case Kind::italic:
      writeBool(flag(), Keys::textItalic);
      break;
    case Kind::underline:
      writeBool(flag(), Keys::textUnderline);
      break;
    case Kind::banner:
      setTextBanner(change.valueAs<TextBannerStyle>());
      break;
    case Kind::textAlignment:
      writeInteger(integer(change.valueAs<TextAlignment>()), Keys::textAlignment);
      break;
    case Kind::bannerGradient:
      writeInteger(integer(change.valueAs<TextBannerGradient>()), Keys::bannerGradient);
      break;
    case Kind::redactionTreatment:
      // An older labelled default showed its label without storing the flag;
      // leaving that treatment must not lose the label.
      if (readEnumeration(m_defaults, Keys::redactTreatment, RedactionTreatment::solid) ==
              RedactionTreatment::labeled &&
          !m_defaults.hasValue(Keys::redactShowsLabel)) {
        writeBool(true, Keys::redactShowsLabel);
      }
      writeInteger(integer(change.valueAs<RedactionTreatment>()), Keys::redactTreatment);
      break;
    case Kind::redactionColor:
      writeInteger(integer(change.valueAs<RedactionColor>()), Keys::redactColor);
      m_defaults.removeObject(Keys::redactCustomColor);
      break;
    case Kind::redactionPadding:
      writeDouble(clampedNumber(number(), 0, 32, 0), Keys::redactPadding.name);
      break;
    case Kind::spotlightIntensity:
      writeDouble(number(), Keys::spotlightIntensity.name, &SpotlightStyle::clampedIntensity);
      break;
    case Kind::spotlightFillIntensity:
      writeDouble(number(), Keys::spotlightFillIntensity.name,
                  &SpotlightStyle::clampedFillIntensity);
      break;
    case Kind::spotlightGlowIntensity:
      writeDouble(number(), Keys::spotlightGlowIntensity.name,
                  &SpotlightStyle::clampedFillIntensity);
      break;
    case Kind::spotlightZoom:
      // The spotlight's zoom is stored with its size by saveSpotlightZoom.
      return;
    case Kind::textRotation:
      writeDouble(number(), Keys::textRotation, &TextRotation::snapped);
      break;
    case Kind::arrowBorder:
      writeColor(ink(), Keys::arrowBorder);
      break;
    case Kind::arrowBorderWidth:
      writeDouble(number(), Keys::arrowBorderWidth.name, &ArrowStyle::clampedBorderWidth);
      break;
  }
}

void AppSettings::splitShapeStyles() {
  if (isSeparatingShapes()) return;
  for (Tool tool : {Tool::circle, Tool::rectangle}) {
    const Annotation shape = defaultAnnotation(tool, 0, 0);
    const std::string_view prefix = ownShapePrefix(tool);
    writeColor(shape.shapeColor, joined(prefix, Keys::shapeColor));
    writeColor(shape.resolvedShapeFillColor(), joined(prefix, Keys::shapeFillColor));
    writeBool(shape.shapeFilled, joined(prefix, Keys::shapeFilled));
    writeDouble(shape.shapeWidth, joined(prefix, Keys::shapeWidth.name));
    writeDouble(shape.shapeSize, joined(prefix, Keys::shapeSize.name));
    writeInteger(rawValue(shape.resolvedShapeBorderStyle()),
                 joined(prefix, Keys::shapeBorderStyle));
    writeDouble(shape.resolvedShapeShadow(), joined(prefix, Keys::shapeShadow.name));
  }
  writeBool(true, Keys::separateShapeStyles);
}

void AppSettings::resetToolDefaults(Tool tool, UndoManager* undoManager) {
  bool openedGroup = false;
  if (undoManager && undoManager->groupingLevel() == 0) {
    undoManager->beginUndoGrouping();
    openedGroup = true;
  }
  // The arrow follows the text colour until it has one of its own; fix it
  // before the text colour returns to the factory colour.
  if (tool == Tool::text && !m_defaults.hasValue(Keys::arrowColor)) setArrowColor(arrowColor());
  if (isShape(tool)) splitShapeStyles();
  for (const ToolStyleChange& change : ToolStyleChange::resetChanges(tool)) {
    saveToolStyle(change, tool, undoManager, Posting::silent);
  }
  post(SettingsNotifications::toolStylesChanged);
  if (openedGroup) undoManager->endUndoGrouping();
}

void AppSettings::saveSpotlightZoom(UndoManager* undoManager, Posting posting, double zoom,
                                    double size) {
  const double oldZoom = spotlightZoom();
  const double oldSize = spotlightSize();
  if (oldZoom == zoom && oldSize == size) return;

  bool openedGroup = false;
  if (undoManager) {
    if (undoManager->groupingLevel() == 0) {
      undoManager->beginUndoGrouping();
      openedGroup = true;
    }
    UndoManager* manager = undoManager;
    std::weak_ptr<AppSettings*> lifetime = m_lifetime;
    undoManager->registerUndo([lifetime, manager, oldZoom, oldSize] {
      if (const std::shared_ptr<AppSettings*> settings = lifetime.lock()) {
        (*settings)->saveSpotlightZoom(manager, Posting::post, oldZoom, oldSize);
      }
    });
    undoManager->setActionName("Zoom Spotlight");
  }
  writeDouble(zoom, Keys::spotlightZoom.name, &SpotlightStyle::clampedZoom);
  writeDouble(size, Keys::spotlightSize.name);
  if (posting == Posting::post) post(SettingsNotifications::toolStylesChanged);
  if (openedGroup) undoManager->endUndoGrouping();
}

}  // namespace quillmark
