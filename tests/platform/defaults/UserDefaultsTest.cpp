#include "platform/defaults/UserDefaults.h"

#include "platform/coding/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillmark {
namespace {

namespace fs = std::filesystem;

constexpr const char* suite = "com.example.defaults-test";

class UserDefaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_configHome = test::makeTemporaryFolder("defaults") / "config";
    setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
  }

  fs::path folder() const { return m_configHome / "Quillmark"; }
  fs::path suiteFile() const { return folder() / (std::string(suite) + ".plist"); }

  KeyedValue::Dictionary fileContents() const {
    KeyedValue root = readPropertyList(readBytes(suiteFile()));
    return root.asDictionary();
  }

  static QByteArray readBytes(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }

  static void writeBytes(const fs::path& path, const QByteArray& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(bytes.constData(), bytes.size());
  }

  // Another process replacing the file, as a writer of its own would.
  void replaceFileWith(const KeyedValue::Dictionary& values) const {
    const fs::path temporary = folder() / "replacement.tmp";
    writeBytes(temporary, writeBinaryPropertyList(KeyedValue(values)));
    fs::rename(temporary, suiteFile());
  }

  static bool fileHoldsKey(const fs::path& file, const std::string& key) {
    if (!fs::exists(file)) return false;
    KeyedValue root = readPropertyList(readBytes(file));
    return root.find(key) != nullptr;
  }

  fs::path m_configHome;
};

TEST_F(UserDefaultsTest, TypedReadersReturnTheirKindAndNothingForAnother) {
  UserDefaults defaults(suite);
  ASSERT_TRUE(defaults.set("text", "hello"));
  ASSERT_TRUE(defaults.set("data", QByteArray("\x00\x01", 2)));
  ASSERT_TRUE(defaults.set("array", KeyedValue::Array{KeyedValue(1), KeyedValue("two")}));
  ASSERT_TRUE(defaults.set("dictionary", KeyedValue::Dictionary{{"r", KeyedValue(0.5)}}));
  ASSERT_TRUE(defaults.set("number", 3));

  EXPECT_EQ(defaults.stringForKey("text"), "hello");
  EXPECT_EQ(defaults.dataForKey("data"), QByteArray("\x00\x01", 2));
  EXPECT_EQ(defaults.arrayForKey("array"), (KeyedValue::Array{KeyedValue(1), KeyedValue("two")}));
  EXPECT_EQ(defaults.dictionaryForKey("dictionary"),
            (KeyedValue::Dictionary{{"r", KeyedValue(0.5)}}));
  EXPECT_EQ(defaults.objectForKey("number"), KeyedValue(3));

  // No coercion between these kinds: a number is not text, text is not data.
  EXPECT_EQ(defaults.stringForKey("number"), std::nullopt);
  EXPECT_EQ(defaults.dataForKey("text"), std::nullopt);
  EXPECT_EQ(defaults.arrayForKey("dictionary"), std::nullopt);
  EXPECT_EQ(defaults.dictionaryForKey("array"), std::nullopt);
}

TEST_F(UserDefaultsTest, PresenceFollowsSetAndRemoveNotTheValue) {
  UserDefaults defaults(suite);
  EXPECT_FALSE(defaults.hasValue("flag"));
  // Values that read as zero or false are still present.
  for (KeyedValue value : {KeyedValue(false), KeyedValue(0), KeyedValue(0.0), KeyedValue("")}) {
    ASSERT_TRUE(defaults.set("flag", value));
    EXPECT_TRUE(defaults.hasValue("flag"));
  }
  defaults.removeObject("flag");
  EXPECT_FALSE(defaults.hasValue("flag"));
  ASSERT_TRUE(defaults.set("flag", true));
  ASSERT_TRUE(defaults.set("flag", nullptr));
  EXPECT_FALSE(defaults.hasValue("flag"));

  ASSERT_TRUE(defaults.synchronize());
  EXPECT_FALSE(UserDefaults(suite).hasValue("flag"));
}

TEST_F(UserDefaultsTest, KeysWithPointsAndSlashesAreOrdinaryKeys) {
  const std::vector<std::string> keys = {"freehand.color",
                                         "gallery.backgrounds.expanded.2",
                                         "a/b",
                                         "/",
                                         "a",
                                         "b",
                                         "shadow.1",
                                         "./..",
                                         ""};
  {
    UserDefaults writer(suite);
    for (std::size_t index = 0; index < keys.size(); ++index) {
      ASSERT_TRUE(writer.set(keys[index], static_cast<int>(index)));
    }
  }
  UserDefaults reader(suite);
  for (std::size_t index = 0; index < keys.size(); ++index) {
    SCOPED_TRACE(keys[index]);
    EXPECT_EQ(reader.objectForKey(keys[index]), KeyedValue(static_cast<int>(index)));
  }
  EXPECT_EQ(reader.dictionaryRepresentation().size(), keys.size());
  EXPECT_FALSE(reader.hasValue("freehand"));
}

