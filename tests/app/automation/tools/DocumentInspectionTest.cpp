/*
 * Runs inspect_document against documents held in a ToolsHarness and checks the answer's fields,
 * its preview image and the transforms that lead from a preview pixel back to the source. Most
 * cases hold a plain or quartered image, make the call, then read the fields through numbers and
 * the picture through previewImage. The preview_to_source transform is read as source = offset +
 * pixel × scale, with source positions as fractions from 0 to 1. Two tests go to
 * DocumentInspection directly, one to change the document midway and one to try the size limit.
 */
#include "ToolsTestSupport.h"
#include "app/automation/tools/DocumentInspection.h"
#include "app/model/CaptureDocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace quillmark {
namespace {

using test::ToolsHarness;

std::set<std::string> keysOf(const AutomationValue::Object& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object) keys.insert(key);
  return keys;
}

// Anything but an array gives an empty list, so callers that index the result should check its
// size first. An item that is not a number becomes -1, which keeps the later items at their own
// index.
std::vector<double> numbers(const AutomationValue& value) {
  std::vector<double> list;
  if (const auto* array = value.array()) {
    for (const AutomationValue& item : *array) list.push_back(item.number().value_or(-1));
  }
  return list;
}

// Expects exactly one image in the answer. With no image, bad base64 or data that is not PNG, the
// result is a null QImage, whose size of 0 × 0 then fails the caller's size check.
QImage previewImage(const AutomationResponse& response) {
  EXPECT_EQ(response.images.size(), 1u);
  if (response.images.empty()) return {};
  const std::optional<QByteArray> png = decodeBase64(response.images.front().data);
  QImage image;
  if (png) image.loadFromData(*png, "PNG");
  // Kept for a look when asked for.
  if (const char* folder = std::getenv("QUILLMARK_PREVIEW_FOLDER")) {
    // Static, so previews from different tests in one run get different numbers and do not
    // overwrite each other. A new run starts again at 1.
    static int index = 0;
    image.save(QString("%1/preview-%2.png").arg(folder).arg(++index));
  }
  return image;
}

// An image whose top-left quarter is red and the rest blue.
QImage quartered(int width, int height) {
  QImage image = test::solidImage(width, height, Qt::blue);
  // Integer halves: for 200 × 100 the red part covers x 0 to 99 and y 0 to 49. Since the red sits
  // in one corner only, a flipped or mirrored preview shows blue where red is expected.
  for (int y = 0; y < height / 2; ++y) {
    for (int x = 0; x < width / 2; ++x) image.setPixelColor(x, y, Qt::red);
  }
  return image;
}

// Density is pixels per point, so an image of 300 × 200 pixels at density 2 is laid out as 150 ×
// 100 points.
std::shared_ptr<CaptureDocument> documentOf(QImage image, double density = 1) {
  return CaptureDocument::make(
      CaptureDocument::Setup{.image = ImageRef::make(std::move(image)), .density = density});
}

TEST(DocumentInspection, BothViewsHaveTheirKeys) {
  ToolsHarness harness;
  auto& document = harness.hold(documentOf(quartered(40, 20)));
  const std::string id = document.model->id().string();
  // The 21 keys that both views share. An added or removed field has to be changed here and in the
  // two size checks below.
  const std::set<std::string> common{"document_id",
                                     "incarnation",
                                     "version",
                                     "source_hash",
                                     "source_width",
                                     "source_height",
                                     "density",
                                     "view",
                                     "preview_width",
                                     "preview_height",
                                     "coordinate_space",
                                     "composition",
                                     "annotations",
                                     "is_clean_review",
                                     "clean_review_source_id",
                                     "busy",
                                     "preview_to_source",
                                     "page",
                                     "page_count",
                                     "native_view",
                                     "committed"};
  std::set<std::string> composed = common;
  composed.insert({"preview_to_document", "preview_to_composition_pixels"});

  // No view is passed, and the answer is expected to say composition: that is the default.
  const AutomationResponse composition =
      harness.call("inspect_document", AutomationValue::Object{{"document_id", id}});
  ASSERT_FALSE(composition.error) << composition.error->message;
  const auto& fields = ToolsHarness::object(composition);
  EXPECT_EQ(keysOf(fields), composed);
  EXPECT_EQ(fields.size(), 23u);
  EXPECT_EQ(ToolsHarness::text(composition, "view"), "composition");
  EXPECT_EQ(ToolsHarness::text(composition, "version"), document.version());
  // An image document has no pages, but the keys stay in the answer with null as their value.
  EXPECT_EQ(fields.at("page"), AutomationValue(nullptr));
  EXPECT_EQ(fields.at("page_count"), AutomationValue(nullptr));
  EXPECT_EQ(fields.at("committed"), AutomationValue(true));
  EXPECT_EQ(fields.at("busy"), AutomationValue(false));

  const AutomationResponse source = harness.call(
      "inspect_document", AutomationValue::Object{{"document_id", id}, {"view", "source"}});
  ASSERT_FALSE(source.error);
  EXPECT_EQ(keysOf(ToolsHarness::object(source)), common);
  EXPECT_EQ(ToolsHarness::object(source).size(), 21u);
}

