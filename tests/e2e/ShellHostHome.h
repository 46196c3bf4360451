#pragma once

// The environment a test host runs in: a private home of the test's own
// (HOME and the XDG folders inside it), so that a restart in the same home
// finds what the run before it kept.

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

#include <filesystem>
#include <utility>

namespace quillmark::test {

inline QProcessEnvironment shellHostEnvironment(const std::filesystem::path& home) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QString root = QString::fromStdString(home.string());
  for (const auto& [variable, folder] :
       {std::pair{"HOME", ""}, std::pair{"XDG_CONFIG_HOME", "/.config"},
        std::pair{"XDG_DATA_HOME", "/.local/share"}, std::pair{"XDG_CACHE_HOME", "/.cache"},
        std::pair{"XDG_RUNTIME_DIR", "/runtime"}}) {
    QDir().mkpath(root + folder);
    environment.insert(variable, root + folder);
  }
  QFile::setPermissions(root + "/runtime",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return environment;
}

}  // namespace quillmark::test
