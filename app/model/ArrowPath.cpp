#include "app/model/ArrowPath.h"

#include "app/model/Annotation.h"
#include "app/model/PathBuilding.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace quillmark::CompositionRenderer {

namespace {

using Vector = QPointF;

constexpr double pi = std::numbers::pi;
constexpr int sampleCount = 64;  // samples 0...64 along a shaft

double dot(Vector a, Vector b) {
  return a.x() * b.x() + a.y() * b.y();
}
double length(Vector v) {
  return std::hypot(v.x(), v.y());
}
// Turned a quarter towards the y axis: (-y, x).
Vector normal(Vector v) {
  return {-v.y(), v.x()};
}
// The unit vector of v, its length taken as at least the floor.
Vector unit(Vector v, double floor = 0) {
  const double size = std::max(length(v), floor);
  return size > 0 ? v / size : Vector(0, 0);
}
Vector midpoint(Vector a, Vector b) {
  return (a + b) / 2;
}

bool isDouble(ArrowHeadStyle head) {
  return head == ArrowHeadStyle::doubleEnded || head == ArrowHeadStyle::doubleOpen;
}
bool isFilled(ArrowHeadStyle head) {
  return head == ArrowHeadStyle::filled || head == ArrowHeadStyle::doubleEnded;
}

QPainterPath windingPath() {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  return path;
}

StrokeStyle roundStroke(double width) {
  StrokeStyle style;
  style.width = width;
  return style;
}

// Where along [0, 1] a trim distance is reached: 24 halvings, a midpoint for
// which isUpper holds becoming the upper bound, then the last interval's middle.
double bisect(const std::function<bool(double)>& isUpper) {
  double lower = 0;
  double upper = 1;
  for (int i = 0; i < 24; ++i) {
    const double middle = (lower + upper) / 2;
    if (isUpper(middle)) {
      upper = middle;
    } else {
      lower = middle;
    }
  }
  return (lower + upper) / 2;
}

void addPolygon(QPainterPath& path, const std::vector<Vector>& points) {
  if (points.empty()) return;
  path.moveTo(points.front());
  for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  path.closeSubpath();
}

struct Chord {
  Vector s;
  Vector e;
  Vector d;
  double len = 0;
  Vector mid;
  Vector n;  // unit normal of the chord
};

// Basic builder: the basic preset on a standard or curved path.
ArrowPaths basicArrow(const Annotation& a, const Chord& chord, double w) {
  const ArrowHeadStyle head = a.arrowHead;
  const bool doubleHead = isDouble(head);
  const bool open = isOpen(head);
  const Vector s = chord.s, e = chord.e, d = chord.d;
  const double len = chord.len;

  const double L = doubleHead ? std::min(3.8 * w, len * 0.35) : std::min(3.8 * w, len * 0.6);
  const bool curved = a.arrowPathStyle == ArrowPathStyle::curved;
  const double m = curved ? a.arrowBend() : 0;
  const Vector c = chord.mid + m * normal(d);
  auto B = [&](double t) { return (1 - t) * (1 - t) * s + 2 * t * (1 - t) * c + t * t * e; };
  const Vector ds = unit(c - s);
  const Vector de = unit(e - c);

  double r = open ? std::min(1.5 * w, 0.45 * L) : L - 0.35 * w;
  r = std::min(r, doubleHead ? len * 0.45 : len * 0.8);
  r = std::max(r, w / 2 + 0.01);

  const double t1 =
      head == ArrowHeadStyle::none ? 1 : bisect([&](double t) { return dot(de, e - B(t)) <= r; });
  const double t0 = doubleHead ? bisect([&](double t) { return dot(ds, B(t) - s) >= r; }) : 0;

  QPainterPath centre;
  centre.moveTo(B(t0));
  if (curved) {
    const Vector control = B(t0) + (t1 - t0) * ((1 - t0) * (c - s) + t0 * (e - c));
    centre.quadTo(control, B(t1));
  } else {
    centre.lineTo(B(t1));
  }

  ArrowPaths paths{windingPath(), windingPath()};
  if (a.fadeTail && !doubleHead) {
    // The tail narrows from nothing to the full width at 65 % of the shaft
    // and ends in a half circle under the head.
    std::vector<Vector> left, right;
    for (int i = 0; i <= sampleCount; ++i) {
      const double fraction = static_cast<double>(i) / sampleCount;
      const double t = t0 + (t1 - t0) * fraction;
      const Vector g = (1 - t) * (c - s) + t * (e - c);
      const double size = std::max(length(g), 0.001);
      const double x = std::min(fraction / 0.65, 1.0);
      const double h = (w / 2) * (x * x * (3 - 2 * x));
      const Vector offset = h * normal(g) / size;
      left.push_back(B(t) + offset);
      right.push_back(B(t) - offset);
    }
    QPainterPath& body = paths.body;
    body.moveTo(left.front());
    for (std::size_t i = 1; i < left.size(); ++i) body.lineTo(left[i]);
    const Vector centreEnd = B(t1);
    const Vector toLeft = left.back() - centreEnd;
    const double startAngle = std::atan2(toLeft.y(), toLeft.x());
    addArc(body, centreEnd, w / 2, startAngle, startAngle - pi, true);
    for (auto point = right.rbegin(); point != right.rend(); ++point) body.lineTo(*point);
    body.closeSubpath();
  } else {
    paths.body = strokedOutline(centre, roundStroke(w));
  }

  if (head == ArrowHeadStyle::none) return paths;
  struct Head {
    Vector tip;
    Vector out;
  };
  std::vector<Head> heads{{e, de}};
  if (doubleHead) heads.push_back({s, -ds});
  QPainterPath headPath = windingPath();
  for (const Head& h : heads) {
    const Vector base = h.tip - L * h.out;
    Vector w1 = base + 0.52 * L * normal(h.out);
    Vector w2 = base - 0.52 * L * normal(h.out);
    if (open) {
      // The upper wing (the first when level) reaches further back.
      Vector& longer = w2.y() < w1.y() ? w2 : w1;
      longer = h.tip + 1.35 * (longer - h.tip);
      headPath.moveTo(w1);
      headPath.lineTo(h.tip);
      headPath.lineTo(w2);
    } else {
      addPolygon(headPath, {h.tip, w1, w2});
    }
  }
  paths.head = open ? strokedOutline(headPath, roundStroke(w)) : headPath;
  return paths;
}

// Styled builder: the handDrawn, cartoon and marker presets and the angled and
// dashed paths.
ArrowPaths styledArrow(const Annotation& a, const Chord& chord, double w) {
  const ArrowHeadStyle head = a.arrowHead;
  const bool doubleHead = isDouble(head);
  const bool open = isOpen(head);
  const ArrowPreset preset = a.arrowPreset;
  const ArrowPathStyle style = a.arrowPathStyle;
  const Vector s = chord.s, e = chord.e, d = chord.d;
  const double len = chord.len;

  const bool tapered = arrowHasTaperedBody(a);
  double shortness = 0;
  if (tapered) {
    const double k = doubleHead ? 0.15 : 0.24;
    shortness = std::clamp(2 * (w / (len * k) - 1), 0.0, 1.0);
  }
  const double sigma = shortness * shortness * (3 - 2 * shortness);
  const double beta = (1 - 0.8 * sigma) * a.arrowBend();
  const Vector c = chord.mid + beta * normal(d);

  const bool bent = beta != 0;
  const double wobble = preset == ArrowPreset::handDrawn ? std::min(0.012 * len, 0.45 * w) : 0;
  auto P = [&](double t) {
    Vector point;
    if (style == ArrowPathStyle::curved && bent) {
      point = (1 - t) * (1 - t) * s + 2 * t * (1 - t) * c + t * t * e;
    } else if (style == ArrowPathStyle::angled && bent) {
      point = t < 0.5 ? s + 2 * t * (c - s) : c + (2 * t - 1) * (e - c);
    } else {
      point = s + t * d;
    }
    if (wobble != 0) {
      point += chord.n *
               (wobble * std::sin(pi * t) * (std::sin(3 * pi * t) + 0.3 * std::sin(7 * pi * t)));
    }
    return point;
  };

  const Vector de = unit(P(1) - P(0.998), 0.001);
  const Vector ds = unit(P(0.002) - P(0), 0.001);
  const double f = preset == ArrowPreset::cartoon ? 2.2 : preset == ArrowPreset::marker ? 2.5 : 3.8;
  const double L = doubleHead ? std::min(f * w, len * 0.32) : std::min(f * w, len * 0.5);
  const double q = 0.52 + 0.06 * sigma;
  const Vector Be = e - L * de;
  const Vector Bs = s + L * ds;
  const double W = tapered ? std::min((0.5 - 0.02 * sigma) * L, w) : w;

  double r = 0;
  if (head != ArrowHeadStyle::none)
    r = open ? std::min(1.5 * w, 0.45 * L) : std::max(L - 0.25 * w, 0.0);
  const double ts = doubleHead ? std::min(r / len, 0.4) : 0;
  const double te = std::max(1 - r / len, ts + 0.01);

  // The spine of a tapered body runs from its tail base to the end base.
  const Vector S0 = doubleHead ? Bs : s;
  const double D = length(Be - S0);
  auto spine = [&](double u) {
    if (style == ArrowPathStyle::curved && bent) {
      const Vector quad = (1 - u) * (1 - u) * S0 + 2 * u * (1 - u) * c + u * u * Be;
      const Vector c1 = S0 + ds * D / 3;
      const Vector c2 = Be - de * D / 3;
      const double v = 1 - u;
      const Vector cubic =
          v * v * v * S0 + 3 * v * v * u * c1 + 3 * v * u * u * c2 + u * u * u * Be;
      return quad + sigma * (cubic - quad);
    }
    if (style == ArrowPathStyle::angled && bent) {
      return u < 0.5 ? S0 + 2 * u * (c - S0) : c + (2 * u - 1) * (Be - c);
    }
    return S0 + u * (Be - S0);
  };

  QPainterPath centre;
  std::vector<Vector> left, right;
  for (int i = 0; i <= sampleCount; ++i) {
    const double u = static_cast<double>(i) / sampleCount;
    Vector p, g;
    if (!tapered) {
      auto at = [&](double x) { return P(ts + (te - ts) * x); };
      p = at(u);
      g = unit(at(std::min(u + 0.002, 1.0)) - at(std::max(u - 0.002, 0.0)), 0.001);
    } else {
      p = spine(u);
      if (i == 0) {
        g = ds;
      } else if (i == sampleCount) {
        g = de;
      } else {
        g = unit(spine(std::min(u + 0.002, 1.0)) - spine(std::max(u - 0.002, 0.0)), 0.001);
      }
    }
    if (i == 0) {
      centre.moveTo(p);
    } else {
      centre.lineTo(p);
    }

    const double fade = a.fadeTail && !doubleHead ? std::min(u / 0.65, 1.0) : 1;
    double profile = 1;
    if (preset == ArrowPreset::marker) profile = 0.5 + 0.5 * std::sin(0.7 * pi * u);
    if (preset == ArrowPreset::cartoon) profile = 0.75 + 0.35 * u;
    double h = fade * W * 0.5 * (profile + sigma * (1 - profile));
    const double ramp =
        doubleHead && u < 0.25 ? std::max(1 - 4 * u, 0.0) : std::max(4 * (u - 0.75), 0.0);
    h = h + ramp * (std::min(h, 0.34 * L) - h);

    Vector l = p + h * normal(g);
    Vector rt = p - h * normal(g);
    if (tapered) {
      for (Vector* x : {&l, &rt}) {
        const double past = dot(de, *x - Be);
        if (past > 0) *x -= de * past;
        if (doubleHead) {
          const double before = dot(ds, *x - Bs);
          if (before < 0) *x -= ds * before;
        }
      }
    }
    left.push_back(l);
    right.push_back(rt);
  }

  ArrowPaths paths{windingPath(), windingPath()};
  QPainterPath& body = paths.body;
  if (tapered) {
    body.moveTo(left.front());
    for (std::size_t i = 1; i < left.size(); ++i) body.lineTo(left[i]);
    body.lineTo(Be + q * L * normal(de));
    body.lineTo(e);
    body.lineTo(Be - q * L * normal(de));
    for (auto point = right.rbegin(); point != right.rend(); ++point) body.lineTo(*point);
    if (doubleHead) {
      const Vector out = -ds;
      body.lineTo(Bs + q * L * normal(out));
      body.lineTo(s);
      body.lineTo(Bs - q * L * normal(out));
    } else if (preset == ArrowPreset::marker && !a.fadeTail) {
      const Vector toRight = right.front() - s;
      const double startAngle = std::atan2(toRight.y(), toRight.x());
      addArc(body, s, length(toRight), startAngle, startAngle - pi, true);
    }
    body.closeSubpath();
  } else if (style == ArrowPathStyle::dashed) {
    StrokeStyle dashes = roundStroke(w);
    dashes.dashLengths = {2.2 * w, 1.3 * w};
    body = strokedOutline(centre, dashes);
  } else if (preset == ArrowPreset::marker || preset == ArrowPreset::cartoon ||
             (a.fadeTail && !doubleHead)) {
    std::vector<Vector> outline = left;
    outline.insert(outline.end(), right.rbegin(), right.rend());
    addPolygon(body, outline);
  } else {
    body = strokedOutline(centre, roundStroke(w));
  }

  if (head == ArrowHeadStyle::none) return paths;
  struct Head {
    Vector tip;
    Vector out;
    Vector base;
  };
  std::vector<Head> heads{{e, de, Be}};
  if (doubleHead) heads.push_back({s, -ds, Bs});
  QPainterPath headPath = windingPath();
  for (const Head& h : heads) {
    const Vector w1 = h.base + q * L * normal(h.out);
    const Vector w2 = h.base - q * L * normal(h.out);
    if (!open) {
      addPolygon(headPath, {h.tip, w1, w2});
      continue;
    }
    headPath.moveTo(w1);
    if (preset == ArrowPreset::handDrawn) {
      headPath.quadTo(midpoint(w1, h.tip) + 0.3 * w * normal(h.out), h.tip);
      headPath.quadTo(midpoint(h.tip, w2) - 0.2 * w * normal(h.out), w2);
    } else {
      headPath.lineTo(h.tip);
      headPath.lineTo(w2);
    }
  }
  paths.head = open ? strokedOutline(headPath, roundStroke(w)) : headPath;
  return paths;
}

}  // namespace

