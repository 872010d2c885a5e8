// QtMetaCanvas: metafile drawing steps on a QPainter.
#include "platform/metafile/QtMetaCanvas.h"

#include <QFontMetricsF>
#include <QImage>
#include <QRegion>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// Turns metafile shapes, text and bitmaps into QPainter calls on one QImage, with small converters
// here for colours, matrices, paths, brushes, pens and regions. Copy operations go straight
// through the long-lived FPainter; the others go through Mix, which paints on painters of its own
// and then writes the picture's memory directly. The direct drawing code sets FPainter's transform
// itself before it paints, so none is expected to carry over between calls. The clip lives in
// FClip in pixels and reaches FPainter only through ApplyClip, so code that changes FClip must
// call that next.
QColor ColorOf(TMetaColor C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }

QTransform TransformOf(const TMetaMatrix& M) { return QTransform(M.M11, M.M12, M.M21, M.M22, M.Dx, M.Dy); }

// Empty figures are skipped because the first point is read unchecked. All figures share one path,
// so under the odd-even rule a figure inside another cuts a hole.
QPainterPath PathOf(const std::vector<TMetaFigure>& Figures, bool Winding) {
  QPainterPath path;
  path.setFillRule(Winding ? Qt::WindingFill : Qt::OddEvenFill);
  for (const TMetaFigure& f : Figures) {
    if (f.Points.empty()) continue;
    path.moveTo(f.Points[0].X, f.Points[0].Y);
    for (size_t i = 1; i < f.Points.size(); ++i) path.lineTo(f.Points[i].X, f.Points[i].Y);
    if (f.Closed) path.closeSubpath();
  }
  return path;
}

QBrush BrushOf(const TMetaBrush& B) {
  switch (B.Style) {
    case TMetaBrushStyle::Hatched: {
      static const Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
      // A hatch number above 5 is held to the last table entry, so the lookup stays inside the
      // array.
      return QBrush(ColorOf(B.Color), kHatches[std::min<uint8_t>(B.Hatch, 5)]);
    }
    case TMetaBrushStyle::Pattern: {
      QImage pattern;
      // The size is capped before the cast so that a huge buffer can't turn into a negative int. A
      // missing or undecodable bitmap leaves the image null, and the brush falls back to gray
      // below.
      if (B.PatternBmp)
        pattern.loadFromData(B.PatternBmp->data(), static_cast<int>(std::min<size_t>(B.PatternBmp->size(), INT32_MAX)),
                             "BMP");
      if (!pattern.isNull()) return QBrush(pattern);
      return QBrush(Qt::gray);
    }
    case TMetaBrushStyle::Null: return QBrush(Qt::NoBrush);
    case TMetaBrushStyle::Solid: break;
  }
  return QBrush(ColorOf(B.Color));
}

QPen PenOf(const TMetaPen& P) {
  QPen pen(ColorOf(P.Color));
  pen.setWidthF(P.Width > 0 ? P.Width : 0);
  // A width of zero or less gives a cosmetic pen, which stays one pixel wide under any transform;
  // a positive width is in logical units and scales with the matrix.
  pen.setCosmetic(P.Width <= 0);
  switch (P.Style) {
    case TMetaPenStyle::Dash: pen.setStyle(Qt::DashLine); break;
    case TMetaPenStyle::Dot: pen.setStyle(Qt::DotLine); break;
    case TMetaPenStyle::DashDot: pen.setStyle(Qt::DashDotLine); break;
    case TMetaPenStyle::DashDotDot: pen.setStyle(Qt::DashDotDotLine); break;
    case TMetaPenStyle::Null: pen.setStyle(Qt::NoPen); break;
    case TMetaPenStyle::Solid: break;
  }
  pen.setCapStyle(P.Cap == TMetaCap::Square ? Qt::SquareCap : P.Cap == TMetaCap::Flat ? Qt::FlatCap : Qt::RoundCap);
  pen.setJoinStyle(P.Join == TMetaJoin::Bevel   ? Qt::BevelJoin
                   : P.Join == TMetaJoin::Miter ? Qt::MiterJoin
                                                : Qt::RoundJoin);
  return pen;
}

bool Finite(const TMetaMatrix& M) {
  return std::isfinite(M.M11) && std::isfinite(M.M12) && std::isfinite(M.M21) && std::isfinite(M.M22) &&
         std::isfinite(M.Dx) && std::isfinite(M.Dy);
}

