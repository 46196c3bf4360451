// The canvas container: zoom steps and limits, the readout, assistant zoom
// and pan, the pixel-size label, when refresh replaces the image layer's
// snapshot, the floating buttons, the PDF page group, and crop panning by
// wheel and drag on the test clock.

#include "app/canvas/CanvasContainer.h"
#include "app/canvas/PDFPagePicker.h"
#include "app/canvas/PreviewActionButton.h"
#include "app/chrome/ChromeText.h"
#include "app/chrome/ControlImage.h"
#include "app/chrome/EditorControlGroup.h"
#include "app/chrome/ScrollIndicators.h"
#include "app/model/Background.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/CaptureUndoManager.h"
#include "app/model/ImageRef.h"
#include "app/model/ImportedPDFPage.h"
#include "app/model/Tool.h"
#include "app/settings/AppSettings.h"
#include "platform/appearance/AppearanceManager.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/tasks/TestLoop.h"
#include "shared/automation/AutomationFailure.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace quillmark {
namespace {

// Red rises with x and green with y while blue stays at 128, so distant parts of the picture
// differ in colour. The division is in integers: x = 600 of 1200 gives 127, and the last column
// gives 254, not 255.
QImage gradientImage(QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    for (int x = 0; x < size.width(); ++x) {
      image.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), 128));
    }
  }
  return image;
}

// Owns a shown canvas container with all it stands on: defaults, settings, a document with a 1200
// × 800 picture, then the container. The members are declared in the order they depend on each
// other, so destruction runs backwards and the container goes before the settings it was given by
// reference.
struct ContainerHost {
  explicit ContainerHost(double crop = 0, QSize size = QSize(1000, 700)) {
    setChromeSymbolFolder(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Symbols"));
    static std::atomic<int> suite{0};
    // The counter gives each host a suite name of its own within the process, such as
    // container-test-1 and then container-test-2, so settings stored for one test do not turn up
    // in the next.
    defaults = std::make_unique<UserDefaults>("container-test-" + std::to_string(++suite));
    settings = std::make_unique<AppSettings>(*defaults);
    CaptureDocument::Setup setup{ImageRef::make(gradientImage(QSize(1200, 800)))};
    setup.density = 1;
    Composition composition = Composition::defaults();
    composition.crop = crop;
    setup.composition = composition;
    document = CaptureDocument::make(std::move(setup));
    container = std::make_unique<CanvasContainer>(document, *settings);
    container->resize(size);
    container->show();
    // Set last, because the callback needs the container to exist. From here on a document change
    // refreshes the container by itself, which is why tests that add annotations do not call
    // refresh. The callback holds this host's address.
    document->setOnChange([this] { container->refresh(); });
  }

  // Swaps the picture for a 600 × 800 one that belongs to page `number` of `pdf`, and carries the
  // current composition over. The contents are filled in by position, so their order here has to
  // match the fields of Contents.
  void showPage(const std::shared_ptr<const ImportedPDF>& pdf, int number) {
    document->replaceContents(
        CaptureDocument::Contents{ImageRef::make(gradientImage(QSize(600, 800))),
                                  1,
                                  {},
                                  document->composition(),
                                  false,
                                  ImportedPDFPage{pdf, number},
                                  {},
                                  std::nullopt,
                                  false},
        QStringLiteral("Open PDF"));
  }

  // Builds the annotation from the settings' defaults for the tool, with `start` as its origin,
  // then moves its end point. The copy returned has the same id as the one in the document, so
  // tests can select by it.
  Annotation add(Tool tool, Point start, Point end) {
    Annotation annotation = settings->defaultAnnotation(tool, start.x, start.y);
    annotation.end = end;
    document->addAnnotation(annotation);
    return annotation;
  }

  std::unique_ptr<UserDefaults> defaults;
  std::unique_ptr<AppSettings> settings;
  std::shared_ptr<CaptureDocument> document;
  std::unique_ptr<CanvasContainer> container;
};

// Turns the outcome of a call into text that can be compared: "CODE: message" for an
// AutomationFailure, "none" when nothing was thrown. Another kind of exception passes through and
// fails the test.
std::string failureCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const AutomationFailure& failure) {
    return failure.code + ": " + failure.message;
  }
  return "none";
}

TEST(Container, ZoomButtonsStepByAQuarterAndStopAtTheLimits) {
  ContainerHost host;
  CanvasContainer& c = *host.container;
  EXPECT_EQ(c.zoomPercentage().text(), "100%");
  EXPECT_FALSE(c.zoomOutButton().isEnabled());
  EXPECT_TRUE(c.zoomInButton().isEnabled());
  // Each step multiplies by 1.25, so five clicks give 1.25 to the fifth power, 3.0517578125, which
  // the readout rounds to 305%.
  const double steps[] = {1.25, 1.5625, 1.953125, 2.44140625, 3.0517578125};
  for (double expected : steps) {
    c.zoomInButton().click();
    EXPECT_DOUBLE_EQ(c.magnification(), expected);
  }
  EXPECT_EQ(c.zoomPercentage().text(), "305%");
  // From 3.05 the clicks lead to 3.81, 4.77, 5.96 and 7.45. The next would be 9.31 and is held at
  // 8, and the remaining clicks change nothing.
  for (int i = 0; i < 10; ++i) c.zoomInButton().click();
  EXPECT_DOUBLE_EQ(c.magnification(), 8);
  EXPECT_EQ(c.zoomPercentage().text(), "800%");
  EXPECT_FALSE(c.zoomInButton().isEnabled());
  EXPECT_TRUE(c.zoomOutButton().isEnabled());
  // The layer is the visible size times the magnification.
  EXPECT_EQ(c.base().size(), QSize(8000, 5600));
  // A magnification between the steps: 1.1 / 1.25 is 0.88, which is below the fit, so one click
  // out lands on exactly 1.
  c.setZoom(1.1);
  c.zoomOutButton().click();
  EXPECT_DOUBLE_EQ(c.magnification(), 1);
}

