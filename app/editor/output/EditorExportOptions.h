#pragma once
// The Save As form: file name, destination folder, PNG or JPEG, image size,
// JPEG quality, metadata removal and a white margin, beside a live preview of
// the encoded result with its pixel size and an estimated file size. It saves
// nothing itself: Save Image checks the name, brings the save panel's name up
// to date and calls onSave; the owner reads the choices and writes the file.
// Main thread; the one reduced render and its encodings run in the
// background.
#include "app/editor/output/ScreenshotFiles.h"
#include "app/model/CaptureSnapshot.h"
#include "app/render/RasterExport.h"
#include "platform/tasks/Task.h"

#include <QImage>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillmark {

class ChromeLabel;
class ExportPopup;
class ExportPreviewImage;
class ExportSpinner;
class HandCursorSegmentedControl;
class HandCursorSlider;
class SavePanel;

class EditorExportOptions : public QWidget {
 public:
  static constexpr int formHeight = 650;
  static constexpr double thumbnailLimit = 840;
  static constexpr std::chrono::milliseconds estimateDelay{120};

  // The size choices, in menu order, and their scales.
  struct SizeChoice {
    const char* title;
    double scale;
  };
  static constexpr SizeChoice sizeChoices[] = {
      {"Original (100%)", 1.0}, {"75%", 0.75}, {"50%", 0.5}, {"25%", 0.25}};

  // The reduced render every estimate encodes; replaceable for tests.
  using ThumbnailRenderer =
      std::function<Expected<QImage, RenderError>(const CaptureSnapshot&, double limit)>;

  EditorExportOptions(SavePanel* panel, std::optional<CaptureSnapshot> snapshot,
                      ThumbnailRenderer renderer = {});
  ~EditorExportOptions() override;

  // The form is always its full height; a layout that holds it keeps that.
  QSize sizeHint() const override { return {minimumWidth(), formHeight}; }
  QSize minimumSizeHint() const override { return {0, formHeight}; }

  // The display name without its extension and ".png"; without a name the
  // dated screenshot name.
  static QString defaultFileName(const std::optional<QString>& displayName,
                                 ScreenshotFiles::Date date);
  // The form's width for a screen's visible width (none: no screen).
  static int formWidth(std::optional<int> visibleWidth);
  // Whether a typed name can be saved: not blank, not "." or "..", and
  // without "/", ":", NUL, line feed or carriage return.
  static bool isValidFileName(const QString& name);
  // The name without its extension when that is an image extension, then the
  // format's extension.
  static QString fileNameForFormat(const QString& name, RasterExportFormat format);
  // The estimate scaled from a preview: output pixels over preview pixels
  // times the preview's bytes, truncated.
  static std::int64_t extrapolatedByteCount(Size output, QSize preview, std::int64_t bytes);

  // One estimate step, any thread: the thumbnail encoded with the choices,
  // decoded for the preview, and the file size scaled up to the full size.
  struct PreviewResult {
    QImage image;
    std::int64_t estimate = 0;
  };
  static Expected<PreviewResult, RenderError> encodePreview(QImage thumbnail,
                                                            RasterExportFormat format,
                                                            double quality, bool padding,
                                                            double scale, QSize full,
                                                            CancellationToken cancellation);

  // --- Read-outs ---
  RasterExportFormat format() const;
  double quality() const;
  bool removesMetadata() const;
  RasterExportSizing sizing() const;
  bool hasValidFileName() const;
  // The panel's directory; without a panel or directory, the XDG pictures
  // folder when it is there, else home.
  std::filesystem::path destinationFolder() const;
  bool directoryWasChosen() const { return m_directoryWasChosen; }
  bool previewReady() const { return m_previewReady; }
  QUuid previewGeneration() const { return m_previewGeneration; }
  QSize fullSize() const { return m_fullSize; }
  // Preview encodings started so far.
  int encodingCount() const { return m_encodingCount; }

  // --- For the owner ---
  void syncPanelFileName();
  void useFolder(const std::filesystem::path& folder);
  void endFolderAccess();
  void cancelPreview();

  std::function<void()> onSave;
  std::function<void()> onCancel;
  std::function<void()> onChooseFolder;
  // Opens the destination folder; by default in the file manager.
  std::function<void(const std::filesystem::path&)> revealFolder;

