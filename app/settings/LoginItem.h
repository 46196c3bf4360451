#pragma once

// Launch at Login as the desktop does it: an autostart entry for this
// program in the user's autostart folder. Nothing here needs an approval, so
// an entry is either there or not.

#include "platform/base/Expected.h"

#include <QString>

#include <filesystem>

namespace quillmark {

class LoginItem {
 public:
  enum class Status { notRegistered, enabled };

  // The entry for `program` in `folder`; by default this program in
  // $XDG_CONFIG_HOME/autostart (~/.config/autostart).
  explicit LoginItem(std::filesystem::path folder = defaultFolder(), QString program = {});

  static std::filesystem::path defaultFolder();
  std::filesystem::path entryPath() const;

  Status status() const;
  Expected<void, QString> registerItem();
  Expected<void, QString> unregisterItem();

  // The entry's text; fails for a program path a desktop entry cannot hold.
  static Expected<QByteArray, QString> entryContents(const QString& program);

 private:
  std::filesystem::path m_folder;
  QString m_program;
};

}  // namespace quillmark
