// The screenshot folder: where the preferences point, dated names that never
// replace a file, the folder panel after a refused write, and the marker.

#include "app/editor/import/ScreenshotFileMetadata.h"
#include "app/editor/output/ScreenshotFiles.h"
#include "app/editor/output/ScreenshotFolderAccess.h"
#include "platform/coding/PropertyList.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/files/ExtendedAttributes.h"
#include "platform/tasks/TestLoop.h"
#include "tests/platform/log/CapturingSink.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <sys/xattr.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Checks how a screenshot gets its folder and its file name, and how a save ends when the folder
// refuses it. The first tests resolve locations from preferences and user-dirs.dirs, then write
// dated files and read the marker attribute back. FolderSaveTest runs whole saves on a test loop
// with its own folder provider, writer and panel: a refused write leads to the panel, and the
// answer decides between a second write and an error. Preferences and environment variables are
// shared by the process, so the tests that change them put them back or use a suite of their own.
ScreenshotFiles::Date localDate(int year, int month, int day, int hour, int minute, int second) {
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so December 2026 becomes 126 and 11.
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // Lets mktime work out whether daylight saving applies on that date; a fixed 0 would move summer
  // times by an hour where it is observed.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// A file that cannot be opened reads as an empty array, so a comparison with expected bytes fails
// instead of throwing.
QByteArray readAll(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  return QByteArray::fromStdString(
      std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()));
}

