#pragma once
// The PNG files handed to other applications (share, the default viewer,
// drags): written under dated names into the private temporary exports
// folder, remembered while some part of the editor uses them, and deleted
// by the launch's prune once unused and more than a day old. An actor: its
// work runs one step at a time on its own thread; callers on the main thread
// await it.
#include "platform/base/Expected.h"
#include "platform/files/FileError.h"
#include "platform/tasks/SerialExecutor.h"
#include "platform/tasks/Task.h"

#include <QByteArray>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>

namespace quillmark {

class TemporaryExportStore {
 public:
  static constexpr std::chrono::seconds retention{86'400};
  using Folder = std::function<Expected<std::filesystem::path, FileError>()>;
  using Now = std::function<std::filesystem::file_time_type()>;

  static TemporaryExportStore& shared();

  // By default temporaryExportsFolder() and the file system's clock.
  explicit TemporaryExportStore(Folder folder = {}, Now now = {});
  ~TemporaryExportStore();
  TemporaryExportStore(const TemporaryExportStore&) = delete;
  TemporaryExportStore& operator=(const TemporaryExportStore&) = delete;

  // A new file holding exactly `png`, retained. Fails as creating the folder
  // or writing fails; nothing is retained then.
  Task<Expected<std::filesystem::path, FileError>> write(QByteArray png, bool isScreenCapture);
  // Forgets the file's use; the file stays on disk.
  Task<> release(std::filesystem::path file);
  // Release without waiting, for owners that are going away.
  void releaseLater(std::filesystem::path file);
  // Deletes each file of the folder that is not retained and was last
  // modified more than a day ago. Reports nothing.
  Task<> prune();

  Task<bool> isRetained(std::filesystem::path file);

 private:
  struct State;
  std::shared_ptr<State> m_state;
  std::unique_ptr<SerialExecutor> m_executor;
};

}  // namespace quillmark
