// The editor's toolbar, its document actions menu and the actions behind
// them: history, sidebar, Copy + Close.
#include "app/canvas/AnnotationCanvas.h"
#include "app/chrome/ChromeDrawing.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorActionButton.h"
#include "app/chrome/EditorToolbar.h"
#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/ImageDragHandle.h"
#include "app/chrome/RaisedControl.h"
#include "app/editor/EditorToolbarRow.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/editor/PasteboardTracking.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureUndoManager.h"
#include "platform/window/SplitView.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include <cmath>

namespace quillmark {

namespace {

// Shared by the hosts and the controls below, so the toolbar row keeps one height.
constexpr double controlHeight = EditorToolbarLayout::controlHeight;
// The action a toolbar control runs, for its enabled state.
constexpr char actionProperty[] = "quillmarkAction";

// The history control's segments carry symbols rather than titles.
class SymbolSegmentedCell : public SegmentedCell {
 public:
  // Draws one raised background for the whole control and then centres a symbol in each segment.
  // An image 17 wide in a segment centred at 15 starts at 6.5. A symbol gets the enabled tint when
  // both the control and its segment are enabled.
  void drawWithFrame(QPainter& painter, const QRectF& frame,
                     const HandCursorSegmentedControl& control) override {
    drawRaisedControl(painter, chrome::roundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 6));
    const int count = control.segmentCount();
    for (int index = 0; index < count; ++index) {
      const QRectF segment = segmentRect(frame, index, count);
      const bool enabled = control.isEnabled() && control.isEnabledForSegment(index);
      const ControlImage image = control.image(index);
      const QSizeF size = image.size();
      const QRectF target(segment.center().x() - size.width() / 2,
                          segment.center().y() - size.height() / 2, size.width(), size.height());
      image.drawTinted(painter, target, editorControlTint(false, enabled));
    }
  }
};

// Fixes the control's height and wraps it in a host of the given width. A missing padding leaves
// the choice to the host.
EditorToolbarHost* host(QWidget* control, double width, double leadingInset,
                        std::optional<double> padding = std::nullopt) {
  control->setFixedHeight(int(controlHeight));
  return new EditorToolbarHost(control, false, padding, QSizeF(width, controlHeight), leadingInset);
}

}  // namespace

// Builds the menu behind the More button. The action name is stored as the item's data, where
// validateMenu finds it. Enabled states are set once here and again whenever the menu is about to
// show, since the editor's state changes in between.
QMenu* EditorWindowController::makeDocumentActionsMenu(QWidget* parent) {
  auto* menu = new QMenu(QStringLiteral("Document actions"), parent);
  QPointer<EditorWindowController> weak(this);
  const auto add = [&](const QString& title, const std::string& action, QKeySequence key,
                       std::function<void()> perform) {
    QAction* item = menu->addAction(title);
    item->setData(QString::fromStdString(action));
    if (!key.isEmpty()) {
      item->setShortcut(key);
      // Limits the key to the widget that owns the item. With a wider context the same key on a
      // menu bar entry could become ambiguous, and Qt then triggers neither of them.
      item->setShortcutContext(Qt::WidgetShortcut);
    }
    // The weak pointer is tested here, which is why the functions passed to add use it without a
    // test of their own.
    QObject::connect(item, &QAction::triggered, menu, [weak, perform] {
      if (weak && perform) perform();
    });
  };
  add(QStringLiteral("Open Image/PDF…"), "openImage", QKeySequence(Qt::CTRL | Qt::Key_O),
      [weak] { weak->openImage(); });
  add(QStringLiteral("Copy Image"), "copyScreenshot", {}, [weak] { weak->copyScreenshot(); });
  add(QStringLiteral("Save As…"), "saveAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
      [weak] { weak->saveAs(); });
  menu->addSeparator();
  add(QStringLiteral("Reset All Settings…"), "resetAllSettings", {},
      [weak] { weak->resetAllSettings(); });
  menu->addSeparator();
  add(QStringLiteral("Settings…"), "openSettings", QKeySequence(Qt::CTRL | Qt::Key_Comma),
      [weak] { weak->openSettings(); });
  QObject::connect(menu, &QMenu::aboutToShow, menu, [weak, menu] {
    if (weak) weak->validateMenu(*menu);
  });
  validateMenu(*menu);
  return menu;
}

// Separators and items without an action name keep their state. Submenus are handled by recursion.
void EditorWindowController::validateMenu(QMenu& menu) const {
  for (QAction* item : menu.actions()) {
    if (item->isSeparator()) continue;
    const std::string action = item->data().toString().toStdString();
    if (!action.empty()) item->setEnabled(validateAction(action));
    if (item->menu()) validateMenu(*item->menu());
  }
}

