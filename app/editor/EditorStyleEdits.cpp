/*
 * Turns one edit in the tool options into a list of changes and applies it to the canvas, the
 * settings and the undo history. planStyleEdit is a pure step that works on a StyleEditContext and
 * adds the changes that must go with the edit. The controller fills that context, records the
 * banner settings the plan names, and passes the list to the canvas with a callback that saves it
 * as tool defaults. Changing the shape kind takes its own route, which copies the whole look to
 * both kinds. Drags are bracketed by styleTrackingChanged, so their edits share one undo group.
 */
#include "app/editor/EditorStyleEdits.h"

#include "app/canvas/AnnotationCanvas.h"
#include "app/editor/EditorPanels.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/AnnotationShadow.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/Ink.h"
#include "app/model/PresetChangeLists.h"
#include "app/settings/AppSettings.h"

#include <QPointer>

#include <algorithm>

namespace quillmark {

using Kind = ToolStyleChange::Kind;

std::optional<QString> styleEditActionName(const ToolStyleChange& change) {
  switch (change.kind()) {
    case Kind::arrowLength:
      return QStringLiteral("Resize Arrow");
    case Kind::arrowRotation:
      return QStringLiteral("Rotate Arrow");
    case Kind::counterRotation:
      return QStringLiteral("Rotate Counter");
    case Kind::textRotation:
      return QStringLiteral("Rotate Text");
    case Kind::spotlightZoom:
      return QStringLiteral("Zoom Spotlight");
    case Kind::shapeKind:
      return QStringLiteral("Change Shape");
    default:
      return std::nullopt;
  }
}

// The requested change goes in first and the cases below append what must accompany it; the width
// case replaces the list instead. Nothing is applied here, so the result depends on the arguments
// alone.
StyleEditPlan planStyleEdit(const StyleEditContext& context, const ToolStyleChange& change) {
  StyleEditPlan plan;
  plan.actionName = styleEditActionName(change);
  std::vector<ToolStyleChange>& list = plan.changes;
  list.push_back(change);
  const Annotation& shown = context.displayed;
  const TextBannerStyle currentBanner =
      context.hasSelection ? shown.textBanner : context.settingsBanner;
  // Without a lookup function the minimum is 0, so a border width is then never raised.
  const auto minimum = [&context](ShapeBorderStyle style) {
    return context.minimumBorderWidth ? context.minimumBorderWidth(context.tool, style) : 0.0;
  };

  switch (change.kind()) {
    case Kind::bannerIcon:
      // Choosing an icon also shows it.
      list.push_back(ToolStyleChange::bannerIconVisible(true));
      break;
    case Kind::counterBorder:
      // A visible border colour needs a border to show on. With a width of 4, picking an opaque
      // colour also sets 10; a width of 12 stays, and a fully transparent colour adds nothing.
      if (context.tool == Tool::counter && change.valueAs<Ink>().a > 0 &&
          shown.resolvedCounterBorderWidth() < 10) {
        list.push_back(ToolStyleChange::counterBorderWidth(10));
      }
      break;
    case Kind::shapeBorderStyle:
      if (isShape(context.tool)) {
        const double least = minimum(change.valueAs<ShapeBorderStyle>());
        // The comparison is made in scaled units, but the recorded width is unscaled. With a
        // minimum of 4 and a stroke scale of 2, a shape drawn at 6 is below 8, so a width of 4 is
        // added.
        if (least * context.strokeScale > shown.scaledShapeWidth()) {
          list.push_back(ToolStyleChange::width(least));
        }
      }
      break;
    case Kind::width:
      // A border never gets thinner than its style allows.
      if (isShape(context.tool)) {
        // Replaces the requested width rather than adding a second one. Asking for 1 where the
        // style needs 3 leaves a single change to 3.
        list = {ToolStyleChange::width(
            std::max(change.valueAs<double>(), minimum(shown.resolvedShapeBorderStyle())))};
      }
      break;
    case Kind::banner: {
      const auto style = change.valueAs<TextBannerStyle>();
      // A new banner style drops a custom icon and shows the icon again, so choices made for the
      // previous style do not linger.
      list.push_back(ToolStyleChange::bannerIcon(std::nullopt));
      list.push_back(ToolStyleChange::bannerIconVisible(true));
      plan.recentBanner = style;
      const std::vector<ToolStyleChange> own = styleChanges(style);
      list.insert(list.end(), own.begin(), own.end());
      if (hasBackdrop(style) || style == TextBannerStyle::gradientText) {
        // The style's own colours apply.
        list.push_back(ToolStyleChange::bannerColors(std::nullopt, std::nullopt));
        list.push_back(ToolStyleChange::bannerTitleColor(std::nullopt));
        list.push_back(ToolStyleChange::bannerIconColor(std::nullopt));
        list.push_back(ToolStyleChange::bannerBorderColor(std::nullopt));
      }
      // Remembers the banner being removed. This needs a selection, since otherwise the shown
      // annotation is just the tool's default.
      if (style == TextBannerStyle::none && context.hasSelection &&
          shown.textBanner != TextBannerStyle::none) {
        plan.lastBanner = shown.textBanner;
      }
      // The default shadow is added on entering the handwritten style. Picking that style again
      // leaves a shadow the user has changed alone.
      if (style == TextBannerStyle::handwritten && currentBanner != TextBannerStyle::handwritten) {
        list.push_back(ToolStyleChange::shadow(AnnotationShadow::defaultShadow));
      }
      break;
    }
    case Kind::bannerColors: {
      const auto& colors = change.valueAs<BannerColors>();
      // Both colours empty means a return to the style's own colours, so the separate title, icon
      // and border colours are cleared as well.
      if (!colors.text && !colors.background) {
        list.push_back(ToolStyleChange::bannerTitleColor(std::nullopt));
        list.push_back(ToolStyleChange::bannerIconColor(std::nullopt));
        list.push_back(ToolStyleChange::bannerBorderColor(std::nullopt));
        // Text without a box takes its look from the plain text colour and backdrop, so these
        // return to their defaults too.
        if (context.tool == Tool::text && isUnboxed(currentBanner)) {
          list.push_back(ToolStyleChange::color(Ink::defaultMarkup));
          list.push_back(ToolStyleChange::textBackdrop(std::nullopt));
        }
      }
      break;
    }
    case Kind::shapeFillColor:
      // Choosing a fill colour turns the fill on.
      if (isShape(context.tool)) list.push_back(ToolStyleChange::filled(true));
      break;
    default:
      break;
  }
  return plan;
}

// Uses the resolved values where the annotation offers them, so that the other kind receives
// concrete settings and not gaps it might fill differently.
std::vector<ToolStyleChange> carriedShapeStyle(const Annotation& shape) {
  return {
      ToolStyleChange::color(shape.shapeColor),
      ToolStyleChange::shapeFillColor(shape.resolvedShapeFillColor()),
      ToolStyleChange::filled(shape.shapeFilled),
      ToolStyleChange::width(shape.shapeWidth),
      ToolStyleChange::shapeBorderStyle(shape.resolvedShapeBorderStyle()),
      ToolStyleChange::shapeSize(shape.shapeSize),
      ToolStyleChange::shapeShadow(shape.resolvedShapeShadow()),
      ToolStyleChange::shadow(shape.shadow),
      ToolStyleChange::shapeGlow(shape.resolvedShapeGlow()),
      ToolStyleChange::shapeOpacity(shape.resolvedShapeOpacity()),
  };
}

// --- The controller's handlers of the tool options ---

namespace {

// The selection wins; without one, the tool's stored defaults stand in as an annotation at 0, 0,
// where the position plays no part.
Annotation displayedAnnotation(const AnnotationCanvas& canvas, const AppSettings& settings,
                               Tool tool) {
  const std::optional<Annotation> selected = canvas.selectedAnnotation();
  return selected ? *selected : settings.defaultAnnotation(tool, 0, 0);
}

}  // namespace

// Plans the edit, records the banner settings, then hands the changes to the canvas. The callback
// captures the list by value, so it does not depend on the local plan outliving this call.
void EditorWindowController::applyToolOptionChange(Tool tool, const ToolStyleChange& change) {
  if (m_exporting) return;
  if (change.kind() == Kind::shapeKind) {
    switchShapeKindTo(change.valueAs<Tool>());
    return;
  }
  StyleEditContext context;
  context.tool = tool;
  const std::optional<Annotation> selected = m_canvas->selectedAnnotation();
  context.hasSelection = selected.has_value();
  context.displayed = displayedAnnotation(*m_canvas, m_settings, tool);
  context.strokeScale = m_canvas->strokeScale();
  AnnotationCanvas* canvas = m_canvas;
  context.minimumBorderWidth = [canvas](Tool shape, ShapeBorderStyle style) {
    return canvas->minimumBorderWidth(shape, style);
  };
  context.settingsBanner = m_settings.textBanner();
  const StyleEditPlan plan = planStyleEdit(context, change);
  if (plan.recentBanner) m_settings.setRecentTextBanners(*plan.recentBanner);
  if (plan.lastBanner) m_settings.setLastTextBanner(*plan.lastBanner);

  AppSettings* settings = &m_settings;
  CaptureUndoManager* undo = &m_document->undo();
  const std::vector<ToolStyleChange> changes = plan.changes;
  m_canvas->applyStyleChanges(plan.changes, plan.actionName, [settings, undo, tool, changes] {
    // Rectangle and circle are saved together: a width set on a circle becomes the rectangle's
    // default as well.
    const std::vector<Tool> tools =
        isShape(tool) ? std::vector<Tool>{Tool::rectangle, Tool::circle} : std::vector<Tool>{tool};
    for (const ToolStyleChange& each : changes) {
      for (Tool affected : tools) {
        settings->saveToolStyle(each, affected, undo, AppSettings::Posting::post);
      }
    }
  });
  refreshUndoState();
}

// Takes several changes at once under the caller's undo name. It does nothing unless the arrow is
// the active tool, because the changes are saved as arrow defaults.
void EditorWindowController::applyArrowChanges(const std::vector<ToolStyleChange>& changes,
                                               const std::string& name) {
  if (m_exporting || m_canvas->activeTool() != Tool::arrow) return;
  AppSettings* settings = &m_settings;
  CaptureUndoManager* undo = &m_document->undo();
  m_canvas->applyStyleChanges(changes, QString::fromStdString(name), [settings, undo, changes] {
    for (const ToolStyleChange& each : changes) {
      settings->saveToolStyle(each, Tool::arrow, undo, AppSettings::Posting::post);
    }
  });
  refreshUndoState();
}

void EditorWindowController::switchShapeKindTo(Tool next) {
  const Tool current = m_canvas->activeTool();
  if (m_exporting || !isShape(current) || !isShape(next) || current == next) return;
  // The look is read before the switch, while the canvas still reports the old kind.
  const std::vector<ToolStyleChange> carried =
      carriedShapeStyle(displayedAnnotation(*m_canvas, m_settings, current));
  const ToolStyleChange kind = ToolStyleChange::shapeKind(next);
  AppSettings* settings = &m_settings;
  CaptureUndoManager* undo = &m_document->undo();
  const std::vector<ToolStyleChange> list{kind};
  // The look carries over to the other kind, also when the two keep
  // separate styles.
  m_canvas->applyStyleChanges(
      list, QStringLiteral("Change Shape"), [settings, undo, current, kind, carried] {
        // The kind is saved once, under the tool being left, and the ten carried changes under
        // both kinds, which makes 21 saves in total.
        settings->saveToolStyle(kind, current, undo, AppSettings::Posting::post);
        for (Tool shape : {Tool::rectangle, Tool::circle}) {
          for (const ToolStyleChange& each : carried) {
            settings->saveToolStyle(each, shape, undo, AppSettings::Posting::post);
          }
        }
      });
  m_canvas->setDrawingTool(next);
  selectTool(next, false, false);
  refreshUndoState();
}

// Called with true when a drag of an option starts and with false when it ends. A running canvas
// interaction is finished before the group opens, so its result does not join the drag's undo
// step. An end without an open group just refreshes the options.
void EditorWindowController::styleTrackingChanged(bool began) {
  CaptureUndoManager& undo = m_document->undo();
  if (began) {
    // One undo step for the whole drag, named after its last change.
    m_canvas->finishInteraction();
    undo.beginUndoGrouping();
    m_styleUndoOpen = true;
  } else if (m_styleUndoOpen) {
    m_styleUndoOpen = false;
    undo.endUndoGrouping();
    refreshUndoState();
  }
  refreshToolOptions();
}

// Balances the group opened by styleTrackingChanged. The flag is cleared first, so a later end of
// the drag does not close the group a second time.
void EditorWindowController::closeStyleUndoGroup() {
  if (!m_styleUndoOpen) return;
  m_styleUndoOpen = false;
  m_document->undo().endUndoGrouping();
}

// Brings pending edits to rest. An open drag group is closed before the canvas interaction
// finishes, which keeps the two in separate undo steps.
void EditorWindowController::finishInteractions() {
  if (m_styleUndoOpen) {
    closeStyleUndoGroup();
    refreshUndoState();
  }
  if (m_window) m_canvas->setFocus();
  m_canvas->finishInteraction();
}

// The options panel may call back after the controller is gone, so the callbacks hold a weak
// pointer and then do nothing.
void EditorWindowController::installStyleEditHooks() {
  QPointer<EditorWindowController> weak(this);
  m_toolOptions->onChange = [weak](Tool tool, const ToolStyleChange& change) {
    if (weak) weak->applyToolOptionChange(tool, change);
  };
  m_toolOptions->onArrowChanges = [weak](std::vector<ToolStyleChange> changes, std::string name) {
    if (weak) weak->applyArrowChanges(changes, name);
  };
  m_toolOptions->onTracking = [weak](bool began) {
    if (weak) weak->styleTrackingChanged(began);
  };
}

}  // namespace quillmark
