#include "app/editor/output/ScreenshotFolderAccess.h"

namespace quillmark {

Task<Expected<QString, ScreenshotSaveError>> UnavailableScreenshotFolder::save(QByteArray, bool,
                                                                               QWidget*) {
  co_return unexpected(ScreenshotSaveError{
      false, QStringLiteral("Saving to the screenshot folder is not available yet.")});
}

}  // namespace quillmark