// Tells whether a named action may run now. Names without a case of their own, such as share: or
// toggleSidebar, depend on the export state alone.
bool EditorWindowController::validateAction(const std::string& action) const {
  if (action == "openImage") {
    if (m_closed) return false;
    // Stays enabled while the file panel is open, even during an export. Otherwise it needs an
    // import handler and no running export.
    return m_fileOpenPanel || (!m_exporting && m_onImport);
  }
  if (action == "pasteScreenshot") {
    // The tracking works out the pasteboard side; the editor's state is read now.
    return !m_closed && !m_exporting && m_onImport && m_pasteTracking &&
           m_pasteTracking->pasteboardHasImage();
  }
  if (action == "undoAnnotation") return !m_exporting && m_document->undo().canUndo();
  if (action == "redoAnnotation") return !m_exporting && m_document->undo().canRedo();
  if (action == "menuToolClicked:") {
    // Tool keys are single letters, which a focused text editor needs for typing. With no window
    // the focus is null, both casts give null and the action stays available.
    const QWidget* focus = m_window ? m_window->focusWidget() : nullptr;
    return !m_exporting && !qobject_cast<const QTextEdit*>(focus) &&
           !qobject_cast<const QPlainTextEdit*>(focus);
  }
  return !m_exporting;
}

// Connects the window's menu bar to this controller. Menu names are translated to the toolbar's
// action names, and names not listed here are disabled. After the controller is gone the
// validation answers false and the undo manager is null.
void EditorWindowController::installMenuHooks() {
  QPointer<EditorWindowController> weak(this);
  EditorWindow& window = *m_window;
  // The menu bar's Undo and Redo are the toolbar's history under other names.
  window.validateMenuAction = [weak](const std::string& action) {
    if (!weak) return false;
    if (action == "undo:") return weak->validateAction("undoAnnotation");
    if (action == "redo:") return weak->validateAction("redoAnnotation");
    if (action == "openImage" || action == "saveAs") return weak->validateAction(action);
    if (action == "showHelp:") return !weak->exporting();
    return false;
  };
  window.performMenuAction = [weak](const std::string& action) {
    if (!weak) return;
    if (action == "undo:" || action == "redo:") {
      weak->performHistory(action == "undo:");
    } else if (action == "openImage") {
      weak->openImage();
    } else if (action == "saveAs") {
      weak->saveAs();
    } else if (action == "showHelp:") {
      weak->showHelp();
    }
  };
  window.undoManager = [weak]() -> UndoManager* {
    return weak ? &weak->m_document->undo() : nullptr;
  };
}

// The running interaction is finished first, so undo and redo act on a settled document and not in
// the middle of a drag or text edit.
void EditorWindowController::performHistory(bool undo) {
  m_canvas->finishInteraction();
  if (undo) {
    m_document->undo().undo();
  } else {
    m_document->undo().redo();
  }
  refreshUndoState();
  m_canvas->setFocus();
}

// Segment 0 is undo and higher ones are redo; a negative index is ignored. The action is validated
// again because the control's enabled state may lag behind the document.
void EditorWindowController::historyClicked(int segment) {
  if (m_exporting || !m_historyControl || segment < 0) return;
  if (!validateAction(segment == 0 ? "undoAnnotation" : "redoAnnotation")) return;
  performHistory(segment == 0);
}

void EditorWindowController::openSettings() {
  if (!m_closed && onOpenSettings) onOpenSettings();
}

void EditorWindowController::toggleSidebar() {
  // Text being typed is committed before the sidebar's change gives the canvas a new size.
  m_canvas->commitTextEditing();
  m_split->setCollapsed(!m_split->isCollapsed());
}

// Brings the toolbar in line with the editor's state. The loop covers controls that carry an
// action name; the history control has none, since its two segments are enabled separately below.
void EditorWindowController::refreshHistoryControl() {
  for (QWidget* control : m_actionButtons) {
    const QVariant action = control->property(actionProperty);
    if (action.isValid()) control->setEnabled(validateAction(action.toString().toStdString()));
  }
  if (!m_historyControl) return;
  m_historyControl->setEnabledForSegment(0, validateAction("undoAnnotation"));
  m_historyControl->setEnabledForSegment(1, validateAction("redoAnnotation"));
}

