/*
 * Sets up a canvas with its document, its settings and a plain widget behind it, so tests can
 * drive the canvas without the real window. The widget paints the matte, checkerboard and base
 * image from a cache, while the canvas lies over it as a child of the same size. A host can be
 * used unshown, or turned into a live window that follows its document.
 */
#include "tests/app/canvas/CanvasTestHost.h"

#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/model/ImageRef.h"
#include "app/render/BasePass.h"
#include "app/settings/AppSettings.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/graphics/GraphicsContext.h"

#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>

#include <atomic>
#include <cmath>
#include <filesystem>

namespace quillmark {

// Loaded and converted once, then shared by later callers. If the file can't be read, the image is
// null.
QImage desktopFixture() {
  static const QImage image = [] {
    const std::filesystem::path path =
        std::filesystem::path(QUILLMARK_SOURCE_DIR) / "tests/fixtures/desktop-2560x1440.png";
    return QImage(QString::fromStdString(path.string()))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }();
  return image;
}

CanvasBaseStandIn::CanvasBaseStandIn(std::shared_ptr<CaptureDocument> document, QWidget* parent)
    : QWidget(parent), m_document(std::move(document)) {}

void CanvasBaseStandIn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (canvas) canvas->setGeometry(rect());
  // An empty composition never equals the snapshot's, so the next paint rebuilds the cache.
  m_cachedComposition.reset();
}

void CanvasBaseStandIn::paintEvent(QPaintEvent* event) {
  const CaptureSnapshot snapshot = m_document->snapshot();
  const double dpr = devicePixelRatioF();
  // Rounded up so that a fractional ratio leaves no uncovered edge: 901 units at 1.5 need 1352
  // pixels.
  const QSize expected(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
  if (m_cachedComposition != snapshot.composition || m_cachedImage != snapshot.image.serial() ||
      m_cache.size() != expected) {
    m_cachedComposition = snapshot.composition;
    m_cachedImage = snapshot.image.serial();
    const QSize pixels(int(std::ceil(width() * dpr)), int(std::ceil(height() * dpr)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xEC, 0xEC, 0xEE));
    GraphicsContext context(std::move(image));
    // Turns the vertical axis over and scales to device pixels: with a height of 600 at ratio 2, y
    // = 0 goes to 1200 and y = 600 to 0.
    context.translateBy(0, pixels.height());
    context.scaleBy(dpr, -dpr);
    const CanvasGeometry geometry = canvas ? canvas->geometry() : CanvasGeometry{};
    context.concatenate(geometry.transform());
    CompositionRenderer::drawMatte(snapshot, context);
    // Dividing by the scale cancels the geometry's own, so the squares keep their size on screen:
    // at scale 0.5, 24 is passed.
    CompositionRenderer::drawCheckerboard(snapshot, context, 12 / geometry.scale);
    CompositionRenderer::BasePassOptions options;
    options.interactive = true;
    options.redactionsHandled = true;
    CompositionRenderer::drawBase(snapshot, context, options);
    m_cache = context.image();
    m_cache.setDevicePixelRatio(dpr);
  }
  QPainter painter(this);
  const QRect area = event->rect();
  // The source rectangle is in the cache's pixels and the target in widget units, hence the factor
  // dpr on one side only.
  painter.drawImage(
      QRectF(area), m_cache,
      QRectF(area.left() * dpr, area.top() * dpr, area.width() * dpr, area.height() * dpr));
}

CanvasTestHost::CanvasTestHost(QSize size, QImage image, double density, bool withComposition) {
  static std::atomic<int> suite{0};
  // The running number gives each host in the process its own defaults, so a setting changed in
  // one test does not reach another.
  defaults = std::make_unique<UserDefaults>("canvas-test-" + std::to_string(++suite));
  settings = std::make_unique<AppSettings>(*defaults);
  // A null image selects the desktop fixture.
  CaptureDocument::Setup setup{ImageRef::make(image.isNull() ? desktopFixture() : image)};
  setup.density = density;
  setup.composition = withComposition ? Composition::defaults() : Composition::plain();
  document = CaptureDocument::make(std::move(setup));
  base = std::make_unique<CanvasBaseStandIn>(document);
  // The base widget is the canvas's parent and deletes it, so the host holds only a plain pointer.
  canvas = new AnnotationCanvas(document, *settings, NotificationCenter::shared(), base.get());
  base->canvas = canvas;
  base->resize(size);
  // Qt holds back the resize event of a hidden widget until it is shown, so the canvas is sized
  // here for tests that never show the host.
  canvas->setGeometry(base->rect());
}

// Defined here, where the types held by unique_ptr are complete and can be deleted.
CanvasTestHost::~CanvasTestHost() = default;

void CanvasTestHost::showAsWindow() {
  AnnotationCanvas* shown = canvas;
  CanvasBaseStandIn* view = base.get();
  // Captures plain pointers, so both widgets must outlive the document's last change. The canvas
  // is reconciled before it is marked, so the repaint shows the new state.
  document->setOnChange([shown, view] {
    shown->reconcileWithDocument();
    shown->markForDisplay();
    view->update();
  });
  auto* undo = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), base.get());
  QObject::connect(undo, &QShortcut::activated, base.get(), [shown] { shown->undo(); });
  base->setWindowTitle(QStringLiteral("Canvas test host"));
  base->show();
  canvas->setFocus();
}

}  // namespace quillmark
