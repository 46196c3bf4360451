// The save dialog: its size, the replace question for a picked folder, the
// file picker otherwise, one result however it ends; and the saved file.

#include "app/chrome/HandCursorSegmentedControl.h"
#include "app/chrome/SettingsPalette.h"
#include "app/editor/import/ScreenshotFileMetadata.h"
#include "app/editor/output/EditorExportOptions.h"
#include "app/editor/output/SavePanel.h"
#include "app/editor/output/SaveScreenshotDialog.h"
#include "app/editor/output/SavedImageFile.h"
#include "app/render/PNGCompression.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// Drives a SaveScreenshotDialog whose folder picker, file picker and replace question are stubs
// that record the request and keep its completion, so a test chooses when and how each is
// answered. With a picked folder, confirmSave first checks for an existing file, which needs the
// loop to run; without one it goes straight to the file picker. The later tests write real images
// into temporary folders, watch which names appear there, and clear leftovers through a folder
// remembered in UserDefaults.
class SaveDialogTest : public ::testing::Test {
 protected:
  // Also called by hand to get a fresh dialog within one test. The assignment to dialog builds the
  // new one before the old one is destroyed.
  void SetUp() override {
    parent.resize(1000, 800);
    parent.show();
    panel.nameFieldStringValue = "Shot.png";
    form = new EditorExportOptions(&panel, std::nullopt);
    dialog = std::make_unique<SaveScreenshotDialog>(&parent, panel, *form);
    // Opens nothing: counts the request and holds the completion, so the dialog stays in its
    // choosing state until the test calls pendingPicker.
    dialog->presentFolderPicker = [this](QFileDialog& picker, QWidget&,
                                         SaveScreenshotDialog::Completion done) {
      ++folderPickers;
      // The stub never shows the picker, so it disposes of it here; deleteLater waits for the
      // event loop, which keeps the reference valid until this call has returned.
      picker.deleteLater();
      pendingPicker = std::move(done);
    };
    // Copies the folder and name as the panel holds them at this moment.
    dialog->presentFilePicker = [this](SavePanel& shown, QWidget&,
                                       SaveScreenshotDialog::Completion done) {
      pickedDirectory = shown.directory;
      pickedName = shown.nameFieldStringValue;
      pendingPicker = std::move(done);
    };
    dialog->confirmReplacement = [this](const fs::path& target, QWidget&,
                                        std::function<void(bool)> answer) {
      asked.push_back(target);
      pendingAnswer = std::move(answer);
    };
    dialog->begin([this](std::optional<fs::path> url) { results.push_back(url); });
  }

  // Members are destroyed in reverse order: the dialog goes before the panel and the parent it was
  // built on, and the loop goes last. Keep that order when adding fields.
  TestLoop loop;
  QWidget parent;
  SavePanel panel;
  EditorExportOptions* form = nullptr;
  std::unique_ptr<SaveScreenshotDialog> dialog;
  // A list rather than a single value, so that a second completion shows up as a second entry.
  std::vector<std::optional<fs::path>> results;
  int folderPickers = 0;
  // Shared by both pickers; it holds the completion of whichever was opened last.
  SaveScreenshotDialog::Completion pendingPicker;
  std::function<void(bool)> pendingAnswer;
  std::vector<fs::path> asked;
  std::optional<fs::path> pickedDirectory;
  QString pickedName;
};

TEST(SaveDialog, IsAtMost960WideAnd650High) {
  // 740 leaves 60 of the 800 free, 2560 runs into the limit of 960, and an absent width takes the
  // limit as well.
  EXPECT_EQ(SaveScreenshotDialog::dialogWidth(800), 740);
  EXPECT_EQ(SaveScreenshotDialog::dialogWidth(2560), 960);
  EXPECT_EQ(SaveScreenshotDialog::dialogWidth(std::nullopt), 960);
}

