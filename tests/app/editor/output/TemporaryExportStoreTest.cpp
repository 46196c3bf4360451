// The temporary export store on a fixed clock: what a prune keeps and what it
// deletes, and how writes and releases change that.

#include "app/editor/output/TemporaryExportStore.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs a TemporaryExportStore on a folder and a clock that the test controls, so files age without
// waiting. Each store call is a task that the run helpers start and drive on the loop until it has
// finished. A written file is retained until it is released, and a prune deletes by age only what
// is not retained, so the tests advance the clock between writing, releasing and pruning. A last
// test uses the store with its default folder.
class TemporaryExportStoreTest : public ::testing::Test {
 protected:
  template <typename T>
  T run(Task<T> task) {
    // Stays empty if the task never finishes, which the check below reports.
    std::optional<T> result;
    startTask([&]() -> Task<> { result = co_await std::move(task); });
    loop.runUntilIdle();
    EXPECT_TRUE(result);
    return std::move(*result);
  }
  void run(Task<> task) {
    bool done = false;
    startTask([&]() -> Task<> {
      co_await std::move(task);
      done = true;
    });
    loop.runUntilIdle();
    EXPECT_TRUE(done);
  }
  // Sets the age against the fixture's now, not the real time, so it is exact to the second for
  // the store.
  fs::path plant(const std::string& name, std::chrono::seconds age) {
    const fs::path file = folder / name;
    std::ofstream(file) << "png";
    fs::last_write_time(file, now - age);
    return file;
  }

  TestLoop loop;
  fs::path folder = test::makeTemporaryFolder("exports") / "QuillmarkExports";
  fs::file_time_type now = fs::file_time_type::clock::now();
  // Both lambdas read the members when called, so changing now moves the store's clock. The store
  // is declared after folder and now, and so is destroyed before them.
  TemporaryExportStore store{[this] { return Expected<fs::path, FileError>(folder); },
                             [this] { return now; }};
};

TEST_F(TemporaryExportStoreTest, PruningBeforeTheFolderExistsDoesNothing) {
  run(store.prune());
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(TemporaryExportStoreTest, APruneDeletesOnlyUnusedFilesOlderThanADay) {
  fs::create_directories(folder);
  // The limit itself is kept: at 86,400 seconds a file stays, at 86,401 it goes.
  const struct {
    const char* name;
    std::chrono::seconds age;
    bool kept;
  } cases[] = {
      {"fresh.png", 10s, true},
      {"a day.png", 86'400s, true},
      {"a day and a second.png", 86'401s, false},
      {"a week.png", 7 * 86'400s, false},
  };
  for (const auto& row : cases) plant(row.name, row.age);
  // A link whose target is gone has no date to judge by.
  fs::create_symlink(folder / "nowhere", folder / "dangling.png");
  run(store.prune());
  for (const auto& row : cases) EXPECT_EQ(fs::exists(folder / row.name), row.kept) << row.name;
  EXPECT_TRUE(fs::is_symlink(folder / "dangling.png"));
}

TEST_F(TemporaryExportStoreTest, AWrittenFileIsKeptWhileRetainedAndPrunedOnceReleasedAndOld) {
  const Expected<fs::path, FileError> first = run(store.write("png-1", true));
  const Expected<fs::path, FileError> second = run(store.write("png-2", false));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.value(), second.value());  // the same second: the counter
  EXPECT_EQ(fs::file_size(first.value()), 5u);
  EXPECT_TRUE(run(store.isRetained(first.value())));

  // Two days is past the limit for both files, so from here on only retention can keep them.
  now += 2 * 86'400s;
  run(store.prune());
  EXPECT_TRUE(fs::exists(first.value()));  // retained, however old

  run(store.release(first.value()));
  run(store.release(first.value()));  // twice: nothing more happens
  run(store.release(folder / "never written.png"));
  EXPECT_TRUE(fs::exists(first.value()));  // a release deletes nothing
  EXPECT_TRUE(run(store.isRetained(second.value())));
  // Both files are equally old; only the released one goes.
  run(store.prune());
  EXPECT_FALSE(fs::exists(first.value()));
  EXPECT_TRUE(fs::exists(second.value()));
}

TEST_F(TemporaryExportStoreTest, AFailedWriteRetainsNothing) {
  // The folder lookup fails, and its error has to reach the caller of write unchanged.
  TemporaryExportStore broken{[] {
    return Expected<fs::path, FileError>(
        unexpected(makeFileError(FileErrorCode::foreignOwner, 0, "/tmp/x", "Not ours:")));
  }};
  const Expected<fs::path, FileError> written = run(broken.write("png", false));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, FileErrorCode::foreignOwner);
}

TEST(TemporaryExportStoreFolder, IsThePrivateExportsFolder) {
  TemporaryExportStore store;
  TestLoop loop;
  std::optional<Expected<fs::path, FileError>> written;
  startTask([&]() -> Task<> { written = co_await store.write("png", false); });
  loop.runUntilIdle();
  ASSERT_TRUE(written && *written);
  const fs::path parent = written->value().parent_path();
  EXPECT_EQ(parent.filename(), "QuillmarkExports");
  // Masked to the permission bits, the folder is open to its owner alone, mode 0700.
  EXPECT_EQ(fs::status(parent).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace quillmark