// Found out by trying, since support depends on the file system that holds the folder. The probe
// file is removed again, so the folder is left as it was.
bool supportsUserAttributes(const fs::path& folder) {
  const fs::path probe = folder / ".probe";
  std::ofstream(probe) << "x";
  const bool supported = ::lsetxattr(probe.c_str(), "user.quillmark.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return supported;
}

TEST(ScreenshotFolderAccess, ResolvesTheScreenshotLocation) {
  const fs::path home = "/home/ada";
  // A tilde counts only when it stands alone or before a slash, so ~ada is refused like any
  // relative path. The rows with several slashes matter because fs::path joins home and an
  // absolute /x to plain /x, which would leave home. Dots are resolved by text alone, as none of
  // these folders has to exist.
  const struct {
    std::optional<std::string> location;
    std::optional<fs::path> folder;  // none: refused as no folder path
  } cases[] = {
      {std::nullopt, "/home/ada/Pictures/Screenshots"},
      {"", "/home/ada/Pictures/Screenshots"},
      {"~", "/home/ada"},
      {"~/", "/home/ada"},
      {"~//x", "/home/ada/x"},
      {"~/a//b", "/home/ada/a/b"},
      {"~///a/", "/home/ada/a"},
      {"~/Pictures/Shots", "/home/ada/Pictures/Shots"},
      {"~/Pictures/./Shots/../Shots/", "/home/ada/Pictures/Shots"},
      {"/srv/shots//today", "/srv/shots/today"},
      {"Shots", std::nullopt},
      {"~ada/Shots", std::nullopt},
      {"~ada", std::nullopt},
      {"x", std::nullopt},
  };
  for (const auto& row : cases) {
    const auto resolved = ScreenshotFolderAccess::resolveLocation(row.location, home);
    SCOPED_TRACE(row.location.value_or("(absent)"));
    if (row.folder) {
      ASSERT_TRUE(resolved);
      EXPECT_EQ(resolved.value(), *row.folder);
    } else {
      ASSERT_FALSE(resolved);
      EXPECT_EQ(resolved.error().code, FileErrorCode::invalidPath);
    }
  }
}

// "$HOME/…" in user-dirs.dirs stays inside home however many slashes follow.
TEST(ScreenshotFolderAccess, PicturesFolderBelowHomeStaysInsideIt) {
  const fs::path config = test::makeTemporaryFolder("config");
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
  const std::optional<std::string> kept =
      previous ? std::optional<std::string>(previous) : std::nullopt;
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const struct {
    const char* value;
    fs::path folder;
  } cases[] = {
      {"$HOME", "/home/ada"},
      {"$HOME/Pictures", "/home/ada/Pictures"},
      {"$HOME//Bilder", "/home/ada/Bilder"},
      {"/srv/pictures", "/srv/pictures"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.value);
    // Opening the stream truncates the row before it, and the temporary stream closes at the end
    // of the statement, so the file is complete when picturesFolder reads it.
    std::ofstream(config / "user-dirs.dirs") << "XDG_PICTURES_DIR=\"" << row.value << "\"\n";
    EXPECT_EQ(ScreenshotFolderAccess::picturesFolder("/home/ada"), row.folder);
  }
  // A variable that was unset is unset again rather than left empty, which other code could tell
  // apart.
  if (kept)
    ::setenv("XDG_CONFIG_HOME", kept->c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

TEST(ScreenshotFolderAccess, ReadsTheLocationFromTheScreenshotPreferencesWithoutWritingThem) {
  UserDefaults& preferences =
      UserDefaults::shared(std::string(ScreenshotFolderAccess::screenshotPreferencesSuite));
  preferences.set("location", "~/Pictures/Shots");
  const auto folder = ScreenshotFolderAccess::systemScreenshotFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder.value(), fs::path(std::getenv("HOME")) / "Pictures" / "Shots");
  // Clears the shared suite for later tests and at the same time sets up the case without a
  // location.
  preferences.removeObject("location");
  EXPECT_EQ(ScreenshotFolderAccess::systemScreenshotFolder().value(),
            fs::path(std::getenv("HOME")) / "Pictures" / "Screenshots");
}

TEST(ScreenshotFiles, DatedNamesCountUpAndNeverReplaceAFile) {
  // Neither of the last two folders exists yet, so the first write has to create them.
  const fs::path folder = test::makeTemporaryFolder("shots") / "new" / "folder";
  const auto date = localDate(2026, 12, 14, 23, 45, 1);
  EXPECT_EQ(ScreenshotFiles::fileName(date), "2026-12-14 23-45-01 Quillmark.png");
  const char* expected[] = {"2026-12-14 23-45-01 Quillmark.png",
                            "2026-12-14 23-45-01 Quillmark (2).png",
                            "2026-12-14 23-45-01 Quillmark (3).png"};
  // The same date each time makes the names collide: the first stays plain and the count starts at
  // (2).
  for (int index = 0; index < 3; ++index) {
    const QByteArray bytes = "png-" + QByteArray::number(index);
    const auto written = ScreenshotFiles::writePNG(bytes, folder, date, false);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(written.value().filename(), expected[index]);
  }
  // Each file kept what it was written with.
  for (int index = 0; index < 3; ++index) {
    // Checked after the last write, so that a later file overwriting an earlier one would show.
    EXPECT_EQ(readAll(folder / expected[index]), "png-" + QByteArray::number(index));
  }
}

TEST(ScreenshotFiles, WritesThroughALinkedFolderAndGivesUpAfterAThousandNames) {
  const fs::path root = test::makeTemporaryFolder("linked");
  fs::create_directories(root / "real");
  fs::create_directory_symlink(root / "real", root / "Desktop");
  const auto date = localDate(2026, 1, 2, 3, 4, 5);
  const auto written = ScreenshotFiles::writePNG("png", root / "Desktop", date, false);
  ASSERT_TRUE(written) << written.error().message;
  // The result names the real folder, not the link the write went through.
  EXPECT_EQ(written.value().parent_path(), fs::canonical(root / "real"));

  int attempts = 0;
  // The last argument stands in for the step that writes the file and calls each name taken, so
  // nothing reaches the disk.
  const auto full = ScreenshotFiles::writePNG(
      "png", root / "real", date, false, {},
      [&attempts](const fs::path& file, const QByteArray&) -> Expected<void, FileError> {
        ++attempts;
        // alreadyExists is the error that moves writePNG on to its next name; after 1000 attempts
        // it is returned to the caller.
        return unexpected(makeFileError(FileErrorCode::alreadyExists, EEXIST, file, "Taken:"));
      });
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().code, FileErrorCode::alreadyExists);
  EXPECT_EQ(attempts, 1000);
}

TEST(ScreenshotFileMetadata, TheMarkerRoundTripsOnDiskAndReadsOnlyWhatMeansTrue) {
  const fs::path folder = test::makeTemporaryFolder("marker");
  if (!supportsUserAttributes(folder)) GTEST_SKIP() << "no user attributes here";
  const fs::path file = folder / "shot.png";
  std::ofstream(file) << "png";
  ScreenshotFileMetadata::setScreenCapture(file, true);
  EXPECT_TRUE(ScreenshotFileMetadata::isScreenCapture(file));
  ScreenshotFileMetadata::setScreenCapture(file, false);
  EXPECT_FALSE(ScreenshotFileMetadata::isScreenCapture(file));

  const struct {
    KeyedValue value;
    bool marked;
  } values[] = {
      {true, true},   {std::int64_t{1}, true},  {"TRUE", true}, {"1", true},
      {false, false}, {std::int64_t{0}, false}, {"yes", false}, {QByteArray(300, 'x'), false}};
  for (const auto& row : values) {
    // Written past setScreenCapture, so that reading is also tried on values of other types: text,
    // integers and 300 bytes of data.
    ASSERT_TRUE(writeExtendedAttribute(file, kScreenCaptureAttributeName,
                                       writeBinaryPropertyList(row.value)));
    EXPECT_EQ(ScreenshotFileMetadata::isScreenCapture(file), row.marked);
  }
}

class ClassificationLogTest : public test::LoggingTest {
 protected:
  int logged() const {
    int count = 0;
    for (const LogRecord& record : sink->records()) {
      // rfind with position 0 tests for a prefix. The prefix stops before the errno value, so the
      // count does not depend on which error occurred; the bool adds 0 or 1.
      count += record.category == "ScreenshotMetadata" &&
               record.message.rfind("Could not update screenshot classification (errno ", 0) == 0;
    }
    return count;
  }
};

TEST_F(ClassificationLogTest, ClearingAnAbsentMarkerIsSilentAndAFailedWriteIsLogged) {
  const fs::path folder = test::makeTemporaryFolder("silent");
  const fs::path file = folder / "shot.png";
  std::ofstream(file) << "png";
  // Without attribute support the call could fail for that reason instead, and the silence would
  // say nothing about an absent marker.
  if (supportsUserAttributes(folder)) {
    ScreenshotFileMetadata::setScreenCapture(file, false);
    EXPECT_EQ(logged(), 0);
  }
  // The file does not exist, so this write fails on any file system. The total of 1 includes the
  // silent call above.
  ScreenshotFileMetadata::setScreenCapture(folder / "missing.png", true);
  EXPECT_EQ(logged(), 1);
}

// A save whose first write the folder refuses for lack of permission.
class FolderSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Shots is not created here, which lets a test tell from its absence that nothing was written.
    folder = test::makeTemporaryFolder("screenshots") / "Shots";
    access.directoryProvider = [this] { return Expected<fs::path, FileError>(folder); };
    access.writer = [this](const QByteArray& png, const fs::path& into, bool marked,
                           const CancellationToken& token) -> Expected<fs::path, FileError> {
      // Recorded before the refusal, so refused attempts count as well.
      writes.push_back(into);
      // Each refusal uses up one; after that the real writeNow runs. With refusals at 1 the first
      // write fails and the second goes through.
      if (refusals > 0) {
        --refusals;
        return unexpected(makeFileError(FileErrorCode::createFailed, EACCES, into, "Refused:"));
      }
      return ScreenshotFolderAccess::writeNow(png, into, marked, token);
    };
    access.presentFolderPanel = [this](fs::path suggested, QWidget*,
                                       CancellationToken) -> Task<std::optional<fs::path>> {
      suggestions.push_back(suggested);
      std::optional<fs::path> chosen = answer;
      co_return chosen;
    };
  }

  // Runs the task until the loop is idle, so the references it captured stay valid. A save that
  // never finished is reported and returned as an error.
  Expected<QString, ScreenshotSaveError> save(QWidget* window) {
    std::optional<Expected<QString, ScreenshotSaveError>> result;
    startTask([&]() -> Task<> { result = co_await access.save("png", false, window); });
    loop.runUntilIdle();
    EXPECT_TRUE(result);
    return result.value_or(unexpected(ScreenshotSaveError{}));
  }

  TestLoop loop;
  // Process id and test name make the suite unique, so no test starts with a bookmark another one
  // stored.
  UserDefaults defaults{"screenshot-folder-" + std::to_string(::getpid()) + "-" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  ScreenshotFolderAccess access{defaults};
  fs::path folder;
  int refusals = 0;
  std::optional<fs::path> answer;
  std::vector<fs::path> writes;
  std::vector<fs::path> suggestions;
  QWidget window;
};

