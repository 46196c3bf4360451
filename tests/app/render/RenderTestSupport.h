#pragma once

// Snapshots, pixel probes and reference images for the renderer's tests.

#include "app/model/Annotation.h"
#include "app/model/CaptureSnapshot.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <string>

namespace quillmark {
class GraphicsContext;
}

namespace quillmark::test {

// A small opaque "window": light panel, dark title bar, coloured blocks,
// different in each corner so that crops and flips show.
QImage windowImage(int width, int height);
// The same with a transparent band across the middle (straight alpha).
QImage windowImageWithHole(int width, int height);
QImage filledImage(int width, int height, QColor color, QImage::Format format);

CaptureSnapshot makeSnapshot(const QImage& image, const Composition& composition,
                             double density = 1);
// Nothing around the image: framed, no padding, no radius, no border.
Composition bareComposition();

// A text annotation in banner `style` from `origin`, `width` points wide
// and as tall as its text, with a title where the style shows one.
Annotation bannerAnnotation(TextBannerStyle style, Point origin, double width, const QString& text,
                            double fontSize);

// A context as the renderer's passes draw: origin at the top left, y growing
// downwards, `scale` device pixels per point, over a bitmap filled with `ground`.
GraphicsContext flippedContext(int width, int height, double scale = 1,
                               QColor ground = Qt::transparent);

// The pixel at (x, y), rows from the top, as straight-alpha colour.
QColor pixel(const QImage& image, int x, int y);
// Each channel of a and b (straight alpha, 0...255) within `tolerance`.
bool near(QColor a, QColor b, int tolerance = 2);

// Every pixel fully transparent.
bool isBlank(const QImage& image);

// Equal sizes and every channel (premultiplied ARGB) within `tolerance`;
// a description of the first difference, empty when they match.
std::string compareImages(const QImage& actual, const QImage& expected, int tolerance);

// Compares `image` with tests/fixtures/render/<name>.png: the sizes must be
// equal and every channel of every pixel (premultiplied ARGB, 0...255) within
// `tolerance`. With QUILLMARK_UPDATE_REFERENCES=1 in the environment the
// reference is written from `image` instead. Returns a description of the
// first failure, empty when the image matches.
std::string compareWithReference(const QImage& image, const std::string& name, int tolerance = 3);

}  // namespace quillmark::test
