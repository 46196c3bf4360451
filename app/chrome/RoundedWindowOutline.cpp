/*
 * Cuts a window to a rounded mask while no X11 compositing manager runs, and lifts the mask once
 * one does. A helper object, owned by the window as its child, filters the window's events; a
 * shared list of weak pointers lets a single watch reach the helpers of all such windows. Show,
 * resize and that watch all lead to apply(), which sets the mask and m_cut, and the paint branch
 * reads m_cut to lay the backdrop under the window's own drawing.
 */
#include "app/chrome/RoundedWindowOutline.h"

#include "platform/x11/X11Compositing.h"
#include "platform/x11/X11Connection.h"

#include <QColor>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace quillmark {

namespace {

class RoundedOutline final : public QObject {
 public:
  RoundedOutline(QWidget& window, double radius, std::function<QColor()> backdrop)
      : QObject(&window), m_radius(radius), m_backdrop(std::move(backdrop)) {
    window.installEventFilter(this);
    outlines().emplace_back(this);
    // One watch for every such window, made with the first.
    static const auto watch =
        std::make_unique<x11::CompositingWatch>(x11::applicationConnection(), [](bool) {
          // Windows destroyed since the last call leave null pointers in the list. They go first,
          // as the loop below calls through each pointer without a check.
          std::erase_if(outlines(),
                        [](const QPointer<RoundedOutline>& outline) { return outline.isNull(); });
          for (const QPointer<RoundedOutline>& outline : outlines()) outline->apply();
        });
    apply();
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize) apply();
    // Under the window's own painting, which goes on from here.
    if (event->type() == QEvent::Paint && m_cut) {
      // The block ends this painter before the window's own paint handler runs, since a widget
      // takes only one active painter at a time.
      QPainter painter(static_cast<QWidget*>(parent()));
      painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), m_backdrop());
    }
    // False passes the event on; true would swallow the window's own painting and resizing.
    return false;
  }

 private:
  static std::vector<QPointer<RoundedOutline>>& outlines() {
    static std::vector<QPointer<RoundedOutline>> list;
    return list;
  }

  void apply() {
    auto* window = static_cast<QWidget*>(parent());
    xcb_connection_t* connection = x11::applicationConnection();
    // Without an X connection nothing is cut.
    const bool cut = connection && !x11::compositingManagerRuns(connection);
    if (cut) {
      window->setMask(roundedOutline(window->size(), m_radius));
    } else if (!window->mask().isEmpty()) {
      window->clearMask();
    }
    // The backdrop is drawn only while cut, so a change either way needs a repaint.
    if (cut != m_cut) window->update();
    m_cut = cut;
  }

  double m_radius;
  std::function<QColor()> m_backdrop;
  bool m_cut = false;
};

}  // namespace

void keepRoundedOutline(QWidget& window, double radius, std::function<QColor()> backdrop) {
  new RoundedOutline(window, radius, std::move(backdrop));
}

QRegion roundedOutline(const QSize& size, double radius) {
  const int width = size.width();
  const int height = size.height();
  radius = std::clamp(radius, 0.0, std::min(width, height) / 2.0);
  QRegion region;
  const int band = static_cast<int>(std::ceil(radius));
  // Row by row through the corners' height; what lies between is whole.
  for (int row = 0; row < band; ++row) {
    const double fromCentre = radius - (row + 0.5);
    // With a fractional radius the last row's centre can lie past the arc's centre: for radius
    // 10.3, row 10 gives -0.2, and the row keeps its full width.
    const double reach =
        fromCentre > 0 ? std::sqrt(radius * radius - fromCentre * fromCentre) : radius;
    // Pixel x has its centre at x + 0.5, so this is the first x whose centre is inside. For radius
    // 10, row 0: fromCentre is 9.5, reach about 3.12, and the inset is ceil(6.38) = 7.
    const int inset = std::max(0, static_cast<int>(std::ceil(radius - reach - 0.5)));
    const int span = width - 2 * inset;
    if (span <= 0) continue;
    region += QRect(inset, row, span, 1);
    region += QRect(inset, height - 1 - row, span, 1);
  }
  if (height > 2 * band) region += QRect(0, band, width, height - 2 * band);
  return region;
}

}  // namespace quillmark