int ToInt(double V) {
  // The limits are about half the int range, so the sum or difference of two results still fits in
  // an int. FrameFigures relies on this when it shifts a region by the stroke.
  return static_cast<int>(std::clamp(std::round(V), -1073741824.0, 1073741823.0));
}

// The union of the bounding boxes of Figures [From, To), merged in halves
// so that many rectangles take little time.
QRegion RegionOf(const std::vector<TMetaFigure>& Figures, size_t From, size_t To) {
  // Both halves are non-empty whenever the range holds two or more, so the recursion ends: [0, 3)
  // splits into [0, 1) and [1, 3).
  if (To - From > 1) {
    const size_t half = From + (To - From) / 2;
    return RegionOf(Figures, From, half) | RegionOf(Figures, half, To);
  }
  if (To == From || Figures[From].Points.empty()) return QRegion();
  double l = Figures[From].Points[0].X, t = Figures[From].Points[0].Y, r = l, b = t;
  for (const TMetaPoint& p : Figures[From].Points) {
    l = std::min(l, p.X);
    r = std::max(r, p.X);
    t = std::min(t, p.Y);
    b = std::max(b, p.Y);
  }
  const int left = ToInt(l), top = ToInt(t), right = ToInt(r), bottom = ToInt(b);
  if (right <= left || bottom <= top) return QRegion();
  // QRect's corner points are both inclusive, hence the minus one: edges 2 and 5 cover columns 2
  // to 4, a width of 3.
  return QRegion(QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
}

}  // namespace

TQtMetaCanvas::TQtMetaCanvas(QImage& Target)
    : FTarget(Target), FPainter(&Target), FWidth(Target.width()), FHeight(Target.height()) {
  FPainter.setRenderHint(QPainter::Antialiasing, true);
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void TQtMetaCanvas::Mix(TMetaRop Rop, QRectF Box, const std::function<void(QPainter&)>& Cover,
                        const std::function<void(QPainter&)>& Pattern) {
  if (!std::isfinite(Box.left()) || !std::isfinite(Box.top()) || !std::isfinite(Box.width()) ||
      !std::isfinite(Box.height()))
    return;
  QRectF within = Box.intersected(QRectF(0, 0, FWidth, FHeight));
  // An empty clip path has an empty bounding box, so nothing is mixed when everything is clipped
  // away.
  if (FClip.On) within = within.intersected(FClip.Path.boundingRect());
  // Rounding outward can step past the picture's edge, so the box is cut to it again; the raw
  // pixel pointers below depend on that.
  const QRect box = within.toAlignedRect().intersected(QRect(0, 0, FWidth, FHeight));
  if (box.isEmpty()) return;
  // The layers paint without smoothing, so that each pixel is in or out and
  // its colour the one drawn.
  auto layer = [&](const std::function<void(QPainter&)>& Paint, bool Clipped) {
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-box.topLeft());
    // The clip is set after the translate, so its picture pixels land on the right layer pixels.
    // Only the cover needs it, as the pattern is read just where the cover has drawn.
    if (Clipped && FClip.On) p.setClipPath(FClip.Path);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Paint(p);
    return image;
  };
  const QImage cover = layer(Cover, true);
  const QImage pattern = Pattern ? layer(Pattern, false) : QImage();
  const bool withSource = static_cast<bool>(Pattern);
  // Opaque pixels (nearly all) need no unpremultiplying.
  auto straight = [](QRgb V) { return (qAlpha(V) == 255 ? V : qUnpremultiply(V)) & 0xFFFFFFu; };
  uchar* bits = FTarget.bits();
  const qsizetype line = FTarget.bytesPerLine();
  for (int y = 0; y < box.height(); ++y) {
    const QRgb* c = reinterpret_cast<const QRgb*>(cover.constScanLine(y));
    const QRgb* pat = withSource ? reinterpret_cast<const QRgb*>(pattern.constScanLine(y)) : nullptr;
    QRgb* d = reinterpret_cast<QRgb*>(bits + (box.top() + y) * line) + box.left();
    for (int x = 0; x < box.width(); ++x) {
      // A clear cover pixel lies outside the shape or the clip, so the picture keeps its pixel
      // whatever the operation is.
      if (qAlpha(c[x]) == 0) continue;
      const uint32_t drawn = straight(c[x]);
      const bool undrawn = qAlpha(d[x]) == 0;
      const uint32_t dest = undrawn ? 0xFFFFFF : straight(d[x]);
      // Without a separate pattern the drawn colour serves as both pattern and source, so an
      // operation that uses either one works.
      const uint32_t p = withSource ? straight(pat[x]) : drawn;
      const uint32_t out = ApplyRop(Rop, p, drawn, dest) & 0xFFFFFF;
      if (undrawn && out == 0xFFFFFF) continue;
      // A changed pixel becomes opaque. For example, black ANDed onto an undrawn pixel gives 0 and
      // is stored as 0xFF000000, while white ANDed there gives 0xFFFFFF and was skipped above.
      d[x] = 0xFF000000u | out;
    }
  }
}

