#pragma once
// Where Copy + Close saves its PNG: the user's screenshot folder.
#include "platform/base/Expected.h"
#include "platform/tasks/Task.h"

#include <QByteArray>
#include <QString>

class QWidget;

namespace quillmark {

struct ScreenshotSaveError {
  // The folder panel was dismissed, another folder was chosen, or the save
  // was cancelled.
  bool cancelled = false;
  QString description;
};

class ScreenshotFolderAccess {
 public:
  virtual ~ScreenshotFolderAccess() = default;
  // The saved file's path.
  virtual Task<Expected<QString, ScreenshotSaveError>> save(QByteArray png, bool isScreenCapture,
                                                            QWidget* window) = 0;
};

// Until the folder can be chosen and written, every save fails and says so;
// no file is written anywhere else instead.
class UnavailableScreenshotFolder : public ScreenshotFolderAccess {
 public:
  Task<Expected<QString, ScreenshotSaveError>> save(QByteArray png, bool isScreenCapture,
                                                    QWidget* window) override;
};

}  // namespace quillmark
