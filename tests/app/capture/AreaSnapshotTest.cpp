/*
 * Drives CaptureService::areaSnapshot() against a fake backend and a replaceable screen layout,
 * checking which displays are captured, in what order, and how a failure ends the whole snapshot.
 * Gates in the backend hold single display captures open, so a test can start a snapshot, run the
 * loop until nothing more can happen, and inspect the state half-way. Tests that need only the
 * final result run the loop to the end instead. Failures must come back as the matching error, and
 * several tests also check that no metadata is left behind.
 */
#include "app/capture/CaptureService.h"

#include "tests/app/capture/CaptureFakes.h"

#include <gtest/gtest.h>

namespace quillmark {
namespace {

using test::FakeCaptureBackend;
using test::screen;
using test::start;

using SnapshotResult = Expected<AreaCaptureSnapshot, CaptureFailure>;

// Screen 3 lies left of screen 1, so list order (1, 2, 3) differs from left-to-right order (3, 1,
// 2) and a test can tell them apart.
std::vector<ScreenDescription> threeScreens() {
  return {screen(1, Rect(0, 0, 100, 50), 1), screen(2, Rect(100, 0, 100, 50), 2),
          screen(3, Rect(-100, 0, 100, 50), 1)};
}

struct AreaFixture : ::testing::Test {
  TestLoop loop;
  test::InstalledScreens screens{threeScreens()};
  // Must stay declared before service, whose initializer uses it.
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  CaptureService service{backend};

  AreaFixture() {
    // Display 4 is known to the backend but absent from threeScreens(); a test adds it to the
    // layout later.
    backend->content.displays = {{1}, {2}, {3}, {4}};
    service.ownWindows = [] { return std::vector<OwnWindow>(); };
  }

