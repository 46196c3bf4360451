#include "tests/support/Legibility.h"

#include "platform/appearance/AppearanceManager.h"
#include "platform/appearance/SystemColors.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextItem>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>

namespace quillmark::test {

namespace {

struct RecordedText {
  QString text;
  QRectF box;  // device coordinates of the recording
  QFont font;
  const QWidget* painter = nullptr;
};

// Draws nothing; notes where each text item would go, under the transform
// and clips in force.
class TextRecordingEngine : public QPaintEngine {
 public:
  TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & QPaintEngine::DirtyTransform) m_transform = state.transform();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}
  void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  void drawPath(const QPainterPath&) override {}
  void drawRects(const QRectF*, int) override {}
  void drawRects(const QRect*, int) override {}
  void drawLines(const QLineF*, int) override {}
  void drawLines(const QLine*, int) override {}
  void drawEllipse(const QRectF&) override {}
  void drawEllipse(const QRect&) override {}
  void drawPoints(const QPointF*, int) override {}
  void drawPoints(const QPoint*, int) override {}

  void drawTextItem(const QPointF& origin, const QTextItem& item) override {
    const QString text = item.text().trimmed();
    if (text.isEmpty()) return;
    const QFontMetricsF metrics(item.font());
    double width = item.width();
    if (width <= 0) width = metrics.horizontalAdvance(item.text());
    QRectF box(origin.x(), origin.y() - item.ascent(), width, item.ascent() + item.descent());
    box = m_transform.mapRect(box);
    if (QPainter* active = painter(); active && active->hasClipping()) {
      box &= active->deviceTransform().mapRect(active->clipBoundingRect());
    }
    const QRegion system = systemClip();
    if (!system.isEmpty()) box &= QRectF(system.boundingRect());
    const QWidget* widget = nullptr;
    if (QPainter* active = painter();
        active && active->device() && active->device()->devType() == QInternal::Widget) {
      widget = static_cast<const QWidget*>(active->device());
    }
    texts.push_back({text, box, item.font(), widget});
  }

  std::vector<RecordedText> texts;

 private:
  QTransform m_transform;
};

int metricOf(const QWidget& widget, QPaintDevice::PaintDeviceMetric metric) {
  switch (metric) {
    case QPaintDevice::PdmWidthMM:
      return widget.widthMM();
    case QPaintDevice::PdmHeightMM:
      return widget.heightMM();
    case QPaintDevice::PdmNumColors:
      return widget.colorCount();
    case QPaintDevice::PdmDepth:
      return widget.depth();
    case QPaintDevice::PdmDpiX:
    case QPaintDevice::PdmPhysicalDpiX:
      return widget.logicalDpiX();
    case QPaintDevice::PdmDpiY:
    case QPaintDevice::PdmPhysicalDpiY:
      return widget.logicalDpiY();
    default:
      return 0;
  }
}

double channel(int value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb rgb) {
  return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double fontPixelSize(const QFont& font) {
  if (font.pixelSize() > 0) return font.pixelSize();
  return font.pointSizeF() * 96.0 / 72.0;
}

QString describe(const QWidget* widget) {
  if (!widget) return QStringLiteral("?");
  QString name = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) name += QLatin1Char('#') + widget->objectName();
  return name;
}

// The pixels of the box, composited over `backdrop` where translucent.
std::vector<QRgb> pixelsIn(const QImage& image, const QRect& box, QRgb backdrop) {
  std::vector<QRgb> pixels;
  const QRect inside = box & image.rect();
  pixels.reserve(static_cast<size_t>(std::max(0, inside.width() * inside.height())));
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QRgb pixel = image.pixel(x, y);  // unpremultiplied ARGB32
      const int alpha = qAlpha(pixel);
      auto mix = [&](int top, int bottom) { return (top * alpha + bottom * (255 - alpha)) / 255; };
      pixels.push_back(qRgb(mix(qRed(pixel), qRed(backdrop)), mix(qGreen(pixel), qGreen(backdrop)),
                            mix(qBlue(pixel), qBlue(backdrop))));
    }
  }
  return pixels;
}

// The most frequent colour, counted in bins of 8 levels a channel so that
// a faint gradient stays one colour.
QRgb dominant(const std::vector<QRgb>& pixels) {
  std::map<unsigned int, std::pair<int, QRgb>> bins;
  for (QRgb pixel : pixels) {
    const unsigned int key =
        (qRed(pixel) >> 3) << 10 | (qGreen(pixel) >> 3) << 5 | qBlue(pixel) >> 3;
    auto& bin = bins[key];
    if (bin.first++ == 0) bin.second = pixel;
  }
  std::pair<int, QRgb> best{0, qRgb(0, 0, 0)};
  for (const auto& [key, bin] : bins) {
    if (bin.first > best.first) best = bin;
  }
  return best.second;
}

