// ColorPickers: drawing and picking of the colour fields.
#include "app/editing/ColorPickers.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "app/editing/ColorPalette.h"
#include "app/editing/NoteColors.h"

namespace qbx {

namespace {

// Draws a colour-picking widget in three layouts and turns mouse points into colours. FHue, FSat
// and FLight are the state the layouts share, and both Color and the drawn mark are worked out
// from them. Painting and hovering both ask ColorAt for the colour at a point. Pick repeats that
// mapping in reverse for the bar and square layouts, so a change to the geometry in one must be
// made in the other.
constexpr int kBarWidth = 20, kGap = 6;
constexpr double kPi = 3.14159265358979323846;

float Clamp01(double V) { return static_cast<float>(std::clamp(V, 0.0, 1.0)); }

QColor Hsl(double H, double S, double L) { return QColor::fromHslF(Clamp01(H), Clamp01(S), Clamp01(L)); }

}  // namespace

TColorField::TColorField(TKind Kind, QWidget* Parent) : QWidget(Parent), FKind(Kind) { setMouseTracking(true); }

void TColorField::SetColor(int32_t Color) {
  QColor c = ResolveColor(Color, palette());
  if (!c.isValid()) c = Qt::white;
  float h = 0, s = 0, l = 0;
  c.getHslF(&h, &s, &l);
  if (h >= 0) FHue = h;  // grey keeps the hue it had
  FSat = s;
  FLight = l;
  update();
}

int32_t TColorField::Color() const { return ColorNumber(Hsl(FHue, FSat, FLight)); }

std::string TColorField::HexText() const { return ColorToHex(Color()); }

QRect TColorField::Field() const {
  QRect r = rect().adjusted(2, 2, -2, -2);
  // The bar and gap take 26 pixels: at 220 wide, the field runs from x 28 to 217.
  if (FKind == TKind::SLH) return r.adjusted(kBarWidth + kGap, 0, 0, 0);
  if (FKind == TKind::HSL) return r.adjusted(0, 0, -(kBarWidth + kGap), 0);
  return r;
}

QRect TColorField::Bar() const {
  QRect r = rect().adjusted(2, 2, -2, -2);
  if (FKind == TKind::SLH) return QRect(r.left(), r.top(), kBarWidth, r.height());
  // QRect's right() is the last pixel inside, hence the + 1: with right() at 217 the bar covers
  // 198 to 217.
  return QRect(r.right() - kBarWidth + 1, r.top(), kBarWidth, r.height());
}

int32_t TColorField::ColorAt(const QPoint& Point) const {
  QRect f = Field(), b = Bar();
  // Dividing by width - 1 makes the last pixel exactly 1. Points outside give values below 0 or
  // above 1, which Hsl clamps.
  auto fx = [&](const QRect& r) { return r.width() > 1 ? double(Point.x() - r.left()) / (r.width() - 1) : 0.0; };
  auto fy = [&](const QRect& r) { return r.height() > 1 ? double(Point.y() - r.top()) / (r.height() - 1) : 0.0; };
  switch (FKind) {
    case TKind::SLH:
      // The gap counts as part of the bar, here and in Pick.
      if (Point.x() < f.left()) return ColorNumber(Hsl(fy(b), 1, 0.5));
      return ColorNumber(Hsl(FHue, fx(f), 1 - fy(f)));
    case TKind::HSL:
      if (Point.x() > f.right()) return ColorNumber(Hsl(FHue, FSat, 1 - fy(b)));
      // The square is shown at half lightness whatever FLight is; only the bar shows lightness.
      return ColorNumber(Hsl(fx(f), 1 - fy(f), 0.5));
    case TKind::Hexa: {
      // Cells of a hexagonal grid, each with the colour at its centre.
      const double cell = 14, radius = std::min(f.width(), f.height()) / 2.0;
      double x = Point.x() - f.center().x(), y = Point.y() - f.center().y();
      // Rows lie 0.866 of a cell apart and odd ones are shifted by half a cell. For x 20, y 12
      // from the centre, row is 1 and col is round(1.43 - 0.5) = 1, so the cell's centre is at 21,
      // 12.1. Testing the remainder with != 0 also catches negative odd rows, where it is -1.
      double row = std::round(y / (cell * 0.866));
      double col = std::round(x / cell - (static_cast<int64_t>(row) % 2 != 0 ? 0.5 : 0));
      double cx = (col + (static_cast<int64_t>(row) % 2 != 0 ? 0.5 : 0)) * cell, cy = row * cell * 0.866;
      double dist = std::sqrt(cx * cx + cy * cy) / radius;
      if (dist > 1) return ColorNumber(Qt::white);
      double hue = std::atan2(cy, cx) / (2 * kPi);
      // atan2 gives -0.5 to 0.5 of a turn; adding 1 moves the negative half up, so straight above
      // the centre is 0.75 and not -0.25.
      return ColorNumber(Hsl(hue < 0 ? hue + 1 : hue, dist, 0.5));
    }
  }
  return 0;
}

void TColorField::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QRect f = Field();
  const int step = FKind == TKind::Hexa ? 7 : 3;
  for (int y = f.top(); y <= f.bottom(); y += step)
    for (int x = f.left(); x <= f.right(); x += step)
      p.fillRect(QRect(x, y, step, step), ResolveColor(ColorAt(QPoint(x + step / 2, y + step / 2)), palette()));
  if (FKind != TKind::Hexa) {
    QRect b = Bar();
    for (int y = b.top(); y <= b.bottom(); y += 2)
      p.fillRect(QRect(b.left(), y, b.width(), 2), ResolveColor(ColorAt(QPoint(b.center().x(), y)), palette()));
  }
  // The mark of the current colour.
  QPoint mark;
  if (FKind == TKind::SLH)
    mark = QPoint(f.left() + int(FSat * (f.width() - 1)), f.top() + int((1 - FLight) * (f.height() - 1)));
  else if (FKind == TKind::HSL)
    mark = QPoint(f.left() + int(FHue * (f.width() - 1)), f.top() + int((1 - FSat) * (f.height() - 1)));
  else {
    // Reverses the honeycomb mapping: hue is the angle and saturation the distance, so hue 0.25
    // lies straight below the centre.
    double radius = std::min(f.width(), f.height()) / 2.0, a = FHue * 2 * kPi;
    mark = f.center() + QPoint(int(std::cos(a) * FSat * radius), int(std::sin(a) * FSat * radius));
  }
  p.setPen(FLight > 0.5 ? Qt::black : Qt::white);
  p.drawEllipse(mark, 4, 4);
}

void TColorField::Pick(const QPoint& Point) {
  QRect f = Field();
  bool onBar = (FKind == TKind::SLH && Point.x() < f.left()) || (FKind == TKind::HSL && Point.x() > f.right());
  QRect r = onBar ? Bar() : f;
  double fx = r.width() > 1 ? double(Point.x() - r.left()) / (r.width() - 1) : 0;
  double fy = r.height() > 1 ? double(Point.y() - r.top()) / (r.height() - 1) : 0;
  if (FKind == TKind::SLH && onBar) {
    // The bar changes one value and leaves the other two, so the square keeps its mark.
    FHue = Clamp01(fy);
  } else if (FKind == TKind::SLH) {
    FSat = Clamp01(fx);
    FLight = Clamp01(1 - fy);
  } else if (FKind == TKind::HSL && onBar) {
    FLight = Clamp01(1 - fy);
  } else if (FKind == TKind::HSL) {
    FHue = Clamp01(fx);
    FSat = Clamp01(1 - fy);
  } else {
    // Takes the colour of the whole cell, which sets lightness to 0.5. Outside the circle that
    // colour is white, and SetColor keeps the hue.
    SetColor(ColorAt(Point));
  }
  update();
  emit Changed(Color());
}

void TColorField::mousePressEvent(QMouseEvent* Event) { Pick(Event->position().toPoint()); }

void TColorField::mouseMoveEvent(QMouseEvent* Event) {
  QPoint pt = Event->position().toPoint();
  // Picked first, so during a drag Hovered already reports from the updated hue, saturation and
  // lightness.
  if (Event->buttons() & Qt::LeftButton) Pick(pt);
  emit Hovered(ColorAt(pt));
}

}  // namespace qbx
