/*
 * Checks how workspace records are written as JSON, read back and named, and which files are
 * refused before anything is decoded. The record tests pass a value through recordJson and
 * decodeRecord, compare it whole, and then add a null or take members away to show which ones are
 * required. The key and fingerprint tests recompute the SHA-256 from literal text, so a new
 * separator, member order or slash escaping shows up here. The last test runs readPrivateRecord
 * over a table of files made in one temporary folder.
 */
#include "JournalTestSupport.h"
#include "app/automation/workspace/PrivateRecord.h"
#include "app/automation/workspace/WorkspaceRecords.h"
#include "platform/coding/KeyedReader.h"
#include "platform/coding/Sha256.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quillmark {
namespace {

using test::receipt;

TEST(WorkspaceRecords, ReceiptWithoutGrantHasNoKeyAndNullReadsAsAbsent) {
  const AutomationReceipt plain = receipt("k1", 10);
  const QByteArray json = recordJson(plain);
  EXPECT_FALSE(json.contains("grantID"));
  EXPECT_TRUE(json.contains("\"created\":10")) << json.toStdString();
  EXPECT_TRUE(json.contains("\"\\/tmp\\/a.png\"")) << "slashes are escaped";
  EXPECT_EQ(decodeRecord<AutomationReceipt>(json), plain);

  QByteArray withNull = json;
  // Position 1 is just behind the opening brace, and the trailing comma joins the new member to
  // those that follow, so the text stays valid JSON.
  withNull.insert(1, "\"grantID\":null,");
  EXPECT_EQ(decodeRecord<AutomationReceipt>(withNull).grantID, std::nullopt);

  const Uuid grant = Uuid::random();
  EXPECT_EQ(decodeRecord<AutomationReceipt>(recordJson(receipt("k1", 10, grant))).grantID, grant);
}

TEST(WorkspaceRecords, StoredDocumentNeedsLinksAndReceiptsButNotItsOptionals) {
  AutomationStoredDocument document = test::storedDocument(std::string(64, 'b'));
  document.links.push_back({Uuid::random(), Uuid::random(), Uuid::random(), "callout", "Save"});
  document.receipts.push_back(receipt("k", 5));
  // The optional members are set as well, so that the round trip below covers them.
  document.owned = true;
  document.grantID = Uuid::random();
  EXPECT_EQ(decodeRecord<AutomationStoredDocument>(recordJson(document)), document);

  KeyedValue tree = document.encode();
  // The four are taken away one after another from the same tree, so the decoded record lacks all
  // of them at once.
  for (const char* optional : {"sequence", "owned", "incarnation", "grantID"}) {
    KeyedValue::Dictionary kept;
    for (auto& member : tree.asDictionary()) {
      if (member.first != optional) kept.push_back(member);
    }
    tree = KeyedValue(kept);
  }
  const AutomationStoredDocument bare = AutomationStoredDocument::decode(ValueReader(tree));
  EXPECT_EQ(bare.sequence, std::nullopt);
  EXPECT_EQ(bare.owned, std::nullopt);
  EXPECT_EQ(bare.incarnation, std::nullopt);
  EXPECT_EQ(bare.grantID, std::nullopt);

  const KeyedValue full = document.encode();
  // Each round starts again from the full record and leaves out one member, so the error can only
  // come from that member.
  for (const char* required : {"links", "receipts", "schema", "sourceHash", "archive"}) {
    KeyedValue::Dictionary kept;
    for (const auto& member : full.asDictionary()) {
      if (member.first != required) kept.push_back(member);
    }
    EXPECT_THROW(AutomationStoredDocument::decode(ValueReader(KeyedValue(kept))), DecodingError)
        << required;
  }
}

// Tried in both directions: a record read as the wrong kind has to throw and must not come back as
// a half-filled value.
TEST(WorkspaceRecords, ReleasedAndStoredRecordsDoNotReadAsEachOther) {
  AutomationReleasedDocument released;
  released.receipts.push_back(receipt("k", 1));
  const QByteArray releasedJson = recordJson(released);
  EXPECT_EQ(decodeRecord<AutomationReleasedDocument>(releasedJson), released);
  EXPECT_THROW(decodeRecord<AutomationStoredDocument>(releasedJson), DecodingError);
  EXPECT_THROW(decodeRecord<AutomationReleasedDocument>(
                   recordJson(test::storedDocument(std::string(64, 'c')))),
               DecodingError);
}

// The text of a UUID is always 36 characters long, so the key begins at a fixed place and needs no
// separator. Without a grant the key is hashed alone.
TEST(WorkspaceRecords, RecordKeysJoinGrantAndKeyWithoutSeparator) {
  const Uuid grant = *Uuid::parse("1A2B3C4D-0000-4000-8000-00000000000F");
  EXPECT_EQ(JournalFiles::recordKey(grant, "key-1"),
            sha256Hex("1A2B3C4D-0000-4000-8000-00000000000Fkey-1").toStdString());
  EXPECT_EQ(JournalFiles::recordKey(std::nullopt, "key-1"), sha256Hex("key-1").toStdString());
  // The small byte keeps its leading zero and the high byte is not sign-extended: 0x0a gives 0a
  // and 0xff gives ff.
  EXPECT_EQ(hexString(QByteArray("\x0a\xff", 2)), "0aff");
  EXPECT_EQ(JournalFiles::documentFileName(grant),
            "1A2B3C4D-0000-4000-8000-00000000000F.document.json");
}

TEST(RequestFingerprint, IgnoresKeyOrderAndDependsOnTheTool) {
  // The two texts differ in member order at both levels, while the array keeps its order.
  const AutomationValue first = AutomationValue::fromJson(R"({"a":1,"b":{"y":"/","x":[1,2]}})");
  const AutomationValue second = AutomationValue::fromJson(R"({"b":{"x":[1,2],"y":"/"},"a":1})");
  const std::string fingerprint = requestFingerprint("edit_document", first);
  EXPECT_EQ(fingerprint, requestFingerprint("edit_document", second));
  EXPECT_NE(fingerprint, requestFingerprint("mark_regions", first));
  EXPECT_EQ(fingerprint.size(), 64u);
  EXPECT_EQ(fingerprint.find_first_not_of("0123456789abcdef"), std::string::npos);
  // Pins the hashed text: the arguments and the tool in one object, members sorted, no spaces, and
  // the slash left unescaped, unlike in the stored records above.
  EXPECT_EQ(requestFingerprint("t", AutomationValue::fromJson(R"({"p":"/"})")),
            sha256Hex(R"({"arguments":{"p":"/"},"tool":"t"})").toStdString());
}

// make creates what the case needs in the folder and returns the path to read; limit is in bytes.
struct ReadCase {
  const char* name;
  std::function<std::filesystem::path(const std::filesystem::path&)> make;
  std::int64_t limit;
  const char* message;  // nullptr: read succeeds
};

TEST(ReadPrivateRecord, RefusesWhatIsNotARegularFileOfTheUserWithinTheLimit) {
  const auto folder = test::makeTemporaryFolder("records");
  const std::vector<ReadCase> cases = {
      {"missing", [](const auto& f) { return f / "missing.json"; }, 100,
       "A private workspace record is missing or is not a regular file."},
      {"link",
       [](const auto& f) {
         // The target is a small regular file, so the link itself is the only reason to refuse.
         test::writeText(f / "real.json", "{}");
         std::filesystem::create_symlink(f / "real.json", f / "link.json");
         return f / "link.json";
       },
       100, "A private workspace record is missing or is not a regular file."},
      {"directory",
       [](const auto& f) {
         // A directory does exist under this name and is no link, so it is refused for its type,
         // with the second message.
         std::filesystem::create_directory(f / "dir.json");
         return f / "dir.json";
       },
       100, "A private workspace record has invalid ownership, type or size."},
      {"over the limit",
       [](const auto& f) {
         // Eleven bytes against a limit of ten are refused, while the ten bytes of the next case
         // are read: the limit itself is still allowed.
         test::writeText(f / "big.json", std::string(11, 'x'));
         return f / "big.json";
       },
       10, "A private workspace record has invalid ownership, type or size."},
      {"exactly the limit",
       [](const auto& f) {
         test::writeText(f / "full.json", std::string(10, 'x'));
         return f / "full.json";
       },
       10, nullptr},
      {"empty",
       [](const auto& f) {
         // An empty file is read as empty content; whether that decodes is not decided at this
         // step.
         test::writeText(f / "empty.json", "");
         return f / "empty.json";
       },
       10, nullptr},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = c.make(folder);
    if (c.message) {
      EXPECT_AUTOMATION_FAILURE(readPrivateRecord(file, c.limit), "CORRUPT_WORKSPACE", c.message);
    } else {
      EXPECT_EQ(readPrivateRecord(file, c.limit).toStdString(), test::fileText(file));
    }
  }
}

}  // namespace
}  // namespace quillmark
