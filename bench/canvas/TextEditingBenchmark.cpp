// One keystroke in the in-place text editor of a 20-line text box: the text
// change, the layout by the one text layout, the box's growth, the editor's
// new place and its repaint, beside laying out and painting the same text
// once with a plain QTextDocument of the same font and width.

#include "app/canvas/AnnotationCanvas.h"
#include "app/canvas/AnnotationTextView.h"
#include "app/canvas/CanvasPainting.h"
#include "app/model/CaptureDocument.h"
#include "app/model/CaptureSnapshot.h"
#include "app/model/Composition.h"
#include "app/render/AnnotationDrawing.h"
#include "app/settings/AppSettings.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/text/FontRegistry.h"
#include "tests/app/canvas/CanvasTestHost.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTextDocument>

#include <benchmark/benchmark.h>

namespace quillmark {
namespace {

QString twentyLines() {
  QStringList lines;
  for (int i = 0; i < 20; ++i) lines << QStringLiteral("Line %1 of the annotation text").arg(i + 1);
  return lines.join(QLatin1Char('\n'));
}

struct Editing {
  Editing() {
    FontRegistry::registerBundledFonts(QStringLiteral(QUILLMARK_SOURCE_DIR "/resources/Fonts"));
    Annotation a = host.settings->defaultAnnotation(Tool::text, 200, 100);
    a = host.document->snapshot().normalizedAnnotation(a);
    a.text = twentyLines();
    a.end = {a.start.x + 900, a.start.y + 1400};
    host.document->addAnnotation(a);
    host.canvas->setSelectedID(a.id);
    host.canvas->beginTextEditing(a, true);
  }
  CanvasTestHost host{QSize(1220, 1010)};
};

void press(QWidget* target, int key, const QString& text) {
  QKeyEvent event(QEvent::KeyPress, key, {}, text);
  QCoreApplication::sendEvent(target, &event);
}

// Typing and deleting in turn keeps the text, and the work, the same size; a
// new letter each time keeps the text layout's cache from answering.
void typeOrDelete(QWidget* editor, int step) {
  if (step % 2 == 0)
    press(editor, Qt::Key_A, QString(QChar(u'a' + (step / 2) % 26)));
  else
    press(editor, Qt::Key_Backspace, {});
}

void Keystroke(benchmark::State& state) {
  Editing f;
  AnnotationTextView* editor = f.host.canvas->textEditor();
  if (!editor) {
    state.SkipWithError("no editor");
    return;
  }
  QImage target(editor->size(), QImage::Format_ARGB32_Premultiplied);
  int step = 0;
  for (auto _ : state) {
    typeOrDelete(editor, step++);
    target.fill(Qt::transparent);
    editor->render(&target);
    benchmark::DoNotOptimize(target.bits());
  }
  state.counters["lines"] = double(editor->layoutManager().lineFragments().size());
}
BENCHMARK(Keystroke)->Unit(benchmark::kMillisecond);

// The share of the keystroke before painting: the layout, growth and placing.
void KeystrokeLayoutOnly(benchmark::State& state) {
  Editing f;
  AnnotationTextView* editor = f.host.canvas->textEditor();
  int step = 0;
  for (auto _ : state) {
    typeOrDelete(editor, step++);
  }
}
BENCHMARK(KeystrokeLayoutOnly)->Unit(benchmark::kMillisecond);

// The renderer drawing the same text as the committed annotation (shadow and
// content), at the editor's scale, into an image of the editor's size: what
// the canvas pays for this text once it is committed.
void RendererDrawsTheSameText(benchmark::State& state) {
  Editing f;
  AnnotationTextView* editor = f.host.canvas->textEditor();
  const double s = f.host.canvas->geometry().scale;
  Annotation draft = *f.host.canvas->textDraft();
  draft.start = {0, 0};
  draft.end = {editor->frame().width() / s, editor->frame().height() / s};
  const CaptureSnapshot snapshot = f.host.document->snapshot();
  for (auto _ : state) {
    GraphicsContext context = viewContext(editor->size(), QPointF(0, 0), 1);
    context.scaleBy(s, s);
    CompositionRenderer::drawAnnotation(draft, AnnotationPieces::all, context,
                                        snapshot.annotationOutset(draft),
                                        snapshot.composition.effectiveShadowLighting());
    benchmark::DoNotOptimize(context.image().constBits());
  }
}
BENCHMARK(RendererDrawsTheSameText)->Unit(benchmark::kMillisecond);

void PlainTextDocumentLayoutAndPaint(benchmark::State& state) {
  Editing f;
  AnnotationTextView* editor = f.host.canvas->textEditor();
  const double s = f.host.canvas->geometry().scale;
  const Annotation draft = *f.host.canvas->textDraft();
  const QFont font = FontRegistry::font(*draft.textFace(), draft.fontSize * s);
  QTextDocument document;
  document.setDefaultFont(font);
  document.setDocumentMargin(0);
  document.setTextWidth(editor->frame().width() - 2 * editor->textContainerInset().width());
  QImage target(editor->size(), QImage::Format_ARGB32_Premultiplied);
  const QString text = twentyLines();
  int step = 0;
  for (auto _ : state) {
    document.setPlainText(step % 2 == 0 ? text + QChar(u'a' + (step / 2) % 26) : text);
    ++step;
    target.fill(Qt::transparent);
    QPainter painter(&target);
    document.drawContents(&painter);
    painter.end();
    benchmark::DoNotOptimize(target.bits());
  }
  state.counters["lines"] = double(document.documentLayout()->documentSize().height() /
                                   QFontMetricsF(font).lineSpacing());
}
BENCHMARK(PlainTextDocumentLayoutAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmark
