#pragma once

// One numbered step of the permission guide: a number disc, a title, an
// explanation, an optional button, the step's illustration and, for step 2,
// a tinted note that no audio is recorded. Laid out by its owner for a width
// and a scale, side by side or stacked.

#include "app/capture/PermissionStyledView.h"

class QAbstractButton;
class QLabel;

namespace quillmark {

class ChromeLabel;
class PermissionIcon;
class PermissionPanel;
class PermissionSettingsIllustration;

class PermissionStepRow : public PermissionStyledView {
 public:
  // `action` (may be null) becomes the row's child; its target is the caller's.
  PermissionStepRow(int number, const QString& title, const QString& detail,
                    QAbstractButton* action, QWidget* parent = nullptr);

  const int number;
  ChromeLabel* titleLabel = nullptr;
  ChromeLabel* detailLabel = nullptr;
  PermissionSettingsIllustration* example = nullptr;
  PermissionIcon* badge = nullptr;
  ChromeLabel* note = nullptr;
  PermissionPanel* notePanel = nullptr;
  QLabel* noteIcon = nullptr;
  QAbstractButton* action = nullptr;

  // Lays the row out for a width in points, a scale and the stacked flag,
  // sets its own size to the width and the height, and returns the height.
  double layoutRow(double width, double scale, bool stacked);

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void updateNoteIcon();
};

}  // namespace quillmark