TEST(DocumentInspection, SourceViewSizesAndTransforms) {
  // Scale and offset are the expected preview_to_source values, one number for each axis. An empty
  // crop means the argument is left out of the call.
  struct Case {
    int width, height;
    std::optional<AutomationValue> crop;
    int previewWidth, previewHeight;
    std::vector<double> scale, offset;
  };
  // In the first case 0.2 of 1000 × 500 is 200 × 100 pixels, so the scale is 0.2 / 200 = 0.001
  // across and 0.2 / 100 = 0.002 down; preview x 200 leads to 0.1 + 200 × 0.001 = 0.3, the crop's
  // right edge. In the second the longer side is brought down from 4000 to 1600. In the last the
  // crop starts at pixel 500 and is 0.001 pixels wide, so it becomes pixel 500 alone, at offset
  // 0.5 with a scale of 1 / 1000.
  const std::vector<Case> cases{
      {1000, 500, AutomationValue::Array{0.1, 0.1, 0.2, 0.2}, 200, 100, {0.001, 0.002}, {0.1, 0.1}},
      {4000, 1000, std::nullopt, 1600, 400, {1.0 / 1600, 1.0 / 400}, {0, 0}},
      // Small sources are not enlarged.
      {1000, 1000, std::nullopt, 1000, 1000, {0.001, 0.001}, {0, 0}},
      // A crop inside one pixel grows to that whole pixel.
      {1000,
       1000,
       AutomationValue::Array{0.5, 0.5, 0.000001, 0.000001},
       1,
       1,
       {0.001, 0.001},
       {0.5, 0.5}},
  };
  for (const Case& c : cases) {
    ToolsHarness harness;
    auto& document = harness.hold(documentOf(test::solidImage(c.width, c.height, Qt::green)));
    AutomationValue::Object arguments{{"document_id", document.model->id().string()},
                                      {"view", "source"}};
    if (c.crop) arguments["crop"] = *c.crop;
    const AutomationResponse response = harness.call("inspect_document", arguments);
    ASSERT_FALSE(response.error) << response.error->message;
    const auto& fields = ToolsHarness::object(response);
    EXPECT_EQ(fields.at("preview_width"), AutomationValue(c.previewWidth)) << c.width;
    EXPECT_EQ(fields.at("preview_height"), AutomationValue(c.previewHeight)) << c.width;
    const QImage preview = previewImage(response);
    EXPECT_EQ(preview.size(), QSize(c.previewWidth, c.previewHeight));
    const AutomationValue& transform = fields.at("preview_to_source");
    const std::vector<double> scale = numbers(*transform["scale"]);
    const std::vector<double> offset = numbers(*transform["offset"]);
    // Both sizes are asserted before the loop indexes the lists, as numbers may have returned an
    // empty one.
    ASSERT_EQ(scale.size(), 2u);
    ASSERT_EQ(offset.size(), 2u);
    for (int axis = 0; axis < 2; ++axis) {
      EXPECT_NEAR(scale[axis], c.scale[axis], 1e-12) << c.width;
      EXPECT_NEAR(offset[axis], c.offset[axis], 1e-12) << c.width;
    }
  }
}