void TQtMetaCanvas::FillPath(const QTransform& M, const QPainterPath& Path, const TMetaBrush& Brush, bool BackOpaque,
                             TMetaColor BackColor, TMetaRop Rop) {
  const bool back = Brush.Style == TMetaBrushStyle::Hatched && BackOpaque;
  // The copy case needs no picture pixels as input, so it paints directly and keeps the smoothing
  // set in the constructor.
  if (Rop == kRopPatCopy) {
    FPainter.setTransform(M);
    if (back) FPainter.fillPath(Path, ColorOf(BackColor));
    FPainter.fillPath(Path, BrushOf(Brush));
    return;
  }
  // The bounds are taken after mapping, in pixels, with one pixel to spare on each side for edges
  // that fall between pixels.
  const QRectF box = M.map(Path).boundingRect().adjusted(-1, -1, 1, 1);
  if (back)
    Mix(Rop, box, [&](QPainter& P) {
      P.setTransform(M, true);
      P.fillPath(Path, ColorOf(BackColor));
    });
  Mix(Rop, box, [&](QPainter& P) {
    // Combining, rather than replacing, keeps the layer's own offset set up in Mix; without it the
    // shape would land as if the layer began at the picture's corner.
    P.setTransform(M, true);
    P.fillPath(Path, BrushOf(Brush));
  });
}

void TQtMetaCanvas::ApplyClip() {
  // QPainter reads a clip path through its current transform, and FClip.Path is already in pixels,
  // so the transform must be identity here. Later transforms don't move the clip once it is set.
  FPainter.resetTransform();
  if (FClip.On) FPainter.setClipPath(FClip.Path);
  else FPainter.setClipping(false);
}

void TQtMetaCanvas::DrawFigures(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, const TMetaPen* Pen,
                                const TMetaBrush* Brush, bool Winding, bool BackOpaque, TMetaColor BackColor,
                                TMetaRop Rop) {
  if (!Finite(M)) return;
  const QPainterPath path = PathOf(Figures, Winding);
  const QTransform m = TransformOf(M);
  // The fill comes before the outline so that the pen's inner half stays visible over it.
  if (Brush) FillPath(m, path, *Brush, BackOpaque, BackColor, Rop);
  if (!Pen || Pen->Style == TMetaPenStyle::Null) return;
  const QPen pen = PenOf(*Pen);
  if (Rop == kRopPatCopy) {
    FPainter.setTransform(m);
    FPainter.strokePath(path, pen);
    return;
  }
  // The pen's width is scaled by the matrix's mean scale: width 3 under scales 2 and 8 gives 3 *
  // sqrt(16) + 2 = 14 pixels. A cosmetic pen gets 1 + 2 = 3.
  const double reach = (Pen->Width > 0 ? Pen->Width * std::sqrt(std::fabs(m.determinant())) : 1) + 2;
  if (!std::isfinite(reach)) return;
  Mix(Rop, m.map(path).boundingRect().adjusted(-reach, -reach, reach, reach), [&](QPainter& P) {
    P.setTransform(m, true);
    P.strokePath(path, pen);
  });
}

void TQtMetaCanvas::FrameFigures(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures,
                                 const TMetaBrush& Brush, TMetaPoint Stroke, TMetaRop Rop) {
  if (!Finite(M) || !std::isfinite(Stroke.X) || !std::isfinite(Stroke.Y)) return;
  // Regions are rectangles on whole logical units: their edge is worked out
  // on those, as what of the region does not stay inside it when moved by
  // the stroke each way.
  const QRegion region = RegionOf(Figures, 0, Figures.size());
  const int sx = ToInt(Stroke.X), sy = ToInt(Stroke.Y);
  // What survives all four shifts is at least a stroke away from the edge. A box 0 to 10 both ways
  // with stroke 2 by 3 leaves x 2 to 8 and y 3 to 7, and the rest is the frame. A zero stroke
  // leaves no frame.
  const QRegion inner = region & region.translated(sx, 0) & region.translated(-sx, 0) & region.translated(0, sy) &
                        region.translated(0, -sy);
  QPainterPath edge;
  edge.setFillRule(Qt::WindingFill);
  edge.addRegion(region - inner);
  FillPath(TransformOf(M), edge, Brush, false, 0, Rop);
}