TEST(Container, FrozenCanvasIgnoresTheZoomButtons) {
  ContainerHost host;
  host.container->overlay().setExternallyFrozen(true);
  EXPECT_FALSE(host.container->zoomInButton().isEnabled());
  // The handler is called directly because click() on a disabled button does nothing. This shows
  // that the handler itself refuses while the canvas is frozen, whatever state the button is in.
  host.container->zoomClicked(&host.container->zoomInButton());
  EXPECT_DOUBLE_EQ(host.container->magnification(), 1);
}

TEST(Container, SetZoomAcceptsOneThroughEight) {
  ContainerHost host;
  CanvasContainer& c = *host.container;
  struct Case {
    double value;
    const char* result;
  };
  const std::string invalid = "INVALID_ARGUMENT: Native zoom must be from 1 (fit) through 8.";
  // NaN is its own case because every ordered comparison with it is false, so a test for "below 1
  // or above 8" alone would let it through. The accepted values come last and end with 4, which is
  // the magnification checked after the loop.
  for (const Case& k : {Case{0.5, invalid.c_str()}, Case{9, invalid.c_str()},
                        Case{std::numeric_limits<double>::infinity(), invalid.c_str()},
                        Case{std::numeric_limits<double>::quiet_NaN(), invalid.c_str()},
                        Case{1, "none"}, Case{8, "none"}, Case{4, "none"}}) {
    EXPECT_EQ(failureCode([&] { c.setZoom(k.value); }), k.result) << k.value;
  }
  EXPECT_DOUBLE_EQ(c.magnification(), 4);
  EXPECT_EQ(c.zoomPercentage().text(), "400%");
}

// Centres are in unit coordinates of the layer, from 0 to 1 on each axis, and so is the argument
// of pan. Zooming to 4 must leave the centre at 0.5, within the rounding of scroll positions to
// whole points.
TEST(Container, ZoomKeepsTheVisibleCentreAndPanMovesIt) {
  ContainerHost host;
  CanvasContainer& c = *host.container;
  EXPECT_DOUBLE_EQ(c.viewportCenter().x(), 0.5);
  EXPECT_DOUBLE_EQ(c.viewportCenter().y(), 0.5);
  c.setZoom(4);
  EXPECT_NEAR(c.viewportCenter().x(), 0.5, 0.001);
  EXPECT_NEAR(c.viewportCenter().y(), 0.5, 0.001);
  c.pan(QPointF(0.25, 0.75));
  EXPECT_NEAR(c.viewportCenter().x(), 0.25, 0.001);
  EXPECT_NEAR(c.viewportCenter().y(), 0.75, 0.001);
  // The scroller keeps the view on the layer.
  c.pan(QPointF(0, 0));
  // At zoom 4 the view shows a quarter of the layer, so its centre can come no nearer to the edge
  // than half of that, 0.125.
  EXPECT_NEAR(c.viewportCenter().x(), 0.125, 0.001);
}

TEST(Container, APinchZoomsAboutThePointerAndStopsAtTheLimits) {
  ContainerHost host;
  CanvasContainer& c = *host.container;
  // Sends the gesture to the viewport, where a real one arrives. The value of a zoom gesture is a
  // relative change: a value of 1 doubles the magnification, as 1 × (1 + 1) = 2.
  auto pinch = [&](Qt::NativeGestureType type, double value, QPointF at) {
    QNativeGestureEvent event(type, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              c.mapToGlobal(at), value, QPointF());
    QApplication::sendEvent(c.scrollView().viewport(), &event);
  };
  // The layer point under the pointer, in unit coordinates, stays there.
  const QPointF at(250, 175);
  pinch(Qt::BeginNativeGesture, 0, at);
  pinch(Qt::ZoomNativeGesture, 1, at);
  EXPECT_DOUBLE_EQ(c.magnification(), 2);
  // Worked in points of the fitted layer: the pointer is at 250 and the view now spans 500 of
  // them. A quarter of that span lies left of the pointer, so the view runs from 125 to 625 and
  // its centre is 375 of 1000, or 0.375. The vertical axis gives 0.375 too.
  EXPECT_NEAR(c.viewportCenter().x(), (250 + (500 - 250) / 2.0) / 1000, 0.002);
  EXPECT_NEAR(c.viewportCenter().y(), (175 + (350 - 175) / 2.0) / 700, 0.002);
  // Would be 2 × (1 + 9) = 20 and is held at 8.
  pinch(Qt::ZoomNativeGesture, 9, at);
  pinch(Qt::EndNativeGesture, 0, at);
  EXPECT_DOUBLE_EQ(c.magnification(), 8);
  EXPECT_EQ(c.zoomPercentage().text(), "800%");
  EXPECT_FALSE(c.zoomInButton().isEnabled());
}