TEST_F(FolderSaveTest, ARefusedWriteAsksForTheFolderAndKeepsItAsABookmark) {
  refusals = 1;
  fs::create_directories(folder);
  fs::create_directory_symlink(folder, folder.parent_path() / "Link");
  answer = folder.parent_path() / "Link";  // the same folder, through a link
  const auto saved = save(&window);
  ASSERT_TRUE(saved) << saved.error().description.toStdString();
  // The panel opens on the folder that refused the write.
  EXPECT_EQ(suggestions, std::vector<fs::path>{folder});
  EXPECT_EQ(fs::path(saved.value().toStdString()).parent_path(), fs::canonical(folder));
  // The bookmark keeps the path as it was chosen, with the link, while the file's path above is
  // the resolved one.
  EXPECT_EQ(defaults.dataForKey("screenshotsFolderBookmark"),
            QByteArray::fromStdString(answer->string()));

  // The next save writes without asking.
  suggestions.clear();
  ASSERT_TRUE(save(&window));
  EXPECT_TRUE(suggestions.empty());
}

TEST_F(FolderSaveTest, TheRefusedSaveEndsByHowThePanelWasAnswered) {
  // Without a window there is nobody to ask, so the permission error itself comes back. Dismissing
  // the panel and choosing a different folder both count as cancelling: the answer can confirm the
  // refused folder but not redirect the save.
  const struct {
    const char* name;
    bool window;
    std::optional<fs::path> answer;
    bool cancelled;
  } cases[] = {
      {"no window: the permission failure", false, std::nullopt, false},
      {"panel dismissed", true, std::nullopt, true},
      {"another folder chosen", true, fs::path("/"), true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    // The previous row used up its refusal, so it is set again.
    refusals = 1;
    answer = row.answer;
    writes.clear();
    const auto saved = save(row.window ? &window : nullptr);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().cancelled, row.cancelled);
    EXPECT_EQ(writes.size(), 1u);  // nothing is written anywhere else
    EXPECT_FALSE(defaults.hasValue("screenshotsFolderBookmark"));
  }
}

TEST_F(FolderSaveTest, ACancelledSaveWritesNothing) {
  std::optional<Expected<QString, ScreenshotSaveError>> result;
  CancellationSource source;
  // Cancelled before the task starts, so the save has to look at its token before it writes.
  source.cancel();
  startTask(
      [&]() -> Task<> { result = co_await access.save("png", false, &window, source.token()); });
  loop.runUntilIdle();
  ASSERT_TRUE(result && !*result);
  EXPECT_TRUE(result->error().cancelled);
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace quillmark
