/*
 * Tests the native side of automation through its replaceable hooks and its login item. The
 * fixture supplies the bridge, its services and an event loop on which the asynchronous listing
 * and capture calls are run to their end. Capture tests replace the begin and end hooks with
 * counters and check how the two are paired, while login tests put real autostart entries on disk
 * and compare them with the status reported. The login tests share one entry path, so their
 * fixture clears it before and after each test.
 */
#include "app/automation/native/AutomationNative.h"

#include "app/automation/native/LoginStatus.h"
#include "app/automation/native/NativeErrors.h"
#include "app/settings/CaptureShortcut.h"
#include "app/settings/LoginItem.h"
#include "tests/app/automation/native/NativeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace quillmark {
namespace {

namespace fs = std::filesystem;
using test::NativeFixture;

using BridgeDefaults = NativeFixture;

TEST_F(BridgeDefaults, AreSafeAndEmpty) {
  // Built afresh instead of using the fixture's bridge, so that what is seen here are the defaults
  // and not hooks set by a test.
  AutomationNative fresh(service, settings);
  const struct {
    const char* field;
    bool holds;
  } rows[] = {
      {"no documents", fresh.documents().empty()},
      {"no current document", !fresh.currentDocumentID()},
      {"no last capture", !fresh.lastCaptureDocumentID()},
      {"no updater", fresh.updates == nullptr},
      {"not capturing", !fresh.captureInProgress},
      {"no capture handles", fresh.sources.empty()},
      {"no existing handles", fresh.existingSources.empty()},
      {"no export folder", !fresh.hasExportFolder()},
      {"lists no existing documents", fresh.existingDocumentSources().empty()},
      {"the capture service given", &fresh.capture == &service},
      {"the settings given", &fresh.settings == &settings},
      {"a pasteboard", fresh.pasteboard != nullptr && fresh.importPasteboard != nullptr},
  };
  for (const auto& row : rows) EXPECT_TRUE(row.holds) << row.field;

  try {
    fresh.registerShortcuts(CaptureShortcut::defaultArea, CaptureShortcut::defaultFullScreen);
    ADD_FAILURE() << "the default registration succeeded";
  } catch (const AutomationFailure& failure) {
    // Compares the whole failure, including that nothing was committed and that a retry is
    // pointless.
    EXPECT_EQ(failure,
              AutomationFailure("SOURCE_UNAVAILABLE", "The native shortcut service is unavailable.",
                                Committed::no, Retryable::no));
  }
  // The default bracket and setup hook do nothing and never throw.
  fresh.beginCapture();
  fresh.endCapture();
  fresh.setupCompletionChanged(true);
}

// Counts both ends of the capture bracket, and can refuse the begin on request.
struct CaptureBracket : NativeFixture {
  int begins = 0;
  int ends = 0;
  bool refuse = false;

  CaptureBracket() {
    native.beginCapture = [this] {
      // Counted before the refusal, so begins is the number of attempts and not of captures
      // started.
      ++begins;
      if (refuse)
        throw AutomationFailure("DOCUMENT_BUSY", "Finish the active capture/import/export first.",
                                Committed::no, Retryable::yes);
    };
    native.endCapture = [this] { ++ends; };
  }

  // Lists the sources and returns the first one's handle, so the fixture has to offer at least one
  // source.
  std::string listedHandle() {
    auto listed =
        test::finish<std::vector<AutomationValue>>(loop, [&] { return native.captureSources(); });
    EXPECT_TRUE(listed.value);
    return *(*listed.value).front()["source"]->string();
  }
  test::Run<AutomationNative::Acquisition> capture(const std::string& handle) {
    return test::finish<AutomationNative::Acquisition>(
        loop, [&] { return native.captureSource(handle, std::nullopt); });
  }
};

TEST_F(CaptureBracket, EndCaptureRunsOncePerSuccessfulBegin) {
  // Without a begin, finishing calls nothing.
  native.finishCapture();
  EXPECT_EQ(ends, 0);

  const std::string handle = listedHandle();
  EXPECT_TRUE(capture(handle).value);
  EXPECT_TRUE(native.captureInProgress);
  native.finishCapture();
  // The second call finds no capture open and must not run the end hook again, so ends stays at 1.
  native.finishCapture();
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(native.captureInProgress);

  refuse = true;
  // The same handle serves a second time. The failure comes from the begin hook and not from an
  // expired handle, which is why begins reaches 2 while ends remains 1.
  const auto refused = capture(handle);
  EXPECT_EQ(refused.failure().code, "DOCUMENT_BUSY");
  EXPECT_FALSE(native.captureInProgress);
  native.finishCapture();
  EXPECT_EQ(begins, 2);
  EXPECT_EQ(ends, 1);
}

TEST_F(CaptureBracket, ForgettingSourcesExpiresEveryHandle) {
  const std::string handle = listedHandle();
  native.forgetSources();
  EXPECT_TRUE(native.sources.empty());
  EXPECT_EQ(capture(handle).failure().code, "SOURCE_UNAVAILABLE");
  // An expired handle is turned down before the begin hook runs, so no bracket is left to close.
  EXPECT_EQ(begins, 0);
}

// The entry Launch at Login writes for `program`.
std::string entryFor(const fs::path& program) {
  // The result is dereferenced, so program must be a path that an entry can express.
  return LoginItem::entryContents(QString::fromStdString(program.string()))->toStdString();
}

struct LoginItemFixture : NativeFixture {
  fs::path entry = LoginItem().entryPath();

