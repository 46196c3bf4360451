/*
 * Checks how an export reaches a folder: the name is validated, then the bytes go to a temporary
 * that is synced, published under its final name without replacing anything, and followed by a
 * sync of the folder. The tests steer these steps through WriterCalls, a set of replaceable system
 * calls: a test starts from the real ones and swaps those it wants to fail, interrupt or race.
 * Many outcomes are judged by the folder's complete listing, where a leftover temporary would
 * show, and by the bytes read back. The last test covers verifyWritten, which checks a file
 * already on disk.
 */
#include "app/automation/native/AutomationOutput.h"

#include "shared/automation/AutomationFailure.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using AutomationOutput::WriterCalls;

// 28 bytes repeated 300 times make 8400, long enough to be split into many partial writes or cut
// at a half or a third.
const QByteArray payload = QByteArray("\x89PNG\r\n\x1a\n-the-exported-bytes-", 28).repeated(300);

// A file that cannot be opened reads as empty. No expected content here is empty, so a missing
// export still fails the comparison.
QByteArray readAll(const fs::path& file) {
  QFile input(QString::fromStdString(file.string()));
  if (!input.open(QIODevice::ReadOnly)) return {};
  return input.readAll();
}

// Truncates an existing file and follows a symlink. The stream is a temporary, closed at the end
// of the statement, so the next statement can already read the bytes.
void writeFile(const fs::path& file, const QByteArray& bytes) {
  std::ofstream(file, std::ios::binary).write(bytes.constData(), bytes.size());
}

// Names in the folder other than `except`: temporaries and strays.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // A directory is iterated in no particular order; sorting lets the tests compare against a
  // literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// Only AutomationFailure is caught; any other exception leaves the helper and fails the test by
// itself.
AutomationFailure failureOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const AutomationFailure& failure) {
    return failure;
  }
  // The placeholder's code NONE matches no expected failure, so the caller's comparison fails too
  // and shows what was wanted.
  ADD_FAILURE() << "no failure";
  return AutomationFailure("NONE", "", Committed::no, Retryable::no);
}

// One filename judged against one content type: shot.png passes for image/png and fails for
// image/jpeg.
struct NameCase {
  const char* name;
  const char* contentType;
  bool passes;
};

TEST(ExportNames, AcceptOnlyPlainNamesWithTheTypesExtension) {
  // 236 letters and ".png" are exactly 240 bytes, the longest name accepted here. The two-byte
  // name reaches the same 240 bytes with only 122 characters, and one more letter makes it fail,
  // so the limit counts bytes and not characters.
  const std::string longest = std::string(236, 'a') + ".png";
  // "é" is two bytes: 118 of them and ".png" make 240 bytes, one more 242.
  std::string twoByte;
  for (int i = 0; i < 118; ++i) twoByte += "\xC3\xA9";
  const std::string tooLong = longest + "x";
  const std::string twoByteName = twoByte + ".png";
  const std::string twoByteTooLong = twoByte + "e.png";
  const NameCase cases[] = {
      {"Shot.PNG", "image/png", true},
      {"shot.png", "image/png", true},
      {"shot.jpg", "image/jpeg", true},
      {"shot.jpeg", "image/jpeg", true},
      {"shot.JPEG", "image/jpeg", true},
      {"shot.jpeg", "image/png", false},
      {"shot.jpg", "image/png", false},
      {"shot.png", "image/jpeg", false},
      {"report.json", "application/json", true},
      {"report.png", "application/json", false},
      {".png", "image/png", false},
      {".hidden.png", "image/png", false},
      {"a/b.png", "image/png", false},
      {"a:b.png", "image/png", false},
      {"../x.png", "image/png", false},
      {"..", "image/png", false},
      {"", "image/png", false},
      {"tab\there.png", "image/png", false},
      {"line\nbreak.png", "image/png", false},
      {"zero\xE2\x80\x8Bwidth.png", "image/png", false},  // U+200B, a format character
      {"bidi\xE2\x80\xAEgnp.png", "image/png", false},    // U+202E right-to-left override
      {"bad\xFF.png", "image/png", false},                // not UTF-8
      {"shot.png.txt", "image/png", false},
      {longest.c_str(), "image/png", true},
      {tooLong.c_str(), "image/png", false},
      {twoByteName.c_str(), "image/png", true},
      {twoByteTooLong.c_str(), "image/png", false},
  };
  for (const NameCase& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.passes) {
      // An accepted name comes back unchanged: "Shot.PNG" keeps its capitals although the
      // extension is matched without regard to case.
      EXPECT_EQ(AutomationOutput::validateFilename(row.name, row.contentType), row.name);
    } else {
      const AutomationFailure failure =
          failureOf([&] { AutomationOutput::validateFilename(row.name, row.contentType); });
      EXPECT_EQ(failure, AutomationFailure::invalid(
                             "Use a plain filename with the matching PNG/JPEG/JSON extension and "
                             "no directory or control characters."));
    }
  }
  // The filename is a good one, so only the type can be at fault. Unlike extensions, types are
  // matched with their case: image/PNG is unsupported.
  for (const char* type : {"image/PNG", "image/tiff", "", "application/JSON"}) {
    EXPECT_EQ(failureOf([&] { AutomationOutput::validateFilename("shot.png", type); }),
              AutomationFailure::invalid("Unsupported export content type."));
  }
}

