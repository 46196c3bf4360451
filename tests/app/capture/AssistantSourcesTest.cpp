/*
 * Checks how the service lists displays and windows as sources for the assistant and captures a
 * chosen one, all against a fake backend. A test sets the installed screens and the backend's
 * content, calls list(), hands one of the returned sources to capture() and then looks at the
 * requests the backend recorded. A source carries what was true when it was listed, and several
 * tests change that state afterwards to see the capture refused.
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

using SourcesResult = Expected<std::vector<CaptureService::AssistantSource>, CaptureFailure>;
using ImageResult = Expected<CapturedImage, CaptureFailure>;
const std::int32_t ownPID = static_cast<std::int32_t>(getpid());

// The defaults describe a window that qualifies for the list, so a call spells out just what
// differs. The trailing 1 is the window's pixel density.
ShareableContent::Window window(std::uint32_t id, std::int32_t owner,
                                std::optional<std::string> title,
                                Rect frame = Rect(10, 10, 300, 200), bool onScreen = true) {
  return {id, frame, std::move(title), onScreen, owner, 1};
}

// Members are destroyed in reverse order, so the service goes before the screen list is
// uninstalled. The display numbers in the content match the installed screens, and the launch
// dates leave out this process.
struct SourcesFixture : ::testing::Test {
  TestLoop loop;
  test::InstalledScreens screens{
      {screen(69733378, Rect(0, 0, 1440, 900), 2), screen(2, Rect(1440, 0, 1920, 1080), 1)}};
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  CaptureService service{backend};

  SourcesFixture() {
    backend->content.displays = {{69733378}, {2}};
    backend->content.applications = {
        {ownPID, "Quillmark"}, {11, "Editor"}, {12, ""}, {13, "Terminal"}};
    backend->launchDates = {{11, 1000}, {12, 2000}, {13, 3000}};
    service.ownWindows = [] { return std::vector<OwnWindow>(); };
  }

  SourcesResult list() {
    return test::runToEnd<SourcesResult>(loop, [&] { return service.assistantSources(); });
  }
  // A region is given in fractions of the display, measured from its top left corner; without one
  // the whole source is meant.
  ImageResult capture(CaptureService::AssistantSource source, std::optional<Rect> region) {
    return test::runToEnd<ImageResult>(
        loop, [&] { return service.captureAssistantSource(source, region); });
  }
};

// Five sources remain: two displays, then windows 1, 3 and 6. Dropped are 2 (ours), 4 (1.5 points
// wide), 5 (hidden), 7 (its owner has no launch date) and 8 (no owner). Window 3 has no title, so
// its application's name stands alone.
TEST_F(SourcesFixture, DisplaysFirstThenEligibleWindowsTitledByApplicationAndWindow) {
  backend->content.windows = {
      window(1, 11, "notes.txt"),
      window(2, ownPID, "Editor window of ours"),
      window(3, 13, std::nullopt),
      window(4, 11, "tiny", Rect(0, 0, 1.5, 100)),
      window(5, 11, "hidden", Rect(0, 0, 100, 100), false),
      window(6, 12, "Untitled"),
      window(7, 99, "no launch date"),
  };
  // Built by hand because window() takes a plain owner number and cannot express an absent one.
  backend->content.windows.push_back({8, Rect(0, 0, 100, 100), "orphan", true, std::nullopt, 1});
  SourcesResult sources = list();
  ASSERT_TRUE(sources.hasValue());
  ASSERT_EQ(sources->size(), 5u);
  EXPECT_EQ((*sources)[0].title, "Display 69733378");
  EXPECT_EQ((*sources)[0].density, 2);
  EXPECT_EQ((*sources)[1].title, "Display 2");
  EXPECT_EQ((*sources)[2].title, "Editor — notes.txt");
  EXPECT_EQ((*sources)[2].launchDate, 1000);
  EXPECT_EQ((*sources)[2].density, 1);
  EXPECT_EQ((*sources)[3].title, "Terminal");
  EXPECT_EQ((*sources)[4].title, "Untitled");
  EXPECT_EQ(backend->loads, 1);
}

// The limit counts displays and windows together: one display plus 511 windows makes 512, so the
// last window is number 511 and not 512.
TEST_F(SourcesFixture, StopsAtFiveHundredAndTwelve) {
  screens.set({screen(1, Rect(0, 0, 1440, 900), 1)});
  for (std::uint32_t id = 1; id <= 600; ++id)
    backend->content.windows.push_back(window(id, 11, "w"));
  SourcesResult sources = list();
  ASSERT_TRUE(sources.hasValue());
  EXPECT_EQ(sources->size(), 512u);
  EXPECT_EQ(sources->back().windowID, 511u);
}

TEST_F(SourcesFixture, ADisplayRegionIsCapturedFromTheTopLeft) {
  screens.set({screen(1, Rect(0, 0, 1440, 900), 1)});
  backend->content.displays = {{1}};
  SourcesResult sources = list();
  ASSERT_TRUE(sources.hasValue());
  // Traced: the fractions give x = 0.5 * 1440 = 720 and a height of 450. In global coordinates,
  // where y grows upwards, that is y = 450 to 900; the request is measured from the display's top
  // again, so its y is 900 - 900 = 0.
  ImageResult image = capture(sources->front(), Rect(0.5, 0, 0.5, 0.5));
  ASSERT_TRUE(image.hasValue());
  ASSERT_EQ(backend->displayRequests.size(), 1u);
  // Global (720, 450, 720, 450): the top-right quarter, 0...450 from the top.
  EXPECT_EQ(backend->displayRequests[0].sourceRect, Rect(720, 0, 720, 450));
  EXPECT_EQ(image->image.size(), QSize(720, 450));
}

TEST_F(SourcesFixture, RegionsOutsideTheDisplayAreRefused) {
  screens.set({screen(1, Rect(0, 0, 1440, 900), 1), screen(2, Rect(1440, 0, 1440, 900), 1)});
  backend->content.displays = {{1}, {2}};
  SourcesResult sources = list();
  ASSERT_TRUE(sources.hasValue());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  // A region must have an area and lie within 0 to 1 on both axes. For example 0.6 + 0.5 = 1.1
  // runs past the right edge and 0.75 + 0.5 = 1.25 past the bottom. NaN compares false with
  // everything, so the range check has to be written so that it fails then.
  const Rect refused[] = {
      Rect(1.5, 0, 1, 1),                          // reaches the next display
      Rect(-0.5, 0, 0.5, 1),  Rect(0, 0, 0, 0.5),  // empty
      Rect(0, 0, 0.5, -0.5),  Rect(0.6, 0, 0.5, 0.5),    Rect(0, 0.75, 0.5, 0.5),
      Rect(nan, 0, 0.5, 0.5), Rect(0, 0, infinity, 0.5),
  };
  for (const Rect& region : refused) {
    ImageResult image = capture(sources->front(), region);
    ASSERT_FALSE(image.hasValue());
    EXPECT_EQ(image.error(), CaptureFailure(CaptureError::display));
  }
  // The refusals come before the backend is asked for an image.
  EXPECT_TRUE(backend->displayRequests.empty());
  // Rounding in the fractions passes, clamped to the display.
  ImageResult edge = capture(sources->front(), Rect(0.5, 0.5, 0.5 + 1e-12, 0.5));
  ASSERT_TRUE(edge.hasValue());
  EXPECT_EQ(backend->displayRequests.back().sourceRect, Rect(720, 450, 720, 450));
  EXPECT_EQ(backend->displayRequests.back().displayID, 1u);
}

TEST(CaptureServiceRegion, GlobalRectangleOfARegion) {
  const Rect frame(0, 0, 1440, 900);
  EXPECT_EQ(CaptureService::regionRect(frame, Rect(0.5, 0, 0.5, 0.5)), Rect(720, 450, 720, 450));
  EXPECT_EQ(CaptureService::regionRect(frame, std::nullopt), frame);
  // A display below the main one has a negative origin. The lower half starts at the frame's
  // bottom, y = -900, and measures 0.25 * 1440 = 360 by 0.5 * 900 = 450.
  EXPECT_EQ(CaptureService::regionRect(Rect(100, -900, 1440, 900), Rect(0, 0.5, 0.25, 0.5)),
            Rect(100, -900, 360, 450));
  EXPECT_EQ(CaptureService::regionRect(frame, Rect(0, 0, 1.1, 1)), std::nullopt);
}

TEST_F(SourcesFixture, AChangedDisplayIsRefusedBeforeAndAfterCapture) {
  SourcesResult sources = list();
  ASSERT_TRUE(sources.hasValue());
  // The frames stay the same and the density alone drops from 2 to 1, which is enough to make the
  // listed source stale.
  screens.set(
      {screen(69733378, Rect(0, 0, 1440, 900), 1), screen(2, Rect(1440, 0, 1920, 1080), 1)});
  ImageResult rescaled = capture(sources->front(), std::nullopt);
  ASSERT_FALSE(rescaled.hasValue());
  EXPECT_EQ(rescaled.error(), CaptureFailure(CaptureError::display));

  // The listed layout is put back so that the check before the capture passes. The resize then
  // happens inside the backend call, and the check made after it has to catch it.
  screens.set(
      {screen(69733378, Rect(0, 0, 1440, 900), 2), screen(2, Rect(1440, 0, 1920, 1080), 1)});
  backend->duringDisplayCapture = [&] {
    screens.set(
        {screen(69733378, Rect(0, 0, 1280, 800), 2), screen(2, Rect(1280, 0, 1920, 1080), 1)});
  };
  ImageResult resizedMeanwhile = capture(sources->front(), std::nullopt);
  ASSERT_FALSE(resizedMeanwhile.hasValue());
  EXPECT_EQ(resizedMeanwhile.error(), CaptureFailure(CaptureError::display));

  CaptureService::AssistantSource nameless = sources->front();
  nameless.displayID.reset();
  nameless.windowID.reset();
  ImageResult none = capture(nameless, std::nullopt);
  EXPECT_EQ(none.error(), CaptureFailure(CaptureError::display));
}

TEST_F(SourcesFixture, WindowSourcesCheckTheirProcessAndTakeNoRegion) {
  backend->content.windows = {window(1, 11, "notes.txt")};
  SourcesResult sources = list();
  ASSERT_TRUE(sources.hasValue());
  const CaptureService::AssistantSource source = sources->back();
  ASSERT_TRUE(source.isWindow());

  // The region itself would be valid for a display; a window source refuses any region, and with
  // the window error.
  ImageResult withRegion = capture(source, Rect(0, 0, 0.5, 0.5));
  EXPECT_EQ(withRegion.error(), CaptureFailure(CaptureError::window));

  ImageResult fine = capture(source, std::nullopt);
  ASSERT_TRUE(fine.hasValue());
  EXPECT_EQ(backend->windowRequests.size(), 1u);

  // The process quit and its number went to another one.
  backend->launchDates[11] = 5000;
  // The source still holds launch date 1000, so the same process number with date 5000 no longer
  // matches. An absent date, below, is refused as well, and neither attempt adds a window request.
  ImageResult replaced = capture(source, std::nullopt);
  EXPECT_EQ(replaced.error(), CaptureFailure(CaptureError::window));
  backend->launchDates.erase(11);
  ImageResult gone = capture(source, std::nullopt);
  EXPECT_EQ(gone.error(), CaptureFailure(CaptureError::window));
  EXPECT_EQ(backend->windowRequests.size(), 1u);
}

// Permission is checked before the content is read, hence no loads.
TEST_F(SourcesFixture, ListingNeedsPermission) {
  backend->permitted = false;
  SourcesResult sources = list();
  ASSERT_FALSE(sources.hasValue());
  EXPECT_EQ(sources.error(), CaptureFailure(CaptureError::permission));
  EXPECT_EQ(backend->loads, 0);
}

}  // namespace
}  // namespace quillmark
