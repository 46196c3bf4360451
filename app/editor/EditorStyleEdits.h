#pragma once
// How one edit of the tool options becomes the list of changes that keeps
// the annotation consistent, and the name the Edit menu shows for it.
#include "app/model/Annotation.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/Tool.h"
#include "app/model/ToolStyleChange.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace quillmark {

// The undo name a change is shown under; none lets the canvas name it after
// the tool ("Style Arrow").
std::optional<QString> styleEditActionName(const ToolStyleChange& change);

struct StyleEditContext {
  Tool tool = Tool::arrow;
  // The selected annotation as shown, or the tool's default annotation.
  Annotation displayed{Tool::arrow, {}, {}};
  bool hasSelection = false;
  double strokeScale = 1;
  std::function<double(Tool, ShapeBorderStyle)> minimumBorderWidth;
  // The banner the text tool will draw with (the settings' banner).
  TextBannerStyle settingsBanner = TextBannerStyle::none;
};

struct StyleEditPlan {
  std::vector<ToolStyleChange> changes;
  std::optional<QString> actionName;
  // Settings the edit records besides the tool defaults.
  std::optional<TextBannerStyle> recentBanner;
  std::optional<TextBannerStyle> lastBanner;
};

// Not for shapeKind, which switches the shape instead.
StyleEditPlan planStyleEdit(const StyleEditContext& context, const ToolStyleChange& change);

// The ten changes that carry a shape's look over to the other kind.
std::vector<ToolStyleChange> carriedShapeStyle(const Annotation& shape);

}  // namespace quillmark
