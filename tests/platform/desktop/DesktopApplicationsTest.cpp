// The desktop's applications for a file type come from the user's own
// .desktop entries and mimeapps.list, and a launch hands files over as
// arguments, never through a shell.

#include "platform/desktop/DesktopApplications.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quillmark {
namespace {

std::filesystem::path variable(const char* name) {
  return std::filesystem::path(std::getenv(name));
}

void writeText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A viewer that writes each of its arguments on a line of `record`.
void installViewer(const std::string& id, const std::string& name,
                   const std::filesystem::path& record) {
  const std::filesystem::path script = test::makeTemporaryFolder("viewer") / (id + ".sh");
  writeText(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                        record.string() + ".part'\nmv '" + record.string() + ".part' '" +
                        record.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  writeText(variable("XDG_DATA_HOME") / "applications" / (id + ".desktop"),
            "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + script.string() +
                " %F\nMimeType=image/png;\nIcon=image-viewer\n");
}

TEST(DesktopApplications, TheDefaultViewerOfTheUsersMimeappsListOpensFilesAsArguments) {
  const std::filesystem::path record = test::makeTemporaryFolder("record") / "arguments";
  installViewer("quillmark-test-viewer", "Test Viewer", record);
  installViewer("quillmark-test-other", "Other Viewer", record.string() + "-other");
  writeText(variable("XDG_CONFIG_HOME") / "mimeapps.list",
            "[Default Applications]\nimage/png=quillmark-test-viewer.desktop\n"
            "[Added Associations]\n"
            "image/png=quillmark-test-other.desktop;quillmark-test-viewer.desktop;\n");

  const auto preferred = DesktopApplications::defaultApplication("image/png");
  ASSERT_TRUE(preferred);
  EXPECT_EQ(preferred->id, "quillmark-test-viewer.desktop");
  EXPECT_EQ(preferred->name, "Test Viewer");

  const auto all = DesktopApplications::applications("image/png");
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all.front(), *preferred);
  int viewers = 0;
  for (const auto& application : all) viewers += application.id == preferred->id;
  EXPECT_EQ(viewers, 1);

  // A name a shell would act on arrives as it is.
  const std::filesystem::path folder = test::makeTemporaryFolder("files");
  const std::filesystem::path file = folder / "a $(touch pwned) 'b'.png";
  writeText(file, "png");
  EXPECT_EQ(DesktopApplications::launch(*preferred, {QString::fromStdString(file.string())}),
            std::nullopt);
  QElapsedTimer waited;
  waited.start();
  while (!std::filesystem::exists(record) && waited.elapsed() < 10000) QThread::msleep(20);
  std::ifstream lines(record);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, file.string());
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(DesktopApplications, AnUnknownTypeHasNoneAndAMissingApplicationFailsToLaunch) {
  EXPECT_EQ(DesktopApplications::defaultApplication("application/x-quillmark-unknown"),
            std::nullopt);
  EXPECT_TRUE(DesktopApplications::applications("application/x-quillmark-unknown").empty());
  const auto failure =
      DesktopApplications::launch({"quillmark-missing.desktop", "Missing", {}}, {"/tmp/x.png"});
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->indexOf("Missing"), -1);
}

}  // namespace
}  // namespace quillmark