TEST(ExportNames, NothingIsEverCreatedOutsideTheFolder) {
  const fs::path root = test::makeTemporaryFolder("outside");
  const fs::path folder = root / "exports";
  fs::create_directory(folder);
  for (const char* name : {"../x.png", "a/b.png", "/tmp/abs.png", ".png", "a:b.png"}) {
    try {
      // validateFilename is evaluated as an argument, so its exception keeps write from being
      // entered at all.
      AutomationOutput::write(payload, folder,
                              AutomationOutput::validateFilename(name, "image/png"));
      ADD_FAILURE() << name << " was accepted";
    } catch (const AutomationFailure&) {
    }
  }
  // The parent is listed as well, because "../x.png" joined to the folder would land there, beside
  // exports.
  EXPECT_EQ(entries(root), std::vector<std::string>{"exports"});
  EXPECT_TRUE(entries(folder).empty());
}

// The fixture is built anew for each test, so a call replaced in one test is the real one again in
// the next.
struct WriterFixture : ::testing::Test {
  fs::path folder = test::makeTemporaryFolder("export");
  WriterCalls calls = WriterCalls::system();

  fs::path write(const std::string& name = "shot.png") {
    return AutomationOutput::write(payload, folder, name, calls);
  }
};

TEST_F(WriterFixture, WritesOnceAndARepeatOfTheSameBytesSucceedsWithoutWriting) {
  EXPECT_EQ(write(), folder / "shot.png");
  EXPECT_EQ(readAll(folder / "shot.png"), payload);
  // The published file is readable and writable by its owner alone, mode 0600.
  EXPECT_EQ(fs::status(folder / "shot.png").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  int writes = 0;
  // Installed only after the first export, so the count covers the repeat alone. Zero writes means
  // that the existing bytes were compared and found equal before any temporary was filled.
  calls.write = [&](int file, const void* bytes, size_t count) {
    ++writes;
    return ::write(file, bytes, count);
  };
  EXPECT_EQ(write(), folder / "shot.png");
  EXPECT_EQ(writes, 0);
  EXPECT_EQ(entries(folder), std::vector<std::string>{"shot.png"});
}

// At 7 bytes a call, 8400 bytes need 1200 successful writes. With every third call interrupted,
// that takes 1799 calls, 599 of them failing with EINTR. A writer that gave up on EINTR, or took a
// short count for a complete write, would fail here.
TEST_F(WriterFixture, PartialAndInterruptedWritesAreContinued) {
  qsizetype writes = 0;
  calls.write = [&](int file, const void* bytes, size_t count) -> ssize_t {
    // Every third call is interrupted by a signal; the others write 7 bytes.
    if (++writes % 3 == 0) {
      errno = EINTR;
      return -1;
    }
    return ::write(file, bytes, std::min<size_t>(count, 7));
  };
  EXPECT_EQ(write(), folder / "shot.png");
  EXPECT_EQ(readAll(folder / "shot.png"), payload);
  EXPECT_GT(writes, payload.size() / 7);
}

// Three ways for a name to be taken: a regular file with other bytes, a link to a file elsewhere,
// and a link to nothing. Each gives a conflict and stays as it was.
TEST_F(WriterFixture, ATakenNameIsNeverTouched) {
  const QByteArray other = "someone else's file";
  writeFile(folder / "shot.png", other);
  const fs::path target = test::makeTemporaryFolder("target") / "victim.png";
  writeFile(target, other);
  fs::create_symlink(target, folder / "link.png");
  // The link's target holds these very bytes, and still the name is taken:
  // a link is never followed.
  writeFile(target, payload);
  // A check that follows links would report this name as free, since its target does not exist.
  fs::create_symlink(folder / "nowhere.png", folder / "dangling.png");

  const char* taken =
      "A different file already uses this name. Choose another name or use native Save As.";
  EXPECT_EQ(failureOf([&] { write("shot.png"); }),
            AutomationFailure("DESTINATION_CONFLICT", taken, Committed::no, Retryable::no));
  EXPECT_EQ(failureOf([&] { write("link.png"); }),
            AutomationFailure("DESTINATION_CONFLICT", taken, Committed::no, Retryable::no));
  EXPECT_EQ(failureOf([&] { write("dangling.png"); }).code, "DESTINATION_CONFLICT");
  EXPECT_EQ(readAll(folder / "shot.png"), other);
  EXPECT_EQ(readAll(target), payload);
  // Had the writer opened the dangling link for creation, the file would have appeared here, at
  // the link's target.
  EXPECT_FALSE(fs::exists(folder / "nowhere.png"));
  EXPECT_TRUE(fs::is_symlink(folder / "link.png"));
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"dangling.png", "link.png", "shot.png"}));
}