TEST_F(UserDefaultsTest, ValuesSurviveTheInstanceAndKeepTheirKinds) {
  const KeyedValue::Dictionary values = {
      {"bool", KeyedValue(true)},
      {"integer", KeyedValue(std::numeric_limits<std::int64_t>::min())},
      {"real", KeyedValue(0.1)},
      {"text", KeyedValue("Grüße ⌘")},
      {"data", KeyedValue(QByteArray("{\"keyCode\":19}"))},
      {"date", KeyedValue(Date{-12.5})},
      {"list", KeyedValue(KeyedValue::Array{KeyedValue(1), KeyedValue(2.5)})},
      {"record", KeyedValue(KeyedValue::Dictionary{{"nested", KeyedValue(false)}})},
  };
  {
    UserDefaults writer(suite);
    for (const auto& [key, value] : values) ASSERT_TRUE(writer.set(key, value));
    // No synchronize: the end of the instance writes what is pending.
  }
  UserDefaults reader(suite);
  for (const auto& [key, value] : values) {
    SCOPED_TRACE(key);
    EXPECT_EQ(reader.objectForKey(key), value);
  }
  EXPECT_EQ(fileContents(), values);
}

TEST_F(UserDefaultsTest, ChangesReachTheFileWithoutSynchronize) {
  UserDefaults defaults(suite);
  ASSERT_TRUE(defaults.set("late", 1));
  EXPECT_TRUE(defaults.hasValue("late"));  // at once, for this instance
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fileHoldsKey(suiteFile(), "late") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fileHoldsKey(suiteFile(), "late"));
}

TEST_F(UserDefaultsTest, ReadsAgainWhenAnotherWriterReplacedTheFile) {
  UserDefaults mine(suite);
  ASSERT_TRUE(mine.set("shared", 1));
  ASSERT_TRUE(mine.synchronize());

  UserDefaults theirs(suite);
  ASSERT_TRUE(theirs.set("shared", 2));
  ASSERT_TRUE(theirs.set("added", "by them"));
  ASSERT_TRUE(theirs.synchronize());
  EXPECT_EQ(mine.integerForKey("shared"), 2);
  EXPECT_EQ(mine.stringForKey("added"), "by them");

  replaceFileWith({{"shared", KeyedValue(3)}});
  EXPECT_EQ(mine.integerForKey("shared"), 3);
  EXPECT_FALSE(mine.hasValue("added"));

  fs::remove(suiteFile());
  EXPECT_FALSE(mine.hasValue("shared"));
}

TEST_F(UserDefaultsTest, OwnPendingChangesWinOverTheFileUntilWritten) {
  UserDefaults mine(suite);
  ASSERT_TRUE(mine.set("key", "mine"));
  replaceFileWith({{"key", KeyedValue("theirs")}, {"other", KeyedValue(1)}});
  EXPECT_EQ(mine.stringForKey("key"), "mine");
  EXPECT_EQ(mine.integerForKey("other"), 1);
  ASSERT_TRUE(mine.synchronize());
  EXPECT_EQ(fileContents(),
            (KeyedValue::Dictionary{{"key", KeyedValue("mine")}, {"other", KeyedValue(1)}}));
}

TEST_F(UserDefaultsTest, WritersSharingASuiteKeepEachOthersKeys) {
  UserDefaults first(suite);
  UserDefaults second(suite);
  ASSERT_TRUE(first.set("common", 1));
  ASSERT_TRUE(first.set("doomed", 1));
  ASSERT_TRUE(first.synchronize());
  EXPECT_TRUE(second.hasValue("doomed"));

  ASSERT_TRUE(first.set("first", "a"));
  first.removeObject("doomed");
  ASSERT_TRUE(second.set("second", "b"));
  ASSERT_TRUE(first.synchronize());
  // Only the keys `second` changed are written: the removal stays.
  ASSERT_TRUE(second.synchronize());

  const KeyedValue::Dictionary expected = {
      {"common", KeyedValue(1)}, {"first", KeyedValue("a")}, {"second", KeyedValue("b")}};
  EXPECT_EQ(fileContents(), expected);
  EXPECT_EQ(first.dictionaryRepresentation(), expected);
  EXPECT_EQ(second.dictionaryRepresentation(), expected);
}

