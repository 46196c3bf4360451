#pragma once

// The settings window: a sidebar of four pages beside a scrolling page body.
// `SettingsView` throws every sidebar entry, label and control away and
// builds them again on any change (a page switch, a new width, a changed
// setting); `SettingsWindowController` is the window and holds every action
// those controls send.

#include "app/chrome/EditorSurface.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/ShortcutError.h"
#include "app/settings/LoginItem.h"
#include "platform/base/Expected.h"
#include "platform/notifications/NotificationCenter.h"

#include <QFont>
#include <QPointer>
#include <QRectF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QAbstractButton;
class QScrollArea;

namespace quillmark {

class AppSettings;
class AppUpdates;
class ChromeLabel;
class HandCursorSwitch;
class SettingsButton;
class SettingsPageView;
class SettingsWindowController;
class ShortcutRecorder;

enum class SettingsPage : int { general = 0, shortcuts = 1, appearance = 2, about = 3 };

struct SettingsPageInfo {
  QString title;
  QString symbol;
  QString sidebarSubtitle;
  QString headerSubtitle;
  static SettingsPageInfo of(SettingsPage page);
};

class SettingsView : public RedrawsOnAppearanceChange<QWidget> {
  Q_OBJECT

 public:
  static constexpr double sidebarWidth = 220;
  static constexpr double minimumContentWidth = 480;

  SettingsView(AppSettings& settings, AppUpdates* updates = nullptr, QWidget* parent = nullptr);
  ~SettingsView() override;

  struct Label {
    QPointer<ChromeLabel> field;
    QRectF frame;
    double size = 13;
    QFont::Weight weight = QFont::Normal;
  };
  struct Control {
    QPointer<QWidget> view;
    QRectF frame;
  };

  void rebuild();
  void refreshRecorders();
  void cancelRecording();
  void updatePreferencesChanged();

  // The page width for a view width.
  static double contentWidth(double viewWidth);

  AppSettings& settings() const { return m_settings; }
  AppUpdates& updates() const { return *m_updates; }
  QPointer<SettingsWindowController> controller;
  SettingsPage page() const { return m_page; }
  void setPage(SettingsPage page) { m_page = page; }
  QScrollArea* scroll() const { return m_scroll; }
  SettingsPageView* body() const { return m_body; }
  const std::vector<SettingsButton*>& navigation() const { return m_navigation; }
  const std::vector<Label>& labels() const { return m_labels; }
  const std::vector<Control>& controls() const { return m_controls; }
  const std::vector<ShortcutRecorder*>& recorders() const { return m_recorders; }
  double bodyHeight() const { return m_bodyHeight; }
  double builtWidth() const { return m_builtWidth; }
  int rebuildCount() const { return m_rebuildCount; }
  // The label or control of that text or accessible name, for tests and
  // for the controller's switch updates.
  ChromeLabel* label(const QString& text) const;
  QWidget* control(const QString& accessibleName) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutViews();
  // Page builders (SettingsPages.cpp); only rebuild calls them.
  void buildGeneralPage();
  void buildShortcutsPage();
  void buildAppearancePage();
  void buildAboutPage();

  ChromeLabel* addLabel(QWidget* parent, const QString& text, const QRectF& frame, double size,
                        QFont::Weight weight, bool secondary, bool wraps = false);
  void addControl(QWidget* parent, QWidget* view, const QRectF& frame);
  void addCardHeading(const QString& symbol, const QString& title, const QString& subtitle,
                      double cardTop, bool line);
  HandCursorSwitch* addSwitchRow(const QString& title, const QString& text, double top, bool on,
                                 bool enabled);

  AppSettings& m_settings;
  AppUpdates* m_updates;
  SettingsPage m_page = SettingsPage::shortcuts;
  QScrollArea* m_scroll;
  SettingsPageView* m_body;
  std::vector<SettingsButton*> m_navigation;
  std::vector<Label> m_labels;
  std::vector<Control> m_controls;
  std::vector<ShortcutRecorder*> m_recorders;
  double m_bodyHeight = 480;
  double m_builtWidth = 0;
  bool m_rebuilding = false;
  int m_rebuildCount = 0;
  NotificationCenter::Token m_updatesObserver;
};

class SettingsWindowController : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsWindowController(AppSettings& settings, AppUpdates* updates = nullptr,
                                    QWidget* parent = nullptr);
  ~SettingsWindowController() override;

  // The content size on a screen with that visible area (1400 × 1000
  // without a screen).
  static QSizeF contentSize(const std::optional<QSizeF>& visibleArea);

  SettingsView& settingsView() const { return *m_view; }
  AppSettings& settings() const { return m_settings; }

  // Asked to install a new pair before it is stored.
  std::function<Expected<void, ShortcutError>(const CaptureShortcut&, const CaptureShortcut&)>
      onShortcuts;
  std::function<void(bool)> onRecordingChanged;
  std::function<void()> onAssistantConnections;
  // Opens an address; the desktop's handler by default.
  std::function<void(const QUrl&)> openURL;
  // Asked for help over this window; the help window by default.
  std::function<void()> onSupport;

  // The recorders of the Shortcuts page (only while it is shown).
  ShortcutRecorder& areaRecorder() const;
  ShortcutRecorder& fullRecorder() const;
  // The message of the last refused change, also when no alert could show.
  const QString& lastError() const { return m_lastError; }

  LoginItem& loginItem() { return m_loginItem; }

  // Actions of the pages' controls.
  void navigate(int tag);
  void resetShortcut(int tag);
  void launchChanged(HandCursorSwitch& sender);
  void snappingChanged(bool on);
  void assistantConnections();
  void copyChanged(bool on);
  void appearanceChanged(int tag);
  void website();
  void support();
  void terms();
  void privacy();
  // The one path by which a capture shortcut changes here.
  bool applyShortcut(const CaptureShortcut& shortcut, bool isArea);
  void applyAppearance();
  void cancelRecording();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Escape that no control took closes the window.
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fail(const QString& message);

  AppSettings& m_settings;
  SettingsView* m_view;
  LoginItem m_loginItem;
  QString m_lastError;
};

}  // namespace quillmark