// One failing step and what must follow from it. `committed` is what the failure tells the caller,
// `linked` what is really in the folder; the two agree in each row.
struct StepCase {
  const char* step;
  const char* code;
  const char* message;
  bool committed;
  bool linked;  // the final name exists afterwards
};

TEST_F(WriterFixture, EachStepsFailureGivesItsCodeAndLeavesNoTemporary) {
  const StepCase cases[] = {
      {"open folder", "EXPORT_FAILED",
       "The selected export folder is not writable. Choose it again in Assistant Connections.",
       false, false},
      {"create", "EXPORT_FAILED",
       "The selected export folder is not writable. Choose it again in Assistant Connections.",
       false, false},
      {"write", "EXPORT_FAILED", "The image could not be written completely.", false, false},
      {"short write", "EXPORT_FAILED", "The image could not be written completely.", false, false},
      {"fsync file", "EXPORT_FAILED", "The image could not be synchronized to storage.", false,
       false},
      {"link", "DESTINATION_CONFLICT",
       "The destination changed while exporting. Existing files were preserved.", false, false},
      {"link and rename", "DESTINATION_CONFLICT",
       "The destination changed while exporting. Existing files were preserved.", false, false},
      {"open folder again", "EXPORT_UNCERTAIN",
       "The file was created, but its folder could not be synchronized. Recover the operation "
       "before retrying.",
       true, true},
      {"fsync folder", "EXPORT_UNCERTAIN",
       "The file was created, but storage synchronization failed. Recover the operation before "
       "retrying.",
       true, true},
  };
  for (const StepCase& row : cases) {
    SCOPED_TRACE(row.step);
    const std::string step = row.step;
    const fs::path into = test::makeTemporaryFolder("step");
    WriterCalls failing = WriterCalls::system();
    // Sets errno directly before returning -1, the way a failed system call reports to its caller.
    const auto fail = [](int error) {
      errno = error;
      return -1;
    };
    // An unwritable folder as the kernel reports it: tests run as root, where
    // a mode would not stop the open.
    if (step == "open folder") failing.open = [&](const char*, int) { return fail(EACCES); };
    if (step == "create" || step == "open folder again") {
      failing.openAt = [&, step](int at, const char* name, int flags, mode_t mode) {
        // openAt serves two steps: creating the temporary, and reopening the folder as "." for its
        // sync. The name tells them apart, and the comparison below fails just the one under test
        // while the other goes through to the kernel.
        const bool isFolder = std::string(name) == ".";
        if (isFolder == (step == "open folder again")) return fail(EACCES);
        return ::openat(at, name, flags, mode);
      };
    }
    if (step == "write")
      failing.write = [&](int, const void*, size_t) -> ssize_t { return fail(EIO); };
    if (step == "short write") {
      bool first = true;
      // The first call writes half of what it is given, and later ones return 0 without an error.
      // The writer has to take 0 as a failure; going on as after a partial write would loop
      // forever.
      failing.write = [first](int file, const void* bytes, size_t count) mutable -> ssize_t {
        if (!first) return 0;
        first = false;
        return ::write(file, bytes, count / 2);
      };
    }
    if (step == "fsync file" || step == "fsync folder") {
      failing.fsync = [&, step, count = 0](int file) mutable {
        ++count;
        // The first fsync is the file's, the second the folder's. For "fsync file" the two sides
        // are equal at count 1, for "fsync folder" at count 2, so only the chosen sync fails.
        if ((step == "fsync file") == (count == 1)) return fail(EIO);
        return ::fsync(file);
      };
    }
    // EIO does not mean that hard links are missing. A fallback to the rename, which still works
    // in this row, would have published the file, and the folder is expected to be empty.
    if (step == "link") failing.linkAt = [&](int, const char*, const char*) { return fail(EIO); };
    if (step == "link and rename") {
      // EPERM is how a file system without hard links refuses one, and it leads on to the rename.
      // EINVAL there stands for a file system that does not know RENAME_NOREPLACE, so no way to
      // publish is left.
      failing.linkAt = [&](int, const char*, const char*) { return fail(EPERM); };
      failing.renameNoReplace = [&](int, const char*, const char*) { return fail(EINVAL); };
    }

    const AutomationFailure failure =
        failureOf([&] { AutomationOutput::write(payload, into, "shot.png", failing); });
    EXPECT_EQ(failure,
              AutomationFailure(row.code, row.message,
                                row.committed ? Committed::yes : Committed::no, Retryable::no));
    // Once the name is linked, a failed folder sync must not remove it: the file is whole, and
    // only its durability is in doubt. That is why the code is EXPORT_UNCERTAIN and the failure
    // counts as committed.
    if (row.linked) {
      EXPECT_EQ(entries(into), std::vector<std::string>{"shot.png"});
      EXPECT_EQ(readAll(into / "shot.png"), payload);
    } else {
      EXPECT_TRUE(entries(into).empty());
    }
  }
}