TEST(Container, OverlayScrollersShowOnlyWhenMagnifiedAndTakeNoRoom) {
  ContainerHost host;
  CanvasContainer& c = *host.container;
  // Even when asked to flash, the indicators stay invisible at the fit, where there is nothing to
  // scroll.
  c.scrollIndicators().flash();
  EXPECT_EQ(c.scrollIndicators().opacity(), 0);
  EXPECT_TRUE(c.scrollIndicators().verticalThumb().isEmpty());
  c.setZoom(4);
  EXPECT_EQ(c.scrollIndicators().opacity(), 1);
  // A quarter of the length, in the middle, at the edges of the picture.
  const QRectF vertical = c.scrollIndicators().verticalThumb();
  const QRectF horizontal = c.scrollIndicators().horizontalThumb();
  // The track is the height less 12, so at zoom 4 the thumb is about 688 / 4 = 172 long.
  EXPECT_NEAR(vertical.height(), (700 - 12) / 4.0, 2);
  EXPECT_NEAR(vertical.center().y(), 700 / 2.0, 6);
  EXPECT_GT(vertical.left(), 990);
  EXPECT_GT(horizontal.top(), 690);
  // The viewport keeps the full size of the container: the indicators lie over the picture and, as
  // checked next, let the mouse through.
  EXPECT_EQ(c.scrollView().viewport()->size(), QSize(1000, 700));
  EXPECT_TRUE(c.scrollIndicators().testAttribute(Qt::WA_TransparentForMouseEvents));
}

// A view without size would divide zero by zero and give NaN for the centre. The test asks for
// finite numbers and does not fix which ones.
TEST(Container, ViewportCentreOfAnEmptyLayerDividesByOne) {
  ContainerHost host(0, QSize(0, 0));
  const QPointF centre = host.container->viewportCenter();
  EXPECT_TRUE(std::isfinite(centre.x()));
  EXPECT_TRUE(std::isfinite(centre.y()));
}

// A press alone, before any movement, already counts as interacting. While it lasts, setZoom and
// pan throw DOCUMENT_BUSY, each with its own message, and do not wait or end the drag.
TEST(Container, BusyWhileACropPanRuns) {
  ContainerHost host(0.5);
  CanvasContainer& c = *host.container;
  c.beginCropDrag(QPointF(500, 350));
  EXPECT_TRUE(c.isInteracting());
  EXPECT_EQ(failureCode([&] { c.setZoom(2); }),
            "DOCUMENT_BUSY: Finish the active crop/drag before changing zoom.");
  EXPECT_EQ(failureCode([&] { c.pan(QPointF(0.5, 0.5)); }),
            "DOCUMENT_BUSY: Finish the active crop/drag before panning the view.");
  c.finishCropPan();
  EXPECT_FALSE(c.isInteracting());
  // The pan is over by now, so the interactive preview alone is what makes the container busy
  // here.
  c.base().setInteractiveCropPreview(true);
  EXPECT_TRUE(c.isInteracting());
}

TEST(Container, PixelSizeLabelHidesWhenTheRoomIsNarrow) {
  struct Case {
    int width;
    bool hidden;
  };
  // Groups take 16 + 90 + 8 + 42 + 8 on the left and 16 + 140 + 8 on the
  // right; the label needs 100 points of room centred between them.
  for (const Case& k : {Case{1000, false}, Case{420, true}, Case{440, false}}) {
    ContainerHost host(0, QSize(k.width, 600));
    EXPECT_EQ(host.container->imageDimensions().isHidden(), k.hidden) << k.width;
    EXPECT_EQ(host.container->imageDimensions().toolTip(), QString::fromUtf8("1200 × 800 px"));
  }
}

// The label gets the room between the groups, 2 x (width / 2 - 164), and shows
// from 100 points of it: at every width where it shows, its text is whole.
TEST(Container, PixelSizeLabelShowsItsWholeTextWhereverItShows) {
  ContainerHost host(0, QSize(400, 600));
  QLabel& label = host.container->imageDimensions();
  const QString whole = QString::fromUtf8("1200 × 800 px");
  // The range crosses the threshold: 427 leaves 99 points and hides the label, 428 leaves exactly
  // 100 and shows it.
  for (int width = 400; width <= 720; ++width) {
    host.container->resize(width, 600);
    // Delivers what the resize has posted, such as layout requests, so the label is read in its
    // final state.
    QCoreApplication::sendPostedEvents();
    const bool hidden = width - 328 < 100;
    ASSERT_EQ(label.isHidden(), hidden) << width;
    if (!hidden) {
      ASSERT_EQ(label.text(), whole) << width;
      EXPECT_EQ(label.width(), width - 328) << width;
    }
  }
}

