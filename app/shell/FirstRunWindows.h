#pragma once

// The two first-run windows as far as the shell drives them now: the setup
// wizard, which asks the three setup questions once, and the welcome window,
// which starts the first capture or import and takes images and PDFs
// dropped onto it.

#include "app/editor/SetupWizardWindowController.h"
#include "app/chrome/EditorDropTarget.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QMimeData;
class QPushButton;

namespace quillmark {

class AppSettings;
class EditorHeaderSurface;
class ImageImportDropOverlay;
class ImportPasteboard;
class PasteboardTracking;
struct SetupChoices;

class WelcomeWindowController : public QWidget, public EditorDropTarget {
 public:
  // `perform` runs one of the controller's actions by name; `canImportFile`
  // says whether an import may start now, and `importFile` takes a dropped
  // item, answering whether it was taken. While the window is on screen it
  // watches `pasteboard`, so that "Open from Clipboard" is enabled only with
  // something to open.
  WelcomeWindowController(AppSettings& settings, std::function<void(const std::string&)> perform,
                          ImportPasteboard& pasteboard, std::function<bool()> canImportFile,
                          std::function<bool(const QMimeData&)> importFile,
                          QWidget* parent = nullptr);
  ~WelcomeWindowController() override;
  PasteboardTracking& pasteboardTracking() const { return *m_pasteboardTracking; }

  // The current appearance and the shortcut labels.
  void appearanceChanged();

  ImageImportDropOverlay& dropOverlay() const { return *m_dropOverlay; }
  QPushButton* button(const std::string& action) const;

  bool updateDropTarget(const QMimeData& data) override;
  bool acceptDrop(const QMimeData& data) override;
  bool isDropTargetActive() const override { return m_dropTargetActive; }
  void setDropTargetActive(bool active) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  bool accepts(const QMimeData& data) const;

  AppSettings& m_settings;
  std::function<void(const std::string&)> m_perform;
  std::function<bool()> m_canImportFile;
  std::function<bool(const QMimeData&)> m_importFile;
  EditorHeaderSurface* m_surface;
  ImageImportDropOverlay* m_dropOverlay;
  std::unique_ptr<PasteboardTracking> m_pasteboardTracking;
  std::vector<std::pair<std::string, QPushButton*>> m_buttons;
  bool m_dropTargetActive = false;
};

}  // namespace quillmark
