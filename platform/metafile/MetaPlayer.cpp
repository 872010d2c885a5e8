// MetaPlayer: the device context and its drawing steps.
#include "platform/metafile/MetaPlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/metafile/MetaShapes.h"

namespace plat {

double MillimetresOf(int32_t MapMode) {
  // Gives the size of one logical unit in the mapping modes with a fixed physical scale: tenths
  // and hundredths of a millimetre, hundredths and thousandths of an inch, and twips. Zero tells
  // the caller that the mode has no such scale.
  switch (MapMode) {
    case 2: return 0.1;
    case 3: return 0.01;
    case 4: return 0.254;
    case 5: return 0.0254;
    case 6: return 25.4 / 1440;
    default: return 0;
  }
}

TMetaPenStyle PenStyleOf(uint32_t Style) {
  // The style is in the low four bits; cap, join and pen type sit above them and must not disturb
  // the choice. 0x10202 is therefore a dotted pen, and an unlisted style draws solid.
  switch (Style & 0x0F) {
    case 1: return TMetaPenStyle::Dash;
    case 2: return TMetaPenStyle::Dot;
    case 3: return TMetaPenStyle::DashDot;
    case 4: return TMetaPenStyle::DashDotDot;
    case 5: return TMetaPenStyle::Null;
    default: return TMetaPenStyle::Solid;
  }
}

TMetaObject BrushObject(uint32_t Style, uint32_t Color, uint32_t Hatch) {
  TMetaObject o;
  o.Kind = TMetaObject::TKind::Brush;
  o.Brush.Style = Style == 1 ? TMetaBrushStyle::Null : Style == 2 ? TMetaBrushStyle::Hatched : TMetaBrushStyle::Solid;
  o.Brush.Color = Color & 0xFFFFFF;
  // The hatch is held to the range TMetaBrush allows, so 9 becomes 5.
  o.Brush.Hatch = static_cast<uint8_t>(std::min<uint32_t>(Hatch, 5));
  return o;
}

TMetaObject PatternBrushObject(std::optional<std::vector<uint8_t>> Bmp) {
  TMetaObject o;
  o.Kind = TMetaObject::TKind::Brush;
  if (Bmp) {
    o.Brush.Style = TMetaBrushStyle::Pattern;
    // The bytes are shared, so copying the brush into the device context, or that context onto the
    // save stack, does not copy the bitmap.
    o.Brush.PatternBmp = std::make_shared<const std::vector<uint8_t>>(std::move(*Bmp));
  } else {
    // Without a usable bitmap the brush keeps its default solid style and fills in mid-grey.
    o.Brush.Color = 0x808080;
  }
  return o;
}

TMetaObject RegionObject(std::vector<TMetaFigure> Rects) {
  TMetaObject o;
  o.Kind = TMetaObject::TKind::Region;
  o.Region = std::move(Rects);
  return o;
}

TMetaObject PaletteObject(TMetaPalette Colors) {
  TMetaObject o;
  o.Kind = TMetaObject::TKind::Palette;
  o.Palette = std::make_shared<const TMetaPalette>(std::move(Colors));
  return o;
}

const TMetaPalette& DefaultPalette() {
  // Entries are 0x00BBGGRR, so the second, 0x000080, is dark red and not dark blue.
  static const TMetaPalette kColors = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                                       0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                                       0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  return kColors;
}

void TMetaPlayer::SaveDC() {
  // A save over the limit is skipped for the context and the canvas alike. The two stacks must
  // stay equally deep, since RestoreDC takes the same number of levels from both.
  if (FSaved.size() >= kMaxSavedContexts) return;
  FSaved.push_back(FDC);
  FCanvas.Save();
}

void TMetaPlayer::RestoreDC(int32_t Relative) {
  // A negative number counts back from the newest save, a positive one names a save from the
  // oldest. With three saved, -1 takes back one level and 1 takes back 3 - 1 + 1 = 3. Zero or a
  // number out of range changes nothing.
  int64_t levels = 0;
  if (Relative < 0) levels = -static_cast<int64_t>(Relative);
  else if (Relative > 0 && static_cast<size_t>(Relative) <= FSaved.size()) levels = static_cast<int64_t>(FSaved.size()) - Relative + 1;
  if (levels <= 0 || static_cast<size_t>(levels) > FSaved.size()) return;
  // The context is copied out before the resize drops it together with the newer ones.
  FDC = FSaved[FSaved.size() - static_cast<size_t>(levels)];
  FSaved.resize(FSaved.size() - static_cast<size_t>(levels));
  FCanvas.Restore(static_cast<int>(levels));
}

int TMetaPlayer::Segments(double Rx, double Ry) const {
  const TMetaMatrix m = Matrix();
  // The square root of the determinant is the mean scale of the two axes: 2 across and 8 down give
  // 4, so a radius of 10 is measured as 40 pixels when the segments are chosen.
  const double scale = std::sqrt(std::fabs(m.M11 * m.M22 - m.M12 * m.M21));
  return SegmentsFor(std::max(std::fabs(Rx), std::fabs(Ry)) * scale);
}

void TMetaPlayer::AddToPath(std::vector<TMetaFigure> Figures) {
  for (TMetaFigure& f : Figures) {
    // The first figure that would pass the limit ends the adding; figures before it stay in the
    // path and none is cut in half.
    if (FPathPoints + f.Points.size() > kMaxPathPoints) return;
    FPathPoints += f.Points.size();
    FPath.push_back(std::move(f));
  }
}

void TMetaPlayer::Shape(std::vector<TMetaFigure> Figures, bool Fill) {
  // Between BeginPath and the end of the path, shapes are only collected. Pen, brush and mix mode
  // are those in force when the path is finally drawn.
  if (FInPath) {
    AddToPath(std::move(Figures));
    return;
  }
  const TMetaBrush* brush = Fill ? FillBrush() : nullptr;
  const TMetaPen* pen = StrokePen();
  if (!brush && !pen) return;
  FCanvas.DrawFigures(Matrix(), Figures, pen, brush, FDC.Winding, FDC.BackOpaque, FDC.BackColor, FDC.Mix);
}

void TMetaPlayer::MoveTo(TMetaPoint P) {
  // The position moves even when the path is full, as later lines start from it.
  FDC.Position = P;
  if (FInPath && FPathPoints < kMaxPathPoints) {
    FPath.push_back(TMetaFigure{{P}, false});
    ++FPathPoints;
  }
}

void TMetaPlayer::LineTo(TMetaPoint P) { PolylineTo({P}); }

void TMetaPlayer::PolylineTo(const std::vector<TMetaPoint>& Points) {
  if (Points.empty()) return;
  if (FInPath) {
    // At the start of a path, or after CloseFigure, there is no open run to extend, so a new one
    // starts at the current position.
    if (FPath.empty() || FPath.back().Closed) {
      FPath.push_back(TMetaFigure{{FDC.Position}, false});
      ++FPathPoints;
    }
    std::vector<TMetaPoint>& run = FPath.back().Points;
    for (const TMetaPoint& p : Points) {
      if (FPathPoints >= kMaxPathPoints) break;
      run.push_back(p);
      ++FPathPoints;
    }
  } else {
    TMetaFigure f;
    f.Points.reserve(Points.size() + 1);
    f.Points.push_back(FDC.Position);
    f.Points.insert(f.Points.end(), Points.begin(), Points.end());
    // Lines are never filled, so the brush is null and the fill arguments are unused placeholders;
    // the mix mode still applies.
    if (const TMetaPen* pen = StrokePen()) FCanvas.DrawFigures(Matrix(), {f}, pen, nullptr, false, false, 0, FDC.Mix);
  }
  // The position moves on whether or not a pen drew anything or the path had room.
  FDC.Position = Points.back();
}

void TMetaPlayer::BeziersTo(const std::vector<TMetaPoint>& Points) {
  std::vector<TMetaPoint> flat;
  TMetaPoint from = FDC.Position;
  // Each curve takes two control points and an end point, and starts where the one before ended.
  // Of seven points, six make two curves and the last is ignored.
  for (size_t i = 0; i + 3 <= Points.size(); i += 3) {
    AppendBezier(flat, from, Points[i], Points[i + 1], Points[i + 2]);
    from = Points[i + 2];
  }
  PolylineTo(flat);
}

void TMetaPlayer::Text(TMetaPoint At, std::u16string Chars, uint32_t Options, const int32_t* OpaqueRect,
                       std::vector<double> Advances) {
  constexpr uint32_t kOpaque = 2, kClipped = 4;
  constexpr uint32_t kUpdateCp = 1, kRight = 2, kCenter = 6;
  if (FInPath) return;
  const TMetaMatrix m = Matrix();
  bool clipped = false;
  if (OpaqueRect) {
    const double l = OpaqueRect[0], t = OpaqueRect[1], r = OpaqueRect[2], b = OpaqueRect[3];
    // The rectangle is filled before the clip is narrowed and the text drawn, so it lies under the
    // characters. It is copied plainly, whatever the mix mode.
    if (Options & kOpaque) {
      TMetaBrush back;
      back.Color = FDC.BackColor;
      FCanvas.DrawFigures(m, {RectFigure(l, t, r, b)}, nullptr, &back, false, false, 0, kRopPatCopy);
    }
    if (Options & kClipped) {
      // The clip is saved on the canvas alone, without SaveDC, and must be taken back at the end
      // of this method to keep both stacks level.
      FCanvas.Save();
      FCanvas.Clip(m, {RectFigure(l, t, r, b)}, false);
      clipped = true;
    }
  }
  const bool updateCp = (FDC.TextAlign & kUpdateCp) != 0;
  TMetaText text;
  text.At = updateCp ? FDC.Position : At;
  text.Text = std::move(Chars);
  text.Align = FDC.TextAlign;
  text.Color = FDC.TextColor;
  // When the opaque rectangle was asked for, the text's own box is not filled as well.
  text.Opaque = FDC.BackOpaque && !(Options & kOpaque);
  text.Back = FDC.BackColor;
  // Spacing is used only when there is one advance for each character; otherwise the list stays
  // empty and the font's own advances apply.
  if (Advances.size() == text.Text.size()) text.Advances = std::move(Advances);
  if (!text.Text.empty()) {
    const TMetaPoint reach = FCanvas.DrawText(m, FDC.Font, text);
    // The current position moves past a left-aligned line and back before a
    // right-aligned one; a centred line leaves it where it is.
    const uint32_t horizontal = FDC.TextAlign & kCenter;
    // Centre is 6 and contains the bit of right, 2, so the masked value is compared whole; testing
    // the bit alone would treat centred text as right-aligned.
    if (updateCp && horizontal != kCenter) {
      // The reach on the picture back in logical units.
      const double det = m.M11 * m.M22 - m.M12 * m.M21;
      // A transform that flattens the plane has no inverse, and a non-finite value would spoil
      // every later position, so in those cases the position stays.
      if (std::isfinite(det) && det != 0 && std::isfinite(reach.X) && std::isfinite(reach.Y)) {
        const double sign = horizontal == kRight ? -1 : 1;
        // This is the inverse of the matrix without Dx and Dy, because the reach is a distance and
        // not a point. At a scale of 2 both ways, a reach of 100 pixels across gives 2 * 100 / 4 =
        // 50 logical units.
        const double dx = (m.M22 * reach.X - m.M21 * reach.Y) / det, dy = (m.M11 * reach.Y - m.M12 * reach.X) / det;
        FDC.Position = {FDC.Position.X + sign * dx, FDC.Position.Y + sign * dy};
      }
    }
  }
  if (clipped) FCanvas.Restore(1);
}

void TMetaPlayer::Bitmap(TMetaPoint DestTopLeft, TMetaPoint DestSize, TMetaPoint SrcTopLeft, TMetaPoint SrcSize,
                         const std::vector<uint8_t>& Bmp, uint32_t Rop) {
  if (FInPath) return;
  // The index byte is the third of the 32-bit code: 0x00CC0020 gives 0xCC, the plain source copy.
  const TMetaRop rop = static_cast<TMetaRop>(Rop >> 16);
  // An operation that ignores the source needs no bitmap and becomes a rectangle fill. The full
  // code is passed on because PatternBlt extracts the byte itself.
  if (!RopUsesSource(rop)) {
    PatternBlt(Rop, DestTopLeft.X, DestTopLeft.Y, DestSize.X, DestSize.Y);
    return;
  }
  const TMetaBrush* pattern = FillBrush();
  // A missing brush matters only to operations that read the pattern; a plain source copy goes
  // ahead with a null one.
  if (RopUsesPattern(rop) && !pattern) return;
  FCanvas.DrawBitmap(Matrix(), DestTopLeft, DestSize, SrcTopLeft, SrcSize, Bmp, rop, pattern);
}

void TMetaPlayer::PatternBlt(uint32_t Rop, double L, double T, double W, double H) {
  const TMetaRop rop = static_cast<TMetaRop>(Rop >> 16);
  if (FInPath || RopUsesSource(rop)) return;
  // An operation that does not read the pattern takes any brush.
  TMetaBrush solid;
  // Inverting the destination, for example, must work even with no fill brush selected, and a null
  // brush would tell the canvas not to fill.
  const TMetaBrush* brush = RopUsesPattern(rop) ? FillBrush() : &solid;
  if (!brush) return;
  FCanvas.DrawFigures(Matrix(), {RectFigure(L, T, L + W, T + H)}, nullptr, brush, false, FDC.BackOpaque, FDC.BackColor,
                      rop);
}

void TMetaPlayer::ClipRect(double L, double T, double R, double B, bool Exclude) {
  FCanvas.Clip(Matrix(), {RectFigure(L, T, R, B)}, Exclude);
}

void TMetaPlayer::ClipRegion(const std::vector<TMetaFigure>* Rects) {
  // The canvas can only narrow its clip, so a new region needs the reset first to replace the old
  // one. Null leaves the whole frame open.
  FCanvas.ResetClip();
  if (Rects) FCanvas.Clip(Matrix(), *Rects, false);
}

void TMetaPlayer::OffsetClip(TMetaPoint By) { FCanvas.OffsetClip(Matrix(), By); }

void TMetaPlayer::FillRegion(const std::vector<TMetaFigure>& Rects, const TMetaBrush& Brush) {
  if (FInPath || Rects.empty() || Brush.Style == TMetaBrushStyle::Null) return;
  // The non-zero rule takes the rectangles together; under the alternate rule an area covered by
  // two of them would be left out.
  FCanvas.DrawFigures(Matrix(), Rects, nullptr, &Brush, true, FDC.BackOpaque, FDC.BackColor, FDC.Mix);
}

void TMetaPlayer::FrameRegion(const std::vector<TMetaFigure>& Rects, const TMetaBrush& Brush, TMetaPoint Stroke) {
  if (FInPath || Rects.empty() || Brush.Style == TMetaBrushStyle::Null) return;
  // Written as negated comparisons so that a NaN width or height is turned away along with zero
  // and negative ones.
  if (!(Stroke.X > 0) || !(Stroke.Y > 0)) return;
  FCanvas.FrameFigures(Matrix(), Rects, Brush, Stroke, FDC.Mix);
}

void TMetaPlayer::InvertRegion(const std::vector<TMetaFigure>& Rects) {
  if (FInPath || Rects.empty()) return;
  // The operation reads only the destination, so the brush colour has no effect, but the canvas
  // needs a brush to fill at all.
  const TMetaBrush any;
  FCanvas.DrawFigures(Matrix(), Rects, nullptr, &any, true, false, 0, 0x55);  // DSTINVERT
}

void TMetaPlayer::BeginPath() {
  FPath.clear();
  FPathPoints = 0;
  FInPath = true;
}

void TMetaPlayer::AbortPath() {
  FPath.clear();
  FPathPoints = 0;
  FInPath = false;
}

void TMetaPlayer::CloseFigure() {
  // The closed figure stays last in the path; PolylineTo sees the flag and begins another instead
  // of extending it.
  if (!FPath.empty()) FPath.back().Closed = true;
}

void TMetaPlayer::FillPath(bool Stroke, bool Fill) {
  std::vector<TMetaFigure> path;
  // The path is taken out and path mode ended before drawing, so it is used up even when there is
  // no brush or pen to draw it.
  path.swap(FPath);
  FPathPoints = 0;
  FInPath = false;
  const TMetaBrush* brush = Fill ? FillBrush() : nullptr;
  // Filling closes open figures, and a stroke in the same call then draws the closing edges too.
  // With a stroke alone they stay open.
  if (Fill && brush)
    for (TMetaFigure& f : path) f.Closed = true;
  const TMetaPen* pen = Stroke ? StrokePen() : nullptr;
  if (!path.empty() && (brush || pen))
    FCanvas.DrawFigures(Matrix(), path, pen, brush, FDC.Winding, FDC.BackOpaque, FDC.BackColor, FDC.Mix);
}

void TMetaPlayer::SelectClipPath(uint32_t Mode) {
  constexpr uint32_t kAnd = 1, kCopy = 5, kDiff = 4;
  std::vector<TMetaFigure> path;
  path.swap(FPath);
  FPathPoints = 0;
  FInPath = false;
  for (TMetaFigure& f : path) f.Closed = true;
  if (Mode == kCopy) {
    // Copy replaces the clip, so the old one is reset first; the other two modes work on the clip
    // as it stands.
    FCanvas.ResetClip();
    FCanvas.Clip(Matrix(), path, false);
  } else if (Mode == kAnd) {
    FCanvas.Clip(Matrix(), path, false);
  } else if (Mode == kDiff) {
    FCanvas.Clip(Matrix(), path, true);
  }
}

void TMetaPlayer::AddObject(TMetaObject Object) {
  // An object takes the lowest free slot, which is how later records find it by number. With slots
  // 0 to 2 filled and 1 deleted, the next object becomes 1. When no slot is free, the object is
  // dropped.
  for (auto& slot : FObjects)
    if (!slot) {
      slot = std::move(Object);
      return;
    }
}

void TMetaPlayer::SetObject(uint32_t Index, TMetaObject Object) {
  if (Index < FObjects.size()) FObjects[Index] = std::move(Object);
}

void TMetaPlayer::SelectObject(uint32_t Index) {
  if (Index >= FObjects.size() || !FObjects[Index]) return;
  // Selecting copies the tool into the device context, so deleting or replacing the slot later
  // does not change what is selected. A region is instead applied at once as the new clip, through
  // the matrix of this moment.
  const TMetaObject& o = *FObjects[Index];
  switch (o.Kind) {
    case TMetaObject::TKind::Pen: FDC.Pen = o.Pen; break;
    case TMetaObject::TKind::Brush: FDC.Brush = o.Brush; break;
    case TMetaObject::TKind::Font: FDC.Font = o.Font; break;
    case TMetaObject::TKind::Palette: FDC.Palette = o.Palette; break;
    case TMetaObject::TKind::Region: ClipRegion(&o.Region); break;
    case TMetaObject::TKind::Other: break;
  }
}

const TMetaObject* TMetaPlayer::ObjectAt(uint32_t Index) const {
  // The pointer leads into the table and holds only until that slot is set again or deleted.
  return Index < FObjects.size() && FObjects[Index] ? &*FObjects[Index] : nullptr;
}

std::optional<TMetaBrush> TMetaPlayer::StockBrush(uint32_t Stock) {
  static const TMetaColor kGreys[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
  TMetaBrush brush;
  // Stock numbers may carry the top bit as a marker; without it, 0x80000004 is 4, the black brush.
  const uint32_t n = Stock & 0x7FFFFFFF;
  if (n < 5) brush.Color = kGreys[n];
  else if (n == 5) brush.Style = TMetaBrushStyle::Null;
  else return std::nullopt;
  return brush;
}

void TMetaPlayer::DeleteObject(uint32_t Index) {
  if (Index < FObjects.size()) FObjects[Index].reset();
}

void TMetaPlayer::SelectStock(uint32_t Stock) {
  // Numbers 0 to 5 are brushes and end here; the switch below sees only the others.
  if (const auto brush = StockBrush(Stock)) {
    FDC.Brush = *brush;
    return;
  }
  // The default pen is solid, black and one pixel wide, so stock pen 7 takes it unchanged.
  TMetaPen pen;
  switch (Stock & 0x7FFFFFFF) {
    case 6: pen.Color = 0xFFFFFF; FDC.Pen = pen; break;
    case 7: FDC.Pen = pen; break;
    case 8: pen.Style = TMetaPenStyle::Null; FDC.Pen = pen; break;
    case 10: case 11: case 12: case 13: case 14: case 16: case 17: FDC.Font = TMetaFont{}; break;
    case 15: FDC.Palette.reset(); break;  // DEFAULT_PALETTE
    default: break;
  }
}

}  // namespace plat
