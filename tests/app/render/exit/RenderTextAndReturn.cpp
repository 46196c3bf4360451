// Renders a document of text on every thread of the band pool, then returns
// from main: the process must end with status 0, its threads' per-thread Qt
// state (the font cache among it) released before Qt's own globals go.

#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/ImageRef.h"
#include "app/model/ToolStyleChange.h"
#include "app/render/CompositionRenderer.h"
#include "platform/text/FontRegistry.h"

#include <QGuiApplication>
#include <QImage>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  using namespace quillmark;
  FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
  QImage image(1600, 900, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(236, 239, 244));
  CaptureSnapshot snapshot{.id = Uuid::random(), .image = ImageRef::make(image)};
  for (int i = 0; i < 60; ++i) {
    const Point start{20.0 + (i % 6) * 260, 20.0 + (i / 6) * 85};
    Annotation text(Tool::text, start, Point{start.x + 240, start.y + 1});
    text.apply(ToolStyleChange::defaultChanges(Tool::text));
    text.text = QStringLiteral("Text number %1").arg(i);
    snapshot.annotations.push_back(text);
  }
  for (int round = 0; round < 3; ++round) {
    if (!CompositionRenderer::renderImage(snapshot, 0, RenderResolution::full)) return 2;
  }
  return 0;
}
