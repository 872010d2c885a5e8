// MetaShapes: curved shapes flattened into polygons.
#include "platform/metafile/MetaShapes.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The count grows with the square root of the radius, which keeps the gap between arc and chord
// near 0.08 pixel at any size between the limits: radius 100 gives 80 segments. Radii up to 4 get
// the minimum of 16, as do negative or non-finite ones; 4096 reaches the maximum of 512.
int SegmentsFor(double Radius) {
  if (!std::isfinite(Radius) || Radius < 0) Radius = 0;
  return std::clamp(static_cast<int>(std::sqrt(Radius) * 8), 16, 512);
}

TMetaFigure EllipseFigure(double L, double T, double R, double B, int Segments) {
  TMetaFigure f;
  f.Closed = true;
  const double cx = (L + R) / 2, cy = (T + B) / 2, rx = std::fabs(R - L) / 2, ry = std::fabs(B - T) / 2;
  f.Points.reserve(static_cast<size_t>(Segments));
  for (int i = 0; i < Segments; ++i) {
    const double a = 2 * kPi * i / Segments;
    // The sine is subtracted because y grows downwards, so the points run counter-clockwise on the
    // page from the rightmost one. The first point isn't repeated at the end; Closed joins them.
    f.Points.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return f;
}

TMetaFigure ArcFigure(double L, double T, double R, double B, TMetaPoint Start, TMetaPoint End, bool Clockwise,
                      TArcClose Close, int Segments) {
  const double cx = (L + R) / 2, cy = (T + B) / 2, rx = std::fabs(R - L) / 2, ry = std::fabs(B - T) / 2;
  // Angles counter-clockwise on the page, where y grows downwards.
  auto angleOf = [&](TMetaPoint P) {
    // Dividing by the radii turns the ray into the ellipse's own parameter, so P need not lie on
    // the curve. With radii 100 and 50, a point 100 right of and 50 above the centre gives 45
    // degrees. A flat box skips the division by zero.
    const double dx = rx > 0 ? (P.X - cx) / rx : P.X - cx, dy = ry > 0 ? (cy - P.Y) / ry : cy - P.Y;
    return dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx);
  };
  const double a0 = angleOf(Start);
  double sweep = angleOf(End) - a0;
  // The sign of the sweep must match the direction. From 170 to -170 degrees the difference is
  // -340: clockwise keeps it, counter-clockwise makes it 20. Equal rays give 0, which becomes a
  // full turn.
  if (Clockwise) {
    while (sweep >= 0) sweep -= 2 * kPi;
  } else {
    while (sweep <= 0) sweep += 2 * kPi;
  }
  // The arc gets its share of a full turn's segments: a quarter turn of 64 gets 16.
  const int n = std::max(2, static_cast<int>(std::ceil(Segments * std::fabs(sweep) / (2 * kPi))));
  TMetaFigure f;
  f.Points.reserve(static_cast<size_t>(n) + 2);
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + sweep * i / n;
    f.Points.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  if (Close == TArcClose::Pie) f.Points.push_back({cx, cy});
  f.Closed = Close != TArcClose::Open;
  return f;
}

TMetaFigure RoundRectFigure(double L, double T, double R, double B, double CornerW, double CornerH, int Segments) {
  if (L > R) std::swap(L, R);
  if (T > B) std::swap(T, B);
  // Corners larger than the box shrink to half its side, so opposite ones meet but never overlap.
  const double rx = std::min(std::fabs(CornerW) / 2, (R - L) / 2), ry = std::min(std::fabs(CornerH) / 2, (B - T) / 2);
  if (rx <= 0 || ry <= 0) return RectFigure(L, T, R, B);
  TMetaFigure f;
  f.Closed = true;
  const int quarter = std::max(2, Segments / 4);
  // Corners counter-clockwise from the top right.
  const TMetaPoint centres[4] = {{R - rx, T + ry}, {L + rx, T + ry}, {L + rx, B - ry}, {R - rx, B - ry}};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= quarter; ++i) {
      // Corner c sweeps from c to c + 1 quarter turns, both ends included; the straight edges
      // arise between one corner's last point and the next one's first.
      const double a = kPi / 2 * (c + static_cast<double>(i) / quarter);
      f.Points.push_back({centres[c].X + rx * std::cos(a), centres[c].Y - ry * std::sin(a)});
    }
  return f;
}

TMetaFigure RectFigure(double L, double T, double R, double B) {
  TMetaFigure f;
  f.Closed = true;
  f.Points = {{L, T}, {R, T}, {R, B}, {L, B}};
  return f;
}

void AppendBezier(std::vector<TMetaPoint>& Out, TMetaPoint From, TMetaPoint C1, TMetaPoint C2, TMetaPoint To) {
  constexpr int kSteps = 16;
  // Starting at 1 leaves out From, so chained curves don't repeat their joint; the last step has t
  // = 1 and lands on To.
  for (int i = 1; i <= kSteps; ++i) {
    const double t = static_cast<double>(i) / kSteps, u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    Out.push_back({a * From.X + b * C1.X + c * C2.X + d * To.X, a * From.Y + b * C1.Y + c * C2.Y + d * To.Y});
  }
}

}  // namespace plat
