#pragma once
// What a save panel holds while the Save As flow runs: its name field, the one
// image type it allows, its directory and its texts. The export form keeps it
// in step with the user's choices; the save dialog reads the final name and
// folder from it, and shows it as a file picker only when the user has
// confirmed no folder.
#include "app/render/RasterExport.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <filesystem>
#include <optional>

namespace quillmark {

class SavePanel : public QObject {
 public:
  QString title;
  QString prompt;
  QString nameFieldStringValue;
  RasterExportFormat allowedFormat = RasterExportFormat::png;
  std::optional<std::filesystem::path> directory;
  bool canCreateDirectories = true;
  bool extensionHidden = false;
  QPointer<QWidget> accessoryView;

  // directory / nameFieldStringValue, when there is a directory.
  std::optional<std::filesystem::path> url() const {
    if (!directory) return std::nullopt;
    return *directory / nameFieldStringValue.toStdString();
  }
};

}  // namespace quillmark
