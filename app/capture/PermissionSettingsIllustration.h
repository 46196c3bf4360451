#pragma once

// The small picture of what a step of the permission guide meets in the
// system settings: the sidebar (step 1), the recording pane with the
// application's switch on (step 2), the quit-and-reopen question and the way
// back (any other step). Each scene is designed at a fixed size and stretched
// to the view's frame.

#include "app/capture/PermissionStyledView.h"

#include <QSizeF>

namespace quillmark {

class PermissionSettingsIllustration : public PermissionStyledView {
 public:
  explicit PermissionSettingsIllustration(int step, QWidget* parent = nullptr);

  const int step;

  static QString accessibilityLabel(int step);
  static QSizeF designSize(int step);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // A mock window body at the origin.
  void drawWindowFrame(QPainter& painter, double width, double height) const;
  void drawSidebarScene(QPainter& painter) const;
  void drawRecordingScene(QPainter& painter) const;
  void drawRelaunchScene(QPainter& painter) const;
};

}  // namespace quillmark
