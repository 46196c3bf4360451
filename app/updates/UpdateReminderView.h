#pragma once

// The banner that offers an update: available (with a button that shows it)
// or downloaded and ready (with a button that restarts to install it), and a
// small button that hides the reminder for that build. It draws everything
// from the update state and redraws on its change notification; it hides
// itself when there is nothing to offer. `canvas` is a floating card over the
// editor's canvas, `welcome` a solid blue strip in the welcome window.

#include "platform/notifications/NotificationCenter.h"

#include <QWidget>

class QLabel;

namespace quillmark {

class AppUpdates;
class ReminderActionButton;
class ReminderDismissButton;

class UpdateReminderView : public QWidget {
  Q_OBJECT

 public:
  enum class Style : int {
    canvas = 0,
    welcome = 1,
  };

  UpdateReminderView(AppUpdates& updates, Style style, QWidget* parent = nullptr);
  ~UpdateReminderView() override;

  // Below this width the button moves to its own row.
  static constexpr int compactWidthLimit = 440;
  static int preferredHeight(int width);

  Style style() const { return m_style; }
  QLabel* titleLabel() const { return m_titleLabel; }
  QLabel* detailLabel() const { return m_detailLabel; }
  QWidget* actionButton() const;
  QWidget* dismissButton() const;
  QString actionTitle() const;

  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return preferredHeight(width); }

 public slots:
  void refresh();
  void performUpdate();
  void dismissUpdate();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void applyColors();
  void layoutContent();
  bool isCompact() const;

  const Style m_style;
  AppUpdates& m_updates;
  QLabel* m_titleLabel = nullptr;
  QLabel* m_detailLabel = nullptr;
  ReminderActionButton* m_actionButton = nullptr;
  ReminderDismissButton* m_dismissButton = nullptr;
  NotificationCenter::Token m_observation;
};

}  // namespace quillmark