TEST(DocumentInspection, TheSourceViewShowsTheCroppedPixelsUpright) {
  ToolsHarness harness;
  auto& document = harness.hold(documentOf(quartered(200, 100)));
  const AutomationResponse response =
      harness.call("inspect_document",
                   AutomationValue::Object{{"document_id", document.model->id().string()},
                                           {"view", "source"},
                                           {"crop", AutomationValue::Array{0, 0, 0.75, 0.75}}});
  ASSERT_FALSE(response.error) << response.error->message;
  const QImage preview = previewImage(response);
  // 0.75 of 200 × 100 is 150 × 75, shown pixel for pixel. The red part still ends at x 100 and y
  // 50, so (140, 10) lies to its right and (10, 70) below it.
  ASSERT_EQ(preview.size(), QSize(150, 75));
  EXPECT_EQ(preview.pixelColor(10, 10), QColor(Qt::red));
  EXPECT_EQ(preview.pixelColor(140, 10), QColor(Qt::blue));
  EXPECT_EQ(preview.pixelColor(10, 70), QColor(Qt::blue));
}

TEST(DocumentInspection, TheCompositionViewMapsThePreviewOntoTheSource) {
  struct Case {
    double crop;
    Point offset;
  };
  // The first case has no magnification, so its offset plays no part. The second magnifies by 1 +
  // 2 × 0.25 = 1.5 and moves the image right by half of the room it has and up by all of it.
  for (const Case& c : {Case{0, {}}, Case{0.25, {0.5, -1}}}) {
    ToolsHarness harness;
    auto model = documentOf(quartered(300, 200), 2);
    Composition composition = model->composition();
    composition.crop = c.crop;
    composition.cropOffset = c.offset;
    model->setComposition(composition);
    auto& document = harness.hold(model);
    const AutomationResponse response = harness.call(
        "inspect_document", AutomationValue::Object{{"document_id", model->id().string()}});
    ASSERT_FALSE(response.error) << response.error->message;
    const auto& fields = ToolsHarness::object(response);
    const CaptureSnapshot snapshot = document.model->snapshot();
    const double pw = *fields.at("preview_width").number();
    EXPECT_EQ(*fields.at("preview_height").number(), std::ceil(snapshot.canvasSize().height * 2));
    // Not above the document's density: the canvas is 150 × 100 points and more.
    EXPECT_EQ(pw, std::ceil(snapshot.canvasSize().width * 2));
    // Points for each preview pixel. It is about 0.5 at density 2, but not exactly when rounding
    // the preview up to whole pixels made it a little larger than the canvas.
    const std::vector<double> toDocument = numbers(*fields.at("preview_to_document")["scale"]);
    EXPECT_NEAR(toDocument[0], snapshot.canvasSize().width / pw, 1e-12);
    const std::vector<double> toPixels =
        numbers(*fields.at("preview_to_composition_pixels")["scale"]);
    EXPECT_NEAR(toPixels[0], 2 * snapshot.canvasSize().width / pw, 1e-12);

    // By hand: the magnified image of s × 150 by s × 100 points is centred on
    // the image frame and moved by (s − 1) × half its size times the offset.
    const double s = 1 + 2 * c.crop;
    // For the second case the magnified image is 225 × 150 points, 75 wider and 50 taller than the
    // frame. Left is then origin.x - 37.5 + 37.5 × 0.5 = origin.x - 18.75, and top is origin.y -
    // 25 - 25 = origin.y - 50. With a crop of 0 both are the origin itself.
    const Point origin = snapshot.imageOrigin();
    const double left = origin.x - 150 * (s - 1) / 2 + 150 * (s - 1) / 2 * c.offset.x;
    const double top =
        origin.y - 100 * (s - 1) / 2 + 100 * (s - 1) / 2 * std::clamp(c.offset.y, -1.0, 1.0);
    const std::vector<double> scale = numbers(*fields.at("preview_to_source")["scale"]);
    const std::vector<double> offset = numbers(*fields.at("preview_to_source")["offset"]);
    // The preview pixel at the magnified image's top-left corner is source (0, 0).
    const double px = left / toDocument[0];
    // Left and top are in points; dividing by points per preview pixel gives the preview position
    // that the transform expects.
    const double py = top / toDocument[1];
    EXPECT_NEAR(offset[0] + px * scale[0], 0, 1e-9) << c.crop;
    EXPECT_NEAR(offset[1] + py * scale[1], 0, 1e-9) << c.crop;
    // And one magnified image further is (1, 1).
    EXPECT_NEAR(offset[0] + (left + 150 * s) / toDocument[0] * scale[0], 1, 1e-9) << c.crop;
    EXPECT_NEAR(offset[1] + (top + 100 * s) / toDocument[1] * scale[1], 1, 1e-9) << c.crop;
    // The origin is that of the image frame, not of the magnified image, so the crop and its
    // offset do not enter into it.
    EXPECT_EQ(numbers(*fields.at("preview_to_document")["source_origin"]),
              (std::vector<double>{origin.x, origin.y}));
  }
}

