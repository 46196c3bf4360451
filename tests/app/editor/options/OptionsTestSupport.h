/*
 * Common ground for the options tests: a fixed appearance and symbol folder, a recorder for the
 * view's callbacks, lookup of a row's widget by tag, and rendering to an image for pixel checks.
 * Tests create an OptionsEnvironment before the view, then attach an EditorLog to it.
 */
#pragma once

#include "app/chrome/ControlImage.h"
#include "app/editor/options/EditorToolOptionsView.h"
#include "app/editor/options/ViewTags.h"
#include "platform/appearance/AccessibilityOptions.h"
#include "platform/appearance/AppearanceManager.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <string>
#include <vector>

namespace quillmark::test {

// The first view of the inspector's rows with `tag` that is a T.
template <typename T = QWidget>
T* tagged(EditorToolOptionsView& view, int tag) {
  // A widget with the right tag but another type is passed over. Returning false ends the walk,
  // which keeps the first match; null means there was none.
  T* found = nullptr;
  walkViews(view.optionsRoot(), [&](QWidget& widget) {
    if (viewTag(widget) != tag) return true;
    if (auto* typed = dynamic_cast<T*>(&widget)) {
      found = typed;
      return false;
    }
    return true;
  });
  return found;
}

// Light appearance and the source tree's symbols for the fixture's life.
struct OptionsEnvironment {
  // These settings are shared by the whole process, so constructing an environment also undoes an
  // appearance left by an earlier test.
  OptionsEnvironment() {
    AppearanceManager::shared().setApplicationAppearance(std::nullopt);
    AppearanceManager::shared().setSystemAppearanceOverride(Appearance::light);
    setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
  }
};

// What the view told the editor, in order.
struct EditorLog {
  std::vector<std::pair<Tool, ToolStyleChange>> changes;
  std::vector<std::pair<std::vector<ToolStyleChange>, std::string>> lists;
  std::string tracking;  // "T" and "F"
  std::vector<Tool> resets;

  // The callbacks hold the log's address, so the log must not be moved or copied elsewhere while
  // the view can still call them.
  void attach(EditorToolOptionsView& view) {
    view.onChange = [this](Tool tool, const ToolStyleChange& change) {
      changes.emplace_back(tool, change);
    };
    view.onArrowChanges = [this](std::vector<ToolStyleChange> list, std::string name) {
      lists.emplace_back(std::move(list), std::move(name));
    };
    view.onTracking = [this](bool on) { tracking += on ? 'T' : 'F'; };
    view.onReset = [this](Tool tool) { resets.push_back(tool); };
  }
};

inline QImage render(QWidget& widget, double ratio = 1) {
  // The buffer is sized in device pixels: a 20 by 10 widget at ratio 2 gets 40 by 20.
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::transparent);
  // DrawChildren without the window background leaves unpainted pixels transparent, so alpha shows
  // what was drawn.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

inline QImage render(const ControlImage& image, QSize size) {
  QImage target(size, QImage::Format_ARGB32_Premultiplied);
  target.fill(Qt::transparent);
  QPainter painter(&target);
  image.draw(painter, QRectF(QPointF(), QSizeF(size)));
  return target;
}

}  // namespace quillmark::test
