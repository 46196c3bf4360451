/*
 * Checks the service's permission state, its cache of shareable content and the way it reports
 * failures. Most tests set the fake backend or the screen list, read through the service and then
 * compare the number of loads, the reported error and what is left in metadata(). The cache, the
 * proof of access and the screen layout are tied together: a successful read fills the first two,
 * a failure empties the cache, and a changed layout makes the cached content unusable.
 */
#include "app/capture/CaptureService.h"

#include "tests/app/capture/CaptureFakes.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quillmark {
namespace {

using test::FakeCaptureBackend;
using test::screen;
using test::start;

using ContentResult = Expected<ShareableContent, CaptureFailure>;
using VoidResult = Expected<void, CaptureFailure>;

// Domain and code together mark the user's refusal; the tests below change one of them at a time
// to show that neither is enough alone.
const CaptureFailure declinedFailure =
    PlatformCaptureError{std::string(screenCaptureErrorDomain), userDeclinedCode, "declined"};

struct ServiceFixture : ::testing::Test {
  TestLoop loop;
  test::InstalledScreens screens{{screen(1, Rect(0, 0, 1440, 900), 2)}};
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  CaptureService service{backend};

  ServiceFixture() {
    backend->content.displays = {{1}};
    service.ownWindows = [] { return std::vector<OwnWindow>(); };
  }