// The tool hint beside the pointer never lies under the controls that float
// over the picture; away from them it sits where it always did.
TEST(Container, ToolHintsKeepClearOfTheFloatingControls) {
  // The editor's picture at 1366 × 768.
  ContainerHost host(0, QSize(900, 560));
  CanvasContainer& c = *host.container;
  AnnotationCanvas& canvas = c.overlay();
  // The controls and the canvas are different widgets, so a control's rectangle is taken to the
  // container, their common ancestor, and from there into canvas coordinates, in which the hint is
  // reported.
  const auto inCanvas = [&](const QWidget& widget) {
    return QRectF(QRect(canvas.mapFrom(&c, widget.mapTo(&c, QPoint(0, 0))), widget.size()));
  };
  const QRectF duplicate = inCanvas(*c.duplicateButton().parentWidget());
  const QRectF pixelSize = inCanvas(c.imageDimensions());
  ASSERT_FALSE(c.imageDimensions().isHidden());
  const std::vector<QRectF> controls = canvas.controlsOver();
  const auto covers = [&](const QRectF& rect) {
    return std::any_of(controls.begin(), controls.end(),
                       [&](const QRectF& control) { return control.contains(rect); });
  };
  // Without these two checks an empty list of controls would let the loop below pass without
  // comparing anything.
  EXPECT_TRUE(covers(duplicate));
  EXPECT_TRUE(covers(pixelSize));

  for (const Tool tool : {Tool::arrow, Tool::highlight, Tool::freehand, Tool::text}) {
    canvas.setDrawingTool(tool);
    // Just above the bottom row, left of the duplicate button: the hint's
    // usual place, right of and below the pointer, is over the duplicate
    // button and the pixel size.
    const QPointF pointer(duplicate.left() - 10, duplicate.top() - 20);
    // At the usual offset of 12 the hint's corner would be 2 points inside the group's left edge
    // and 8 above its top, so it would run into the group unless it is moved.
    canvas.updateHover(pointer);
    const std::optional<QRectF> hint = canvas.placementPreviewRect();
    ASSERT_TRUE(hint) << std::string(dockTitle(tool));
    for (const QRectF& control : controls) {
      EXPECT_FALSE(hint->intersects(control))
          << std::string(dockTitle(tool)) << ": the hint at " << hint->x() << ", " << hint->y();
    }
    // Moving away from the controls must not push the hint past the edge of the canvas.
    EXPECT_TRUE(QRectF(canvas.rect()).contains(*hint));

    // In the open middle it keeps its place right of and below the pointer.
    const QPointF middle(300, 200);
    canvas.updateHover(middle);
    ASSERT_TRUE(canvas.placementPreviewRect());
    EXPECT_EQ(canvas.placementPreviewRect()->topLeft(), middle + QPointF(12, 12));
  }
}

// Compares the revision of the snapshot held by the image layer before and after an annotation is
// added. Of the four combinations, a redaction on a blurred background is the one that has to
// replace it. A rectangle, or a redaction over the other background, leaves the old snapshot in
// place.
TEST(Container, RefreshReplacesTheImageLayerOnlyForWhatItDraws) {
  struct Case {
    Background background;
    Tool tool;
    bool replaced;
  };
  for (const Case& k : {Case{Background::quillmark, Tool::rectangle, false},
                        Case{Background::quillmark, Tool::redact, false},
                        Case{Background::blur, Tool::rectangle, false},
                        Case{Background::blur, Tool::redact, true}}) {
    ContainerHost host;
    Composition composition = host.document->composition();
    composition.background = k.background;
    host.document->setComposition(composition);
    // Read after the background is set, because that change may replace the snapshot too. What
    // differs afterwards comes from the annotation.
    const std::int64_t before = host.container->base().snapshot()->revision;
    host.add(k.tool, {100, 100}, {300, 200});
    EXPECT_EQ(host.container->base().snapshot()->revision != before, k.replaced)
        << int(k.background) << " " << int(k.tool);
  }
}