TEST_F(WriterFixture, WithoutHardLinksARenameThatDoesNotReplacePublishes) {
  calls.linkAt = [](int, const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  EXPECT_EQ(write(), folder / "shot.png");
  EXPECT_EQ(readAll(folder / "shot.png"), payload);
  EXPECT_EQ(entries(folder), std::vector<std::string>{"shot.png"});

  // The name taken meanwhile: the rename's EEXIST is judged as the link's.
  calls.renameNoReplace = [&](int at, const char* from, const char* to) {
    // The rival file is created just before the real rename, so RENAME_NOREPLACE makes the kernel
    // answer EEXIST instead of overwriting it.
    writeFile(folder / to, "other");
    return ::renameat2(at, from, at, to, RENAME_NOREPLACE);
  };
  EXPECT_EQ(failureOf([&] { write("raced.png"); }).message,
            "The destination changed while exporting. Existing files were preserved.");
  EXPECT_EQ(readAll(folder / "raced.png"), "other");
  calls.renameNoReplace = [&](int at, const char* from, const char* to) {
    // The same race, but the rival holds the very bytes being exported, so the export counts as
    // done.
    writeFile(folder / to, payload);
    return ::renameat2(at, from, at, to, RENAME_NOREPLACE);
  };
  EXPECT_EQ(write("same.png"), folder / "same.png");
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"raced.png", "same.png", "shot.png"}));
}

// The name is free when the writer first looks and taken when it links. The replaced linkAt
// creates the rival file and then makes the real call, which fails with EEXIST; the writer must
// then compare contents instead of reporting a conflict at once.
TEST_F(WriterFixture, ANameTakenBetweenCheckAndLinkIsJudgedByItsBytes) {
  calls.linkAt = [&](int at, const char* from, const char* to) {
    writeFile(folder / to, std::string(to) == "same.png" ? payload : QByteArray("other"));
    return ::linkat(at, from, at, to, 0);
  };
  EXPECT_EQ(write("same.png"), folder / "same.png");
  EXPECT_EQ(failureOf([&] { write("other.png"); }).code, "DESTINATION_CONFLICT");
  EXPECT_EQ(readAll(folder / "other.png"), "other");
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"other.png", "same.png"}));
}