  LoginItemFixture() { fs::remove(entry); }
  ~LoginItemFixture() override { fs::remove(entry); }

  void writeEntry(const std::string& text) {
    fs::create_directories(entry.parent_path());
    std::ofstream(entry) << text;
  }
};

TEST_F(LoginItemFixture, StatusFollowsTheAutostartEntry) {
  const fs::path folder = test::makeTemporaryFolder("login program");
  // Space, dollar sign and double quotes need quoting or escaping in an Exec line, so this name
  // tests writing and reading back together.
  const fs::path program = folder / "Quill $mark \"app\"";
  std::ofstream(program) << "#!/bin/sh\n";
  fs::permissions(program, fs::perms::owner_all);
  // A path without such characters, for the row whose Exec line is written without quotes.
  const fs::path plain = test::makeTemporaryFolder("login") / "quillmark";
  std::ofstream(plain) << "#!/bin/sh\n";
  fs::permissions(plain, fs::perms::owner_all);

  const struct {
    const char* name;
    std::optional<std::string> entry;
    LoginItemStatus status;
  } rows[] = {
      {"absent", std::nullopt, LoginItemStatus::notRegistered},
      {"ours", entryFor(program), LoginItemStatus::enabled},
      {"unquoted", "[Desktop Entry]\nType=Application\nExec=" + plain.string() + " --hidden\n",
       LoginItemStatus::enabled},
      {"hidden", entryFor(program) + "Hidden=true\n", LoginItemStatus::notRegistered},
      {"hidden false", entryFor(program) + "Hidden=false\n", LoginItemStatus::enabled},
      {"hidden in another group", entryFor(program) + "[Desktop Action x]\nHidden=true\n",
       LoginItemStatus::enabled},
      {"program gone", entryFor(folder / "gone"), LoginItemStatus::notFound},
      {"no program", "[Desktop Entry]\nType=Application\n", LoginItemStatus::notFound},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts without a file; otherwise the absent row or a later one could see an entry
    // left by an earlier run.
    fs::remove(entry);
    if (row.entry) writeEntry(*row.entry);
    EXPECT_EQ(native.loginStatus(), row.status);
  }
  // Reading the program back undoes the quoting and gives the original path.
  EXPECT_EQ(LoginStatus::entryProgram(entryFor(program)), program.string());
}

TEST_F(LoginItemFixture, EnablingWritesTheEntryAndDisablingRemovesIt) {
  native.setLoginEnabled(true);
  EXPECT_TRUE(fs::is_regular_file(entry));
  EXPECT_EQ(native.loginStatus(), LoginItemStatus::enabled);
  native.setLoginEnabled(false);
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_EQ(native.loginStatus(), LoginItemStatus::notRegistered);
}

TEST_F(LoginItemFixture, DisablingAnUnregisteredItemMakesNoCall) {
  // The entry stays exactly when the bridge asked the status and stopped there.
  writeEntry("[Desktop Entry]\nExec=/bin/true\n");
  int asked = 0;
  // Reports the item as not registered although a file is there, so a removal made regardless of
  // the status would show.
  native.loginStatus = [&] {
    ++asked;
    return LoginItemStatus::notRegistered;
  };
  native.setLoginEnabled(false);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fs::exists(entry));
}

TEST_F(LoginItemFixture, ARefusalIsThrownUnchanged) {
  // A file where the entry's folder should be: the desktop refuses.
  fs::remove_all(entry.parent_path());
  // With a regular file in the folder's place, the entry can be neither created nor written.
  std::ofstream(entry.parent_path()) << "";
  // The desktop's own error type has to come through, not one turned into an AutomationFailure.
  EXPECT_THROW(native.setLoginEnabled(true), LoginItemError);
  // The fixture removes only the entry, so this file has to go here, or later tests could not
  // create the folder.
  fs::remove(entry.parent_path());
}

}  // namespace
}  // namespace quillmark