// Creates the toolbar row from left to right and returns it without a parent, so the caller has to
// place it. Clicks go through lambdas that hold a weak pointer to the controller. Controls whose
// enabled state has to follow the editor are collected in m_actionButtons.
QWidget* EditorWindowController::makeToolbar() {
  auto* toolbar = new EditorToolbarRow();
  m_toolbar = toolbar;
  QPointer<EditorWindowController> weak(this);
  // Makes the function that adds an item's menu entry. The enabled state is worked out when the
  // menu is filled, not when the toolbar is built.
  const auto menuForm = [weak](const QString& title, std::function<void()> perform,
                               std::string action) {
    return [weak, title, perform, action](QMenu& menu) {
      QAction* item = menu.addAction(title);
      item->setEnabled(weak && weak->validateAction(action));
      QObject::connect(item, &QAction::triggered, &menu, [weak, perform] {
        if (weak && perform) perform();
      });
    };
  };
  // Wires up a button, wraps it in a host and adds it to the row. A width of 0 means that the
  // button's own size hint is used. The action name is kept as a property, from which
  // refreshHistoryControl later updates the enabled state.
  const auto hostedButton = [&](EditorToolbarButton* button, const QString& identifier,
                                double width, double inset, int priority,
                                std::function<void()> perform, std::string action) {
    if (width > 0) button->setFixedWidth(int(width));
    QObject::connect(button, &QAbstractButton::clicked, toolbar, [weak, perform] {
      if (weak && perform) perform();
    });
    std::optional<double> padding;
    if (identifier == u"paste") padding = 24;
    toolbar->addItem(
        {identifier, host(button, width > 0 ? width : button->sizeHint().width(), inset, padding),
         priority,
         menuForm(button->text().isEmpty() ? button->toolTip() : button->text(), perform, action)});
    button->setProperty(actionProperty, QString::fromStdString(action));
    button->setEnabled(validateAction(action));
    m_actionButtons.push_back(button);
  };

  auto* sidebar = new EditorToolbarButton();
  sidebar->setImage(ControlImage::symbol(QStringLiteral("sidebar.right"), 17));
  sidebar->setAccessibleName(QStringLiteral("Toggle Sidebar"));
  sidebar->setToolTip(QStringLiteral("Show or hide settings sidebar"));
  hostedButton(
      sidebar, QStringLiteral("sidebar"), 34, 0, EditorToolbarRow::userPriority,
      [weak] { weak->toggleSidebar(); }, "toggleSidebar");

  auto* brand = new EditorBrandView();
  brand->setToolTip(EditorBrandView::productName());
  QObject::connect(brand, &QAbstractButton::clicked, toolbar, [weak] {
    if (weak) weak->openSettings();
  });
  // The brand view is added by hand because it is not an EditorToolbarButton. Its last field is
  // empty, so it offers no menu entry.
  toolbar->addItem({QStringLiteral("utility"),
                    host(brand, brand->contentWidth(), 0),
                    EditorToolbarRow::userPriority,
                    {}});
  // The same property that hostedButton sets, so the view follows the state of the openSettings
  // action.
  brand->setProperty(actionProperty, QStringLiteral("openSettings"));
  brand->setEnabled(validateAction("openSettings"));
  m_actionButtons.push_back(brand);

  // Carries no control; it separates the two items on the left from those that follow.
  toolbar->addItem({EditorToolbarRow::flexibleSpace, nullptr, EditorToolbarRow::userPriority, {}});

  auto* history = new HandCursorSegmentedControl();
  // The cell takes over the drawing, so the segments need images but no titles.
  history->setCell(std::make_unique<SymbolSegmentedCell>());
  history->setSegmentCount(2);
  history->setImage(0, ControlImage::symbol(QStringLiteral("arrow.uturn.backward"), 17));
  history->setImage(1, ControlImage::symbol(QStringLiteral("arrow.uturn.forward"), 17));
  // Two segments of 26 take 52 of the control's 60, leaving 8 for the frame around them.
  history->setWidth(0, 26);
  history->setWidth(1, 26);
  history->setAccessibleName(QStringLiteral("Undo and Redo"));
  history->setToolTip(QStringLiteral("Undo (Ctrl+Z) · Redo (Ctrl+Shift+Z)"));
  history->setFixedSize(60, 34);
  m_historyControl = history;
  QObject::connect(history, &HandCursorSegmentedControl::activated, toolbar, [weak](int segment) {
    if (weak) weak->historyClicked(segment);
  });
  // Listed without an action name, so refreshHistoryControl sets its segments and leaves the
  // control as a whole alone.
  m_actionButtons.push_back(history);
  // As a menu entry the control becomes an Edit submenu with Undo and Redo. Both states are read
  // at the moment the menu is filled.
  toolbar->addItem({QStringLiteral("history"),
                    new EditorToolbarHost(history, false, std::nullopt, QSizeF(60, 34), 0),
                    EditorToolbarRow::highPriority, [weak](QMenu& menu) {
                      QMenu* edit = menu.addMenu(QStringLiteral("Edit"));
                      QAction* undo = edit->addAction(QStringLiteral("Undo"));
                      QAction* redo = edit->addAction(QStringLiteral("Redo"));
                      undo->setEnabled(weak && weak->validateAction("undoAnnotation"));
                      redo->setEnabled(weak && weak->validateAction("redoAnnotation"));
                      QObject::connect(undo, &QAction::triggered, edit, [weak] {
                        if (weak) weak->performHistory(true);
                      });
                      QObject::connect(redo, &QAction::triggered, edit, [weak] {
                        if (weak) weak->performHistory(false);
                      });
                    }});

  auto* paste = new EditorToolbarButton();
  paste->setText(QStringLiteral("Paste"));
  paste->setImage(ControlImage::symbol(QStringLiteral("doc.on.clipboard"), 15));
  paste->setAccessibleName(QStringLiteral("Paste image"));
  paste->setToolTip(QStringLiteral("Paste an image or PDF page (Ctrl+V)"));
  // The extra 24 matches the padding that hostedButton gives this item: a size hint of 70 makes
  // the button 94 wide. The text and image have to be set before this, since the hint depends on
  // them.
  const double pasteWidth = std::ceil(double(paste->sizeHint().width())) + 24;
  hostedButton(
      paste, QStringLiteral("paste"), pasteWidth, 4, EditorToolbarRow::lowPriority,
      [weak] { weak->pasteScreenshot(); }, "pasteScreenshot");

  auto* drag = new ImageDragHandle();
  drag->setFixedSize(88, 32);
  // The handle gets its behaviour from installDragHandle rather than from a click, so it has no
  // action name and no menu entry.
  installDragHandle(*drag);
  toolbar->addItem({QStringLiteral("drag"),
                    new EditorToolbarHost(drag, false, std::nullopt, QSizeF(88, controlHeight), 0),
                    EditorToolbarRow::lowPriority,
                    {}});

  auto* share = new EditorToolbarButton();
  share->setImage(ControlImage::symbol(QStringLiteral("square.and.arrow.up"), 17));
  share->setAccessibleName(QStringLiteral("Share"));
  share->setToolTip(QStringLiteral("Share screenshot"));
  // Kept as the fallback anchor for share, which needs a button to open its picker under when the
  // sender is not one.
  m_shareButton = share;
  hostedButton(
      share, QStringLiteral("share"), 34, 4, EditorToolbarRow::userPriority,
      [weak, share] { weak->share(share); }, "share:");

  auto* more = new EditorToolbarButton();
  more->setImage(ControlImage::symbol(QStringLiteral("ellipsis"), 17));
  more->setAccessibleName(QStringLiteral("More actions"));
  more->setToolTip(QStringLiteral("More actions"));
  // The button is the menu's parent, so Qt deletes the menu together with it.
  QMenu* actions = makeDocumentActionsMenu(more);
  hostedButton(
      more, QStringLiteral("more"), 34, 0, EditorToolbarRow::userPriority,
      [weak, more, actions] {
        // Opens the menu at the button's lower left corner. exec runs its own event loop until the
        // menu closes, during which the controller may go away, so nothing is used after it.
        if (weak) actions->exec(more->mapToGlobal(QPoint(0, more->height())));
      },
      "more");
  m_documentActionsMenu = actions;

  auto* done = new EditorActionButton(QStringLiteral("Copy + Close"), QStringLiteral("doc.on.doc"),
                                      std::nullopt);
  done->setPrimary(true);
  done->setRepeatsHoverPulse(true);
  done->setToolTip(QStringLiteral("Copy PNG, save to your screenshot folder, and close"));
  done->setFixedSize(138, int(controlHeight));
  // The button and its menu entry both end in commitScreenshot. The entry is validated under that
  // name, which has no case of its own and so depends on the export state.
  QObject::connect(done, &QAbstractButton::clicked, toolbar, [weak] {
    if (weak) weak->commitScreenshot();
  });
  m_actionButtons.push_back(done);
  toolbar->addItem({QStringLiteral("done"),
                    new EditorToolbarHost(done, false, std::nullopt, QSizeF(138, controlHeight), 4),
                    EditorToolbarRow::userPriority,
                    menuForm(
                        QStringLiteral("Copy + Close"), [weak] { weak->commitScreenshot(); },
                        "commitScreenshot")});
  return toolbar;
}

}  // namespace quillmark