// Annotations are kept from bottom to top, so the last one is in front. Delete and duplicate need
// a selection, while each order button also needs something to move past: with one annotation
// neither is enabled, with three the topmost can go back and the bottom one forward.
TEST(Container, FloatingButtonsFollowTheSelection) {
  ContainerHost host;
  CanvasContainer& c = *host.container;
  struct State {
    bool remove, duplicate, front, back;
  };
  auto state = [&] {
    return State{c.deleteButton().isEnabled(), c.duplicateButton().isEnabled(),
                 c.bringToFrontButton().isEnabled(), c.sendToBackButton().isEnabled()};
  };
  auto expect = [&](State e, const char* what) {
    const State s = state();
    EXPECT_EQ(s.remove, e.remove) << what;
    EXPECT_EQ(s.duplicate, e.duplicate) << what;
    EXPECT_EQ(s.front, e.front) << what;
    EXPECT_EQ(s.back, e.back) << what;
  };
  expect({false, false, false, false}, "nothing selected");
  const Annotation a = host.add(Tool::rectangle, {100, 100}, {200, 200});
  c.overlay().setSelectedID(a.id);
  expect({true, true, false, false}, "the only one");
  const Annotation b = host.add(Tool::rectangle, {300, 100}, {400, 200});
  const Annotation top = host.add(Tool::rectangle, {500, 100}, {600, 200});
  c.overlay().setSelectedID(top.id);
  expect({true, true, false, true}, "the topmost");
  c.overlay().setSelectedID(a.id);
  expect({true, true, true, false}, "the bottom one");
  c.overlay().setExternallyFrozen(true);
  expect({false, false, false, false}, "frozen");
  // Called past the disabled button: the handler has to leave all three annotations alone while
  // frozen.
  c.deleteClicked(&c.deleteButton());
  EXPECT_EQ(host.document->annotations().size(), 3u);
  c.overlay().setExternallyFrozen(false);

  // The selection survives the freeze, so `a`, the bottom one, is what moves to the front and
  // becomes the last in the list.
  c.orderClicked(&c.bringToFrontButton());
  EXPECT_EQ(host.document->annotations().back().id, a.id);
  EXPECT_EQ(host.document->undo().undoActionName(), "Bring Rectangle to Front");
  c.duplicateClicked(&c.duplicateButton());
  EXPECT_EQ(host.document->annotations().size(), 4u);
  EXPECT_EQ(host.document->undo().undoActionName(), "Duplicate Rectangle");
  c.deleteClicked(&c.deleteButton());
  EXPECT_EQ(host.document->annotations().size(), 3u);
  EXPECT_EQ(host.document->undo().undoActionName(), "Delete Rectangle");
  (void)b;
}

