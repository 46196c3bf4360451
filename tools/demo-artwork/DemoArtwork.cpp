// Paints the demo picture that ships in the bundle as demo_image.png: a
// screenshot-like scene at twice the point size (4608 × 3072 pixels) of a
// small dashboard window over a calm backdrop, inside a 32-pixel frame that
// the application cuts away when it opens the demo. Run by hand, never by
// the build:
//
//   demo-artwork <file.png>
//
// Everything is flat fills, vertical gradients and plain text, so the file
// deflates well.

#include "app/render/PNGCompression.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstdio>

namespace quillmark {
namespace {

// Image size and frame width are counted in output pixels, while everything painted after the
// scale call is in points: 4608 × 3072 pixels become a 2304 × 1536 point scene, and the 32-pixel
// frame is 16 points wide.
constexpr int pixelWidth = 4608;
constexpr int pixelHeight = 3072;
constexpr int framePixels = 32;
// Points: the scene is drawn at density 2.
constexpr double width = pixelWidth / 2.0;
constexpr double height = pixelHeight / 2.0;

// The size goes in as a pixel size, which does not depend on the screen's dots per inch; the
// painter's factor of two then enlarges it, so 19 gives letters 38 image pixels in size. Fractions
// are cut off, not rounded. If Inter is not installed, Qt substitutes another family and the
// picture changes.
QFont font(double points, QFont::Weight weight) {
  QFont face(QStringLiteral("Inter"));
  face.setPixelSize(int(points));
  face.setWeight(weight);
  return face;
}

// Fills through fillPath, which ignores the painter's current pen and brush and leaves both as
// they were, so shapes drawn this way have no outline whatever was painted before.
void roundedFill(QPainter& painter, const QRectF& rect, double radius, const QBrush& brush) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  painter.fillPath(path, brush);
}

// Leaves its font and pen set on the painter. Code that strokes an outline after a call to this
// must set its own pen first.
void text(QPainter& painter, const QRectF& rect, const QString& value, double points,
          QFont::Weight weight, const QColor& colour,
          int flags = Qt::AlignLeft | Qt::AlignVCenter) {
  painter.setFont(font(points, weight));
  painter.setPen(colour);
  painter.drawText(rect, flags, value);
}

void paintBackdrop(QPainter& painter) {
  QLinearGradient sky(0, 0, 0, height);
  sky.setColorAt(0, QColor(0x1d, 0x2b, 0x53));
  sky.setColorAt(0.55, QColor(0x3a, 0x5a, 0x8c));
  sky.setColorAt(1, QColor(0x8f, 0xb8, 0xc9));
  painter.fillRect(QRectF(0, 0, width, height), sky);
  // Two large, faint discs give the backdrop some depth.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 18));
  // The centre lies about 369 points from the left and 338 from the top, less than the radius of
  // 520, so the disc runs off both edges; the other one does the same at the bottom right.
  painter.drawEllipse(QPointF(width * 0.16, height * 0.22), 520, 520);
  painter.setBrush(QColor(255, 255, 255, 12));
  painter.drawEllipse(QPointF(width * 0.88, height * 0.86), 640, 640);
}

void paintWindow(QPainter& painter, const QRectF& frame) {
  // Shadow: a few widening, fading outlines under the window.
  for (int step = 12; step >= 1; --step) {
    // The outlines spread 2 points sideways, 1.5 up and 3 down per step, so the largest reaches
    // 24, 18 and 36 points and the shadow seems to fall downwards. Each layer is almost
    // transparent, but they overlap: near the window twelve add up to roughly a quarter opacity,
    // while the outer rim has just one.
    roundedFill(painter, frame.adjusted(-step * 2, -step * 1.5, step * 2, step * 3), 18 + step * 2,
                QColor(8, 16, 40, 6));
  }
  roundedFill(painter, frame, 16, QColor(0xf7, 0xf8, 0xfb));
  // Title bar.
  const QRectF bar(frame.left(), frame.top(), frame.width(), 56);
  QPainterPath top;
  // The rectangle over the lower 28 points squares off the bottom corners and leaves the top ones
  // round to match the window. The two shapes overlap, and under the default odd-even rule the
  // overlap would become a hole; winding fill counts it as inside, and simplified() merges both
  // into one outline.
  top.setFillRule(Qt::WindingFill);
  top.addRoundedRect(bar, 16, 16);
  top.addRect(bar.adjusted(0, 28, 0, 0));
  painter.fillPath(top.simplified(), QColor(0xe9, 0xec, 0xf2));
  text(painter, bar, QStringLiteral("Fernwood Studio — Weekly Overview"), 19, QFont::DemiBold,
       QColor(0x3b, 0x44, 0x55), Qt::AlignCenter);

  // Sidebar.
  const QRectF sidebar(frame.left(), bar.bottom(), 300, frame.bottom() - bar.bottom());
  QPainterPath side;
  side.setFillRule(Qt::WindingFill);
  side.addRoundedRect(sidebar, 16, 16);
  // This rectangle stops 32 points above the bottom and squares the top corners; the next starts
  // 32 points in and squares the right ones. Only the bottom left corner stays round, following
  // the window's own 16-point corner.
  side.addRect(sidebar.adjusted(0, 0, 0, -32));
  side.addRect(sidebar.adjusted(32, 0, 0, 0));
  painter.fillPath(side.simplified(), QColor(0xee, 0xf1, 0xf6));
  const std::array<QString, 6> sections{QStringLiteral("Overview"), QStringLiteral("Projects"),
                                        QStringLiteral("Schedule"), QStringLiteral("Team"),
                                        QStringLiteral("Reports"),  QStringLiteral("Settings")};
  for (std::size_t index = 0; index < sections.size(); ++index) {
    // Rows are 46 points high at a pitch of 58, which leaves 12 between them.
    const QRectF row(sidebar.left() + 20, sidebar.top() + 28 + index * 58, sidebar.width() - 40,
                     46);
    if (index == 0) roundedFill(painter, row, 10, QColor(0x3d, 0x6b, 0xd8));
    const QColor ink = index == 0 ? QColor(Qt::white) : QColor(0x4a, 0x53, 0x66);
    roundedFill(painter, QRectF(row.left() + 16, row.center().y() - 9, 18, 18), 5,
                index == 0 ? QColor(255, 255, 255, 200) : QColor(0xb7, 0xc0, 0xd0));
    // The inset of 50 is the 16-point margin, the 18-point square and another 16 points of space.
    text(painter, row.adjusted(50, 0, 0, 0), sections[index], 18, QFont::Medium, ink);
  }

  // Content.
  const QRectF content(sidebar.right() + 48, bar.bottom() + 40,
                       frame.right() - sidebar.right() - 96, frame.bottom() - bar.bottom() - 80);
  text(painter, QRectF(content.left(), content.top(), content.width(), 44),
       QStringLiteral("Weekly Overview"), 34, QFont::Bold, QColor(0x1f, 0x27, 0x37));
  text(painter, QRectF(content.left(), content.top() + 48, content.width(), 30),
       QStringLiteral("Studio activity for the week of 14 April"), 18, QFont::Normal,
       QColor(0x6b, 0x74, 0x86));

  struct Stat {
    QString label;
    QString value;
    QString change;
    QColor accent;
  };
  const std::array<Stat, 3> stats{
      Stat{QStringLiteral("Visitors"), QStringLiteral("12,480"),
           QStringLiteral("+8.4% on last week"), QColor(0x2f, 0x9e, 0x6e)},
      Stat{QStringLiteral("Sign-ups"), QStringLiteral("1,024"),
           QStringLiteral("+3.1% on last week"), QColor(0x2f, 0x9e, 0x6e)},
      Stat{QStringLiteral("Open issues"), QStringLiteral("37"), QStringLiteral("−5 since Monday"),
           QColor(0xd0, 0x6a, 0x2c)},
  };
  const double cardGap = 28;
  // Three cards and two gaps fill the content width exactly: with the 1640-point window the
  // content is 1244 wide, so a card is (1244 − 56) / 3 = 396. The divisor and the gap count must
  // follow the number of stats.
  const double cardWidth = (content.width() - 2 * cardGap) / 3;
  const double cardsTop = content.top() + 112;
  for (std::size_t index = 0; index < stats.size(); ++index) {
    const QRectF card(content.left() + index * (cardWidth + cardGap), cardsTop, cardWidth, 150);
    // The shadow is the card's own shape moved down 3 points and has to be painted first; the
    // white card then covers all but a thin lower edge.
    roundedFill(painter, card.translated(0, 3), 14, QColor(20, 30, 60, 14));
    roundedFill(painter, card, 14, Qt::white);
    roundedFill(painter, QRectF(card.left(), card.top() + 24, 6, 44), 3, stats[index].accent);
    text(painter, QRectF(card.left() + 28, card.top() + 18, card.width() - 40, 28),
         stats[index].label, 18, QFont::Medium, QColor(0x6b, 0x74, 0x86));
    text(painter, QRectF(card.left() + 28, card.top() + 50, card.width() - 40, 54),
         stats[index].value, 44, QFont::Bold, QColor(0x1f, 0x27, 0x37));
    text(painter, QRectF(card.left() + 28, card.top() + 106, card.width() - 40, 26),
         stats[index].change, 16, QFont::Medium, stats[index].accent);
  }

  // A bar chart of the week and a short list beside it.
  const QRectF chart(content.left(), cardsTop + 190, content.width() * 0.62, 520);
  roundedFill(painter, chart.translated(0, 3), 14, QColor(20, 30, 60, 14));
  roundedFill(painter, chart, 14, Qt::white);
  text(painter, QRectF(chart.left() + 28, chart.top() + 20, chart.width(), 30),
       QStringLiteral("Visitors per day"), 20, QFont::DemiBold, QColor(0x1f, 0x27, 0x37));
  // Fractions of the plot height, so they must stay within 0 and 1 to keep the bars inside the
  // grid. The day names are read with the same index and need the same length.
  const std::array<double, 7> values{0.46, 0.58, 0.52, 0.71, 0.94, 0.63, 0.38};
  const std::array<QString, 7> days{
      QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
      QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")};
  const QRectF plot = chart.adjusted(48, 80, -48, -64);
  for (int line = 0; line <= 4; ++line) {
    // Lines are counted up from the bottom in quarters of the plot height: for 376 points they lie
    // 94 apart, the first on the base line and the last at the top. They are painted before the
    // bars, which cover them.
    const double y = plot.bottom() - plot.height() * line / 4.0;
    painter.fillRect(QRectF(plot.left(), y, plot.width(), 1.5), QColor(0xe6, 0xe9, 0xef));
  }
  const double slot = plot.width() / values.size();
  for (std::size_t index = 0; index < values.size(); ++index) {
    const double barHeight = plot.height() * values[index];
    // A bar takes 56% of its slot with 22% free on either side. Y grows downwards, so the top is
    // the base line minus the height: 0.94 of 376 points starts about 353 above it.
    const QRectF barRect(plot.left() + index * slot + slot * 0.22, plot.bottom() - barHeight,
                         slot * 0.56, barHeight);
    // The highlighted bar is chosen by position, not by value: index 4 is Friday, the tallest at
    // 0.94. Changing the values may call for another index.
    const QColor colour = index == 4 ? QColor(0x3d, 0x6b, 0xd8) : QColor(0xa9, 0xc0, 0xf0);
    roundedFill(painter, barRect, 8, colour);
    // The label is 40 points wider than the bar, about 94 in a slot of 96, so neighbouring labels
    // do not overlap.
    text(painter, QRectF(barRect.left() - 20, plot.bottom() + 14, barRect.width() + 40, 28),
         days[index], 16, QFont::Medium, QColor(0x6b, 0x74, 0x86), Qt::AlignCenter);
  }

  const QRectF list(chart.right() + cardGap, chart.top(), content.right() - chart.right() - cardGap,
                    chart.height());
  roundedFill(painter, list.translated(0, 3), 14, QColor(20, 30, 60, 14));
  roundedFill(painter, list, 14, Qt::white);
  text(painter, QRectF(list.left() + 28, list.top() + 20, list.width(), 30),
       QStringLiteral("Up next"), 20, QFont::DemiBold, QColor(0x1f, 0x27, 0x37));
  const std::array<std::pair<QString, QString>, 5> tasks{
      std::pair{QStringLiteral("Review landing page copy"), QStringLiteral("Today")},
      std::pair{QStringLiteral("Ship onboarding emails"), QStringLiteral("Tomorrow")},
      std::pair{QStringLiteral("Team retrospective"), QStringLiteral("Thursday")},
      std::pair{QStringLiteral("Update pricing table"), QStringLiteral("Friday")},
      std::pair{QStringLiteral("Plan May release"), QStringLiteral("Next week")},
  };
  for (std::size_t index = 0; index < tasks.size(); ++index) {
    // The card is 520 points high and a row's text ends 52 below its start, so the fifth row ends
    // at 80 + 4 × 82 + 52 = 460. A sixth would reach 542 and leave the card.
    const double y = list.top() + 80 + index * 82;
    const QRectF check(list.left() + 28, y + 10, 24, 24);
    QPainterPath box;
    box.addRoundedRect(check, 7, 7);
    // Set anew for each row because text() replaces the pen with its own colour.
    painter.setPen(QPen(QColor(0xb7, 0xc0, 0xd0), 2));
    painter.setBrush(index == 0 ? QColor(0x3d, 0x6b, 0xd8) : QColor(Qt::white));
    painter.drawPath(box);
    text(painter, QRectF(check.right() + 16, y, list.width() - 100, 28), tasks[index].first, 18,
         QFont::Medium, QColor(0x2a, 0x32, 0x42));
    text(painter, QRectF(check.right() + 16, y + 28, list.width() - 100, 24), tasks[index].second,
         15, QFont::Normal, QColor(0x8a, 0x92, 0xa3));
    // No divider after the last row. Adding to the index rather than subtracting from the unsigned
    // size avoids wraparound if the list were empty.
    if (index + 1 < tasks.size()) {
      painter.fillRect(QRectF(list.left() + 28, y + 68, list.width() - 56, 1.5),
                       QColor(0xee, 0xf0, 0xf4));
    }
  }
}

int paint(const QString& path) {
  QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
  // Fills the whole image with an opaque colour; the clip below keeps the outer 32 pixels in it,
  // and that band is the frame.
  image.fill(QColor(0x14, 0x1a, 0x2a));
  {
    // The inner scope ends the painter before the image is converted, so painting has finished
    // when the pixels are read.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The scene inside the frame, in points.
    painter.setClipRect(QRect(framePixels, framePixels, pixelWidth - 2 * framePixels,
                              pixelHeight - 2 * framePixels));
    // Must come after the clip, whose rectangle is given in image pixels; scaled first, it would
    // be twice as large and no longer protect the frame.
    painter.scale(2, 2);
    paintBackdrop(painter);
    // Centres the 1640 × 1120 point window: its left edge is at 1152 − 820 = 332 and its top at
    // 768 − 560 = 208.
    paintWindow(painter, QRectF(width * 0.5 - 820, height * 0.5 - 560, 1640, 1120));
  }
  // The opaque fill leaves no transparency in the result, so dropping the alpha channel loses
  // nothing. Encoding comes before the file is opened, so a failure here leaves an existing file
  // untouched.
  const auto data = PNGCompression::compressedPNGData(image.convertToFormat(QImage::Format_RGB32));
  if (!data) {
    std::fprintf(stderr, "demo-artwork: the picture could not be encoded\n");
    return 1;
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(*data) != data->size()) {
    std::fprintf(stderr, "demo-artwork: %s could not be written\n", qPrintable(path));
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace quillmark

int main(int argc, char** argv) {
  // Has to precede the application object, which picks its platform plugin when constructed. The
  // offscreen plugin lets the tool run without a display; the final 0 keeps a value already set in
  // the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication application(argc, argv);
  const QStringList arguments = application.arguments();
  // Program name plus one path makes two arguments. The exit status is 0 on success, 1 if encoding
  // or writing fails and 2 for wrong usage.
  if (arguments.size() == 2) return quillmark::paint(arguments[1]);
  std::fprintf(stderr, "usage: demo-artwork <file.png>\n");
  return 2;
}
