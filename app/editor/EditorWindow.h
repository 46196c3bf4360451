#pragma once

// The window of every editor. It holds no document: it turns raw keys into
// the editor's single-key commands before any of its widgets sees them,
// validates the Tools menu, is the drop destination for images and PDFs, and
// asks its controller to act through the hooks below. Main thread only.

#include "app/editor/EditorKeys.h"
#include "app/chrome/EditorDropTarget.h"
#include "app/model/Tool.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

class QColor;
class QKeyEvent;
class QMenu;
class QMimeData;

namespace quillmark {

class ImageImportDropOverlay;
class UndoManager;

class EditorWindow : public QWidget, public EditorDropTarget {
 public:
  explicit EditorWindow(QWidget* parent = nullptr);
  ~EditorWindow() override;

  ImageImportDropOverlay& dropOverlay() const { return *m_dropOverlay; }

  // --- Hooks the controller installs ---
  std::function<void()> copyImage;
  std::function<void()> pasteImage;
  std::function<bool()> canImportImage;
  std::function<bool(const QMimeData&)> importImage;
  std::function<void()> cancelEditing;
  std::function<void(Tool)> selectTool;
  std::function<void(int)> selectCompositionTool;
  std::function<void(const QString&)> selectLetterTool;
  std::function<bool()> canSelectTool;
  // Where text input goes now; by default the application's focus widget.
  std::function<QWidget*()> textInputResponder;
  // Close requests (the close button, Close Window); the controller decides.
  std::function<void()> onCloseRequested;
  // Untargeted menu actions ("openImage", "undo:", ...) reach the window's
  // delegate through these; while unset nothing is enabled or done.
  std::function<bool(const std::string& action)> validateMenuAction;
  std::function<void(const std::string& action)> performMenuAction;
  // The window's undo manager: its document's.
  std::function<UndoManager*()> undoManager;
  // The menu bar's key equivalents, tried once the window's own key
  // handling has passed a key on: true when an item took it.
  std::function<bool(const QKeyEvent&)> performMenuKeyEquivalent;

  // --- Keys ---
  bool canSelectToolNow() const;
  // The window's key handling before its widgets': true when consumed.
  bool sendKey(const EditorKeyEvent& event);
  // Chords with Command or Control, and Escape and letters when a widget
  // would take them as a shortcut: true when consumed.
  bool performKeyEquivalent(const EditorKeyEvent& event);
  // An input-method composition in the focus widget.
  bool focusHasMarkedText() const;

  // --- Menus: built once for the main menu; their actions act on the key
  // editor window ---
  static QMenu* makeFileMenu(QWidget* parent = nullptr);
  static QMenu* makeToolsMenu(QWidget* parent = nullptr);
  // The tint of the menu's symbols, for another appearance: drawn now if
  // the menu is open, else when it next opens.
  static void tintMenuSymbols(QMenu& menu, const QColor& tint);
  // The menu actions, also called from the router.
  void selectAnnotationTool(int tag);
  void selectCompositionSettings(int tag);

  // --- Drops ---
  // The drag's data, whether its source lies in this window and whether it
  // offers copying.
  bool acceptsDrop(const QMimeData& data, bool sourceInWindow, bool offersCopy) const;
  bool updateDropTarget(const QMimeData& data) override;
  bool acceptDrop(const QMimeData& data) override;
  bool isDropTargetActive() const override { return m_dropTargetActive; }
  void setDropTargetActive(bool active) override;
  void endDropTarget() { setDropTargetActive(false); }

  static bool isTextView(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool handleEscape(const EditorKeyEvent& event);
  bool handleToolLetter(const EditorKeyEvent& event);
  bool sourceInThisWindow(const QDropEvent& event) const;

  ImageImportDropOverlay* m_dropOverlay;
  bool m_dropTargetActive = false;
  QPointer<QWidget> m_markedTextWidget;
  bool m_consumedShortcut = false;
};

}  // namespace quillmark
