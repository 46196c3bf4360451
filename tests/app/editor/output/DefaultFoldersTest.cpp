// Where saves go when nothing was chosen: Copy + Close into "Screenshots" in
// the XDG pictures folder unless the screenshot location names another, Save
// As into the pictures folder, its dialogs starting in the folder the form
// names; and never a Desktop folder made on the way.

#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/ExportFormViews.h"
#include "app/editor/output/SavePanel.h"
#include "app/editor/output/SaveScreenshotDialog.h"
#include "app/editor/output/ScreenshotFolderAccess.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QWidget>

#include <cstdlib>
#include <fstream>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

enum class Pictures { unset, inHome, elsewhere };

struct Row {
  const char* name;
  Pictures pictures;
  bool picturesExists;
  std::optional<std::string> location;  // "@" stands for an absolute folder of the row
  // Relative to home, or to the row's absolute folder when it starts with "@".
  std::string screenshots;
  std::string saveAs;
};

const Row rows[] = {
    {"unset, no location, no Pictures yet", Pictures::unset, false, std::nullopt,
     "Pictures/Screenshots", "."},
    {"unset, no location", Pictures::unset, true, std::nullopt, "Pictures/Screenshots", "Pictures"},
    {"set in home, empty location", Pictures::inHome, true, "", "Bilder/Screenshots", "Bilder"},
    {"set in home, not made yet", Pictures::inHome, false, std::nullopt, "Bilder/Screenshots", "."},
    {"set elsewhere, no location", Pictures::elsewhere, true, std::nullopt, "@Images/Screenshots",
     "@Images"},
    {"set, location ~", Pictures::inHome, true, "~", ".", "Bilder"},
    {"unset, location ~", Pictures::unset, false, "~", ".", "."},
    {"set, location inside home", Pictures::inHome, true, "~/Shots", "Shots", "Bilder"},
    {"unset, absolute location", Pictures::unset, true, "@", "@", "Pictures"},
};

class DefaultFolders : public ::testing::Test {
 protected:
  void SetUp() override { savedHome = std::getenv("HOME"); }
  void TearDown() override {
    setenv("HOME", savedHome.c_str(), 1);
    fs::remove(userDirs());
    preferences().removeObject("location");
  }

  static fs::path userDirs() { return fs::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs"; }
  static UserDefaults& preferences() {
    return UserDefaults::shared(std::string(ScreenshotFolderAccess::screenshotPreferencesSuite));
  }

  std::string savedHome;
};

TEST_F(DefaultFolders, CopyAndCloseAndSaveAsUseTheXdgFoldersAndNeverMakeADesktop) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path home = test::makeTemporaryFolder("home");
    const fs::path other = test::makeTemporaryFolder("other");
    setenv("HOME", home.c_str(), 1);
    const auto place = [&](const std::string& relative) {
      if (relative == "@") return other;
      if (relative.starts_with('@')) return other / relative.substr(1);
      return relative == "." ? home : home / relative;
    };

    fs::remove(userDirs());
    fs::path pictures = home / "Pictures";
    if (row.pictures != Pictures::unset) {
      pictures = row.pictures == Pictures::inHome ? home / "Bilder" : other / "Images";
      const std::string value =
          row.pictures == Pictures::inHome ? std::string("$HOME/Bilder") : pictures.string();
      std::ofstream(userDirs()) << "# written by xdg-user-dirs-update\n"
                                << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                << "XDG_PICTURES_DIR=\"" << value << "\"\n";
    }
    if (row.picturesExists) fs::create_directories(pictures);
    if (row.location) {
      preferences().set("location", *row.location == "@" ? other.string() : *row.location);
    } else {
      preferences().removeObject("location");
    }

    // Save As, before anything is saved: the form names the folder the save
    // will use, and both of its dialogs start there.
    SavePanel panel;
    panel.nameFieldStringValue = "Shot.png";
    auto form = std::make_unique<EditorExportOptions>(&panel, std::nullopt);
    const fs::path saveAs = place(row.saveAs);
    EXPECT_EQ(form->destinationFolder(), saveAs);
    EXPECT_EQ(form->folderControl().itemText(0),
              QString::fromStdString(saveAs.filename().string()));
    QWidget parent;
    std::unique_ptr<QFileDialog> folderPicker(
        SaveScreenshotDialog::makeFolderPicker(form->destinationFolder(), &parent));
    EXPECT_EQ(fs::path(folderPicker->directory().absolutePath().toStdString()), saveAs);
    panel.directory = form->destinationFolder();
    std::unique_ptr<QFileDialog> filePicker(SaveScreenshotDialog::makeFilePicker(panel, &parent));
    EXPECT_EQ(fs::path(filePicker->directory().absolutePath().toStdString()), saveAs);

    // Copy + Close: the screenshot folder, made by the first save.
    const fs::path screenshots = place(row.screenshots);
    const auto folder = ScreenshotFolderAccess::systemScreenshotFolder();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(folder.value(), screenshots);
    TestLoop loop;
    UserDefaults defaults("default-folders");
    ScreenshotFolderAccess access(defaults);
    std::optional<Expected<QString, ScreenshotSaveError>> saved;
    startTask([&]() -> Task<> { saved = co_await access.save("png", true, nullptr); });
    loop.runUntilIdle();
    ASSERT_TRUE(saved && *saved) << (saved ? saved->error().description.toStdString() : "");
    EXPECT_EQ(fs::path(saved->value().toStdString()).parent_path(),
              fs::weakly_canonical(screenshots));

    EXPECT_FALSE(fs::exists(home / "Desktop"));
  }
}

// The folder panel after a refused write may be asked for a folder that could
// not be made.
TEST(ScreenshotFolderPanel, AMissingFolderOpensAtItsNearestExistingParent) {
  const fs::path root = test::makeTemporaryFolder("panel");
  QWidget parent;
  std::unique_ptr<QFileDialog> panel(
      ScreenshotFolderAccess::makeFolderPanel(root / "Pictures" / "Screenshots", &parent));
  EXPECT_EQ(fs::path(panel->directory().absolutePath().toStdString()), root);
}

}  // namespace
}  // namespace quillmark