TEST_F(UserDefaultsTest, ConcurrentWritersLoseNothing) {
  constexpr int writers = 4;
  constexpr int keysEach = 40;
  std::vector<std::thread> threads;
  for (int writer = 0; writer < writers; ++writer) {
    threads.emplace_back([writer] {
      UserDefaults defaults(suite);
      for (int index = 0; index < keysEach; ++index) {
        defaults.set("w" + std::to_string(writer) + "." + std::to_string(index), index);
        if (index % 3 == 0) (void)defaults.synchronize();
      }
    });
  }
  for (auto& thread : threads) thread.join();

  const KeyedValue::Dictionary contents = fileContents();
  EXPECT_EQ(contents.size(), std::size_t{writers * keysEach});
  UserDefaults reader(suite);
  for (int writer = 0; writer < writers; ++writer) {
    for (int index = 0; index < keysEach; ++index) {
      const std::string key = "w" + std::to_string(writer) + "." + std::to_string(index);
      EXPECT_EQ(reader.integerForKey(key), index) << key;
    }
  }
}

TEST_F(UserDefaultsTest, AnotherProcessWritingAtTheSameTimeLosesNothing) {
  constexpr int keysEach = 30;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    bool ok = true;
    {
      UserDefaults defaults(suite);
      for (int index = 0; index < keysEach; ++index) {
        ok = defaults.set("child." + std::to_string(index), index) && ok;
        ok = bool(defaults.synchronize()) && ok;
      }
    }
    _exit(ok ? 0 : 1);
  }
  {
    UserDefaults defaults(suite);
    for (int index = 0; index < keysEach; ++index) {
      ASSERT_TRUE(defaults.set("parent." + std::to_string(index), index));
      ASSERT_TRUE(defaults.synchronize());
    }
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  UserDefaults reader(suite);
  EXPECT_EQ(reader.dictionaryRepresentation().size(), std::size_t{2 * keysEach});
  EXPECT_EQ(reader.integerForKey("child.29"), 29);
  EXPECT_EQ(reader.integerForKey("parent.29"), 29);
}

TEST_F(UserDefaultsTest, FileIsPrivateInAPrivateFolder) {
  UserDefaults defaults(suite);
  ASSERT_TRUE(defaults.set("key", 1));
  ASSERT_TRUE(defaults.synchronize());
  ASSERT_TRUE(defaults.filePath());
  EXPECT_EQ(*defaults.filePath(), suiteFile());

  struct stat fileStatus {};
  ASSERT_EQ(::lstat(suiteFile().c_str(), &fileStatus), 0);
  EXPECT_TRUE(S_ISREG(fileStatus.st_mode));
  EXPECT_EQ(fileStatus.st_mode & 07777, 0600u);
  struct stat folderStatus {};
  ASSERT_EQ(::lstat(folder().c_str(), &folderStatus), 0);
  EXPECT_EQ(folderStatus.st_mode & 07777, 0700u);
  EXPECT_EQ(readBytes(suiteFile()).left(8), QByteArray("bplist00"));
}

TEST_F(UserDefaultsTest, SuitesAreSeparateFilesAndFollowTheConfigurationFolder) {
  UserDefaults standard;
  UserDefaults helpers("com.torvanel.quillmark.shared");
  EXPECT_EQ(standard.suiteName(), "com.torvanel.quillmark");
  ASSERT_TRUE(standard.set("key", "standard"));
  ASSERT_TRUE(helpers.set("key", "helpers"));
  ASSERT_TRUE(standard.synchronize());
  ASSERT_TRUE(helpers.synchronize());
  EXPECT_TRUE(fs::exists(folder() / "com.torvanel.quillmark.plist"));
  EXPECT_TRUE(fs::exists(folder() / "com.torvanel.quillmark.shared.plist"));
  EXPECT_EQ(UserDefaults("com.torvanel.quillmark").stringForKey("key"), "standard");

  // The variable is read on every access.
  const fs::path elsewhere = test::makeTemporaryFolder("elsewhere");
  setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
  EXPECT_FALSE(standard.hasValue("key"));
  ASSERT_TRUE(standard.set("moved", true));
  ASSERT_TRUE(standard.synchronize());
  EXPECT_TRUE(fs::exists(elsewhere / "Quillmark" / "com.torvanel.quillmark.plist"));
}

