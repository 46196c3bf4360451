#pragma once

// The welcome window's content: the action buttons, the labels, the feature
// badges and the illustration on a drawn backdrop, all placed in the scaled
// design space of WelcomeLayout; the clipboard button's state from the
// pasteboard; Ctrl+V and Meta+V; drops of images and PDFs with their hint;
// and help. Every button only calls `perform` with its action's name.

#include "app/chrome/WindowDragStart.h"
#include "app/windows/WelcomeLayout.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QMimeData;
class QPushButton;

namespace quillmark {

class AppSettings;
class AppUpdates;
class ImageImportDropOverlay;
class ImportPasteboard;
class UpdateReminderView;
class WelcomeActionButton;
struct DynamicColor;

class WelcomeView : public QWidget {
 public:
  struct LabelSpec {
    const DynamicColor* color = nullptr;
    QLabel* view = nullptr;
    QRectF rect;
    double size = 0;
    QFont::Weight weight = QFont::Normal;
    double spacing = 0;
    double tracking = 0;
    Qt::Alignment alignment = Qt::AlignLeft;
    std::optional<int> featureIndex;
    bool featureTitle = false;
  };

  // `artworkPath` empty: "WelcomeArtwork.png" among the resources.
  WelcomeView(AppSettings& settings, std::function<void(const std::string&)> perform,
              const WelcomeLayout::Buttons& buttons, ImportPasteboard& pasteboard,
              AppUpdates& updates, const QString& artworkPath = {}, QWidget* parent = nullptr);
  ~WelcomeView() override;

  std::function<bool()> canImportFile;
  std::function<bool(const QMimeData&)> importFile;
  // Opens help over the window.
  std::function<void(QWidget* window)> onHelp;

  // The clipboard button from the pasteboard (read only when its change
  // count moved), the key caps and their help texts.
  void refresh();
  std::int64_t clipboardChangeCount() const { return m_clipboardChangeCount; }
  // The pasteboard's change count moved since the last refresh.
  bool pasteboardChanged() const;

  // Ctrl+V or Meta+V: refreshes, then clicks the clipboard button when it
  // is enabled. True when the key was taken.
  bool performKeyEquivalent(int key, Qt::KeyboardModifiers modifiers);

  // --- Drops ---
  bool acceptsDrag(const QMimeData& data, bool sourceInWindow, bool offersCopy) const;
  // Entered or moved: the hint follows the answer.
  bool dragUpdated(const QMimeData& data, bool sourceInWindow, bool offersCopy);
  // Imports when acceptable, then ends the drop target; whether it imported.
  bool performDrop(const QMimeData& data, bool sourceInWindow, bool offersCopy);
  bool isDropTargetActive() const { return m_dropTargetActive; }
  void setDropTargetActive(bool active);
  void endDropTarget() { setDropTargetActive(false); }

  void showHelp();

  WelcomeActionButton* areaButton() const { return m_area; }
  WelcomeActionButton* fullButton() const { return m_full; }
  WelcomeActionButton* settingsButton() const { return m_settingsButton; }
  WelcomeActionButton* testButton() const { return m_test; }
  WelcomeActionButton* clipboardButton() const { return m_clipboard; }
  WelcomeActionButton* fileButton() const { return m_file; }
  QPushButton* helpButton() const { return m_help; }
  UpdateReminderView& updateReminder() const { return *m_updateReminder; }
  ImageImportDropOverlay& dropOverlay() const { return *m_dropOverlay; }
  const std::vector<LabelSpec>& labels() const { return m_labels; }
  // The artwork as last decoded for drawing; null before the first paint.
  const QImage& artwork() const { return m_artwork; }
  const WelcomeLayout::Buttons& buttons() const { return m_buttons; }
  double scale() const;
  double featureTop() const;
  double updateFeatureShift() const { return m_updateFeatureShift; }
  // The artwork's square in design units, as drawn now.
  QRectF artworkSquare() const;

  void layoutContent();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The window moves by dragging its background, once the pointer has
  // gone the drag distance.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  WindowDragStart m_windowDrag;
  WelcomeActionButton* makeButton(const QString& title, const QString& symbol,
                                  const QString& subtitle, const std::string& action);
  void addLabel(const QString& text, const DynamicColor& color, QRectF rect, double size,
                QFont::Weight weight, double spacing, double tracking, Qt::Alignment alignment,
                std::optional<int> featureIndex, bool featureTitle);
  void applyLabelColors();
  // The artwork is decoded at the size it is drawn at, and again only when it
  // must be drawn larger: the file holds several times the pixels that the
  // window shows, which an open window would otherwise keep.
  void prepareArtwork(QSize devicePixels);
  bool sourceInThisWindow(const QDropEvent& event) const;

  AppSettings& m_settings;
  std::function<void(const std::string&)> m_perform;
  WelcomeLayout::Buttons m_buttons;
  ImportPasteboard& m_pasteboard;
  std::int64_t m_clipboardChangeCount = -1;
  bool m_dropTargetActive = false;
  double m_updateFeatureShift = 0;
  WelcomeActionButton* m_area = nullptr;
  WelcomeActionButton* m_full = nullptr;
  WelcomeActionButton* m_settingsButton = nullptr;
  WelcomeActionButton* m_test = nullptr;
  WelcomeActionButton* m_clipboard = nullptr;
  WelcomeActionButton* m_file = nullptr;
  QPushButton* m_help = nullptr;
  UpdateReminderView* m_updateReminder = nullptr;
  ImageImportDropOverlay* m_dropOverlay = nullptr;
  std::vector<LabelSpec> m_labels;
  QString m_artworkPath;
  QImage m_artwork;
};

}  // namespace quillmark
