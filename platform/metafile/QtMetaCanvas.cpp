// QtMetaCanvas: metafile drawing steps on a QPainter.
#include "platform/metafile/QtMetaCanvas.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

QColor ColorOf(TMetaColor C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }

QTransform TransformOf(const TMetaMatrix& M) { return QTransform(M.M11, M.M12, M.M21, M.M22, M.Dx, M.Dy); }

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
      return QBrush(ColorOf(B.Color), kHatches[std::min<uint8_t>(B.Hatch, 5)]);
    }
    case TMetaBrushStyle::Pattern: {
      QImage pattern;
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

}  // namespace

TQtMetaCanvas::TQtMetaCanvas(QPainter& Painter, int Width, int Height)
    : FPainter(Painter), FWidth(Width), FHeight(Height) {
  FPainter.setRenderHint(QPainter::Antialiasing, true);
  FPainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void TQtMetaCanvas::ApplyClip() {
  FPainter.resetTransform();
  if (FClip.On) FPainter.setClipPath(FClip.Path);
  else FPainter.setClipping(false);
}

void TQtMetaCanvas::DrawFigures(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, const TMetaPen* Pen,
                                const TMetaBrush* Brush, bool Winding, bool BackOpaque, TMetaColor BackColor) {
  if (!Finite(M)) return;
  const QPainterPath path = PathOf(Figures, Winding);
  FPainter.setTransform(TransformOf(M));
  if (Brush) {
    if (Brush->Style == TMetaBrushStyle::Hatched && BackOpaque) FPainter.fillPath(path, ColorOf(BackColor));
    FPainter.fillPath(path, BrushOf(*Brush));
  }
  if (Pen && Pen->Style != TMetaPenStyle::Null) FPainter.strokePath(path, PenOf(*Pen));
}

TMetaPoint TQtMetaCanvas::DrawText(const TMetaMatrix& M, const TMetaFont& Font, const TMetaText& Text) {
  if (!Finite(M)) return {};
  const TMetaPoint at = M.Map(Text.At);
  const double scale = std::hypot(M.M21, M.M22);
  QFont font(Font.Face.empty() ? QStringLiteral("Sans Serif") : QString::fromStdU16String(Font.Face));
  double pixels = std::fabs(Font.Height) * scale;
  if (pixels < 1) pixels = Font.Height == 0 ? 16 : 1;
  pixels = std::min(pixels, 4096.0);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels))));
  if (Font.Height > 0) {
    // A positive height is the whole cell: the character size is less.
    const double cell = QFontMetricsF(font).height();
    if (cell > 0) font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixels * pixels / cell))));
  }
  font.setWeight(static_cast<QFont::Weight>(std::clamp(Font.Weight == 0 ? 400 : Font.Weight, 100, 900)));
  font.setItalic(Font.Italic);
  font.setUnderline(Font.Underline);
  font.setStrikeOut(Font.StrikeOut);
  const QString text = QString::fromStdU16String(Text.Text);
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
      if (std::isfinite(a)) width += a * along;
    }
    if (!std::isfinite(width)) return {};
  } else {
    width = metrics.horizontalAdvance(text);
  }
  double x = 0, y = 0;
  switch (Text.Align & 6) {
    case 2: x = -width; break;
    case 6: x = -width / 2; break;
    default: break;
  }
  switch (Text.Align & 24) {
    case 8: y = -metrics.descent(); break;
    case 24: break;
    default: y = metrics.ascent(); break;
  }
  FPainter.resetTransform();
  FPainter.translate(at.X, at.Y);
  // Escapement turns the line counter-clockwise as seen on the picture.
  double turn = Font.Escapement / 10.0;
  if (!std::isfinite(turn)) turn = 0;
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
  return {width * std::cos(turn * kDegree), -width * std::sin(turn * kDegree)};
}

void TQtMetaCanvas::DrawBitmap(const TMetaMatrix& M, TMetaPoint DestTopLeft, TMetaPoint DestSize,
                               TMetaPoint SrcTopLeft, TMetaPoint SrcSize, const std::vector<uint8_t>& Bmp) {
  if (!Finite(M) || SrcSize.X == 0 || SrcSize.Y == 0 || DestSize.X == 0 || DestSize.Y == 0) return;
  QImage image;
  if (!image.loadFromData(Bmp.data(), static_cast<int>(std::min<size_t>(Bmp.size(), INT32_MAX)), "BMP")) return;
  FPainter.setTransform(TransformOf(M));
  FPainter.translate(DestTopLeft.X, DestTopLeft.Y);
  FPainter.scale(DestSize.X / SrcSize.X, DestSize.Y / SrcSize.Y);
  const QRectF source(SrcTopLeft.X, SrcTopLeft.Y, std::fabs(SrcSize.X), std::fabs(SrcSize.Y));
  FPainter.drawImage(QRectF(QPointF(0, 0), source.size()), image, source);
}

void TQtMetaCanvas::Clip(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, bool Exclude) {
  if (!Finite(M)) return;
  const QPainterPath shape = TransformOf(M).map(PathOf(Figures, true));
  QPainterPath base;
  if (FClip.On) {
    base = FClip.Path;
  } else {
    base.addRect(0, 0, FWidth, FHeight);
  }
  FClip.Path = Exclude ? base.subtracted(shape) : base.intersected(shape);
  FClip.On = true;
  ApplyClip();
}

void TQtMetaCanvas::ResetClip() {
  FClip = TClip{};
  ApplyClip();
}

void TQtMetaCanvas::Save() { FSaved.push_back(FClip); }

void TQtMetaCanvas::Restore(int Levels) {
  if (Levels <= 0 || static_cast<size_t>(Levels) > FSaved.size()) return;
  FClip = FSaved[FSaved.size() - static_cast<size_t>(Levels)];
  FSaved.resize(FSaved.size() - static_cast<size_t>(Levels));
  ApplyClip();
}

}  // namespace plat
