/*
 * Checks how the controller keeps one editor current and the earlier ones retained, and how their
 * documents survive into the next run through a journal folder. Each test builds a fresh fixture,
 * presents pictures through the controller and drains the loop before checking, because the work
 * runs as tasks on it. Results are read from the retained order, the number of record files and
 * the last-capture store. A relaunch is played by replacing the controller while the fixture's
 * journal, folder and store stay.
 */
#include "ShellTestSupport.h"
#include "app/automation/workspace/AutomationJournal.h"
#include "app/editor/EditorWindow.h"
#include "app/editor/EditorWindowController.h"
#include "app/model/CaptureDocument.h"
#include "app/model/ImageRef.h"
#include "app/model/LastCaptureStore.h"
#include "app/settings/AppSettings.h"
#include "app/shell/AppController.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "platform/window/ActivationPolicy.h"
#include "shared/automation/AutomationFailure.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <exception>

namespace quillmark {
namespace {

// Member order matters twice. Each initializer uses members above it: the journal needs the
// folder, the controller needs settings, store and journal. Destruction runs backwards, so the
// controller goes first, then the deferred deletions are flushed, and the loop goes last.
struct RetainedFixture {
  TestLoop loop;
  test::DeferredDeletions deferredDeletions;
  std::filesystem::path folder = test::makeTemporaryFolder("retained") / "RetainedEditors";
  std::shared_ptr<AutomationJournal> journal = std::make_shared<AutomationJournal>(folder);
  // The fixture's own address in the name keeps fixtures alive at the same time from sharing
  // defaults.
  UserDefaults defaults{"retained-test-" + std::to_string(reinterpret_cast<std::uintptr_t>(this))};
  AppSettings settings{defaults};
  // The encoder ignores its image and always succeeds with fixed bytes, so no test depends on real
  // PNG encoding here.
  std::shared_ptr<LastCaptureStore> store = LastCaptureStore::make(std::nullopt, [](const QImage&) {
    return Expected<QByteArray, std::string>(QByteArray("png"));
  });
  std::unique_ptr<AppController> controller = makeController();
  int presented = 0;

  // Also called by the relaunch tests: a second controller gets the same journal and store, so it
  // meets what the first one left.
  std::unique_ptr<AppController> makeController() {
    auto made = std::make_unique<AppController>(
        &settings, store, std::make_unique<test::NullHotKeyService>(), journal);
    // Counts the call and still presents the editor. The lambda holds the fixture's address, so
    // the fixture must stay in place while the controller lives.
    made->presentEditor = [this](EditorWindowController& editor) {
      ++presented;
      editor.present();
    };
    return made;
  }

  // Drains the whole loop, not just this task, and rethrows what the task threw, which the
  // conflict test relies on.
  void run(Task<> task) { test::runToEnd(loop, std::move(task)); }
};

TEST(RetainedEditors, PresentingRetainsTheCurrentEditorAndSavesBoth) {
  RetainedFixture fixture;
  auto& controller = *fixture.controller;
  const auto first = test::picture(Qt::red);
  const auto second = test::picture(Qt::blue);
  fixture.run(controller.presentDocument(first));
  EXPECT_EQ(test::documentRecordCount(fixture.folder), 0u)
      << "a lone document is the last capture's";
  fixture.run(controller.presentDocument(second));
  EXPECT_EQ(&controller.editor()->captureDocument(), second.get());
  EXPECT_EQ(controller.retainedOrder(), std::vector<Uuid>{first->id()});
  EXPECT_EQ(controller.openEditorCount(), 2u);
  // The count goes from 0 straight to 2: the second presentation also causes the first document to
  // be saved.
  EXPECT_EQ(test::documentRecordCount(fixture.folder), 2u);

  // Presenting the retained one swaps them.
  fixture.run(controller.presentDocument(first));
  EXPECT_EQ(&controller.editor()->captureDocument(), first.get());
  EXPECT_EQ(controller.retainedOrder(), std::vector<Uuid>{second->id()});
  EXPECT_EQ(fixture.store->trackedDocument(), first);
}

TEST(RetainedEditors, FocusAndCloseFollowTheRetainedOrder) {
  RetainedFixture fixture;
  auto& controller = *fixture.controller;
  const auto a = test::picture(Qt::red), b = test::picture(Qt::green), c = test::picture(Qt::blue);
  // Leaves c current with a and b retained, oldest first.
  for (const auto& document : {a, b, c}) fixture.run(controller.presentDocument(document));
  EXPECT_EQ(controller.retainedOrder(), (std::vector<Uuid>{a->id(), b->id()}));

  // With c current and [a, b] retained, focusing a takes it out of the list and appends the
  // displaced c, giving [b, c].
  controller.focusEditor(controller.retainedEditor(a->id()));
  fixture.loop.runUntilIdle();
  EXPECT_EQ(&controller.editor()->captureDocument(), a.get());
  EXPECT_EQ(controller.retainedOrder(), (std::vector<Uuid>{b->id(), c->id()}));
  controller.focusEditor(controller.editor());  // the current one: nothing changes
  EXPECT_EQ(controller.retainedOrder(), (std::vector<Uuid>{b->id(), c->id()}));

  // Closing a retained editor keeps the current one.
  controller.retainedEditor(b->id())->window()->close();
  fixture.loop.runUntilIdle();
  EXPECT_EQ(&controller.editor()->captureDocument(), a.get());
  EXPECT_EQ(controller.retainedOrder(), std::vector<Uuid>{c->id()});

  // Closing the current one brings back the most recently retained.
  const int shown = fixture.presented;
  controller.editor()->window()->close();
  fixture.loop.runUntilIdle();
  ASSERT_TRUE(controller.editor());
  EXPECT_EQ(&controller.editor()->captureDocument(), c.get());
  // Counted from just before the close, so the editor brought back went through the present hook
  // exactly once.
  EXPECT_EQ(fixture.presented, shown + 1);
  controller.editor()->window()->close();
  fixture.loop.runUntilIdle();
  EXPECT_FALSE(controller.editor());
  EXPECT_EQ(ActivationPolicyPort::shared().policy(), ActivationPolicy::accessory);
}

TEST(RetainedEditors, TheDocumentsSubmenuRestoresRetainedAndRecoveredDocuments) {
  RetainedFixture fixture;
  auto& controller = *fixture.controller;
  const auto a = test::picture(Qt::red), b = test::picture(Qt::blue);
  fixture.run(controller.presentDocument(a));
  fixture.run(controller.presentDocument(b));
  const auto recovered = test::picture(Qt::green);
  // Placed in the map by hand, keyed by the identifier's text, so this test needs no earlier run.
  controller.recoveredDocuments()[QString::fromStdString(recovered->id().string())] = recovered;

  // Three identifiers with nothing to restore: malformed text, the current editor's own, and one
  // nobody has. Each must leave b current.
  for (const QString& ignored :
       {QStringLiteral("not an id"), QString::fromStdString(b->id().string()),
        QString::fromStdString(Uuid::random().string())}) {
    controller.restoreRetainedEditor(ignored);
    fixture.loop.runUntilIdle();
    EXPECT_EQ(&controller.editor()->captureDocument(), b.get());
  }
  controller.restoreRetainedEditor(QString::fromStdString(a->id().string()));
  fixture.loop.runUntilIdle();
  EXPECT_EQ(&controller.editor()->captureDocument(), a.get());
  controller.restoreRetainedEditor(QString::fromStdString(recovered->id().string()));
  fixture.loop.runUntilIdle();
  EXPECT_EQ(&controller.editor()->captureDocument(), recovered.get());
  EXPECT_TRUE(controller.recoveredDocuments().empty()) << "opened, no longer recovered";
  EXPECT_EQ(controller.openEditorCount(), 3u);
}

TEST(RetainedEditors, AnotherDocumentUnderTheSameIdentifierIsAConflict) {
  RetainedFixture fixture;
  auto& controller = *fixture.controller;
  const auto shown = test::picture(Qt::red);
  fixture.run(controller.presentDocument(shown));
  QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  CaptureDocument::Setup setup{ImageRef::make(std::move(image))};
  // A separate document object with a different image, but the identifier of the one already
  // shown.
  setup.id = shown->id();
  try {
    fixture.run(controller.presentDocument(CaptureDocument::make(std::move(setup))));
    // Reached only if nothing was thrown. Another exception type would escape the catch and fail
    // the test too.
    ADD_FAILURE() << "no conflict";
  } catch (const AutomationFailure& failure) {
    EXPECT_EQ(failure.code, "DOCUMENT_CONFLICT");
  }
  EXPECT_EQ(&controller.editor()->captureDocument(), shown.get());
}

TEST(RetainedEditors, TheNextLaunchRecoversTheRetainedDocumentsButNotTheLastCapture) {
  RetainedFixture fixture;
  const auto kept = test::picture(Qt::red);
  const auto current = test::picture(Qt::blue);
  fixture.run(fixture.controller->presentDocument(kept));
  fixture.run(fixture.controller->presentDocument(current));
  fixture.controller.reset();
  fixture.loop.runUntilIdle();

  fixture.controller = fixture.makeController();
  // Marks the current document as the last capture before recovery runs, so of the two presented
  // only the other is expected back.
  fixture.store->track(current);
  fixture.run(fixture.controller->recoverRetainedEditors());
  const auto& recovered = fixture.controller->recoveredDocuments();
  ASSERT_EQ(recovered.size(), 1u);
  const auto& document = recovered.begin()->second;
  EXPECT_EQ(document->id(), kept->id());
  // Reading a pixel shows that the picture came back, not just its identifier.
  EXPECT_EQ(document->image().image().pixelColor(0, 0), QColor(Qt::red));
}

TEST(RetainedEditors, AQuitBeforeTheLaunchRecoveredKeepsTheLastRunsDocuments) {
  RetainedFixture fixture;
  const auto kept = test::picture(Qt::red);
  const auto other = test::picture(Qt::green);
  const auto current = test::picture(Qt::blue);
  fixture.run(fixture.controller->presentDocument(kept));
  fixture.run(fixture.controller->presentDocument(other));
  fixture.run(fixture.controller->presentDocument(current));
  fixture.controller.reset();
  fixture.loop.runUntilIdle();
  ASSERT_EQ(test::documentRecordCount(fixture.folder), 3u);

  // The next run shows two documents and is asked to quit before its launch
  // task has recovered anything: saving must not take the old records for stale.
  fixture.controller = fixture.makeController();
  fixture.controller->openEditor(test::picture(Qt::yellow));
  // The second document pushes the yellow one into the retained list, so this run has editors of
  // its own to save.
  fixture.run(fixture.controller->presentDocument(test::picture(Qt::cyan)));
  // The outer optional tells whether the task finished, the inner one is its answer. A quit that
  // never completes therefore can't pass for an empty answer.
  std::optional<std::optional<QString>> answer;
  startTask([&]() -> Task<> { answer = co_await fixture.controller->prepareToQuit(); });
  fixture.loop.runUntilIdle();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(*answer, std::nullopt);
  // The test never calls recovery itself, yet after the quit request the three old documents are
  // in the map.
  EXPECT_EQ(fixture.controller->recoveredDocuments().size(), 3u);
  EXPECT_EQ(test::documentRecordCount(fixture.folder), 5u) << "the three kept, and both new ones";
}

}  // namespace
}  // namespace quillmark
