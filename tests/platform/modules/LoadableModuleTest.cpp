#include "platform/modules/LoadableModule.h"
#include "platform/ocr/TesseractEngine.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sys/stat.h>

#include <filesystem>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

// A copy of the built module in a folder of the test's own, with `mode`.
std::string copyOfModule(const QTemporaryDir& folder, const char* name, mode_t mode) {
  const fs::path copy = fs::path(folder.path().toStdString()) / name;
  fs::copy_file(QUILLMARK_TEST_MODULE, copy, fs::copy_options::overwrite_existing);
  ::chmod(copy.c_str(), mode);
  return copy.string();
}

TEST(LoadableModule, OnlyAFileNobodyElseMayChangeNamedByAnAbsolutePathIsTrusted) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  struct Row {
    const char* name;
    mode_t mode;
    bool trusted;
  };
  const Row rows[] = {
      {"owner.so", 0755, true},
      {"readable.so", 0644, true},
      {"group-writable.so", 0775, false},
      {"world-writable.so", 0757, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LoadableModule::trusted(copyOfModule(folder, row.name, row.mode)), row.trusted);
  }
  EXPECT_FALSE(LoadableModule::trusted(folder.path().toStdString()));
  EXPECT_FALSE(LoadableModule::trusted(folder.filePath("missing.so").toStdString()));
  // A relative name would be looked up along the loader's own paths, wherever
  // the working folder is.
  const fs::path working = fs::current_path();
  fs::current_path(folder.path().toStdString());
  EXPECT_FALSE(LoadableModule::trusted("owner.so"));
  EXPECT_FALSE(LoadableModule::trusted("./owner.so"));
  fs::current_path(working);
}

TEST(LoadableModule, AnUntrustedCandidateIsPassedOverForTheNextOne) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string writable = copyOfModule(folder, "writable.so", 0777);
  const std::string sound = copyOfModule(folder, "sound.so", 0755);
  std::string failure;
  EXPECT_EQ(LoadableModule::loadSymbol({writable}, recognizeSymbol, failure), nullptr);
  EXPECT_NE(LoadableModule::loadSymbol({writable, sound}, recognizeSymbol, failure), nullptr);
  // Only the sound copy was ever loaded.
  const QByteArray mapped = test::mappedFiles();
  EXPECT_TRUE(mapped.contains("/sound.so"));
  EXPECT_FALSE(mapped.contains("/writable.so"));
  EXPECT_EQ(LoadableModule::loadSymbol({sound}, "noSuchEntryPoint", failure), nullptr);
  EXPECT_NE(failure.find("noSuchEntryPoint"), std::string::npos);
}

TEST(LoadableModule, AHelperProgramIsTheFirstTrustedExecutableCandidate) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const fs::path built = QUILLMARK_TEST_HELPER;
  // Beside the test program first, as a helper lies beside the application.
  EXPECT_EQ(LoadableModule::helperProgram(built.filename().c_str(), ""), "");
  EXPECT_EQ(LoadableModule::helperProgram("NoSuchHelper", built.c_str()), built.string());
  const fs::path writable = fs::path(folder.path().toStdString()) / "Writable";
  fs::copy_file(built, writable);
  ::chmod(writable.c_str(), 0777);
  EXPECT_EQ(LoadableModule::helperProgram("NoSuchHelper", writable.c_str()), "");
  const fs::path notRunnable = fs::path(folder.path().toStdString()) / "NotRunnable";
  fs::copy_file(built, notRunnable);
  ::chmod(notRunnable.c_str(), 0644);
  EXPECT_EQ(LoadableModule::helperProgram("NoSuchHelper", notRunnable.c_str()), "");
}

}  // namespace
}  // namespace quillmark