bool arrowHasTaperedBody(const Annotation& annotation) {
  return (annotation.arrowPreset == ArrowPreset::cartoon ||
          annotation.arrowPreset == ArrowPreset::marker) &&
         isFilled(annotation.arrowHead) && annotation.arrowPathStyle != ArrowPathStyle::dashed;
}

ArrowPaths arrowPath(const Annotation& annotation) {
  Chord chord;
  chord.s = Vector(annotation.start.x, annotation.start.y);
  chord.e = Vector(annotation.end.x, annotation.end.y);
  chord.d = chord.e - chord.s;
  chord.len = length(chord.d);
  // Also refuses end points that are not finite: their chord is not a number
  // or infinite.
  if (!std::isfinite(chord.len) || chord.len <= 1) return {windingPath(), windingPath()};
  chord.mid = (chord.s + chord.e) / 2;
  chord.n = normal(chord.d) / chord.len;

  const double w = annotation.scaledArrowWidth();
  if (!std::isfinite(w)) return {windingPath(), windingPath()};
  const bool basic = annotation.arrowPreset == ArrowPreset::basic &&
                     (annotation.arrowPathStyle == ArrowPathStyle::standard ||
                      annotation.arrowPathStyle == ArrowPathStyle::curved);
  return basic ? basicArrow(annotation, chord, w) : styledArrow(annotation, chord, w);
}

}  // namespace quillmark::CompositionRenderer
