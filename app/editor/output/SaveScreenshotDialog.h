#pragma once
// The Save As sheet: the export form as the whole content of a window-modal
// dialog on the editor. It checks the name, lets the user pick a folder or a
// file location, asks before replacing a file in a folder the user picked,
// and reports the chosen file exactly once (nothing for Cancel, Escape or the
// close button). Main thread.
#include <QDialog>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QFileDialog;

namespace quillmark {

class EditorExportOptions;
class SavePanel;

// The dialog's window: Escape and the close button ask, through onCancel.
class SaveScreenshotPanel : public QDialog {
 public:
  explicit SaveScreenshotPanel(QWidget* parent);
  std::function<void()> onCancel;
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
};

class SaveScreenshotDialog : public QObject {
 public:
  using Completion = std::function<void(std::optional<std::filesystem::path>)>;

  // The dialog's width for a visible width (none: no screen, 1280 assumed).
  static int dialogWidth(std::optional<int> visibleWidth);

  // Takes the form out of the panel's accessory view and shows it.
  SaveScreenshotDialog(QWidget* parent, SavePanel& panel, EditorExportOptions& form);
  ~SaveScreenshotDialog() override;

  void begin(Completion completion);
  void confirmSave();
  void pickFolder();
  void setChoosing(bool choosing);
  void finish(std::optional<std::filesystem::path> url);

  bool finished() const { return m_finished; }
  bool choosing() const { return m_choosing; }
  SaveScreenshotPanel* window() const { return m_window; }
  EditorExportOptions& form() const;

  // Presenters, replaceable; by default window-modal dialogs on the sheet.
  std::function<void(QFileDialog&, QWidget&, Completion)> presentFolderPicker;
  std::function<void(SavePanel&, QWidget&, Completion)> presentFilePicker;
  std::function<void(const std::filesystem::path&, QWidget&, std::function<void(bool)>)>
      confirmReplacement;

  static QFileDialog* makeFolderPicker(const std::filesystem::path& directory, QWidget* parent);
  static QFileDialog* makeFilePicker(const SavePanel& panel, QWidget* parent);

 private:
  void closeAttachedSheets();

  QPointer<QWidget> m_parent;
  SavePanel* m_panel;
  QPointer<EditorExportOptions> m_form;
  QPointer<SaveScreenshotPanel> m_window;
  bool m_finished = false;
  bool m_choosing = false;
  Completion m_completion;
  std::optional<std::filesystem::path> m_chosenURL;
};

}  // namespace quillmark