TEST_F(UserDefaultsTest, SharedInstancesAreOnePerSuite) {
  UserDefaults& first = UserDefaults::shared(suite);
  EXPECT_EQ(&first, &UserDefaults::shared(suite));
  EXPECT_EQ(&UserDefaults::standard(), &UserDefaults::shared("com.torvanel.quillmark"));
  EXPECT_NE(&first, &UserDefaults::standard());
}

TEST_F(UserDefaultsTest, UnreadableFileReadsAsEmptyAndIsKeptWhenReplaced) {
  const QByteArray garbage("this is not a property list");
  const KeyedValue::Dictionary unchanged = {};
  // XML is refused unread: suites are only written binary, and a NUL inside an
  // element (the 12-byte file) would make libplist abort the process.
  for (const QByteArray& contents :
       {garbage, QByteArray(), writeBinaryPropertyList(KeyedValue::Array{KeyedValue(1)}),
        writeXmlPropertyList(KeyedValue::Dictionary{{"hand", KeyedValue(7)}}),
        QByteArray("<key>\0</key>", 12),
        // One shared text referenced a million times decodes beyond the budget.
        writeBinaryPropertyList(
            KeyedValue::Dictionary{{"many", KeyedValue::Array(1 << 20, KeyedValue("x"))}})}) {
    SCOPED_TRACE(contents.left(40).toStdString());
    fs::remove(fs::path(suiteFile()) += ".corrupt");
    writeBytes(suiteFile(), contents);
    fs::permissions(suiteFile(), fs::perms::owner_read | fs::perms::owner_write);

    UserDefaults defaults(suite);
    EXPECT_EQ(defaults.dictionaryRepresentation(), unchanged);
    EXPECT_FALSE(defaults.boolForKey("anything"));
    EXPECT_EQ(readBytes(suiteFile()), contents);  // reading changed nothing

    ASSERT_TRUE(defaults.set("fresh", 1));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_EQ(fileContents(), (KeyedValue::Dictionary{{"fresh", KeyedValue(1)}}));
    EXPECT_EQ(readBytes(fs::path(suiteFile()) += ".corrupt"), contents);
  }
}

// A binary list whose reals `marker` are replaced by a non-finite number,
// which the writer itself refuses to store.
QByteArray withNonFiniteReal(const KeyedValue::Dictionary& values, double marker, double value) {
  QByteArray bytes = writeBinaryPropertyList(KeyedValue(values));
  char pattern[9] = {0x23};
  const auto bits = std::bit_cast<std::uint64_t>(marker);
  const auto replacement = std::bit_cast<std::uint64_t>(value);
  for (int i = 0; i < 8; ++i) pattern[1 + i] = char(bits >> (56 - 8 * i));
  int replaced = 0;
  for (qsizetype at = bytes.indexOf(QByteArray(pattern, 9)); at >= 0;
       at = bytes.indexOf(QByteArray(pattern, 9), at + 9), ++replaced) {
    for (int i = 0; i < 8; ++i) bytes[at + 1 + i] = char(replacement >> (56 - 8 * i));
  }
  EXPECT_GT(replaced, 0);
  return bytes;
}

// A number that is not finite is one value read wrongly: that setting alone
// goes back to its default, and the file is no damaged file.
TEST_F(UserDefaultsTest, ANonFiniteNumberDropsThatValueAlone) {
  for (const double value : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(value);
    fs::remove(fs::path(suiteFile()) += ".corrupt");
    writeBytes(suiteFile(), withNonFiniteReal({{"hand", KeyedValue(7)},
                                               {"padding", KeyedValue(12345.678)},
                                               {"styles", KeyedValue::Array{KeyedValue(12345.678)}},
                                               {"name", KeyedValue("kept")}},
                                              12345.678, value));
    fs::permissions(suiteFile(), fs::perms::owner_read | fs::perms::owner_write);

    UserDefaults defaults(suite);
    EXPECT_EQ(defaults.dictionaryRepresentation(),
              (KeyedValue::Dictionary{{"hand", KeyedValue(7)}, {"name", KeyedValue("kept")}}));
    ASSERT_TRUE(defaults.set("fresh", 1));
    ASSERT_TRUE(defaults.synchronize());
    EXPECT_FALSE(fs::exists(fs::path(suiteFile()) += ".corrupt"));
    EXPECT_EQ(fileContents(), (KeyedValue::Dictionary{{"hand", KeyedValue(7)},
                                                      {"name", KeyedValue("kept")},
                                                      {"fresh", KeyedValue(1)}}));
  }
}