TEST(DocumentInspection, AnnotatedAndPDFDocumentsInBothViews) {
  ToolsHarness harness;
  auto model = documentOf(quartered(1200, 800), 2);
  // Annotations are placed in points, within the 600 × 400 that 1200 × 800 pixels make at density
  // 2.
  model->addAnnotation(Annotation(Tool::rectangle, Point{100, 60}, Point{400, 300}));
  model->addAnnotation(Annotation(Tool::arrow, Point{550, 380}, Point{350, 250}));
  auto& annotated = harness.hold(model);
  const AutomationResponse pdf = harness.acquireBytes(test::threePagePDF(), "pdf");
  ASSERT_FALSE(pdf.error) << pdf.error->message;
  EXPECT_EQ(ToolsHarness::object(pdf).at("page"), AutomationValue(1));
  const QImage page = previewImage(pdf);
  // A letter page at density 2 is 1224 × 1584 pixels: the preview keeps that.
  EXPECT_LE(std::max(page.width(), page.height()), 1600);

  const std::string id = annotated.model->id().string();
  const AutomationResponse composed =
      harness.call("inspect_document", AutomationValue::Object{{"document_id", id}});
  ASSERT_FALSE(composed.error) << composed.error->message;
  EXPECT_EQ(ToolsHarness::object(composed).at("annotations").array()->size(), 2u);
  // 1328 pixels are 664 points, which leaves 64 points of padding across beside the image's 600.
  const QImage composition = previewImage(composed);
  // 600 × 400 points and the padding, at the density of 2.
  EXPECT_EQ(composition.width(), 1328);

  const AutomationResponse cropped =
      harness.call("inspect_document",
                   AutomationValue::Object{{"document_id", id},
                                           {"view", "source"},
                                           {"crop", AutomationValue::Array{0.25, 0.25, 0.5, 0.5}}});
  ASSERT_FALSE(cropped.error) << cropped.error->message;
  const QImage source = previewImage(cropped);
  // The crop covers source pixels 300 to 900 across and 200 to 600 down. Preview (5, 5) is
  // therefore source (305, 205), inside the red quarter that ends at (600, 400), and (595, 395) is
  // source (895, 595), in the blue.
  ASSERT_EQ(source.size(), QSize(600, 400));
  // The source view shows no annotations: the red quarter's corner is plain.
  EXPECT_EQ(source.pixelColor(5, 5), QColor(Qt::red));
  EXPECT_EQ(source.pixelColor(595, 395), QColor(Qt::blue));
}

TEST(DocumentInspection, RefusedArguments) {
  struct Case {
    AutomationValue::Object arguments;
    std::string code, message;
  };
  // The first two separate a wrong word, where case counts, from a wrong type. The crop that
  // starts at x = 1 lies on the right edge, so unlike a tiny crop inside the image it has no pixel
  // to grow to.
  const std::vector<Case> cases{
      {{{"view", "Source"}}, "INVALID_ARGUMENT", "view must be source or composition."},
      {{{"view", 3}}, "INVALID_ARGUMENT", "view must be a string."},
      {{{"crop", AutomationValue::Array{0.1, 0.1, 0.2, 0.2}}},
       "INVALID_ARGUMENT",
       "crop is expressed in source coordinates; request view source."},
      // The region is read first, also in the composition view.
      {{{"crop", AutomationValue::Array{0.1, 0.1}}},
       "INVALID_ARGUMENT",
       "Regions must be [x,y,width,height]."},
      {{{"view", "source"}, {"crop", AutomationValue::Array{1, 0, 0.000001, 1}}},
       "INVALID_ARGUMENT",
       "The crop is outside the source."},
      {{{"zoom", 2}}, "INVALID_ARGUMENT", "Unknown parameter: zoom."},
      {{{"stage_id", Uuid::random().string()}},
       "INVALID_ARGUMENT",
       "Specify document_id or stage_id, not both."},
  };
  for (const Case& c : cases) {
    ToolsHarness harness;
    auto& document = harness.hold(documentOf(test::solidImage(1000, 1000, Qt::green)));
    AutomationValue::Object arguments = c.arguments;
    // Added to every case, which is what makes the one with a stage_id name both targets at once.
    arguments["document_id"] = document.model->id().string();
    const AutomationResponse response = harness.call("inspect_document", arguments);
    ASSERT_TRUE(response.error) << c.message;
    EXPECT_EQ(response.error->code, c.code);
    EXPECT_EQ(response.error->message, c.message);
  }
}

