/*
 * Checks what recovery returns from a folder and what it changes there. It yields documents with
 * their decoded images, interrupted intents and finished operations, limited to one grant when a
 * grant is given. Expired receipts are deleted on the way, and records that cannot be read are
 * renamed with a .corrupt suffix so that the rest can still be returned. The tests write valid
 * records through the journal, damage or age some of them, recover at a fixed time and compare
 * both the result and the file names left.
 */
#include "JournalTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace quillmark {
namespace {

using test::awaitTask;
using test::folderNames;

// Recovery is told the time, so ages can be set to the exact second without the real clock.
constexpr double kNow = 1'000'000;

// As journal is constructed from root, root has to be declared first.
class JournalRecovery : public ::testing::Test {
 protected:
  std::filesystem::path root = test::makeTemporaryFolder("journal") / "AssistantWorkspace";
  TestLoop loop;
  AutomationJournal journal{root};

  AutomationStoredDocument saved(QColor color, std::optional<Uuid> grant = std::nullopt) {
    const Uuid reservation = Uuid::random();
    AutomationStoredDocument document = test::storedDocument(
        awaitTask(loop, journal.storeSource(test::solidImage(6, 4, color), reservation)));
    document.grantID = grant;
    awaitTask(loop, journal.saveDocument(document, reservation));
    return document;
  }
  // The file name doubles as the receipt's key, so a list of keys tells directly which files were
  // returned. The suffix of the name decides whether it is read as an intent or an operation.
  void receiptFile(const std::string& name, double created, std::optional<Uuid> grant) {
    awaitTask(loop, journal.writeRecord(recordJson(test::receipt(name, created, grant)),
                                        root / name, true));
  }
  AutomationJournal::Recovery recover(std::optional<Uuid> grant = std::nullopt) {
    return awaitTask(loop, journal.recover(grant, Date{kNow}));
  }
};

std::vector<std::string> keys(const std::vector<AutomationReceipt>& receipts) {
  std::vector<std::string> result;
  for (const auto& receipt : receipts) result.push_back(receipt.key);
  return result;
}

// Nothing has been written through this journal yet, as on a first launch, and that must not be an
// error.
TEST_F(JournalRecovery, AnEmptyFolderGivesNothing) {
  const auto recovery = recover();
  EXPECT_TRUE(recovery.documents.empty());
  EXPECT_TRUE(recovery.interrupted.empty());
  EXPECT_TRUE(recovery.operations.empty());
}

TEST_F(JournalRecovery, ReturnsFreshReceiptsAndDeletesExpiredOnes) {
  // Exactly 86,400 seconds old is still fresh; one second more is expired. A date 50 seconds
  // ahead, as after a clock change, counts as fresh too.
  receiptFile("a.operation.json", kNow - 86'400, std::nullopt);
  receiptFile("b.operation.json", kNow - 86'401, std::nullopt);
  receiptFile("c.intent.json", kNow + 50, std::nullopt);
  test::writeText(root / ".write-1A2B3C4D-0000-4000-8000-00000000000F", "partial");
  test::writeText(root / "unreferenced.png", "x");
  const auto recovery = recover();
  EXPECT_EQ(keys(recovery.operations), std::vector<std::string>{"a.operation.json"});
  EXPECT_EQ(keys(recovery.interrupted), std::vector<std::string>{"c.intent.json"});
  EXPECT_FALSE(folderNames(root).contains("b.operation.json"));
  // Recovery does not clean up orphaned sources; that is left to a separate call.
  EXPECT_TRUE(folderNames(root).contains("unreferenced.png"));
}

TEST_F(JournalRecovery, AGrantSeesOnlyItsOwnRecords) {
  const Uuid mine = Uuid::random();
  const Uuid other = Uuid::random();
  // 90,000 seconds old and so past the limit, but of another grant: a recovery for mine neither
  // returns nor deletes it.
  receiptFile("x.intent.json", kNow - 90'000, other);
  receiptFile("y.intent.json", kNow, mine);
  AutomationStoredDocument otherDocument = saved(Qt::red, other);
  // Of another grant: skipped before its schema is looked at.
  KeyedValue tree = otherDocument.encode();
  // A schema that would not do for a document in scope, so the test fails if the grant is checked
  // too late.
  tree.set("schema", 2);
  test::writeText(root / JournalFiles::documentFileName(otherDocument.archive.id), writeJson(tree));

  auto recovery = recover(mine);
  EXPECT_EQ(keys(recovery.interrupted), std::vector<std::string>{"y.intent.json"});
  EXPECT_TRUE(recovery.documents.empty());
  EXPECT_TRUE(folderNames(root).contains("x.intent.json"));

  // Set aside, not in the way of the others.
  test::writeText(root / "z.intent.json", "damaged");
  // A record that cannot be parsed has no grant to compare, so it is set aside whichever grant is
  // recovering.
  EXPECT_EQ(keys(recover(mine).interrupted), std::vector<std::string>{"y.intent.json"});
  EXPECT_TRUE(folderNames(root).contains("z.intent.json.corrupt"));
  std::filesystem::remove(root / "z.intent.json.corrupt");

  // Recovery without a grant looks at the records of every grant, so this document with its
  // changed schema has to go first.
  std::filesystem::remove(root / JournalFiles::documentFileName(otherDocument.archive.id));
  recovery = recover();
  // The receipt of mine is returned although no grant was passed: none means no limit, not just
  // records without a grant.
  EXPECT_EQ(keys(recovery.interrupted), std::vector<std::string>{"y.intent.json"});
  EXPECT_FALSE(folderNames(root).contains("x.intent.json")) << "expired, and now in scope";
}

TEST_F(JournalRecovery, DocumentsSharingASourceShareOneImage) {
  // Equal pixels give the same PNG and so the same hash; two records end up naming one file.
  AutomationStoredDocument first = saved(Qt::blue);
  AutomationStoredDocument second = saved(Qt::blue);
  EXPECT_EQ(first.sourceHash, second.sourceHash);
  const auto recovery = recover();
  ASSERT_EQ(recovery.documents.size(), 2u);
  EXPECT_EQ(recovery.documents[0].image, recovery.documents[1].image);
  EXPECT_EQ(recovery.documents[0].image.width(), 6);
  EXPECT_EQ(recovery.documents[0].image.image().pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(JournalRecovery, RefusesTheNinthDocument) {
  // Nine different shades of red, from 0 to 160, so each document has its own source. Saving does
  // not enforce the limit of eight. Recovery does, and it fails as a whole where it could have
  // returned the first eight.
  for (int index = 0; index < 9; ++index) saved(QColor(index * 20, 0, 0));
  EXPECT_AUTOMATION_FAILURE(recover(), "CORRUPT_WORKSPACE",
                            "The saved assistant workspace has an unsupported document record.");
}

TEST_F(JournalRecovery, ReleasedRecordsGiveTheirFreshReceipts) {
  awaitTask(loop, journal.prepareRoot());
  // One record mixes an expired receipt with a fresh one, the other holds just an expired one. The
  // first stays because something in it is still fresh; the second is deleted.
  AutomationReleasedDocument fresh{
      true, std::nullopt, {test::receipt("old", kNow - 90'000), test::receipt("new", kNow)}};
  AutomationReleasedDocument expired{true, std::nullopt, {test::receipt("old", kNow - 90'000)}};
  const std::string freshName = JournalFiles::documentFileName(Uuid::random());
  const std::string expiredName = JournalFiles::documentFileName(Uuid::random());
  test::writeText(root / freshName, recordJson(fresh).toStdString());
  test::writeText(root / expiredName, recordJson(expired).toStdString());
  const auto recovery = recover();
  EXPECT_EQ(keys(recovery.operations), std::vector<std::string>{"new"});
  EXPECT_EQ(folderNames(root), std::set<std::string>{freshName});
  // The expired receipt is left out of the result but not out of the file: recovery does not
  // rewrite a record it keeps.
  EXPECT_EQ(test::fileText(root / freshName), recordJson(fresh).toStdString());
}

TEST_F(JournalRecovery, AReleasedFalseRecordIsAStoredDocument) {
  AutomationStoredDocument document = saved(Qt::green);
  KeyedValue tree = document.encode();
  // A record with the field set to false must be read as a document and not as a released record,
  // and the extra field must not change what is decoded.
  tree.set("released", false);
  test::writeText(root / JournalFiles::documentFileName(document.archive.id), writeJson(tree));
  const auto recovery = recover();
  ASSERT_EQ(recovery.documents.size(), 1u);
  EXPECT_EQ(recovery.documents[0].document, document);
}

// One record that cannot be read is set aside with its source, the others
// recover, and the next recovery meets it no more.
TEST_F(JournalRecovery, AnUntrustworthyRecordIsSetAsideAndTheOthersRecover) {
  // Keeps the first half of the bytes, as an interrupted write in place would.
  const auto cut = [](const std::filesystem::path& file) {
    const std::string whole = test::fileText(file);
    test::writeText(file, whole.substr(0, whole.size() / 2));
  };
  struct Case {
    const char* name;
    std::function<void(const AutomationStoredDocument&)> damage;
    // What is left of the damaged record and its source.
    std::function<std::set<std::string>(const AutomationStoredDocument&)> kept;
  };
  const auto record = [](const AutomationStoredDocument& d) {
    return JournalFiles::documentFileName(d.archive.id);
  };
  const auto source = [](const AutomationStoredDocument& d) {
    return JournalFiles::sourceFileName(d.sourceHash);
  };
  // The source appears under both names: recovery sets a .corrupt one aside and leaves the
  // original, since another document may share it.
  const auto recordAndSourceAside = [&](const AutomationStoredDocument& d) {
    return std::set<std::string>{record(d) + ".corrupt", source(d) + ".corrupt", source(d)};
  };
  const std::vector<Case> cases = {
      {"record cut in half", [&](const auto& d) { cut(root / record(d)); },
       [&](const auto& d) {
         // Its source goes aside with it where the half left still names it.
         const std::string half = test::fileText(root / (record(d) + ".corrupt"));
         // Whether the hash lies in the first half depends on how the record is laid out, so the
         // expectation is worked out from the file that was set aside.
         return half.find(d.sourceHash) != std::string::npos
                    ? recordAndSourceAside(d)
                    : std::set<std::string>{record(d) + ".corrupt", source(d)};
       }},
      {"record empty", [&](const auto& d) { test::writeText(root / record(d), ""); },
       [&](const auto& d) {
         // Nothing in an empty record names a source, so the image stays untouched under its own
         // name.
         return std::set<std::string>{record(d) + ".corrupt", source(d)};
       }},
      {"record random",
       [&](const auto& d) { test::writeText(root / record(d), "\x8f\x01 not json at all"); },
       [&](const auto& d) {
         return std::set<std::string>{record(d) + ".corrupt", source(d)};
       }},
      {"record of wrong types",
       [&](const auto& d) {
         // Parses as JSON but not as a document. The hash can still be read from it, and that is
         // enough to set the source aside as well.
         test::writeText(root / record(d), "{\"schema\":\"one\",\"sourceHash\":\"" + d.sourceHash +
                                               "\",\"archive\":[]}");
       },
       recordAndSourceAside},
      {"source cut in half", [&](const auto& d) { cut(root / source(d)); }, recordAndSourceAside},
      {"source missing", [&](const auto& d) { std::filesystem::remove(root / source(d)); },
       [&](const auto& d) { return std::set<std::string>{record(d) + ".corrupt"}; }},
      {"record is a link",
       [&](const auto& d) {
         // The content behind the link is intact, so being a link is the only thing wrong with it.
         // It is not followed, which is why the source it names is not set aside.
         const auto file = root / record(d);
         std::filesystem::rename(file, root.parent_path() / "moved.json");
         std::filesystem::create_symlink(root.parent_path() / "moved.json", file);
       },
       [&](const auto& d) {
         return std::set<std::string>{record(d) + ".corrupt", source(d)};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty place with the same journal object, which makes its folder
    // again on the next write.
    std::filesystem::remove_all(root);
    AutomationStoredDocument intact = saved(Qt::red);
    AutomationStoredDocument damaged = saved(Qt::blue);
    receiptFile("a.operation.json", kNow, std::nullopt);
    // A receipt cut off in the middle goes along in every case, so damage of two kinds is met in
    // one recovery.
    test::writeText(root / "b.operation.json", "{\"key\":\"b\",\"creat");
    c.damage(damaged);

    AutomationJournal::Recovery recovery;
    ASSERT_NO_THROW(recovery = recover());
    ASSERT_EQ(recovery.documents.size(), 1u);
    EXPECT_EQ(recovery.documents[0].document, intact);
    EXPECT_EQ(keys(recovery.operations), std::vector<std::string>{"a.operation.json"});
    // Worked out after the recovery, because the first case reads the .corrupt file that the
    // recovery makes.
    std::set<std::string> expected = c.kept(damaged);
    expected.insert(
        {record(intact), source(intact), "a.operation.json", "b.operation.json.corrupt"});
    EXPECT_EQ(folderNames(root), expected);

    // Met no more: the next recovery finds the same.
    ASSERT_NO_THROW(recovery = recover());
    EXPECT_EQ(recovery.documents.size(), 1u);
  }
}

}  // namespace
}  // namespace quillmark