// The result is the step from the start of the line to its end in picture pixels, not logical
// units; it is zero when the matrix or the summed width isn't finite.
TMetaPoint TQtMetaCanvas::DrawText(const TMetaMatrix& M, const TMetaFont& Font, const TMetaText& Text) {
  if (!Finite(M)) return {};
  const TMetaPoint at = M.Map(Text.At);
  const double scale = std::hypot(M.M21, M.M22);
  QFont font(Font.Face.empty() ? QStringLiteral("Sans Serif") : QString::fromStdU16String(Font.Face));
  double pixels = std::fabs(Font.Height) * scale;
  // Height 0 asks for a default and gets 16 pixels unscaled; any other height that shrinks below
  // one pixel is held at 1.
  if (pixels < 1) pixels = Font.Height == 0 ? 16 : 1;
  pixels = std::min(pixels, 4096.0);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  if (Font.Height > 0) {
    // A positive height is the whole cell: the character size is less.
    const double cell = QFontMetricsF(font).height();
    // Scales the size by how far the measured cell overshoots: 20 pixels wanted with a measured
    // cell of 25 gives 20 * 20 / 25 = 16.
    if (cell > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels * pixels / cell))));
  }
  font.setWeight(static_cast<QFont::Weight>(std::clamp(Font.Weight == 0 ? 400 : Font.Weight, 100, 900)));
  font.setItalic(Font.Italic);
  font.setUnderline(Font.Underline);
  font.setStrikeOut(Font.StrikeOut);
  const QString text = QString::fromStdU16String(Text.Text);
  // Measured only after size, weight and style are set, since they can change the widths and
  // heights used for placing the text.
  const QFontMetricsF metrics(font);
  // With a spacing array each character starts where the advances before it
  // end (logical units, scaled as the baseline is); the line is as wide as
  // they add up to.
  const bool spaced = !Text.Advances.empty() && Text.Advances.size() == Text.Text.size();
  const double along = std::hypot(M.M11, M.M12);
  std::vector<double> starts;
  double width = 0;
  if (spaced) {
    starts.reserve(Text.Advances.size());
    for (double a : Text.Advances) {
      starts.push_back(width);
      // A non-finite advance counts as zero, but its start is still stored, so starts keeps one
      // entry for each UTF-16 unit.
      if (std::isfinite(a)) width += a * along;
    }
    if (!std::isfinite(width)) return {};
  } else {
    width = metrics.horizontalAdvance(text);
  }
  double x = 0, y = 0;
  // These bits place the line across the point: 0 starts it there, 2 ends it there and 6 centres
  // it, so a width of 100 with 6 gives x = -50.
  switch (Text.Align & 6) {
    case 2: x = -width; break;
    case 6: x = -width / 2; break;
    default: break;
  }
  // y is the baseline relative to the point: 8 puts the cell's bottom on the point, 24 the
  // baseline itself, and otherwise the cell's top.
  switch (Text.Align & 24) {
    case 8: y = -metrics.descent(); break;
    case 24: break;
    default: y = metrics.ascent(); break;
  }
  // The font size and advances already include the matrix's scale, so the painter gets only a move
  // and a turn; using the full matrix would scale the text twice.
  FPainter.resetTransform();
  FPainter.translate(at.X, at.Y);
  // Escapement turns the line counter-clockwise as seen on the picture.
  double turn = Font.Escapement / 10.0;
  if (!std::isfinite(turn)) turn = 0;
  // Escapement is in tenths of a degree, so 900 is a quarter turn. QPainter turns clockwise for
  // positive angles, hence the minus.
  if (turn != 0) FPainter.rotate(-turn);
  if (Text.Opaque) FPainter.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()), ColorOf(Text.Back));
  FPainter.setFont(font);
  FPainter.setPen(ColorOf(Text.Color));
  if (spaced) {
    // A surrogate pair is one character, drawn at its first unit's place.
    for (qsizetype i = 0; i < text.size(); ++i) {
      const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
      FPainter.drawText(QPointF(x + starts[static_cast<size_t>(i)], y), text.mid(i, n));
      i += n - 1;
    }
  } else {
    FPainter.drawText(QPointF(x, y), text);
  }
  constexpr double kDegree = 3.14159265358979323846 / 180;
  // The y part is negative because y grows downward: width 50 at 90 degrees gives about {0, -50},
  // straight up.
  return {width * std::cos(turn * kDegree), -width * std::sin(turn * kDegree)};
}

