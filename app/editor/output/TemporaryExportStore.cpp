/*
 * Writes PNG exports into a folder and keeps an in-memory set of the paths still in use. Writing,
 * releasing, querying and pruning each copy the shared state pointer and their arguments into a
 * job for one serial executor, so the set needs no lock. A successful write puts its path in the
 * set, a release takes it out, and pruning deletes old files whose path is not there. The set
 * starts empty with each store, so files left by an earlier run count as unused.
 */
#include "app/editor/output/TemporaryExportStore.h"

#include "app/editor/output/ScreenshotFiles.h"
#include "platform/files/FileRemoval.h"
#include "platform/files/StandardLocations.h"

#include <system_error>

namespace quillmark {

// Jobs hold this by shared pointer and do not touch the store itself, so the state stays valid for
// as long as a job needs it.
struct TemporaryExportStore::State {
  Folder folder;
  Now now;
  // Touched only on the executor.
  std::set<std::filesystem::path> retained;
};

TemporaryExportStore& TemporaryExportStore::shared() {
  // Lives for the whole run: released files are forgotten only here.
  static TemporaryExportStore* store = new TemporaryExportStore;
  return *store;
}

TemporaryExportStore::TemporaryExportStore(Folder folder, Now now)
    : m_state(std::make_shared<State>()),
      m_executor(std::make_unique<SerialExecutor>("Quillmark.TemporaryExports")) {
  // An empty function selects the default, so the jobs can call both members without a check.
  m_state->folder = folder ? std::move(folder) : Folder(temporaryExportsFolder);
  m_state->now =
      now ? std::move(now) : Now([] { return std::filesystem::file_time_type::clock::now(); });
}

TemporaryExportStore::~TemporaryExportStore() = default;

Task<Expected<std::filesystem::path, FileError>> TemporaryExportStore::write(QByteArray png,
                                                                             bool isScreenCapture) {
  const std::shared_ptr<State> state = m_state;
  const auto work = [state, png, isScreenCapture]() -> Expected<std::filesystem::path, FileError> {
    // Made private (0700, ours) on each write: it may have been removed.
    const Expected<std::filesystem::path, FileError> folder = state->folder();
    if (!folder) return unexpected(folder.error());
    Expected<std::filesystem::path, FileError> written = ScreenshotFiles::writePNG(
        png, folder.value(), std::chrono::system_clock::now(), isScreenCapture);
    // Inserted in the job that wrote the file, so no prune can run between the two steps.
    if (written) state->retained.insert(written.value());
    return written;
  };
  co_return co_await m_executor->run(work);
}

Task<> TemporaryExportStore::release(std::filesystem::path file) {
  const std::shared_ptr<State> state = m_state;
  // The set does not count uses: one release forgets the path, and a path that is not in it is
  // ignored.
  const auto work = [state, file] { state->retained.erase(file); };
  co_await m_executor->run(work);
}

void TemporaryExportStore::releaseLater(std::filesystem::path file) {
  const std::shared_ptr<State> state = m_state;
  m_executor->post([state, file] { state->retained.erase(file); });
}

Task<bool> TemporaryExportStore::isRetained(std::filesystem::path file) {
  const std::shared_ptr<State> state = m_state;
  const auto work = [state, file] { return state->retained.count(file) != 0; };
  co_return co_await m_executor->run(work);
}

Task<> TemporaryExportStore::prune() {
  const std::shared_ptr<State> state = m_state;
  const auto work = [state] {
    const Expected<std::filesystem::path, FileError> folder = state->folder();
    if (!folder) return;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.value(), error);
    if (error) return;
    // Read once, so that the whole pass measures age from the same moment.
    const auto now = state->now();
    for (const std::filesystem::directory_entry& entry : entries) {
      const std::filesystem::path file = entry.path();
      // Paths are compared as spelled, not resolved on disk, so an entry matches only in the form
      // writePNG returned.
      if (state->retained.count(file)) continue;
      std::error_code dateError;
      const std::filesystem::file_time_type modified =
          std::filesystem::last_write_time(file, dateError);
      // A file whose date cannot be read is kept, as its age is unknown.
      if (dateError) continue;
      // Exactly a day old stays: only strictly older files go.
      if (now - modified > retention) (void)removeFile(file);
    }
  };
  co_await m_executor->run(work);
}

}  // namespace quillmark
