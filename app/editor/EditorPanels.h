#pragma once

// The inspector's panels as far as the editor drives them now: the tool
// options (which keep what they were last configured with and show the
// tool's name), the watermark panel and the composition sidebar. Their
// controls come with the panels' own work.

#include "app/model/Annotation.h"
#include "app/model/TextBannerStyle.h"
#include "app/model/Tool.h"
#include "app/model/ToolStyleChange.h"
#include "platform/coding/Uuid.h"
#include "platform/geometry/Size.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmark {

enum class ShapeBorderStyle : int;

class EditorToolOptionsView : public QWidget {
 public:
  struct Configuration {
    Tool tool = Tool::arrow;
    Annotation annotation{Tool::arrow, {}, {}};
    bool spotlightDimBackground = true;
    std::optional<Uuid> selectedID;
    Size imageSize;
    double density = 1;
  };

  explicit EditorToolOptionsView(QWidget* parent = nullptr);

  void configure(Tool tool, const Annotation& annotation, bool spotlightDimBackground,
                 std::optional<Uuid> selectedID, Size imageSize, double density);
  const std::optional<Configuration>& configuration() const { return m_configuration; }
  int configureCount() const { return m_configureCount; }

  // True while the view applies one of its own changes.
  bool isChanging() const { return m_changing; }
  void setChanging(bool changing) { m_changing = changing; }
  void dismissPopovers() {}
  void updateHighlightRecognitionStatus(bool recognizing, bool foundLines);
  void updateShapeBorderWidthLimit() {}
  // The next preset of the arrow, counter or highlight.
  void cycleArrowPreset(Tool tool);
  int presetCycles() const { return m_presetCycles; }

  std::function<double(Tool, ShapeBorderStyle)> minimumShapeBorderWidth;
  std::function<std::vector<TextBannerStyle>()> recentTextBanners;
  std::function<void(bool)> onDimBackgroundChange;
  std::function<void(Tool, const ToolStyleChange&)> onChange;
  std::function<void(std::vector<ToolStyleChange>, std::string)> onArrowChanges;
  std::function<void(Tool)> onReset;
  std::function<void(bool)> onTracking;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<Configuration> m_configuration;
  int m_configureCount = 0;
  int m_presetCycles = 0;
  bool m_changing = false;
};

// A panel of the inspector with a heading of its own.
class EditorInspectorPanel : public QWidget {
 public:
  EditorInspectorPanel(QString heading, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString m_heading;
};

// Paints one heading in the inspector style; shared by the panels.
void paintInspectorHeading(QWidget& panel, const QString& heading, const QString& detail);

}  // namespace quillmark