TEST_F(SaveDialogTest, AnExistingFileInAPickedFolderIsReplacedOnlyWhenTheUserSaysSo) {
  const fs::path folder = test::makeTemporaryFolder("picked");
  // The name matches the one SetUp gave the panel, so this is the file a save would overwrite.
  std::ofstream(folder / "Shot.png") << "old";
  dialog->pickFolder();
  ASSERT_EQ(folderPickers, 1);
  EXPECT_TRUE(dialog->choosing());
  EXPECT_FALSE(form->nameControl().isEnabled());
  dialog->pickFolder();  // ignored while choosing
  EXPECT_EQ(folderPickers, 1);
  // Answering with a folder unlocks the form and marks the folder as chosen, but ends nothing:
  // results is still empty further down.
  pendingPicker(folder);
  EXPECT_FALSE(dialog->choosing());
  EXPECT_TRUE(form->directoryWasChosen());

  dialog->confirmSave();
  dialog->confirmSave();  // ignored while the check runs
  // The check for an existing file finishes while the loop runs, and the two calls above lead to a
  // single question.
  loop.runUntilIdle();
  ASSERT_EQ(asked, std::vector<fs::path>{folder / "Shot.png"});
  EXPECT_FALSE(form->formatControl().isEnabled());
  // A no returns the user to the form with its controls enabled again, and no result is reported.
  pendingAnswer(false);
  EXPECT_TRUE(results.empty());
  EXPECT_FALSE(dialog->choosing());
  EXPECT_TRUE(form->saveControl().isEnabled());
  EXPECT_TRUE(form->metadataControl().isEnabled());

  // A refusal is not remembered: the same name leads to a second question, hence two entries in
  // asked.
  dialog->confirmSave();
  loop.runUntilIdle();
  ASSERT_EQ(asked.size(), 2u);
  pendingAnswer(true);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.front(), folder / "Shot.png");
  EXPECT_TRUE(dialog->finished());
}

TEST_F(SaveDialogTest, ANewNameInAPickedFolderNeedsNoQuestion) {
  const fs::path folder = test::makeTemporaryFolder("fresh");
  // Sets the folder on the form directly, which takes confirmSave down the same path as a picked
  // one.
  form->useFolder(folder);
  form->nameControl().setText("Brand new");
  // setText does not emit the textEdited signal of QLineEdit, so the edit is announced by hand.
  form->nameEdited();
  dialog->confirmSave();
  loop.runUntilIdle();
  EXPECT_TRUE(asked.empty());
  ASSERT_EQ(results.size(), 1u);
  // The typed name has no extension, and the result gains .png.
  EXPECT_EQ(results.front(), folder / "Brand new.png");
}

TEST_F(SaveDialogTest, WithoutAPickedFolderTheFilePickerStartsInTheDestination) {
  dialog->confirmSave();
  EXPECT_EQ(pickedDirectory, form->destinationFolder());
  EXPECT_EQ(pickedName, "Shot.png");
  EXPECT_TRUE(asked.empty());
  // The picker's path becomes the result as it stands: it arrives although no replace question is
  // answered.
  pendingPicker(fs::path("/srv/elsewhere/Named.png"));
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results.front(), fs::path("/srv/elsewhere/Named.png"));
}

TEST_F(SaveDialogTest, EveryWayOfCancellingEndsOnceWithoutALocation) {
  const std::function<void(SaveScreenshotDialog&)> ways[] = {
      [](SaveScreenshotDialog& shown) { shown.form().cancel(); },
      [](SaveScreenshotDialog& shown) { shown.window()->reject(); },  // Escape
      [](SaveScreenshotDialog& shown) { shown.window()->close(); },
  };
  for (const auto& cancel : ways) {
    results.clear();
    // gtest has already run SetUp once, so the first round drops an unfinished dialog. The count
    // of one below therefore also shows that dropping it reports nothing.
    SetUp();
    cancel(*dialog);
    // The second call meets a dialog that has already ended and must add no result.
    cancel(*dialog);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results.front(), std::nullopt);
    EXPECT_FALSE(dialog->window()->isVisible());
  }
}

TEST_F(SaveDialogTest, AnInvalidNameIsNotSaved) {
  for (const char* name : {"..", "a:b", "   "}) {
    form->nameControl().setText(name);
    form->nameEdited();
    EXPECT_FALSE(form->saveControl().isEnabled());
    // Called directly, past the disabled button, so confirmSave has to refuse the name by itself.
    dialog->confirmSave();
    EXPECT_FALSE(dialog->choosing()) << name;
  }
  EXPECT_TRUE(results.empty());
}

TEST_F(SaveDialogTest, TheReplaceQuestionCancelsOnReturn) {
  const fs::path folder = test::makeTemporaryFolder("question");
  std::ofstream(folder / "Shot.png") << "old";
  form->useFolder(folder);
  // A second dialog without stubs, because the fixture's own has its replace question overridden.
  SaveScreenshotDialog real(&parent, panel, *form);
  // Empty until the callback runs, which tells a missing answer from a no.
  std::optional<bool> answer;
  real.confirmReplacement(folder / "Shot.png", parent, [&answer](bool value) { answer = value; });
  auto* alert = parent.findChild<QMessageBox*>();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(alert->text(), "Replace “Shot.png”?");
  EXPECT_EQ(alert->defaultButton()->text(), "Cancel");
  // Return presses the default button, so this click stands for the key; the answer has arrived by
  // the time click returns.
  alert->defaultButton()->click();
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
}

TEST(SaveDialog, TheFormFillsTheDialogInTheAppearanceOfItsWindow) {
  TestLoop loop;
  AppearanceManager& appearances = AppearanceManager::shared();
  // The application is dark and the parent light, so the colour found later tells which of the two
  // the form followed.
  appearances.setApplicationAppearance(Appearance::dark);
  QWidget parent;
  appearances.setWidgetAppearance(&parent, Appearance::light);
  parent.show();
  SavePanel panel;
  panel.nameFieldStringValue = "Shot.png";
  auto* form = new EditorExportOptions(&panel, std::nullopt);  // made in the dark
  const QColor darkIntro = form->intro().palette().color(QPalette::WindowText);
  {
    SaveScreenshotDialog dialog(&parent, panel, *form);
    dialog.begin([](std::optional<std::filesystem::path>) {});
    QApplication::processEvents();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->size(), dialog.window()->size());
    EXPECT_EQ(form->height(), EditorExportOptions::formHeight);
    const QColor intro = form->intro().palette().color(QPalette::WindowText);
    EXPECT_EQ(intro, SettingsPalette::secondaryText().resolve(Appearance::light));
    // Guards the check above: if both appearances gave the same colour, it would pass without any
    // change having happened.
    EXPECT_NE(intro, darkIntro);
    dialog.finish(std::nullopt);
  }
  // The manager is shared by the whole process, so the dark setting would otherwise carry over
  // into later tests.
  appearances.setApplicationAppearance(std::nullopt);
}

QByteArray samplePNG() {
  QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(0, 120, 255, 128));
  return PNGCompression::pngData(image).value();
}

TEST(SavedImageFile, EachFormatWritesItsFileAndReplacesWhatWasThere) {
  const fs::path folder = test::makeTemporaryFolder("saved");
  const struct {
    const char* name;
    SavedImageChoices choices;
    const char* type;
    QSize size;
  } cases[] = {
      {"a.png",
       {RasterExportFormat::png, 0.9, {1, false}, RasterMetadata::remove},
       "png",
       QSize(40, 20)},
      {"b.jpg",
       {RasterExportFormat::jpeg, 0.7, {1, false}, RasterMetadata::remove},
       "jpeg",
       QSize(40, 20)},
      {"c.png",
       {RasterExportFormat::png, 0.9, {0.5, true}, RasterMetadata::keep},
       "png",
       QSize(21, 11)},  // 1 px of margin each side, then halved
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path file = folder / row.name;
    // Text that is no image, so the reader below can only succeed on what writeSavedImage put in
    // its place.
    std::ofstream(file) << "earlier";
    ASSERT_TRUE(writeSavedImage(samplePNG(), file, row.choices, true));
    QImageReader reader(QString::fromStdString(file.string()));
    EXPECT_EQ(reader.format(), row.type);
    EXPECT_EQ(reader.size(), row.size);
  }
}

// The names the folder had for a moment while `write` ran, from inotify.
std::vector<std::string> namesCreatedDuring(const fs::path& folder,
                                            const std::function<void()>& write) {
  // The watch has to exist before write runs, as earlier events are not reported. Non-blocking, so
  // the read loop ends once the queue is empty instead of waiting for more.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  EXPECT_GE(watch, 0);
  // IN_CREATE covers new files and hard links, IN_MOVED_TO a rename into place, so a temporary
  // name shows up whichever way it is made.
  EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0);
  write();
  std::vector<std::string> names;
  // The bytes are read as inotify_event below, so the buffer needs that type's alignment.
  alignas(inotify_event) char buffer[8192];
  for (ssize_t length; (length = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0) names.emplace_back(event->name);
      // Events vary in length, and len includes the padding after the name. For new.png, 8 bytes
      // with its terminator are padded to 16, and with the 16-byte header the step is 32.
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  return names;
}