  // --- Actions of the controls ---
  void save();
  void cancel();
  void chooseFolder();
  void folderChosen(int index);
  void changed();
  void toggleAdvanced();
  void showFolder();
  void nameEdited();

  // --- Controls, for the dialog and for tests ---
  HandCursorSegmentedControl& formatControl() const { return *m_formatControl; }
  ExportPopup& sizeControl() const { return *m_sizeControl; }
  HandCursorSlider& qualityControl() const { return *m_qualityControl; }
  QCheckBox& paddingControl() const { return *m_paddingControl; }
  QCheckBox& metadataControl() const { return *m_metadataControl; }
  QPushButton& advancedControl() const { return *m_advancedControl; }
  QPushButton& finderControl() const { return *m_finderControl; }
  QLineEdit& nameControl() const { return *m_nameControl; }
  ExportPopup& folderControl() const { return *m_folderControl; }
  QPushButton& changeControl() const { return *m_changeControl; }
  QPushButton& saveControl() const { return *m_saveControl; }
  QPushButton& cancelControl() const { return *m_cancelControl; }
  QLabel& filenameWarning() const;
  QLabel& dimensions() const;
  QLabel& dimensionsCaption() const;
  QLabel& estimate() const;
  QLabel& qualityValue() const;
  QLabel& formatHint() const;
  QLabel& sizeHintLabel() const;
  QLabel& intro() const;
  ExportPreviewImage& preview() const { return *m_preview; }
  ExportSpinner& progress() const { return *m_progress; }
  bool advancedExpanded() const { return m_advancedExpanded; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void refreshFolderMenu();
  void startEstimate();
  void updateAdvancedSection();
  void layoutControls();
  void applyAppearance();

  HandCursorSegmentedControl* m_formatControl = nullptr;
  ExportPopup* m_sizeControl = nullptr;
  HandCursorSlider* m_qualityControl = nullptr;
  QCheckBox* m_paddingControl = nullptr;
  QCheckBox* m_metadataControl = nullptr;
  QPushButton* m_advancedControl = nullptr;
  QPushButton* m_finderControl = nullptr;
  QLineEdit* m_nameControl = nullptr;
  ExportPopup* m_folderControl = nullptr;
  QPushButton* m_changeControl = nullptr;
  QPushButton* m_saveControl = nullptr;
  QPushButton* m_cancelControl = nullptr;
  ChromeLabel* m_nameLabel = nullptr;
  ChromeLabel* m_folderLabel = nullptr;
  ChromeLabel* m_dimensionsCaption = nullptr;
  ChromeLabel* m_estimateCaption = nullptr;
  ChromeLabel* m_filenameWarning = nullptr;
  ChromeLabel* m_dimensions = nullptr;
  ChromeLabel* m_estimate = nullptr;
  ChromeLabel* m_qualityValue = nullptr;
  ChromeLabel* m_heading = nullptr;
  ChromeLabel* m_intro = nullptr;
  ChromeLabel* m_formatLabel = nullptr;
  ChromeLabel* m_sizeLabel = nullptr;
  ChromeLabel* m_qualityLabel = nullptr;
  ChromeLabel* m_formatHint = nullptr;
  ChromeLabel* m_sizeHint = nullptr;
  ChromeLabel* m_metadataHint = nullptr;
  ChromeLabel* m_paddingHint = nullptr;
  ExportPreviewImage* m_preview = nullptr;
  ExportSpinner* m_progress = nullptr;

  std::optional<TaskHandle<QImage>> m_thumbnail;
  std::optional<TaskHandle<>> m_previewTask;
  QUuid m_previewGeneration;
  QSize m_fullSize;
  std::optional<RasterExportFormat> m_previousFormat;
  bool m_previewReady = false;
  bool m_advancedExpanded = true;
  QPointer<SavePanel> m_panel;
  std::optional<std::filesystem::path> m_scopedDirectory;
  bool m_directoryAccessStarted = false;
  bool m_directoryWasChosen = false;
  bool m_nameEditing = false;
  int m_encodingCount = 0;
};

}  // namespace quillmark
