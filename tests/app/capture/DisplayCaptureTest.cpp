/*
 * Checks capturing a global rectangle, which may span displays of different density, and capturing
 * a single window, along with the rules for window sizes and for picking the frontmost window. The
 * fixtures run a capture to its end against the fake backend, whose recorded requests show how a
 * rectangle was split and whether a refusal came before any capture. Failures also have side
 * effects on the service, so several tests look at its cache and its proof of access afterwards.
 * The last two tests call static functions and need neither loop nor backend.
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

using ImageResult = Expected<CapturedImage, CaptureFailure>;
const std::int32_t ownPID = static_cast<std::int32_t>(getpid());

// The displays meet at x = 100 and are 50 points high. Application 4242 is there so that a test
// can tell leaving out our windows from leaving out everyone's.
struct RectFixture : ::testing::Test {
  TestLoop loop;
  // A 1× display left of a 2× one.
  test::InstalledScreens screens{
      {screen(1, Rect(0, 0, 100, 50), 1), screen(2, Rect(100, 0, 100, 50), 2)}};
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  CaptureService service{backend};

  RectFixture() {
    backend->content.displays = {{1}, {2}};
    backend->content.applications = {{ownPID, "Quillmark"}, {4242, "Other"}};
    service.ownWindows = [] { return std::vector<OwnWindow>(); };
  }

  ImageResult capture(Rect rect) {
    return test::runToEnd<ImageResult>(loop, [&] { return service.captureRect(rect); });
  }
};

TEST_F(RectFixture, AWholeScreenComesBackAsCapturedWithoutOurWindows) {
  // The rectangle is display 2's frame in global coordinates. The request is relative to the
  // display, so it starts at 0, and 100 by 50 points at density 2 give 200 by 100 pixels.
  ImageResult result = capture(Rect(100, 0, 100, 50));
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(result->scale, 2);
  EXPECT_EQ(result->image.size(), QSize(200, 100));
  ASSERT_EQ(backend->displayRequests.size(), 1u);
  const DisplayCaptureRequest& request = backend->displayRequests[0];
  EXPECT_EQ(request.displayID, 2u);
  EXPECT_EQ(request.sourceRect, Rect(0, 0, 100, 50));
  EXPECT_EQ(request.excludedProcesses, std::vector<std::int32_t>{ownPID});
}

TEST_F(RectFixture, ARectangleAcrossDensitiesIsCapturedAtTheLargestAndComposited) {
  // y from 10 to 30 (y up): 20 points from the top of each display.
  ImageResult result = capture(Rect(90, 10, 20.25, 20));
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(result->scale, 2);
  // 20.25 * 2 = 40.5 pixels, rounded to 41, and 20 * 2 = 40.
  EXPECT_EQ(result->image.size(), QSize(41, 40));
  ASSERT_EQ(backend->displayRequests.size(), 2u);
  EXPECT_EQ(backend->displayRequests[0].sourceRect, Rect(90, 20, 10, 20));
  // Display 1 has density 1 but is asked for 10 * 2 = 20 pixels, so that its part fits the shared
  // scale without resizing.
  EXPECT_EQ(backend->displayRequests[0].width, 20);
  EXPECT_EQ(backend->displayRequests[1].sourceRect, Rect(0, 20, 10.25, 20));
  // 20.5 pixels rounds half away from zero.
  EXPECT_EQ(backend->displayRequests[1].width, 21);
  // One sample from each part: the second begins at pixel column 20.
  EXPECT_EQ(result->image.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(result->image.pixelColor(30, 35), QColor(Qt::red));
}

TEST_F(RectFixture, RefusesWhatIsTooSmallOffScreenOrTooLarge) {
  struct Row {
    Rect rect;
    CaptureFailure failure;
  };
  // A side under 2 points, or no overlap with a display, counts as empty. The last row does
  // overlap the displays and would be small if cut to them, so the size limit is applied to the
  // whole rectangle.
  const Row rows[] = {
      {Rect(10, 10, 1.9, 20), CaptureError::empty},
      {Rect(10, 10, 20, 1.9), CaptureError::empty},
      {Rect(500, 500, 30, 30), CaptureError::empty},
      {Rect(0, 0, 200, 3000000), RenderError::allocation},
  };
  for (const Row& row : rows) {
    ImageResult result = capture(row.rect);
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error(), row.failure);
  }
  EXPECT_TRUE(backend->displayRequests.empty());
}

// Display 2 is an installed screen but absent from the content. The cached content is then of no
// use for it, so it is dropped and the next read loads again.
TEST_F(RectFixture, AScreenMissingFromTheContentEmptiesTheCache) {
  backend->content.displays = {{1}};
  ImageResult result = capture(Rect(150, 10, 20, 20));
  ASSERT_FALSE(result.hasValue());
  EXPECT_EQ(result.error(), CaptureFailure(CaptureError::display));
  EXPECT_FALSE(service.metadata().value().has_value());
}

// A refusal reported by the capture itself is treated like one from a load: it is mapped to the
// permission error, and both the cache and the proof of access are lost.
TEST_F(RectFixture, AFailedDisplayCapturePassesTheFailureRule) {
  backend->displayFailures.emplace(
      2, PlatformCaptureError{std::string(screenCaptureErrorDomain), userDeclinedCode, ""});
  ImageResult result = capture(Rect(150, 10, 20, 20));
  ASSERT_FALSE(result.hasValue());
  EXPECT_EQ(result.error(), CaptureFailure(CaptureError::permission));
  EXPECT_FALSE(service.verifiedThisSession());
  EXPECT_FALSE(service.metadata().value().has_value());
}

struct WindowFixture : RectFixture {
  // The owner is the process the caller expects the window to belong to; without one, no
  // particular owner is required.
  ImageResult window(std::uint32_t id, std::optional<std::int32_t> owner) {
    return test::runToEnd<ImageResult>(loop, [&] { return service.captureWindow(id, owner); });
  }
};

TEST_F(WindowFixture, CapturesAnotherApplicationsWindowAtItsScale) {
  backend->content.windows = {{7, Rect(10, 10, 300.25, 200), "Doc", true, 4242, 2}};
  // The scale comes from the window's own last field: 300.25 * 2 = 600.5 rounds to 601, and 200 *
  // 2 = 400.
  ImageResult result = window(7, 4242);
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(result->scale, 2);
  EXPECT_EQ(result->image.size(), QSize(601, 400));
  EXPECT_TRUE(service.verifiedThisSession());
  EXPECT_TRUE(service.metadata().value().has_value());
}

TEST_F(WindowFixture, RefusesGoneHiddenForeignAndOwnWindows) {
  backend->content.windows = {
      {7, Rect(10, 10, 300, 200), "Doc", true, 4242, 1},
      {8, Rect(10, 10, 300, 200), "Hidden", false, 4242, 1},
      {9, Rect(10, 10, 300, 200), "Ours", true, ownPID, 1},
      {10, Rect(10, 10, 1.5, 200), "Thin", true, 4242, 1},
      {11, Rect(10, 10, 300, 200), "Orphan", true, std::nullopt, 1},
  };
  struct Row {
    std::uint32_t id;
    std::optional<std::int32_t> owner;
  };
  // In order: an unknown number, hidden, ours, a different owner than expected, too thin, and no
  // owner where one is expected. They share one error, and each refusal empties the cache.
  const Row rows[] = {{99, std::nullopt}, {8, std::nullopt},  {9, std::nullopt},
                      {7, 5151},          {10, std::nullopt}, {11, 4242}};
  for (const Row& row : rows) {
    ImageResult result = window(row.id, row.owner);
    ASSERT_FALSE(result.hasValue()) << row.id;
    EXPECT_EQ(result.error(), CaptureFailure(CaptureError::window));
    EXPECT_FALSE(service.metadata().value().has_value());
  }
  EXPECT_TRUE(backend->windowRequests.empty());
}

TEST(CaptureServiceWindowConfiguration, SizesAndRefusals) {
  // A row sets either pixels or failure, never both; the loop relies on it when it dereferences
  // failure.
  struct Row {
    double width, height, scale;
    std::optional<std::pair<std::int64_t, std::int64_t>> pixels;
    std::optional<CaptureFailure> failure;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The minimum is 2 points, not pixels: 1.99 is refused although it would give about 4 pixels at
  // scale 2. 1e300 * 1e300 overflows to infinity and is a window error, while 20000 * 20000, a
  // finite 400 million pixels, is an allocation error.
  const Row rows[] = {
      {300.25, 200, 2, std::pair<std::int64_t, std::int64_t>{601, 400}, std::nullopt},
      {2, 2, 1, std::pair<std::int64_t, std::int64_t>{2, 2}, std::nullopt},
      {1.99, 100, 2, std::nullopt, CaptureError::window},
      {100, 100, 0, std::nullopt, CaptureError::window},
      {100, 100, nan, std::nullopt, CaptureError::window},
      {100, 100, -1, std::nullopt, CaptureError::window},
      {1e300, 100, 1e300, std::nullopt, CaptureError::window},
      {20000, 20000, 1, std::nullopt, RenderError::allocation},
  };
  for (const Row& row : rows) {
    auto result = CaptureService::windowConfiguration(row.width, row.height, row.scale);
    if (row.pixels) {
      ASSERT_TRUE(result.hasValue());
      EXPECT_EQ(result->width, row.pixels->first);
      EXPECT_EQ(result->height, row.pixels->second);
    } else {
      ASSERT_FALSE(result.hasValue());
      EXPECT_EQ(result.error(), *row.failure);
    }
  }
}

// Gives an entry that qualifies, so that a test can spoil one field and know what caused the
// refusal.
WindowListEntry entry(std::int64_t number, std::int64_t owner) {
  WindowListEntry window;
  window.number = number;
  window.ownerPID = owner;
  window.layer = 0;
  window.onScreen = true;
  window.alpha = 1;
  window.bounds = Rect(0, 0, 300, 200);
  return window;
}

// The first qualifying entry wins, so the order of the list matters. Entries 1 to 6 and the one
// numbered 0 each have a single flaw; 8 and 9 are sound and differ in their owner.
TEST(CaptureServiceFrontmostWindow, SkipsWhatCannotBeCaptured) {
  const std::int32_t own = 100;
  std::vector<WindowListEntry> list;
  list.push_back(entry(1, own));  // ours
  list.push_back(entry(2, 300));  // layer 3
  list.back().layer = 3;
  list.push_back(entry(3, 300));  // transparent
  list.back().alpha = 0;
  list.push_back(entry(4, 300));  // too small
  list.back().bounds = Rect(0, 0, 1, 100);
  list.push_back(entry(5, 300));  // off screen
  list.back().onScreen = false;
  list.push_back(entry(6, 300));  // no layer
  list.back().layer.reset();
  list.push_back(entry(0, 300));  // no number
  list.push_back(entry(8, 400));  // another application
  list.push_back(entry(9, 300));  // the one
  EXPECT_EQ(CaptureService::frontmostWindow(list, 300, own), 9u);
  // Without a frontmost application, or with us frontmost, any other qualifies.
  EXPECT_EQ(CaptureService::frontmostWindow(list, std::nullopt, own), 8u);
  EXPECT_EQ(CaptureService::frontmostWindow(list, own, own), 8u);
  // Missing optional keys do not disqualify.
  WindowListEntry bare = entry(12, 300);
  bare.onScreen.reset();
  bare.alpha.reset();
  EXPECT_EQ(CaptureService::frontmostWindow({bare}, 300, own), 12u);
  WindowListEntry boundless = entry(13, 300);
  boundless.bounds.reset();
  // Unlike visibility and alpha, the bounds are required, as the layer was above.
  EXPECT_EQ(CaptureService::frontmostWindow({boundless}, 300, own), std::nullopt);
  // A frontmost application without a usable window gives no result; the search does not fall back
  // to another application's window.
  EXPECT_EQ(CaptureService::frontmostWindow(list, 999, own), std::nullopt);
}

}  // namespace
}  // namespace quillmark