// The plain window a hosted view sits in, painted in its own appearance's
// window background.
class LegibilityHost : public QWidget {
 public:
  LegibilityHost() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::windowBackground().resolve(
                                 AppearanceManager::shared().effectiveAppearance(this)));
  }
  bool event(QEvent* event) override {
    if (event->type() == AppearanceChangeEvent::eventType()) update();
    return QWidget::event(event);
  }
};

Appearance opposite(Appearance appearance) {
  return appearance == Appearance::dark ? Appearance::light : Appearance::dark;
}

void settle(QWidget& window) {
  QApplication::processEvents();
  (void)window.grab();
  QApplication::processEvents();
}

}  // namespace

double contrastRatio(unsigned int rgb1, unsigned int rgb2) {
  const double a = luminance(rgb1);
  const double b = luminance(rgb2);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

std::vector<DrawnText> measureDrawnTexts(QWidget& root) {
  root.ensurePolished();
  // Layouts settle over a few rounds of posted requests.
  for (int round = 0; round < 4; ++round) {
    if (QLayout* layout = root.layout()) layout->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QApplication::processEvents();
  }

  const QImage image = root.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  const double ratio = image.devicePixelRatio();
  const Appearance appearance = AppearanceManager::shared().effectiveAppearance(&root);
  const QRgb backdrop = SystemColors::windowBackground().resolve(appearance).rgb();

  // Metrics other than the size come from the root, so that fonts lay out as
  // they do on screen.
  class Device : public QPaintDevice {
   public:
    Device(QSize size, const QWidget& like) : m_size(size), m_like(like) {}
    QPaintEngine* paintEngine() const override { return &m_engine; }
    mutable TextRecordingEngine m_engine;

   protected:
    int metric(PaintDeviceMetric metric) const override {
      if (metric == PdmWidth) return m_size.width();
      if (metric == PdmHeight) return m_size.height();
      if (metric == PdmDevicePixelRatio) return 1;
      if (metric == PdmDevicePixelRatioScaled) return static_cast<int>(devicePixelRatioFScale());
      return metricOf(m_like, metric);
    }

   private:
    QSize m_size;
    const QWidget& m_like;
  };
  // Each widget is recorded on its own, without its children, so that the
  // boxes are in its own coordinates whatever its parents' painters did.
  std::vector<RecordedText> recorded;
  QList<QWidget*> widgets = root.findChildren<QWidget*>();
  widgets.prepend(&root);
  for (QWidget* widget : widgets) {
    if (widget != &root && (widget->isWindow() || !widget->isVisibleTo(&root))) continue;
    // Samples of document content drawn in the document's own colours.
    if (widget->property("sampleArtwork").toBool()) continue;
    QRectF clip(QPointF(widget->mapTo(&root, QPoint(0, 0))), QSizeF(widget->size()));
    for (QWidget* parent = widget->parentWidget(); widget != &root && parent;
         parent = parent->parentWidget()) {
      clip &= QRectF(QPointF(parent->mapTo(&root, QPoint(0, 0))), QSizeF(parent->size()));
      if (parent == &root) break;
    }
    if (clip.isEmpty()) continue;
    Device device(widget->size(), root);
    widget->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    const QPointF offset(widget->mapTo(&root, QPoint(0, 0)));
    for (RecordedText text : device.m_engine.texts) {
      text.box = text.box.translated(offset) & clip;
      text.painter = widget;
      recorded.push_back(text);
    }
  }

  std::vector<DrawnText> measured;
  for (const RecordedText& text : recorded) {
    const QRectF logical = text.box & QRectF(root.rect());
    if (logical.width() < 2 || logical.height() < 2) continue;
    const QRect box(QPoint(static_cast<int>(std::floor(logical.left() * ratio)),
                           static_cast<int>(std::floor(logical.top() * ratio))),
                    QPoint(static_cast<int>(std::ceil(logical.right() * ratio)) - 1,
                           static_cast<int>(std::ceil(logical.bottom() * ratio)) - 1));
    const std::vector<QRgb> pixels = pixelsIn(image, box, backdrop);
    if (pixels.empty()) continue;
    const QRgb background = dominant(pixels);
    const auto [darkest, lightest] = std::minmax_element(
        pixels.begin(), pixels.end(), [](QRgb a, QRgb b) { return luminance(a) < luminance(b); });
    DrawnText drawn;
    drawn.text = text.text;
    drawn.painter = describe(text.painter);
    drawn.box = logical.toAlignedRect();
    drawn.pixelSize = fontPixelSize(text.font);
    drawn.bold = text.font.weight() >= QFont::Bold;
    drawn.disabled = text.painter && !text.painter->isEnabled();
    // A menu draws its disabled items itself.
    if (const auto* menu = qobject_cast<const QMenu*>(text.painter)) {
      for (const QAction* action : menu->actions()) {
        if (!action->isEnabled() && QString(action->text()).remove(QLatin1Char('&')) == text.text) {
          drawn.disabled = true;
        }
      }
    }
    drawn.contrast =
        std::max(contrastRatio(*darkest, background), contrastRatio(*lightest, background));
    const bool large = drawn.pixelSize >= 18 || (drawn.bold && drawn.pixelSize >= 14);
    drawn.required = drawn.disabled ? 2.0 : large ? 3.0 : 4.5;
    measured.push_back(drawn);
  }
  return measured;
}

std::string illegibleReport(const std::vector<std::string>& lines) {
  std::string report = std::to_string(lines.size()) + " illegible texts:\n";
  for (const std::string& line : lines) report += line + "\n";
  return report;
}

std::vector<std::string> illegibleTexts(QWidget& root, const std::string& where) {
  std::vector<std::string> lines;
  const bool everyText = qEnvironmentVariableIsSet("QUILLMARK_LEGIBILITY_ALL");
  for (const DrawnText& text : measureDrawnTexts(root)) {
    if (!everyText && text.contrast + 1e-6 >= text.required) continue;
    std::ostringstream line;
    line.precision(2);
    line << std::fixed << where << ": \"" << text.text.toStdString() << "\" ("
         << text.painter.toStdString() << ", " << text.pixelSize << " px"
         << (text.bold ? " bold" : "") << (text.disabled ? ", disabled" : "") << ") at "
         << text.box.x() << "," << text.box.y() << " " << text.box.width() << "x"
         << text.box.height() << ": " << text.contrast << ":1, needs " << text.required << ":1";
    lines.push_back(line.str());
  }
  return lines;
}

const std::vector<LegibilityCase>& everyLegibilityCase() {
  static const std::vector<LegibilityCase> cases{
      {Appearance::light, AppearanceArrival::started},
      {Appearance::light, AppearanceArrival::switched},
      {Appearance::dark, AppearanceArrival::started},
      {Appearance::dark, AppearanceArrival::switched},
  };
  return cases;
}

std::string describe(const LegibilityCase& legibilityCase) {
  return std::string(legibilityCase.appearance == Appearance::dark ? "dark" : "light") +
         (legibilityCase.arrival == AppearanceArrival::started ? " started" : " switched");
}

Appearance startingAppearance(const LegibilityCase& legibilityCase) {
  return legibilityCase.arrival == AppearanceArrival::started ? legibilityCase.appearance
                                                              : opposite(legibilityCase.appearance);
}

void startIn(QWidget& window, const LegibilityCase& legibilityCase) {
  AppearanceManager::shared().setSystemAppearanceOverride(opposite(legibilityCase.appearance));
  AppearanceManager::shared().setWidgetAppearance(&window, startingAppearance(legibilityCase));
}

void arrive(QWidget& window, const LegibilityCase& legibilityCase) {
  AppearanceManager::shared().setWidgetAppearance(&window, legibilityCase.appearance);
  QApplication::processEvents();
}

std::vector<std::string> illegibleTexts(const std::function<QWidget*(Appearance)>& build,
                                        const LegibilityCase& legibilityCase, Hosting hosting,
                                        QSize size, const std::string& where) {
  AppearanceManager& appearances = AppearanceManager::shared();
  const Appearance target = legibilityCase.appearance;
  const Appearance initial = startingAppearance(legibilityCase);
  appearances.setApplicationAppearance(std::nullopt);
  appearances.setSystemAppearanceOverride(opposite(target));

  std::unique_ptr<QWidget> host;
  if (hosting == Hosting::inWindow) {
    host = std::make_unique<LegibilityHost>();
    appearances.setWidgetAppearance(host.get(), initial);
  }
  QWidget* view = build(initial);
  QWidget* window = view;
  if (host) {
    host->layout()->addWidget(view);
    window = host.get();
    window->resize(size);
  } else {
    appearances.setWidgetAppearance(window, initial);
    if (!size.isEmpty()) window->resize(size);
  }
  window->show();
  settle(*window);
  if (initial != target) {
    appearances.setWidgetAppearance(window, target);
    settle(*window);
  }
  const std::string name = where + " (" + describe(legibilityCase) + ")";
  std::vector<std::string> lines = illegibleTexts(*window, name);
  // With QUILLMARK_SCREENSHOT_DIR set, each view is also saved there.
  const QString folder = QString::fromLocal8Bit(qgetenv("QUILLMARK_SCREENSHOT_DIR"));
  if (!folder.isEmpty()) {
    QString file = QString::fromStdString(where + " " + describe(legibilityCase)).toLower();
    file.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("-"));
    window->grab().save(folder + QLatin1Char('/') + file + QStringLiteral(".png"));
  }
  window->hide();
  host.reset();
  appearances.setSystemAppearanceOverride(Appearance::light);
  return lines;
}

}  // namespace quillmark::test
