// Draws resources/Images/AboutArtwork.png, the About page's illustration: a
// screenshot being explained, with an arrow, a numbered step and a note.
//   about-artwork <output.png>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>

namespace {

// Paints one fixed 420 × 400 scene and saves it as an image at twice that size. The entry point
// prepares a clear image and a doubled painter, and the drawing routine then works in plain scene
// coordinates, back to front, so that whatever is drawn later covers what came before. Pen, brush
// and font carry over from one shape to the next, so moving a block also means checking the state
// it inherits.
QPainterPath rounded(const QRectF& rect, double radius) {
  QPainterPath path;
  path.addRoundedRect(rect, radius, radius);
  return path;
}

void draw(QPainter& p) {
  p.setRenderHint(QPainter::Antialiasing);
  // A soft backdrop blob.
  QRadialGradient glow(QPointF(210, 200), 185);
  // The glow reaches zero alpha 185 from its centre at (210, 200), short of all four edges, so the
  // filled rectangle shows no border.
  glow.setColorAt(0, QColor(140, 170, 255, 120));
  glow.setColorAt(1, QColor(140, 170, 255, 0));
  p.fillRect(QRectF(0, 0, 420, 400), glow);

  // The captured window.
  const QRectF window(40, 70, 320, 220);
  // Six faint outlines, reaching from 12 down to 2 beyond the window, pile up into a soft shadow.
  // Close to the window all six overlap, further out fewer do, so it fades with distance.
  for (int i = 6; i > 0; --i) {
    p.fillPath(rounded(window.translated(0, 4).adjusted(-i * 2, -i * 2, i * 2, i * 2), 18 + i),
               QColor(20, 30, 70, 6));
  }
  QLinearGradient face(window.topLeft(), window.bottomLeft());
  face.setColorAt(0, QColor(255, 255, 255));
  face.setColorAt(1, QColor(236, 242, 252));
  p.fillPath(rounded(window, 16), face);
  p.strokePath(rounded(window, 16), QPen(QColor(210, 220, 238), 1.5));
  const QColor dots[] = {QColor(255, 95, 87), QColor(254, 188, 46), QColor(40, 200, 64)};
  for (int k = 0; k < 3; ++k) {
    p.setBrush(dots[k]);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(window.left() + 18 + k * 18, window.top() + 16, 10, 10));
  }
  p.setBrush(QColor(220, 230, 247));
  p.drawRoundedRect(QRectF(window.left() + 24, window.top() + 50, 120, 16), 6, 6);
  p.drawRoundedRect(QRectF(window.left() + 24, window.top() + 78, 200, 12), 6, 6);
  p.drawRoundedRect(QRectF(window.left() + 24, window.top() + 100, 170, 12), 6, 6);
  QLinearGradient photo(QPointF(0, window.top() + 124), QPointF(0, window.top() + 200));
  photo.setColorAt(0, QColor(126, 178, 255));
  photo.setColorAt(1, QColor(150, 120, 250));
  p.setBrush(photo);
  p.drawRoundedRect(QRectF(window.left() + 24, window.top() + 124, 150, 76), 10, 10);

  // A highlight over one line and a red box over the picture.
  p.setBrush(QColor(255, 214, 10, 110));
  p.drawRoundedRect(QRectF(window.left() + 20, window.top() + 74, 210, 20), 5, 5);
  // Without this the box, and the open arrow paths after it, would be filled with the highlight
  // colour, as drawPath fills with the current brush.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(255, 59, 48), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawRoundedRect(QRectF(window.left() + 190, window.top() + 124, 110, 76), 10, 10);

  // The arrow from a note to the box.
  QPen arrow(QColor(8, 122, 255), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(arrow);
  QPainterPath shaft(QPointF(380, 345));
  shaft.cubicTo(QPointF(370, 300), QPointF(340, 290), QPointF(318, 276));
  p.drawPath(shaft);
  QPainterPath head;
  head.moveTo(312, 300);
  // The middle point is the tip, just past the shaft's end at (318, 276), so the round pen joins
  // the two.
  head.lineTo(314, 272);
  head.lineTo(340, 268);
  p.drawPath(head);

  // The numbered step.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(175, 82, 222));
  p.drawEllipse(QRectF(22, 40, 52, 52));
  p.setPen(Qt::white);
  QFont font(QStringLiteral("Inter"));
  font.setPixelSize(30);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRectF(22, 40, 52, 52), Qt::AlignCenter, QStringLiteral("1"));

  // The note bubble.
  const QRectF bubble(190, 318, 150, 50);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(8, 122, 255));
  p.drawPath(rounded(bubble, 14));
  p.setPen(Qt::white);
  // The painter holds its own copy of the font, so the new size counts only once it is set again.
  font.setPixelSize(18);
  p.setFont(font);
  p.drawText(bubble, Qt::AlignCenter, QStringLiteral("Look here!"));
}

}  // namespace

int main(int argc, char** argv) {
  // Text drawing needs the application object. It also takes Qt's own options out of argc, so the
  // count below sees only what is left.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: about-artwork <output.png>\n");
    return 2;
  }
  // Drawn at twice the 420 × 400 point size.
  QImage image(840, 800, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared before anything is blended onto it.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.scale(2, 2);
  draw(painter);
  painter.end();
  // The format follows from the file name's suffix; a failed save gives exit code 1, wrong usage
  // 2.
  return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
