/*
 * Lets a test learn which strings a widget paints and in which fonts. Rendered onto a
 * TextRecorder, a widget's paint calls go to the inner Engine, which appends text items to a list
 * and drops shapes and pixmaps. The list grows across paintings, and texts() refers into the
 * recorder, so it must not be used after the recorder is gone.
 */
#pragma once

// A paint device that keeps the text a widget draws, with its font, and
// draws nothing else.

#include <QFont>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QScreen>
#include <QString>
#include <QTextItem>

#include <climits>
#include <vector>

namespace quillmark::test {

struct DrawnText {
  QString text;
  QFont font;
};

// Keeps the text a widget draws, with the font it is drawn in.
class TextRecorder : public QPaintDevice {
 public:
  explicit TextRecorder(QSize size) : m_size(size) {}
  ~TextRecorder() override = default;

  QPaintEngine* paintEngine() const override { return &m_engine; }
  const std::vector<DrawnText>& texts() const { return m_engine.texts; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    // Needs a running QGuiApplication with a screen. Taking the screen's resolution keeps font
    // sizes as they would be there.
    const int dpi = int(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    switch (metric) {
      case PdmWidth:
        return m_size.width();
      case PdmHeight:
        return m_size.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return dpi;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        // A depth of 32 bits has more colours than an int can count, so the largest int stands in.
        return INT_MAX;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        // The ratio is 1, so the scaled value is the scale factor itself.
        return int(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  struct Engine : QPaintEngine {
    // Claiming all features keeps QPainter from emulating some of them, which could change the
    // calls before they arrive.
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override {
      texts.push_back({item.text(), item.font()});
    }
    Type type() const override { return QPaintEngine::User; }
    std::vector<DrawnText> texts;
  };
  QSize m_size;
  // Mutable because paintEngine() is const yet hands out an engine that painting changes.
  mutable Engine m_engine;
};

}  // namespace quillmark::test