TEST_F(WriterFixture, ConcurrentWritersOfOneNameMakeOneFile) {
  for (int workers : {2, 8}) {
    SCOPED_TRACE(workers);
    const fs::path into = test::makeTemporaryFolder("race");
    std::atomic<int> succeeded = 0;
    std::atomic<int> conflicted = 0;
    std::vector<std::thread> threads;
    for (int worker = 0; worker < workers; ++worker) {
      // Half the writers bring other bytes: those must all lose or all win.
      const QByteArray bytes = worker % 2 ? payload + "odd" : payload;
      // The bytes are captured by copy because the loop's variable is gone before the thread may
      // read it; the rest outlives the threads, which are joined below.
      threads.emplace_back([&, bytes] {
        try {
          AutomationOutput::write(bytes, into, "shot.png");
          ++succeeded;
        } catch (const AutomationFailure& failure) {
          if (failure.code == "DESTINATION_CONFLICT") ++conflicted;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(entries(into), std::vector<std::string>{"shot.png"});
    const QByteArray written = readAll(into / "shot.png");
    ASSERT_TRUE(written == payload || written == payload + "odd");
    // Whichever version is published first, the writers with the same bytes succeed and the others
    // conflict. With 8 workers that is 4 and 4, whoever wins.
    EXPECT_EQ(succeeded, workers / 2);
    EXPECT_EQ(conflicted, workers / 2);
  }
}

// A killed process cannot clean up, so what remains depends on the order of steps alone. Only the
// final name is examined, since a temporary may stay behind.
TEST_F(WriterFixture, AWriterKilledAtAnyStepLeavesTheWholeFileOrNothing) {
  const char* steps[] = {"create", "write", "fsync", "link", "fsync folder"};
  for (int index = 0; index < static_cast<int>(std::size(steps)); ++index) {
    SCOPED_TRACE(steps[index]);
    const fs::path into = test::makeTemporaryFolder("killed");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      WriterCalls dying = WriterCalls::system();
      const auto die = [] { ::kill(::getpid(), SIGKILL); };
      if (index == 0)
        dying.openAt = [&](int, const char*, int, mode_t) {
          die();
          return -1;
        };
      if (index == 1) {
        // A third of the bytes reach the file before the kill. They must be in the temporary only,
        // with nothing yet under the final name.
        dying.write = [&](int file, const void* bytes, size_t count) -> ssize_t {
          ::write(file, bytes, count / 3);
          die();
          return -1;
        };
      }
      int fsyncs = 0;
      dying.fsync = [&](int file) {
        // The counter is raised after the check, so 0 is the file's sync and 1 the folder's. By
        // the second one the name is already linked.
        if ((index == 2 && fsyncs == 0) || (index == 4 && fsyncs == 1)) die();
        ++fsyncs;
        return ::fsync(file);
      };
      if (index == 3)
        dying.linkAt = [&](int, const char*, const char*) {
          die();
          return -1;
        };
      // The child must not return into the test framework, so it swallows exceptions and leaves
      // with _exit, which skips exit handlers. A normal exit also tells the parent that the
      // intended step was never reached.
      try {
        AutomationOutput::write(payload, into, "shot.png", dying);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    if (fs::exists(into / "shot.png")) {
      EXPECT_EQ(readAll(into / "shot.png"), payload);
    }
    // Only the kill at the folder's sync comes after the link, so index 4 alone leaves the file.
    EXPECT_EQ(fs::exists(into / "shot.png"), index == 4);
  }
}

TEST(ExportVerification, OnlyARegularFileWithExactlyTheBytes) {
  const fs::path folder = test::makeTemporaryFolder("verify");
  const QByteArray digest = QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
  writeFile(folder / "same", payload);
  writeFile(folder / "longer", payload + "x");
  writeFile(folder / "shorter", payload.left(payload.size() - 1));
  QByteArray flipped = payload;
  // Offset 100 is 16 bytes into the fourth repeat, where the payload has 'o'. The length stays
  // equal, so only a look at the contents finds the change.
  flipped[100] = 'X';
  writeFile(folder / "flipped", flipped);
  fs::create_symlink(folder / "same", folder / "link");
  fs::create_directory(folder / "folder");
  ::mkfifo((folder / "pipe").c_str(), 0600);
  EXPECT_TRUE(AutomationOutput::verifyWritten(folder / "same", payload, digest));
  // The link leads to the matching file and is still refused. The pipe has no writer, so an
  // ordinary blocking open for reading would hang the test here.
  for (const char* name : {"longer", "shorter", "flipped", "link", "folder", "pipe", "missing"}) {
    EXPECT_FALSE(AutomationOutput::verifyWritten(folder / name, payload, digest)) << name;
  }
}

}  // namespace
}  // namespace quillmark