// A new name is linked in whole: at no instant is there a temporary name a
// kill could leave behind. Only a name that is there is replaced.
TEST(SavedImageFile, ANewNameNeverAppearsUnderATemporaryName) {
  const fs::path folder = test::makeTemporaryFolder("saved");
  const SavedImageChoices choices;
  const auto created = namesCreatedDuring(folder, [&] {
    // A failing ASSERT leaves only this lambda; the test itself goes on to the checks below.
    ASSERT_TRUE(writeSavedImage(samplePNG(), folder / "new.png", choices, false));
  });
  // Exact equality is the point: writing to a temporary and renaming it would list two names here.
  EXPECT_EQ(created, std::vector<std::string>{"new.png"});
  EXPECT_EQ(QImageReader(QString::fromStdString((folder / "new.png").string())).size(),
            QSize(40, 20));

  // An existing name is still replaced, whatever the writer names meanwhile.
  std::ofstream(folder / "old.png") << "earlier";
  (void)namesCreatedDuring(folder, [&] {
    ASSERT_TRUE(writeSavedImage(samplePNG(), folder / "old.png", choices, false));
  });
  EXPECT_EQ(QImageReader(QString::fromStdString((folder / "old.png").string())).size(),
            QSize(40, 20));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // directory_iterator gives no fixed order, so the names are sorted before the comparison, which
  // also shows that no temporary is left.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"new.png", "old.png"}));
}

// The folder of the last Save As is remembered before its write; at the next
// start the temporaries a killed write left there go, and nothing else.
TEST(SavedImageFile, TheNextStartRemovesWhatAKilledSaveLeftInTheLastFolder) {
  const fs::path folder = test::makeTemporaryFolder("saved");
  UserDefaults defaults("com.torvanel.quillmark.saveas-test");
  EXPECT_EQ(removeAbandonedSaveAsTemporaries(defaults), 0u);  // none remembered yet

  rememberSaveAsFolder(defaults, folder / "Shot.png");
  // The folder is stored with its links resolved, hence the canonical path in the comparison.
  EXPECT_EQ(defaults.stringForKey(lastSaveAsFolderKey), fs::canonical(folder).string());
  const char* left = ".write-0F8D3C1E-5A7B-4C2D-9E6F-1A2B3C4D5E6F";
  // Near misses: a picture's own name, the prefix without an identifier, and the identifier above
  // in lower case. The prefix alone must not be enough to delete a file.
  const char* kept[] = {"Shot.png", ".write-notes", ".write-0f8d3c1e-5a7b-4c2d-9e6f-1a2b3c4d5e6f"};
  std::ofstream(folder / left) << "half a picture";
  for (const char* name : kept) std::ofstream(folder / name) << "the user's";

  EXPECT_EQ(removeAbandonedSaveAsTemporaries(defaults), 1u);
  EXPECT_FALSE(fs::exists(folder / left));
  for (const char* name : kept) EXPECT_TRUE(fs::exists(folder / name)) << name;

  // A remembered folder that is gone, or a value that is no absolute path, is no error.
  defaults.set(lastSaveAsFolderKey, KeyedValue((folder / "gone").string()));
  EXPECT_EQ(removeAbandonedSaveAsTemporaries(defaults), 0u);
  defaults.set(lastSaveAsFolderKey, KeyedValue("relative"));
  EXPECT_EQ(removeAbandonedSaveAsTemporaries(defaults), 0u);
}

// A kill between the link and the rename of a replacing write leaves its
// temporary behind: the folder must be on the disk before the write begins,
// not a moment after the store's own delay, which a small image's write beats.
TEST(SavedImageFile, TheFolderReachesTheDiskBeforeTheWriteSoTheNextStartFindsItsTemporary) {
  const fs::path folder = test::makeTemporaryFolder("first-save");
  // The process id keeps the value of another run out of this one.
  const std::string suite = "com.torvanel.quillmark.saveas-first-" + std::to_string(::getpid());
  UserDefaults running(suite);
  rememberSaveAsFolder(running, folder / "Shot.png");
  // What a write killed at this moment leaves.
  const char* left = ".write-6A1F0C2B-3D4E-4F5A-8B9C-0D1E2F3A4B5C";
  std::ofstream(folder / left) << "half a picture";

  // The next start, as another process would read the suite.
  UserDefaults nextStart(suite);
  EXPECT_EQ(nextStart.stringForKey(lastSaveAsFolderKey), fs::canonical(folder).string());
  EXPECT_EQ(removeAbandonedSaveAsTemporaries(nextStart), 1u);
  EXPECT_FALSE(fs::exists(folder / left));
}

}  // namespace
}  // namespace quillmark
