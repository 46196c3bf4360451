/*
 * Paints the header's background, band and hairline, and turns Qt drag events into calls on the
 * enclosing window. The window is found by dynamic_cast at each use, so the widgets keep no
 * pointer to it and still work when it implements neither interface. During a drag, enter and move
 * go through evaluate(), leave clears the window's drop state, and a drop imports first and clears
 * it afterwards.
 */
#include "app/chrome/EditorHeaderSurface.h"

#include "app/chrome/EditorDropTarget.h"
#include "app/chrome/EditorMaterials.h"
#include "app/chrome/EditorPalette.h"
#include "app/chrome/EditorSurface.h"
#include "app/chrome/RaisedControl.h"
#include "platform/appearance/Appearance.h"
#include "platform/appearance/SystemColors.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

#include <algorithm>

namespace quillmark {

namespace {

constexpr double kDefaultBandHeight = 78;

}  // namespace

EditorHeaderTint::EditorHeaderTint(QWidget* parent) : RedrawsOnAppearanceChange(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

QRectF EditorHeaderTint::headerBand() const {
  double band = kDefaultBandHeight;
  if (const auto* layout = dynamic_cast<const EditorHeaderLayout*>(window())) {
    band = layout->headerBandHeight();
  }
  // Keeps the band inside the widget: 78 points in a widget 50 high become 50, and a negative
  // height becomes 0, for which the material draws nothing.
  const double height = std::clamp(band, 0.0, static_cast<double>(this->height()));
  return QRectF(0, 0, width(), height);
}

void EditorHeaderTint::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  // The flat colour covers the whole widget first because the material reaches only as far as the
  // band; below it this colour stays visible.
  painter.fillRect(rect(), EditorPalette::headerBackground().resolved());
  const QRectF band = headerBand();
  if (isDarkEditorAppearance()) {
    EditorDarkMaterial::drawSurface(painter, EditorDarkMaterial::Surface::header, band);
  } else {
    EditorLightMaterial::drawSurface(painter, EditorDarkMaterial::Surface::header, band);
  }
}

EditorHeaderSurface::EditorHeaderSurface(QWidget* parent)
    : RedrawsOnAppearanceChange(parent), m_tint(new EditorHeaderTint(this)) {
  m_tint->setGeometry(rect());
  m_tint->lower();
  setAcceptDrops(true);
}

EditorDropTarget* EditorHeaderSurface::dropTarget() const {
  return dynamic_cast<EditorDropTarget*>(window());
}

bool EditorHeaderSurface::evaluate(QDropEvent* event) {
  EditorDropTarget* target = dropTarget();
  const QMimeData* data = event->mimeData();
  bool accepted = false;
  if (target && data) {
    const QStringList formats = data->formats();
    const QStringList readable = ImageImportSource::readablePasteboardTypes();
    // One matching format is enough. The result is combined after the call to the window, since
    // testing it first would short-circuit past updateDropTarget and leave the window's drop state
    // as the previous event set it.
    const bool offered = std::any_of(formats.begin(), formats.end(), [&](const QString& format) {
      return readable.contains(format);
    });
    // The window has the last word, and hides its overlay when it says no.
    accepted = target->updateDropTarget(*data) && offered;
  }
  if (accepted) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
  }
  return accepted;
}

void EditorHeaderSurface::paintEvent(QPaintEvent* event) {
  DrawingAppearanceScope scope(this);
  if (isDarkEditorAppearance()) return;
  QPainter painter(this);
  painter.fillRect(event->rect(), EditorPalette::headerBackground().resolved(0.92));
}

void EditorHeaderSurface::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the tint, so it is refitted by hand whenever the surface changes size.
  m_tint->setGeometry(rect());
}

void EditorHeaderSurface::dragEnterEvent(QDragEnterEvent* event) {
  evaluate(event);
}

void EditorHeaderSurface::dragMoveEvent(QDragMoveEvent* event) {
  evaluate(event);
}

void EditorHeaderSurface::dragLeaveEvent(QDragLeaveEvent* event) {
  // A leave event carries no data to evaluate, so the state is cleared directly.
  if (EditorDropTarget* target = dropTarget()) target->setDropTargetActive(false);
  event->accept();
}

void EditorHeaderSurface::dropEvent(QDropEvent* event) {
  EditorDropTarget* target = dropTarget();
  const bool accepted = target && event->mimeData() && target->acceptDrop(*event->mimeData());
  // Cleared whether or not the import succeeded, because Qt sends no leave event after a drop.
  if (target) target->setDropTargetActive(false);
  if (accepted) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}

EditorHeaderHairline::EditorHeaderHairline(QWidget* parent) : RedrawsOnAppearanceChange(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void EditorHeaderHairline::paintEvent(QPaintEvent*) {
  DrawingAppearanceScope scope(this);
  QPainter painter(this);
  painter.fillRect(rect(), isDarkEditorAppearance() ? SystemColors::label().resolved(0.1)
                                                    : EditorPalette::controlBorder().resolved());
}

}  // namespace quillmark