  // False lets the service answer from its cache, true makes it load again. The task must finish
  // within one run of the loop, so tests that hold a gate use start() instead.
  ContentResult read(bool forceRefresh) {
    return test::runToEnd<ContentResult>(loop,
                                         [&] { return service.shareableContent(forceRefresh); });
  }
};

TEST_F(ServiceFixture, WithoutPermissionPrepareReadsNothing) {
  backend->permitted = false;
  EXPECT_FALSE(service.hasPermission());
  auto outcome = start<VoidResult>([&] { return service.prepareCapture(false); });
  loop.runUntilIdle();
  ASSERT_TRUE(outcome->value && !outcome->value->hasValue());
  EXPECT_EQ(outcome->value->error(), CaptureFailure(CaptureError::permission));
  EXPECT_EQ(backend->loads, 0);
}

// The backend denies permission throughout, yet its load succeeds. That success outweighs the
// denied check until a load fails with the declined code, which withdraws the proof and empties
// the cache.
TEST_F(ServiceFixture, ASuccessfulReadProvesAccessUntilAPermissionError) {
  backend->permitted = false;
  ASSERT_TRUE(read(true).hasValue());
  EXPECT_TRUE(service.hasPermission());
  EXPECT_TRUE(service.verifiedThisSession());

  backend->loadFailure = declinedFailure;
  ContentResult failed = read(true);
  ASSERT_FALSE(failed.hasValue());
  EXPECT_EQ(failed.error(), CaptureFailure(CaptureError::permission));
  EXPECT_FALSE(service.hasPermission());
  EXPECT_FALSE(service.metadata().value().has_value());
}

TEST_F(ServiceFixture, AsksForPermissionOnceARunAndNeverWhenKnown) {
  service.requestPermissionIfNeeded();
  EXPECT_EQ(backend->permissionRequests, 0);  // allowed already

  backend->permitted = false;
  for (int round = 0; round < 3; ++round) service.requestPermissionIfNeeded();
  EXPECT_EQ(backend->permissionRequests, 1);
  EXPECT_TRUE(service.requestedPermission());

  // A second service has its own record of having asked, so the unchanged count of 1 comes from
  // its successful read and not from the request made above.
  CaptureService fresh{backend};
  fresh.ownWindows = service.ownWindows;
  auto outcome = start<ContentResult>([&] { return fresh.shareableContent(false); });
  loop.runUntilIdle();
  fresh.requestPermissionIfNeeded();  // verified this session
  EXPECT_EQ(backend->permissionRequests, 1);
}

// The load count tells reuse from reading: 1 after two plain reads, 3 after two forced ones, 4
// after the density changed, and one more for each plain read while our visible window is missing
// from the content.
TEST_F(ServiceFixture, ReusesContentOnlyForTheSameLayoutWithOwnWindowsListed) {
  ASSERT_TRUE(read(false).hasValue());
  ASSERT_TRUE(read(false).hasValue());
  EXPECT_EQ(backend->loads, 1);

  ASSERT_TRUE(read(true).hasValue());
  ASSERT_TRUE(read(true).hasValue());
  EXPECT_EQ(backend->loads, 3);

  screens.set({screen(1, Rect(0, 0, 1440, 900), 1)});
  ASSERT_TRUE(read(false).hasValue());
  EXPECT_EQ(backend->loads, 4);

  // One of our windows came on screen and the content does not list us.
  service.ownWindows = [] { return std::vector<OwnWindow>{{Rect(10, 10, 300, 200), true, 1, 0}}; };
  ASSERT_TRUE(read(false).hasValue());
  EXPECT_EQ(backend->loads, 5);
  ASSERT_TRUE(read(false).hasValue());
  EXPECT_EQ(backend->loads, 6);
  // Listed now: reused again.
  backend->content.applications = {{static_cast<std::int32_t>(getpid()), "Quillmark"}};
  // Changing the backend does not alter what the service has cached, so this read still loads (7)
  // and the next one is the first to be reused.
  ASSERT_TRUE(read(false).hasValue());
  ASSERT_TRUE(read(false).hasValue());
  EXPECT_EQ(backend->loads, 7);
}

TEST_F(ServiceFixture, OwnWindowsThatDoNotCountForTheRefresh) {
  // Fills the cache with content that does not list us; otherwise there would be nothing for the
  // rows to be checked against.
  ASSERT_TRUE(read(false).hasValue());
  // Each row differs in one field from the window that forces a refresh in the test above.
  const OwnWindow rows[] = {
      {Rect(10, 10, 300, 200), false, 1, 0},  // hidden
      {Rect(10, 10, 300, 200), true, 0, 0},   // transparent
      {Rect(10, 10, 300, 200), true, 1, CaptureService::statusWindowLevel},
      {Rect(5000, 5000, 300, 200), true, 1, 0},  // on no screen
  };
  for (const OwnWindow& row : rows) {
    // The row is captured by value because the service keeps the function beyond this statement.
    service.ownWindows = [row] { return std::vector<OwnWindow>{row}; };
    EXPECT_FALSE(service.cachedContentMissesOwnWindows());
  }
}

TEST_F(ServiceFixture, InvalidationDuringALoadLosesTheGenerationRace) {
  backend->loadGate.close();
  auto outcome = start<ContentResult>([&] { return service.shareableContent(false); });
  loop.runUntilIdle();
  // The load must already be waiting at the gate, or the invalidation would come before it and
  // there would be no race.
  ASSERT_EQ(backend->loadGate.waiting(), 1u);
  service.invalidateContent();
  backend->loadGate.open();
  loop.runUntilIdle();
  // The load itself succeeds, but it began before the invalidation, so its content is neither
  // returned nor stored.
  ASSERT_TRUE(outcome->value && !outcome->value->hasValue());
  EXPECT_EQ(outcome->value->error(), CaptureFailure(CaptureError::display));
  EXPECT_FALSE(service.metadata().value().has_value());
  EXPECT_FALSE(service.metadata().layout().has_value());
}

// The second screen appears while the load is running, so the content belongs to a layout that no
// longer matches the screens.
TEST_F(ServiceFixture, ALayoutChangedWhileReadingFailsAndEmptiesTheCache) {
  backend->duringLoad = [&] {
    screens.set({screen(1, Rect(0, 0, 1440, 900), 2), screen(2, Rect(1440, 0, 800, 600))});
  };
  ContentResult result = read(false);
  ASSERT_FALSE(result.hasValue());
  EXPECT_EQ(result.error(), CaptureFailure(CaptureError::display));
  EXPECT_FALSE(service.metadata().value().has_value());
}

TEST_F(ServiceFixture, FailureRuleMapsPermissionAndPassesTheRestOn) {
  struct Row {
    CaptureFailure loaded;
    CaptureFailure reported;
    bool verifiedAfter;
  };
  // Same code as a refusal but in a foreign domain, so it must pass through unchanged and leave
  // the proof of access alone.
  const CaptureFailure other = PlatformCaptureError{"SomeDomain", userDeclinedCode, "other"};
  const CaptureFailure stream =
      PlatformCaptureError{std::string(screenCaptureErrorDomain), -3802, "x"};
  const Row rows[] = {
      {declinedFailure, CaptureError::permission, false},
      {CaptureError::permission, CaptureError::permission, false},
      {other, other, true},
      {stream, stream, true},
      {RenderError::allocation, RenderError::allocation, true},
  };
  // Each row starts with a successful read, since an earlier permission row has withdrawn the
  // proof of access and the cache must be full to be seen emptied.
  for (const Row& row : rows) {
    backend->loadFailure.reset();
    ASSERT_TRUE(read(true).hasValue());
    backend->loadFailure = row.loaded;
    ContentResult result = read(true);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), row.reported);
    EXPECT_EQ(service.verifiedThisSession(), row.verifiedAfter);
    // The cache is emptied after any of these failures, while the proof of access goes just for
    // the permission ones.
    EXPECT_FALSE(service.metadata().value().has_value());
  }
}

TEST(CaptureServiceIsPermissionError, KnowsTheDeclinedCodeOnlyInItsDomain) {
  EXPECT_TRUE(CaptureService::isPermissionError(declinedFailure));
  EXPECT_TRUE(CaptureService::isPermissionError(CaptureError::permission));
  EXPECT_FALSE(CaptureService::isPermissionError(
      PlatformCaptureError{"NSCocoaErrorDomain", userDeclinedCode, ""}));
  EXPECT_FALSE(CaptureService::isPermissionError(CaptureError::display));
}

// Two calls give two loads, unlike plain reads, which would reuse the first result.
TEST_F(ServiceFixture, VerifyPermissionAlwaysReadsAfresh) {
  for (int round = 0; round < 2; ++round) {
    auto outcome = start<VoidResult>([&] { return service.verifyPermission(); });
    loop.runUntilIdle();
    ASSERT_TRUE(outcome->value && outcome->value->hasValue());
  }
  EXPECT_EQ(backend->loads, 2);
}

}  // namespace
}  // namespace quillmark
