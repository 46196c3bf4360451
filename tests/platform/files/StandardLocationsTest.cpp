#include "platform/files/StandardLocations.h"

#include "tests/platform/files/FilesTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

namespace quillmark {
namespace {

using test::permissionsOf;
using test::ScopedEnvironment;

TEST(StandardLocations, HonoursTheXdgVariables) {
  const auto base = test::makeTemporaryFolder();
  ScopedEnvironment data("XDG_DATA_HOME", (base / "data").string());
  ScopedEnvironment config("XDG_CONFIG_HOME", (base / "config").string());
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", (base / "run").string());
  std::filesystem::create_directory(base / "run");

  EXPECT_EQ(applicationSupportFolder().value(), base / "data" / "Quillmark");
  EXPECT_EQ(userDefaultsFolder().value(), base / "config" / "Quillmark");

  using Locate = Expected<std::filesystem::path, FileError> (*)();
  const std::pair<Locate, const char*> rows[] = {{temporaryExportsFolder, "QuillmarkExports"},
                                                 {runtimeFolder, "quillmark"}};
  for (auto [locate, name] : rows) {
    auto folder = locate();
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(*folder, base / "run" / name);
    EXPECT_EQ(permissionsOf(*folder), 0700u);
  }
}

TEST(StandardLocations, FallsBackWhenVariablesAreUnsetOrRelative) {
  const auto base = test::makeTemporaryFolder();
  ScopedEnvironment home("HOME", (base / "home").string());
  ScopedEnvironment temporary("TMPDIR", (base / "tmp").string());
  std::filesystem::create_directories(base / "tmp");
  const std::string uid = std::to_string(::getuid());

  for (std::optional<std::string> value :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/path")}) {
    SCOPED_TRACE(value.value_or("<unset>"));
    ScopedEnvironment data("XDG_DATA_HOME", value);
    ScopedEnvironment config("XDG_CONFIG_HOME", value);
    ScopedEnvironment runtime("XDG_RUNTIME_DIR", value);

    EXPECT_EQ(applicationSupportFolder().value(), base / "home" / ".local/share/Quillmark");
    EXPECT_EQ(userDefaultsFolder().value(), base / "home" / ".config/Quillmark");
    EXPECT_EQ(temporaryExportsFolder().value(), base / "tmp" / ("QuillmarkExports-" + uid));
    EXPECT_EQ(runtimeFolder().value(), base / "tmp" / ("quillmark-" + uid));
    EXPECT_EQ(permissionsOf(base / "tmp" / ("quillmark-" + uid)), 0700u);
  }

  ScopedEnvironment noTemporary("TMPDIR", std::nullopt);
  EXPECT_EQ(temporaryFolder(), "/tmp");
}

TEST(StandardLocations, HomeComesFromTheUserDatabaseWithoutHome) {
  ScopedEnvironment home("HOME", std::nullopt);
  ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
  struct passwd* entry = ::getpwuid(::getuid());
  if (!entry || !entry->pw_dir || entry->pw_dir[0] != '/')
    GTEST_SKIP() << "no home in the user database";
  EXPECT_EQ(homeFolder().value(), std::filesystem::path(entry->pw_dir));
  EXPECT_EQ(applicationSupportFolder().value(),
            std::filesystem::path(entry->pw_dir) / ".local/share/Quillmark");
}

TEST(StandardLocations, RefusesARuntimeFolderThatIsALink) {
  const auto base = test::makeTemporaryFolder();
  std::filesystem::create_directory(base / "elsewhere");
  std::filesystem::create_directory_symlink(base / "elsewhere", base / "quillmark");
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", base.string());

  auto folder = runtimeFolder();
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code, FileErrorCode::symbolicLink);
}

}  // namespace
}  // namespace quillmark