// The picker answers for the rows it shows: a document of any length is
// shown at once, and its title is whole.
TEST(Container, APDFOfAnyLengthGetsItsPickerAtOnce) {
  ContainerHost host;
  CanvasContainer& c = *host.container;
  host.container->resize(900, 600);
  // The largest int would exhaust memory or time if the picker built an item for each page.
  // Showing the last page also gives the longest title for that length.
  for (const int pages : {50'000, std::numeric_limits<int>::max()}) {
    SCOPED_TRACE(pages);
    host.showPage(std::make_shared<const ImportedPDF>(QByteArray("%PDF"), pages), pages);
    c.refresh();
    EXPECT_EQ(c.pdfPagePicker().count(), pages);
    EXPECT_EQ(c.pdfPagePicker().currentIndex(), pages - 1);
    // One arg call replaces both places, as they have the same number, giving "Page 50000 of
    // 50000".
    const QString title = QStringLiteral("Page %1 of %1").arg(pages);
    EXPECT_EQ(c.pdfPagePicker().currentText(), title);
    EXPECT_EQ(c.pdfPagePicker().itemData(pages - 1).toInt(), pages);
    // The title keeps 10 clear on either side.
    EXPECT_GE(c.pdfPagePicker().width(),
              std::ceil(measureText(title, c.pdfPagePicker().font()).width()) +
                  2 * PDFPagePicker::titleInset);
    // Even the longest title must leave the page group clear of the zoom buttons to its right.
    EXPECT_LT(c.pdfPageControl().geometry().right(), c.zoomOutButton().mapTo(&c, QPoint()).x());
    // A document of that length exists: its list opens on the shown page.
    if (pages > 50'000) continue;
    c.pdfPagePicker().showPopup();
    EXPECT_TRUE(c.pdfPagePicker().view()->isVisible());
    EXPECT_EQ(c.pdfPagePicker().view()->currentIndex().row(), pages - 1);
    c.pdfPagePicker().hidePopup();
  }
}

// The picker is drawn as its title alone: nothing on its edges (no bezel),
// the ink centred across its width (no arrow beside it), in light and dark.
TEST(Container, ThePagePickerIsBorderlessWithItsTitleCentredAndNoArrow) {
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
    // Set before the host is built, so the widgets are created in the appearance under test.
    AppearanceManager::shared().setSystemAppearanceOverride(appearance);
    ContainerHost host;
    CanvasContainer& c = *host.container;
    host.showPage(std::make_shared<const ImportedPDF>(QByteArray("%PDF"), 12), 3);
    c.refresh();
    QCoreApplication::processEvents();
    PDFPagePicker& picker = c.pdfPagePicker();
    ASSERT_EQ(picker.currentText(), "Page 3 of 12");
    QImage drawn(picker.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // Renders without the window background flag onto a transparent image, so what has ink was
    // painted by the picker or its children.
    picker.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // The bounds start inside out, so the first pixel with ink sets all four. If `right` is still
    // -1 after the scan, nothing was drawn.
    int left = drawn.width(), right = -1, top = drawn.height(), bottom = -1;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        // Faint pixels, below a quarter of full opacity, such as the soft edges of letters, do not
        // count as ink.
        if (qAlpha(drawn.pixel(x, y)) < 64) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, 0) << "nothing was drawn";
    // A bezel would ink the outer rows and columns.
    EXPECT_GT(left, 2);
    // Mirrors the check on the left: at least three columns stay empty on either side.
    EXPECT_LT(right, drawn.width() - 3);
    EXPECT_GT(top, 2);
    EXPECT_LT(bottom, drawn.height() - 3);
    // The title alone (an arrow would add ink beyond it), centred: as much
    // room on the left of the ink as on its right.
    EXPECT_LE(right - left + 1,
              std::ceil(measureText(picker.currentText(), picker.font()).width()) + 2)
        << "ink from " << left << " to " << right;
    // Compares the empty columns on both sides. With a width of 100 and ink from 10 to 88 there
    // are 10 on the left and 11 on the right, a difference of 1, which passes.
    EXPECT_LE(std::abs(left - (drawn.width() - 1 - right)), 2)
        << "ink from " << left << " to " << right << " of " << drawn.width();
  }
  // The appearance manager is shared by the whole process, so the override is lifted for the tests
  // that follow.
  AppearanceManager::shared().setSystemAppearanceOverride(std::nullopt);
}

// Screenshots for looking at: the page group of a short and a long PDF,
// light and dark, when QUILLMARK_SCREENSHOT_DIR is set.
TEST(Container, ScreenshotsOfThePageGroup) {
  const QByteArray folder = qgetenv("QUILLMARK_SCREENSHOT_DIR");
  if (folder.isEmpty()) GTEST_SKIP() << "QUILLMARK_SCREENSHOT_DIR not set";
  for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
    AppearanceManager::shared().setSystemAppearanceOverride(appearance);
    for (const int pages : {5, 50'000}) {
      ContainerHost host;
      CanvasContainer& c = *host.container;
      c.resize(760, 420);
      host.showPage(std::make_shared<const ImportedPDF>(QByteArray("%PDF"), pages), 1);
      c.refresh();
      c.show();
      QCoreApplication::processEvents();
      // Writes one file for each length and appearance, for example page-group-5-dark.png.
      c.grab().save(QString::fromUtf8(folder) +
                    QStringLiteral("/page-group-%1-%2.png")
                        .arg(pages)
                        .arg(appearance == Appearance::dark ? "dark" : "light"));
    }
  }
  AppearanceManager::shared().setSystemAppearanceOverride(std::nullopt);
}

TEST(Container, PDFGroupFollowsTheShownPage) {
  ContainerHost host;
  CanvasContainer& c = *host.container;
  EXPECT_TRUE(c.pdfPageControl().isHidden());
  EXPECT_FALSE(c.pageSpacingActive());
  std::vector<int> selected;
  std::vector<int> changes;
  c.onPDFPageSelect = [&](int page) { selected.push_back(page); };
  c.onPDFPageChange = [&](int step) { changes.push_back(step); };

  struct Case {
    int count, page;
    const char* pickerTip;
    const char* pickerHelp;
    bool picker, previous, next;
    const char* previousHelp;
    const char* nextHelp;
  };
  // The cases cover a single page, the first page and the last page. A button with nowhere to go
  // is disabled and has an empty description, while the others name the page they lead to.
  for (const Case& k : {
           Case{1, 1, "Page 1 of 1", "This PDF has one page", false, false, false, "", ""},
           Case{5, 1, "Page 1 of 5. Click to jump to a page.", "Choose a page from this PDF", true,
                false, true, "", "Open page 2 of 5"},
           Case{5, 5, "Page 5 of 5. Click to jump to a page.", "Choose a page from this PDF", true,
                true, false, "Open page 4 of 5", ""},
       }) {
    auto pdf = std::make_shared<const ImportedPDF>(QByteArray("%PDF"), k.count);
    host.showPage(pdf, k.page);
    c.refresh();
    EXPECT_FALSE(c.pdfPageControl().isHidden());
    EXPECT_TRUE(c.pageSpacingActive());
    EXPECT_EQ(c.pdfPagePicker().count(), k.count);
    EXPECT_EQ(c.pdfPagePicker().currentIndex(), k.page - 1);
    EXPECT_EQ(c.pdfPagePicker().itemText(0), QStringLiteral("Page 1 of %1").arg(k.count));
    EXPECT_EQ(c.pdfPagePicker().toolTip(), k.pickerTip);
    EXPECT_EQ(c.pdfPagePicker().accessibleDescription(), k.pickerHelp);
    EXPECT_EQ(c.pdfPagePicker().isEnabled(), k.picker);
    EXPECT_EQ(c.previousPDFPageButton().isEnabled(), k.previous);
    EXPECT_EQ(c.nextPDFPageButton().isEnabled(), k.next);
    EXPECT_EQ(c.previousPDFPageButton().accessibleDescription(), k.previousHelp);
    EXPECT_EQ(c.nextPDFPageButton().accessibleDescription(), k.nextHelp);
    EXPECT_EQ(c.nextPDFPageButton().toolTip(),
              QStringLiteral("Next PDF page. Page %1 of %2").arg(k.page).arg(k.count));
  }
  // Page 5 of 5 is still shown, so the previous button is enabled. It reports a step of -1,
  // whereas the picker reports a page number.
  c.pdfPageClicked(&c.previousPDFPageButton());
  EXPECT_EQ(changes, std::vector<int>{-1});
  // Index 2 is page 3. The list holds exactly one entry afterwards, so setting the index from code
  // reports nothing and pdfPageSelected does.
  c.pdfPagePicker().setCurrentIndex(2);
  c.pdfPageSelected();
  EXPECT_EQ(selected, std::vector<int>{3});

  // The list follows the PDF shown, another one of another length too.
  auto pdf = std::make_shared<const ImportedPDF>(QByteArray("%PDF"), 7);
  host.showPage(pdf, 2);
  c.refresh();
  EXPECT_EQ(c.pdfPagePicker().count(), 7);
  // The same PDF on another page: the index and the title have to move although the number of rows
  // stays at 7.
  host.showPage(pdf, 3);
  c.refresh();
  EXPECT_EQ(c.pdfPagePicker().currentIndex(), 2);
  EXPECT_EQ(c.pdfPagePicker().currentText(), QStringLiteral("Page 3 of 7"));
  auto other = std::make_shared<const ImportedPDF>(QByteArray("%PDF"), 5);
  host.showPage(other, 3);
  c.refresh();
  EXPECT_EQ(c.pdfPagePicker().count(), 5);
  EXPECT_EQ(c.pdfPagePicker().itemText(0), QStringLiteral("Page 1 of 5"));

  // Frozen: disabled, tool tips kept, clicks ignored.
  c.overlay().setExternallyFrozen(true);
  EXPECT_FALSE(c.nextPDFPageButton().isEnabled());
  EXPECT_FALSE(c.pdfPagePicker().isEnabled());
  EXPECT_EQ(c.pdfPagePicker().toolTip(), "Page 3 of 5. Click to jump to a page.");
  c.pdfPageClicked(&c.nextPDFPageButton());
  // Still the one step from before the freeze.
  EXPECT_EQ(changes.size(), 1u);
}

// --- Crop panning on the test clock ---

class CropPanning : public ::testing::Test {
 protected:
  // A wheel event over the middle of the view.
  void wheel(QPoint angle, QPoint pixels = {}, Qt::ScrollPhase phase = Qt::NoScrollPhase,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier, QPointF at = QPointF(500, 350)) {
    // `angle` stands for the clicks of a mouse wheel, 120 to a notch, and `pixels` for the fine
    // movement of a trackpad. Tests fill in one and leave the other at zero.
    QWheelEvent event(at, host.container->mapToGlobal(at), pixels, angle, Qt::NoButton, modifiers,
                      phase, false);
    QApplication::sendEvent(host.container->scrollView().viewport(), &event);
  }
  Point offset() const { return host.document->composition().cropOffset; }
  std::size_t steps() const { return host.document->undo().undoStepCount(); }

  // Declared before the host, so the loop exists when the container is built and is destroyed
  // after it. Time passes for the pan's settle when a test calls advance.
  TestLoop loop;
  // Half cropped, since without a crop the wheel does not pan.
  ContainerHost host{0.5};
};

TEST_F(CropPanning, WheelClicksCloserThanTheSettleFormOnePan) {
  wheel(QPoint(0, -120));
  const Point first = offset();
  EXPECT_NE(first, Point{});
  // 200 ms is within the settle of 300 ms, so the pan is still open and the second click joins it.
  // That click starts the wait anew: the pan ends 500 ms after the first click.
  loop.advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(host.container->isInteracting());
  wheel(QPoint(0, -120));
  EXPECT_LT(offset().y, first.y);
  EXPECT_EQ(steps(), 1u);
  EXPECT_EQ(host.document->undo().undoActionName(), "Pan Crop");
  // 0.3 s after the last click the pan is over.
  loop.advance(std::chrono::milliseconds(300));
  EXPECT_FALSE(host.container->isInteracting());
  EXPECT_FALSE(host.container->base().interactiveCropPreview());
  // The earlier pan has settled, so this click opens a second undo step.
  wheel(QPoint(0, -120));
  EXPECT_EQ(steps(), 2u);
}

TEST_F(CropPanning, WheelClicksFartherApartFormTwoPans) {
  wheel(QPoint(0, -120));
  // Longer than the settle, so the first pan has closed before the second click arrives.
  loop.advance(std::chrono::milliseconds(500));
  wheel(QPoint(0, -120));
  EXPECT_EQ(steps(), 2u);
}

// Begin, updates, momentum and end all go into a single step. Undo therefore returns to the offset
// from before the first event, and redo to the one after the last.
TEST_F(CropPanning, ATrackpadGestureWithMomentumFormsOneStepThatUndoesAndRedoes) {
  const Point before = offset();
  wheel({}, QPoint(0, -4), Qt::ScrollBegin);
  for (int i = 0; i < 5; ++i) wheel({}, QPoint(-3, -6), Qt::ScrollUpdate);
  for (int i = 0; i < 5; ++i) wheel({}, QPoint(-1, -2), Qt::ScrollMomentum);
  // Carries no movement, and the clock is not advanced before the next check: the end phase itself
  // closes the pan, with no settle to wait for.
  wheel({}, QPoint(), Qt::ScrollEnd);
  // Momentum ended: the pan is over at once.
  EXPECT_FALSE(host.container->isInteracting());
  const Point after = offset();
  EXPECT_NE(after, before);
  EXPECT_EQ(steps(), 1u);
  host.document->undo().undo();
  EXPECT_EQ(offset(), before);
  host.document->undo().redo();
  EXPECT_EQ(offset(), after);
  host.document->undo().undo();
  EXPECT_EQ(offset(), before);
}

TEST_F(CropPanning, UndoDuringAPanEndsItAndScrollingOnStartsANewStep) {
  wheel(QPoint(0, -120));
  // Undo takes the step away while the pan is open, so the pan has to end with it. Otherwise the
  // next click would join a step that is already undone.
  host.document->undo().undo();
  EXPECT_FALSE(host.container->isInteracting());
  wheel(QPoint(0, -120));
  EXPECT_EQ(steps(), 1u);
  // The new step clears the redo list, as a new edit does.
  EXPECT_EQ(host.document->undo().redoStepCount(), 0u);
}

TEST_F(CropPanning, ShiftTurnsAVerticalWheelSideways) {
  wheel(QPoint(0, -120), {}, Qt::NoScrollPhase, Qt::ShiftModifier);
  EXPECT_NE(offset().x, 0);
  EXPECT_EQ(offset().y, 0);
}

TEST_F(CropPanning, OffsetsStayWithinMinusOneAndOne) {
  // Far more movement than the crop has room for. Each axis stops at its own limit, so x ends at
  // -1 and y at 1.
  for (int i = 0; i < 200; ++i) wheel({}, QPoint(-400, 400), Qt::ScrollUpdate);
  EXPECT_EQ(offset(), (Point{-1, 1}));
}

TEST_F(CropPanning, WheelScrollsInsteadWhenZoomedModifiedOffTheImageOrUncropped) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Qt::KeyboardModifiers modifiers;
    QPointF at;
  };
  const std::vector<Case> cases = {
      {"zoomed in", [&] { host.container->setZoom(2); }, Qt::NoModifier, QPointF(500, 350)},
      {"control", [] {}, Qt::ControlModifier, QPointF(500, 350)},
      {"alt", [] {}, Qt::AltModifier, QPointF(500, 350)},
      {"backdrop", [] {}, Qt::NoModifier, QPointF(8, 8)},
      {"no crop",
       [&] {
         Composition composition = host.document->composition();
         composition.crop = 0;
         host.document->setComposition(composition);
       },
       Qt::NoModifier, QPointF(500, 350)},
  };
  for (const Case& k : cases) {
    // Every case starts with a fresh host that has no pan and no zoom, so zero steps and a zero
    // offset speak for this case's wheel alone. Its parts are swapped into `host` because wheel,
    // offset and steps read from there.
    ContainerHost fresh(0.5);
    host.container.swap(fresh.container);
    std::swap(host.document, fresh.document);
    std::swap(host.settings, fresh.settings);
    std::swap(host.defaults, fresh.defaults);
    // Runs after the swap, so the arrangements that use `host` act on the fresh container and
    // document.
    k.arrange();
    wheel(QPoint(0, -120), {}, Qt::NoScrollPhase, k.modifiers, k.at);
    // In the case without a crop this also relies on setComposition adding no undo step of its
    // own.
    EXPECT_EQ(steps(), 0u) << k.what;
    EXPECT_EQ(offset(), Point{}) << k.what;
  }
}

