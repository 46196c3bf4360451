#pragma once

// The whole content of the screen-recording permission window: a scrolling
// page (icon, title, subtitle, privacy note, three steps, an activity group
// and a troubleshooting section) above a fixed footer with the status line,
// the help link and the action buttons. It presents one of four states and
// scales its layout with its width; its controller owns the actions.

#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QScrollArea;

namespace quillmark {

class ChromeLabel;
class PermissionActionButton;
class PermissionDocumentView;
class PermissionIcon;
class PermissionPanel;
class PermissionReferencePreview;
class PermissionStepRow;

enum class ScreenPermissionState : int { intro = 0, waiting = 1, success = 2, notDetected = 3 };

class ScreenPermissionView : public QWidget {
 public:
  explicit ScreenPermissionView(QWidget* parent = nullptr);

  PermissionActionButton* primary = nullptr;
  PermissionActionButton* check = nullptr;
  PermissionActionButton* later = nullptr;
  PermissionActionButton* reopen = nullptr;
  PermissionActionButton* restart = nullptr;
  QCheckBox* switchOn = nullptr;
  PermissionActionButton* support = nullptr;
  PermissionActionButton* trouble = nullptr;
  PermissionActionButton* reveal = nullptr;
  PermissionActionButton* enlarge = nullptr;
  PermissionActionButton* appleHelp = nullptr;
  ChromeLabel* status = nullptr;
  QScrollArea* scroll = nullptr;
  QWidget* troubleshooting = nullptr;
  // Finds a PNG resource of the bundle by name.
  std::function<std::optional<QUrl>(const QString&)> imageURL;
  QWidget* footer = nullptr;
  PermissionDocumentView* document = nullptr;
  QWidget* activity = nullptr;
  PermissionIcon* brand = nullptr;
  PermissionIcon* shield = nullptr;
  ChromeLabel* titleLabel = nullptr;
  ChromeLabel* subtitleLabel = nullptr;
  ChromeLabel* privacyLabel = nullptr;
  ChromeLabel* supportPrefix = nullptr;
  ChromeLabel* activityText = nullptr;
  ChromeLabel* completeLabel = nullptr;
  ChromeLabel* variation = nullptr;
  PermissionReferencePreview* reference = nullptr;
  ChromeLabel* settingsProgress = nullptr;
  std::vector<PermissionStepRow*> stepRows;
  QWidget* exampleCard = nullptr;
  PermissionPanel* privacyCard = nullptr;

  ScreenPermissionState state() const { return m_state; }
  bool restartSuggested() const { return m_restartSuggested; }

  void present(ScreenPermissionState state, bool restartSuggested);
  void settingsOpened(bool opened);
  void expandTroubleshooting();
  // Shows the troubleshooting section when the disclosure is on.
  void updateTroubleshooting();
  // Runs the layout pass now (it also runs on every resize).
  void layoutNow();

  // The layout's scale at a width: min(width / 1080, 1.15).
  static double scaleForWidth(double width);
  double footerHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Lays the page out for a content width; returns its content height.
  double layoutPage(double contentWidth, double scale);
  void layoutFooter(double scale, double footerHeight);
  void applyPalettes();

  ScreenPermissionState m_state = ScreenPermissionState::intro;
  bool m_restartSuggested = false;
  bool m_layoutPending = false;
};

}  // namespace quillmark
