// Documents of many annotations in the styles a new annotation of each tool
// gets, rendered on 1, 2, 3 and 8 threads, each render under a watchdog:
// drawings that wait on one another must always finish, and come out alike
// whatever the number of threads.

#include "RenderTestSupport.h"
#include "app/model/ToolStyleChange.h"
#include "app/render/BasePass.h"
#include "app/render/CompositionRenderer.h"
#include "app/render/OverlayPass.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ParallelBands.h"
#include "platform/text/FontRegistry.h"
#include "tests/support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace quillmark {
namespace {

using namespace std::chrono_literals;

constexpr int imageWidth = 2560;
constexpr int imageHeight = 1440;
// The rasteriser's known difference at edges cut differently into bands.
constexpr int bandEdgeTolerance = 1;

Annotation inNewStyle(Tool tool, Point start, Point end, int number) {
  Annotation annotation(tool, start, tool == Tool::counter ? start : end);
  annotation.apply(ToolStyleChange::defaultChanges(tool));
  switch (tool) {
    case Tool::text:
      annotation.text = QStringLiteral("Note %1 in a few words").arg(number);
      annotation.end.y = start.y + 1;
      break;
    case Tool::counter:
      annotation.number = number;
      break;
    case Tool::freehand: {
      std::vector<Point> points;
      const double width = end.x - start.x;
      for (int k = 0; k <= 30; ++k) points.push_back(Point{k * width / 30, (k % 6 - 3) * 8.0});
      annotation.freehandPoints = points;
      break;
    }
    default:
      break;
  }
  return annotation;
}

// A thousand annotations scattered over the image, cycling through the nine
// tools; the same every run.
const std::vector<Annotation>& scattered() {
  static const std::vector<Annotation> list = [] {
    std::mt19937 random(25);
    std::uniform_real_distribution<double> x(0, imageWidth - 160), y(0, imageHeight - 100);
    std::uniform_real_distribution<double> side(40, 400);
    std::vector<Annotation> made;
    for (int i = 0; i < 1000; ++i) {
      const Point start{x(random), y(random)};
      const double width = side(random), height = side(random) * 0.6;
      made.push_back(
          inNewStyle(Tool(1 + i % 9), start, Point{start.x + width, start.y + height}, i + 1));
    }
    return made;
  }();
  return list;
}

std::vector<Annotation> scatteredOf(std::initializer_list<Tool> tools) {
  std::vector<Annotation> list;
  for (const Annotation& annotation : scattered()) {
    if (std::find(tools.begin(), tools.end(), annotation.tool) != tools.end()) {
      list.push_back(annotation);
    }
  }
  return list;
}

std::vector<Annotation> firstScattered(std::size_t count) {
  return {scattered().begin(), scattered().begin() + std::ptrdiff_t(count)};
}

// Spotlights each overlapping every other one.
std::vector<Annotation> overlappingSpotlights(int count) {
  std::vector<Annotation> list;
  for (int i = 0; i < count; ++i) {
    const double x = 100 + (i * 53) % 1800, y = 100 + (i * 37) % 900;
    list.push_back(inNewStyle(Tool::spotlight, Point{x, y}, Point{x + 400, y + 300}, i + 1));
  }
  return list;
}

// A hundred of the nine tools, heaped on one another or each in a cell of
// its own.
std::vector<Annotation> hundred(bool overlapping) {
  std::vector<Annotation> list;
  for (int i = 0; i < 100; ++i) {
    const Point start = overlapping ? Point{900.0 + (i % 10) * 20, 500.0 + (i / 10) * 15}
                                    : Point{40.0 + (i % 10) * 250, 40.0 + (i / 10) * 140};
    list.push_back(inNewStyle(Tool(1 + i % 9), start, Point{start.x + 180, start.y + 90}, i + 1));
  }
  return list;
}

struct StressDocument {
  std::string name;
  std::function<std::vector<Annotation>()> annotations;
};

void PrintTo(const StressDocument& document, std::ostream* out) {
  *out << document.name;
}

std::vector<StressDocument> stressDocuments() {
  std::vector<StressDocument> documents;
  for (int raw = 1; raw <= 9; ++raw) {
    const Tool tool = Tool(raw);
    documents.push_back(
        {std::string(title(tool)) + " alone", [tool] { return scatteredOf({tool}); }});
  }
  for (const int count : {10, 20, 40, 80}) {
    documents.push_back({std::to_string(count) + " overlapping spotlights",
                         [count] { return overlappingSpotlights(count); }});
  }
  documents.push_back({"text and spotlights", [] {
                         return scatteredOf({Tool::text, Tool::spotlight});
                       }});
  for (const std::size_t count : {1, 10, 100, 1000}) {
    documents.push_back(
        {std::to_string(count) + " of all nine tools", [count] { return firstScattered(count); }});
  }
  documents.push_back({"a hundred overlapping", [] { return hundred(true); }});
  documents.push_back({"a hundred apart", [] { return hundred(false); }});
  return documents;
}

CaptureSnapshot stressSnapshot(const std::vector<Annotation>& annotations) {
  CaptureSnapshot snapshot =
      test::makeSnapshot(test::windowImage(imageWidth, imageHeight), test::bareComposition());
  snapshot.annotations = annotations;
  return snapshot;
}

QImage exported(const CaptureSnapshot& snapshot) {
  Expected<QImage, RenderError> image =
      CompositionRenderer::renderImage(snapshot, 0, RenderResolution::full);
  return image ? *image : QImage();
}

// As the editor's canvas draws the document at 100 %.
QImage drawnOnCanvas(const CaptureSnapshot& snapshot) {
  GraphicsContext context = test::flippedContext(imageWidth, imageHeight);
  CompositionRenderer::BasePassOptions base;
  base.interactive = true;
  CompositionRenderer::drawBase(snapshot, context, base);
  CompositionRenderer::OverlayPassOptions overlay;
  overlay.interactive = true;
  overlay.checkerboardCell = 12;
  CompositionRenderer::draw(snapshot, context, overlay);
  return context.makeImage();
}

class RenderStressTest : public testing::TestWithParam<StressDocument> {
 protected:
  static void SetUpTestSuite() {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  }
  static void TearDownTestSuite() { raster::setThreadCount(8); }
};

TEST_P(RenderStressTest, FinishesAndComesOutAlikeOnAnyNumberOfThreads) {
  const StressDocument& document = GetParam();
  const CaptureSnapshot snapshot = stressSnapshot(document.annotations());
  struct Pass {
    const char* name;
    QImage (*render)(const CaptureSnapshot&);
    QImage onOneThread;
  };
  Pass passes[] = {{"export", &exported, {}}, {"canvas", &drawnOnCanvas, {}}};
  for (const int threads : {1, 2, 3, 8}) {
    raster::setThreadCount(threads);
    ASSERT_EQ(raster::threadCount(), threads);
    for (Pass& pass : passes) {
      const std::string what =
          document.name + ", " + pass.name + " on " + std::to_string(threads) + " threads";
      SCOPED_TRACE(what);
      QImage image;
      test::finishWithin(120s, what, [&] { image = pass.render(snapshot); });
      ASSERT_FALSE(image.isNull());
      if (threads == 1) {
        pass.onOneThread = image;
      } else {
        EXPECT_EQ(test::compareImages(image, pass.onOneThread, bandEdgeTolerance), "");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Documents, RenderStressTest, testing::ValuesIn(stressDocuments()),
                         [](const testing::TestParamInfo<StressDocument>& info) {
                           std::string name;
                           for (const char c : info.param.name) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace quillmark