TEST_F(CropPanning, ADragPansAfterThreePointsAndFollowsThePointer) {
  CanvasContainer& c = *host.container;
  c.overlay().setCropPanningEnabled(true);
  c.beginCropDrag(QPointF(500, 350));
  // 2 across and 1 down is a distance of about 2.2 points, short of the 3 that start a pan, so
  // neither the offset nor the undo list changes.
  c.continueCropDrag(QPointF(502, 351));
  EXPECT_EQ(steps(), 0u);
  EXPECT_EQ(offset(), Point{});
  // 20 points from the press. The first movement past the threshold opens the undo step, and later
  // ones change the offset within it.
  c.continueCropDrag(QPointF(520, 350));
  const Point moved = offset();
  EXPECT_GT(moved.x, 0);
  EXPECT_EQ(steps(), 1u);
  // Absolute: back at the press point the offset is the one from before.
  c.continueCropDrag(QPointF(500, 350));
  EXPECT_EQ(offset(), Point{});
  // The same pointer position gives the same offset again, since it is worked out from the press
  // point and not added up from move to move.
  c.continueCropDrag(QPointF(520, 350));
  EXPECT_EQ(offset(), moved);
  c.finishCropPan();
  EXPECT_EQ(steps(), 1u);
  host.document->undo().undo();
  EXPECT_EQ(offset(), Point{});
}

// The resize drops the drag altogether: the offset reached so far stays, and a later movement of
// the same press changes nothing. The container is then free for zooming and panning again.
TEST_F(CropPanning, AResizeDuringADragEndsIt) {
  CanvasContainer& c = *host.container;
  c.overlay().setCropPanningEnabled(true);
  c.beginCropDrag(QPointF(500, 350));
  c.continueCropDrag(QPointF(520, 350));
  const Point moved = offset();
  c.resize(800, 600);
  c.continueCropDrag(QPointF(560, 350));
  EXPECT_EQ(offset(), moved);
  EXPECT_FALSE(c.cropDrag().has_value());
  EXPECT_FALSE(c.isInteracting());
}

}  // namespace
}  // namespace quillmark