  // Returns without waiting for the result, so the caller can open gates and run the loop in
  // steps.
  std::shared_ptr<test::Outcome<SnapshotResult>> begin() {
    return start<SnapshotResult>([&] { return service.areaSnapshot(); });
  }
  SnapshotResult snapshot() {
    return test::runToEnd<SnapshotResult>(loop, [&] { return service.areaSnapshot(); });
  }
};

TEST_F(AreaFixture, CapturesTwoAtATimeAndKeepsDisplayOrder) {
  for (std::uint32_t id : {1u, 2u, 3u}) backend->displayGates[id].close();
  auto outcome = begin();
  loop.runUntilIdle();
  // The first pair runs together; the third waits for it.
  ASSERT_EQ(backend->displayRequests.size(), 2u);
  // Opening the second display first shows that a single free slot is not enough: display 3 starts
  // only once both of the pair are done.
  backend->displayGates[2].open();
  loop.runUntilIdle();
  EXPECT_EQ(backend->displayRequests.size(), 2u);
  backend->displayGates[1].open();
  loop.runUntilIdle();
  ASSERT_EQ(backend->displayRequests.size(), 3u);
  backend->displayGates[3].open();
  loop.runUntilIdle();
  ASSERT_TRUE(outcome->value && outcome->value->hasValue());
  EXPECT_EQ(backend->mostInFlight, 2);
  const AreaCaptureSnapshot& snapshot = **outcome->value;
  ASSERT_EQ(snapshot.frames.size(), 3u);
  EXPECT_EQ(snapshot.frames[0].display.id, 1u);
  EXPECT_EQ(snapshot.frames[1].display.id, 2u);
  EXPECT_EQ(snapshot.frames[2].display.id, 3u);
  // 100 × 50 points at density 2 give 200 × 100 pixels.
  EXPECT_EQ(snapshot.frames[1].image.size(), QSize(200, 100));
  // Display 2 starts at x = 100 in the layout, yet its source rectangle starts at 0: it is
  // relative to the display itself.
  EXPECT_EQ(backend->displayRequests[1].sourceRect, Rect(0, 0, 100, 50));
  EXPECT_TRUE(snapshot.isCurrent());
}

TEST_F(AreaFixture, AFailureCancelsItsPartnerAndStartsNoLaterPair) {
  // Keeps the partner pending while display 1 fails, so cancellation and completion can be
  // observed separately.
  backend->displayGates[2].close();
  backend->displayFailures.emplace(1, PlatformCaptureError{"Stream", 7, "failed"});
  auto outcome = begin();
  loop.runUntilIdle();
  ASSERT_EQ(backend->displayTokens.size(), 2u);
  EXPECT_TRUE(backend->displayTokens[1].isCancelled());
  // The partner is awaited before the failure is reported.
  EXPECT_FALSE(outcome->value.has_value());
  backend->displayGates[2].open();
  loop.runUntilIdle();
  ASSERT_TRUE(outcome->value && !outcome->value->hasValue());
  EXPECT_EQ(outcome->value->error(), CaptureFailure(PlatformCaptureError{"Stream", 7, "failed"}));
  EXPECT_EQ(backend->displayRequests.size(), 2u);
  EXPECT_FALSE(service.metadata().value().has_value());
}

TEST_F(AreaFixture, TheBudgetIsCheckedBeforeAnythingIsRead) {
  // At density 2 one such display takes 6016 × 3384 pixels × 4 bytes = 81,432,576 bytes, so three
  // fit the limit and four exceed it.
  const Rect big(0, 0, 3008, 1692);
  auto displays = [&](int count) {
    std::vector<ScreenDescription> list;
    for (int index = 0; index < count; ++index) {
      list.push_back(screen(index + 1, big.offsetBy(3008.0 * index, 0), 2));
    }
    return list;
  };
  screens.set(displays(4));  // 325,730,304 bytes
  SnapshotResult refused = snapshot();
  ASSERT_FALSE(refused.hasValue());
  EXPECT_EQ(refused.error(), CaptureFailure(RenderError::allocation));
  EXPECT_EQ(backend->loads, 0);
  EXPECT_TRUE(backend->displayRequests.empty());

  screens.set(displays(3));  // 244,297,728 bytes
  SnapshotResult accepted = snapshot();
  ASSERT_TRUE(accepted.hasValue());
  EXPECT_EQ(accepted->frames.size(), 3u);
  EXPECT_EQ(CaptureService::areaSnapshotByteLimit(), 268'435'456);
}

TEST_F(AreaFixture, ASecondSnapshotReusesTheContent) {
  SnapshotResult first = snapshot();
  ASSERT_TRUE(first.hasValue()) << first.error().description();
  SnapshotResult second = snapshot();
  ASSERT_TRUE(second.hasValue()) << second.error().description();
  EXPECT_EQ(backend->loads, 1);
  // Only the content is reused; the three displays are captured anew each time.
  EXPECT_EQ(backend->displayRequests.size(), 6u);
}

TEST_F(AreaFixture, ADisplayAddedMeanwhileFailsTheSnapshot) {
  backend->duringDisplayCapture = [&] {
    // The first three screens stay as they were, so the extra one alone makes the layout differ.
    auto list = threeScreens();
    list.push_back(screen(4, Rect(0, 50, 100, 50), 1));
    screens.set(list);
  };
  SnapshotResult result = snapshot();
  ASSERT_FALSE(result.hasValue());
  EXPECT_EQ(result.error(), CaptureFailure(CaptureError::display));
  EXPECT_FALSE(service.metadata().value().has_value());
}

TEST_F(AreaFixture, AnImageOnePixelShortFailsTheSnapshot) {
  backend->shortBy = 1;
  SnapshotResult result = snapshot();
  ASSERT_FALSE(result.hasValue());
  EXPECT_EQ(result.error(), CaptureFailure(CaptureError::display));
  EXPECT_FALSE(service.metadata().value().has_value());
}

TEST_F(AreaFixture, WithoutPermissionOrDisplaysNothingIsCaptured) {
  backend->permitted = false;
  SnapshotResult denied = snapshot();
  ASSERT_FALSE(denied.hasValue());
  EXPECT_EQ(denied.error(), CaptureFailure(CaptureError::permission));
  // Permission is restored so that the second refusal can come only from the empty layout.
  backend->permitted = true;
  screens.set({});
  SnapshotResult none = snapshot();
  ASSERT_FALSE(none.hasValue());
  EXPECT_EQ(none.error(), CaptureFailure(CaptureError::display));
  EXPECT_TRUE(backend->displayRequests.empty());
}

}  // namespace
}  // namespace quillmark