void TQtMetaCanvas::DrawBitmap(const TMetaMatrix& M, TMetaPoint DestTopLeft, TMetaPoint DestSize,
                               TMetaPoint SrcTopLeft, TMetaPoint SrcSize, const std::vector<uint8_t>& Bmp, TMetaRop Rop,
                               const TMetaBrush* Pattern) {
  if (!Finite(M) || SrcSize.X == 0 || SrcSize.Y == 0 || DestSize.X == 0 || DestSize.Y == 0) return;
  QImage image;
  if (!image.loadFromData(Bmp.data(), static_cast<int>(std::min<size_t>(Bmp.size(), INT32_MAX)), "BMP")) return;
  QTransform place = TransformOf(M);
  place.translate(DestTopLeft.X, DestTopLeft.Y);
  // Applied to a point, the scale comes first, then the move to the destination, then M. Sizes of
  // opposite sign mirror the bitmap: a destination width of -20 for a source width of 10 scales x
  // by -2, running left from DestTopLeft.
  place.scale(DestSize.X / SrcSize.X, DestSize.Y / SrcSize.Y);
  const QRectF source(SrcTopLeft.X, SrcTopLeft.Y, std::fabs(SrcSize.X), std::fabs(SrcSize.Y));
  const QRectF target(QPointF(0, 0), source.size());
  if (Rop == kRopSrcCopy) {
    FPainter.setTransform(place);
    FPainter.drawImage(target, image, source);
    return;
  }
  const QRectF box = place.mapRect(target).adjusted(-1, -1, 1, 1);
  // Dropping alpha makes each bitmap pixel count as drawn in Mix, where a clear one would be
  // passed over.
  const QImage opaque = image.convertToFormat(QImage::Format_RGB32);
  // The source is the bitmap, opaque; the pattern the brush over its place,
  // laid from the picture's corner as brushes are.
  Mix(
      Rop, box,
      [&](QPainter& P) {
        P.setTransform(place, true);
        P.drawImage(target, opaque, source);
      },
      [&](QPainter& P) {
        // With no brush the pattern layer stays clear, which Mix reads as colour 0.
        if (Pattern) P.fillRect(box, BrushOf(*Pattern));
      });
}

void TQtMetaCanvas::Clip(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, bool Exclude) {
  if (!Finite(M)) return;
  // Mapping to pixels now fixes the clip in place, so later matrix changes don't move it. The
  // winding fill lets figures that overlap in the same direction add up instead of cancelling.
  const QPainterPath shape = TransformOf(M).map(PathOf(Figures, true));
  QPainterPath base;
  if (FClip.On) {
    base = FClip.Path;
  } else {
    // With no clip yet the whole picture is the starting area, which gives Exclude something to
    // cut from.
    base.addRect(0, 0, FWidth, FHeight);
  }
  FClip.Path = Exclude ? base.subtracted(shape) : base.intersected(shape);
  FClip.On = true;
  ApplyClip();
}

void TQtMetaCanvas::OffsetClip(const TMetaMatrix& M, TMetaPoint By) {
  if (!Finite(M) || !FClip.On) return;
  // By is a distance, not a position, so the matrix's Dx and Dy are left out: with M11 = 2 and no
  // skew, a step of 5 in x moves the clip 10 pixels.
  const double dx = M.M11 * By.X + M.M21 * By.Y, dy = M.M12 * By.X + M.M22 * By.Y;
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  FClip.Path.translate(dx, dy);
  ApplyClip();
}

// Only the current clip is dropped; the saved ones stay for Restore.
void TQtMetaCanvas::ResetClip() {
  FClip = TClip{};
  ApplyClip();
}

void TQtMetaCanvas::Save() { FSaved.push_back(FClip); }

// Levels counts back from the newest save. With three saved, 2 brings back the second and leaves
// one on the stack. A count of zero or less, or beyond the stack, changes nothing.
void TQtMetaCanvas::Restore(int Levels) {
  if (Levels <= 0 || static_cast<size_t>(Levels) > FSaved.size()) return;
  // The copy must come before the resize, which destroys the entry being restored.
  FClip = FSaved[FSaved.size() - static_cast<size_t>(Levels)];
  FSaved.resize(FSaved.size() - static_cast<size_t>(Levels));
  ApplyClip();
}

}  // namespace plat