// Writers killed mid-write leave whole copies of the suite; opening the
// folder removes them, but not the temporary a live writer holds locked.
TEST_F(UserDefaultsTest, OpeningTheFolderRemovesTemporariesOfKilledWrites) {
  fs::create_directories(folder());
  const fs::path abandoned = folder() / ".write-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  const fs::path live = folder() / ".write-0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F1";
  writeBytes(abandoned, writeBinaryPropertyList(KeyedValue::Dictionary{{"k", KeyedValue(1)}}));
  writeBytes(live, QByteArray("being written"));
  const int writer = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(writer, LOCK_EX), 0);

  UserDefaults defaults(suite);
  EXPECT_FALSE(defaults.hasValue("k"));
  EXPECT_FALSE(fs::exists(abandoned));
  EXPECT_TRUE(fs::exists(live));

  // And before a write, once the writer has gone.
  ::close(writer);
  ASSERT_TRUE(defaults.set("k", 2));
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_FALSE(fs::exists(live));
  EXPECT_EQ(fileContents(), (KeyedValue::Dictionary{{"k", KeyedValue(2)}}));
}

TEST_F(UserDefaultsTest, AFileThatIsALinkIsNeitherReadNorReplaced) {
  const fs::path target = test::makeTemporaryFolder("target") / "elsewhere.plist";
  writeBytes(target, writeBinaryPropertyList(KeyedValue::Dictionary{{"k", KeyedValue(1)}}));
  fs::create_directories(folder());
  fs::create_symlink(target, suiteFile());

  UserDefaults defaults(suite);
  EXPECT_FALSE(defaults.hasValue("k"));
  ASSERT_TRUE(defaults.set("k", 2));
  EXPECT_FALSE(defaults.synchronize());
  EXPECT_EQ(defaults.integerForKey("k"), 2);  // still pending, still visible here
  EXPECT_TRUE(fs::is_symlink(suiteFile()));
  EXPECT_EQ(readPropertyList(readBytes(target)),
            KeyedValue(KeyedValue::Dictionary{{"k", KeyedValue(1)}}));
}

TEST_F(UserDefaultsTest, ValuesAPropertyListCannotHoldAreRefused) {
  UserDefaults defaults(suite);
  ASSERT_TRUE(defaults.set("number", 1.5));
  const KeyedValue refused[] = {
      KeyedValue(std::nan("")),
      KeyedValue(std::numeric_limits<double>::infinity()),
      KeyedValue(std::string("\xff\xfe")),
      KeyedValue(KeyedValue::Array{KeyedValue(nullptr)}),
      KeyedValue(KeyedValue::Dictionary{{"a", KeyedValue(1)}, {"a", KeyedValue(2)}}),
  };
  for (const KeyedValue& value : refused) {
    EXPECT_FALSE(defaults.set("number", value));
    EXPECT_EQ(defaults.doubleForKey("number"), 1.5);
  }
  EXPECT_FALSE(defaults.set(std::string("\xff"), 1));
  ASSERT_TRUE(defaults.synchronize());
  EXPECT_EQ(fileContents(), (KeyedValue::Dictionary{{"number", KeyedValue(1.5)}}));
}

TEST_F(UserDefaultsTest, SuiteNamesThatAreNotFileNamesAreRefused) {
  for (const char* name : {"", ".", "..", "a/b", "/etc/passwd"}) {
    EXPECT_FALSE(UserDefaults::isValidSuiteName(name)) << name;
    EXPECT_THROW(UserDefaults defaults(name), std::invalid_argument) << name;
  }
  EXPECT_TRUE(UserDefaults::isValidSuiteName("com.torvanel.quillmark"));
  EXPECT_TRUE(UserDefaults::isValidSuiteName("..hidden"));
}

TEST_F(UserDefaultsTest, OneInstanceServesSeveralThreads) {
  UserDefaults defaults(suite);
  std::vector<std::thread> threads;
  for (int worker = 0; worker < 4; ++worker) {
    threads.emplace_back([&defaults, worker] {
      for (int index = 0; index < 200; ++index) {
        const std::string key = "t" + std::to_string(worker);
        defaults.set(key, index);
        (void)defaults.integerForKey(key);
        (void)defaults.dictionaryRepresentation();
        if (index % 50 == 0) (void)defaults.synchronize();
      }
    });
  }
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(defaults.synchronize());
  for (int worker = 0; worker < 4; ++worker) {
    EXPECT_EQ(UserDefaults(suite).integerForKey("t" + std::to_string(worker)), 199);
  }
}

}  // namespace
}  // namespace quillmark
