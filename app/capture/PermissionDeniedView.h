#pragma once

// The permission-denied sheet: a panel whose Escape (and Ctrl+period) asks
// its owner to cancel, and its content drawn on a 1232 × 984 design grid
// scaled to the view's width: the header, a warning card, a privacy card,
// three numbered steps beside a mock settings window, and a footer with the
// help question and the two main buttons.

#include "app/capture/PermissionStyledView.h"

#include <QDialog>
#include <QRectF>

#include <functional>
#include <vector>

class QPushButton;

namespace quillmark {

class ChromeLabel;
class PermissionActionButton;

class PermissionDeniedPanel : public QDialog {
 public:
  explicit PermissionDeniedPanel(QWidget* parent = nullptr);

  std::function<void()> onCancel;

  // Escape and Ctrl+period: calls onCancel, once a press; never closes by itself.
  void reject() override;
};

// The mock settings window of the sheet, with the application's switch off.
class PermissionDeniedIllustration : public PermissionStyledView {
 public:
  explicit PermissionDeniedIllustration(QWidget* parent = nullptr);

  static QString accessibilityLabel();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class PermissionDeniedView : public PermissionStyledView {
 public:
  PermissionDeniedView();

  struct Label {
    ChromeLabel* label;
    QRectF designFrame;
    double designSize;
    QFont::Weight weight;
  };

  PermissionActionButton* openSettings = nullptr;
  PermissionActionButton* stepSettings = nullptr;
  PermissionActionButton* demo = nullptr;
  PermissionActionButton* help = nullptr;
  QPushButton* question = nullptr;
  PermissionDeniedIllustration* illustration = nullptr;
  ChromeLabel* footerHelpTitle = nullptr;
  ChromeLabel* footerCaption = nullptr;
  std::vector<Label> labels;

  static constexpr double designWidth = 1232;
  static constexpr double designHeight = 984;

  // The font size a label of `designSize` gets at scale k.
  static double labelFontSize(double designSize, double k);
  void layoutNow();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quillmark