// One round changes the document between the call to inspect and the wait for it, the other from
// the nativeView callback. Each must end in its own message, which tells the two checks apart.
TEST(DocumentInspection, NativeEditsWhileRenderingOrMeasuringAreRetryableConflicts) {
  for (const bool whileMeasuring : {false, true}) {
    ToolsHarness harness;
    auto& document = harness.hold(documentOf(quartered(60, 40)));
    // A shared pointer of its own, so the callback stored in the workspace keeps the document
    // alive.
    const auto model = document.model;
    if (whileMeasuring) {
      // Read between the two waits.
      harness.workspace.nativeView = [model](const CaptureDocument&) {
        model->markChanged();
        return std::optional<AutomationValue>();
      };
    }
    std::optional<AutomationFailure> failed;
    startTask([&]() -> Task<> {
      Task<AutomationToolResult> running =
          DocumentInspection::inspect(harness.workspace, document, {}, CancellationToken());
      if (!whileMeasuring) model->markChanged();
      try {
        co_await std::move(running);
      } catch (const AutomationFailure& failure) {
        // Copied out, because the caught failure ends with the handler and the checks run after
        // the loop is idle. If nothing was thrown, failed stays empty and the assertion stops the
        // test.
        failed = failure;
      }
    });
    harness.loop.runUntilIdle();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code, "REVISION_CONFLICT");
    EXPECT_TRUE(failed->retryable);
    EXPECT_FALSE(failed->committed);
    EXPECT_EQ(failed->message, whileMeasuring ? "The document changed during inspection."
                                              : "The document changed while rendering. Inspect it "
                                                "again.");
  }
}

TEST(DocumentInspection, TheResultBoundIsInclusive) {
  // {"a":"…"} is eight bytes around the text.
  const auto padded = [](std::size_t total) {
    // The total must be at least 8, or the unsigned subtraction wraps round.
    return AutomationValue(AutomationValue::Object{{"a", std::string(total - 8, 'x')}});
  };
  // Checks the count of eight first; if the canonical form gained a byte, the two limit checks
  // below would test the wrong sizes.
  ASSERT_EQ(padded(DocumentInspection::maximumResultBytes).canonicalData().size(),
            DocumentInspection::maximumResultBytes);
  EXPECT_NO_THROW(
      DocumentInspection::requireBoundedResult(padded(DocumentInspection::maximumResultBytes)));
  EXPECT_AUTOMATION_FAILURE(
      DocumentInspection::requireBoundedResult(padded(DocumentInspection::maximumResultBytes + 1)),
      "LIMIT_EXCEEDED",
      "This document has too much annotation metadata for one MCP response. Reduce its "
      "path/region complexity before editing it through MCP.");
}

TEST(DocumentInspection, AStageIsInspectedAsUncommittedAtItsExpectedVersion) {
  ToolsHarness harness;
  auto& document = harness.hold(documentOf(quartered(60, 40)));
  const auto& stage = harness.stage(document, "k", harness.now);
  const AutomationResponse response =
      harness.call("inspect_document", AutomationValue::Object{{"stage_id", stage.id.string()}});
  ASSERT_FALSE(response.error) << response.error->message;
  EXPECT_EQ(ToolsHarness::text(response, "stage_id"), stage.id.string());
  EXPECT_EQ(ToolsHarness::text(response, "version"), stage.expectedVersion);
  EXPECT_EQ(ToolsHarness::object(response).at("committed"), AutomationValue(false));
  // The document named is the stage's candidate, the copy that carries the staged edit, while the
  // version is the one the stage expects to find.
  EXPECT_EQ(ToolsHarness::text(response, "document_id"), stage.candidate.model->id().string());

  // The stage was made at the earlier value of now. Moving the clock 900.5 seconds on takes it
  // past its lifetime, and it then answers as expired.
  harness.now = Date{harness.now.secondsSinceReferenceDate + 900.5};
  EXPECT_EQ(test::failureCode(harness.call(
                "inspect_document", AutomationValue::Object{{"stage_id", stage.id.string()}})),
            "OPERATION_EXPIRED");
}

}  // namespace
}  // namespace quillmark
