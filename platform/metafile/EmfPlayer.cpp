// EmfPlayer: EMR_ records decoded into the device context's steps.
//
// Every record is its type u32 and size u32 (in bytes, both included) and
// then its fields, 32-bit unless named otherwise; records that draw begin
// with their bounds (4 x i32) at 8. Coordinates go through the world
// transform, then the mapping mode (window and viewport) to pixels of the
// reference device, whose part under the frame is stretched onto the
// picture. Bitmaps lie inside their record at offsets the record gives.
// Regions are a RGNDATAHEADER (size 32, type 1, rectangle count, region
// bytes, bounds) and the rectangles (4 x i32 each); those of the clip are in
// pixels of the reference device, those drawn in logical units.
#include "platform/metafile/EmfPlayer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/metafile/MetaBytes.h"
#include "platform/metafile/MetaDib.h"
#include "platform/metafile/MetaPlayer.h"
#include "platform/metafile/MetaShapes.h"

namespace plat {

namespace {

// Reads an enhanced metafile's header into a layout, then walks its records and turns each into
// calls on the TMetaPlayer base, which supplies the device context, the object table and the
// drawing steps. EmfLayoutOf comes first, since PlayEmf takes the header size, the handle count
// and the reference box from its result. Records must be played in file order, because most set
// state that later ones draw with. Playing ends at EMR_EOF or at a record size that cannot be
// right.
constexpr uint32_t kEmfSignature = 0x464D4520;

// The values are the type numbers stored in the file, so they are fixed. A type not listed falls
// to the default case of Record and is passed over.
enum : uint32_t {
  EMR_HEADER = 1, EMR_POLYBEZIER = 2, EMR_POLYGON = 3, EMR_POLYLINE = 4, EMR_POLYBEZIERTO = 5, EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7, EMR_POLYPOLYGON = 8, EMR_SETWINDOWEXTEX = 9, EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11, EMR_SETVIEWPORTORGEX = 12, EMR_EOF = 14, EMR_SETMAPMODE = 17, EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19, EMR_SETROP2 = 20, EMR_SETTEXTALIGN = 22, EMR_SETTEXTCOLOR = 24, EMR_SETBKCOLOR = 25, EMR_OFFSETCLIPRGN = 26, EMR_MOVETOEX = 27,
  EMR_EXCLUDECLIPRECT = 29, EMR_INTERSECTCLIPRECT = 30, EMR_SCALEVIEWPORTEXTEX = 31, EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33, EMR_RESTOREDC = 34, EMR_SETWORLDTRANSFORM = 35, EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37, EMR_CREATEPEN = 38, EMR_CREATEBRUSHINDIRECT = 39, EMR_DELETEOBJECT = 40,
  EMR_ANGLEARC = 41, EMR_ELLIPSE = 42, EMR_RECTANGLE = 43, EMR_ROUNDRECT = 44, EMR_ARC = 45, EMR_CHORD = 46,
  EMR_PIE = 47, EMR_SELECTPALETTE = 48, EMR_CREATEPALETTE = 49, EMR_LINETO = 54, EMR_ARCTO = 55, EMR_SETARCDIRECTION = 57,
  EMR_BEGINPATH = 59, EMR_ENDPATH = 60, EMR_CLOSEFIGURE = 61, EMR_FILLPATH = 62, EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64, EMR_SELECTCLIPPATH = 67, EMR_ABORTPATH = 68, EMR_FILLRGN = 71, EMR_FRAMERGN = 72,
  EMR_INVERTRGN = 73, EMR_PAINTRGN = 74, EMR_EXTSELECTCLIPRGN = 75, EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77, EMR_SETDIBITSTODEVICE = 80, EMR_STRETCHDIBITS = 81, EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83, EMR_EXTTEXTOUTW = 84, EMR_POLYBEZIER16 = 85, EMR_POLYGON16 = 86, EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88, EMR_POLYLINETO16 = 89, EMR_POLYPOLYLINE16 = 90, EMR_POLYPOLYGON16 = 91,
  EMR_CREATEMONOBRUSH = 93, EMR_CREATEDIBPATTERNBRUSHPT = 94, EMR_EXTCREATEPEN = 95,
};

// A NaN or infinity from the file would spread to every point computed from it, so it counts as 0.
double Finite(double V) { return std::isfinite(V) ? V : 0; }

class TEmfPlayer final : public TMetaPlayer {
 public:
  TEmfPlayer(const TEmfLayout& Layout, TMetaCanvas& Canvas, int32_t Width, int32_t Height)
      : TMetaPlayer(Canvas), FLayout(Layout), FWidth(Width), FHeight(Height) {
    // Create records store objects by slot number, so the table gets its size from the header
    // before the first record is played.
    ResizeObjects(Layout.Handles);
  }

  // False only for EMR_EOF. An unknown or unusable record still gives true, so that the caller
  // goes on to the next one.
  bool Record(uint32_t Type, const TMetaBytes& R);

 protected:
  // Computed from the current context at each call, so changes to the mapping or world transform
  // take effect at once.
  TMetaMatrix Matrix() const override {
    const TMetaContext& dc = DC();
    double sx = 1, sy = 1;
    // Modes with a physical unit have y pointing up, hence the minus. If the unit is 0.1 mm at 4
    // pixels per mm, x = 100 gives 40 pixels to the right and y = 100 gives 40 pixels upwards.
    if (const double mm = MillimetresOf(dc.MapMode); mm > 0) {
      sx = mm * FLayout.PixelsPerMmX;
      sy = -mm * FLayout.PixelsPerMmY;
    } else if (dc.MapMode == 7 || dc.MapMode == 8) {
      // A zero window extent would divide by zero, so that axis keeps the scale 1.
      sx = dc.WindowExt.X != 0 ? dc.ViewportExt.X / dc.WindowExt.X : 1;
      sy = dc.WindowExt.Y != 0 ? dc.ViewportExt.Y / dc.WindowExt.Y : 1;
      // Mode 7 needs equal scales on both axes: the smaller size wins and each axis keeps its
      // sign, so 2 and -3 become 2 and -2.
      if (dc.MapMode == 7) {
        const double s = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
      }
    }
    TMetaMatrix page;
    page.M11 = sx;
    page.M22 = sy;
    // Puts the window origin on the viewport origin. With window origin 10, scale 2 and viewport
    // origin 5, Dx is -15 and x = 10 lands on 5.
    page.Dx = dc.ViewportOrg.X - dc.WindowOrg.X * sx;
    page.Dy = dc.ViewportOrg.Y - dc.WindowOrg.Y * sy;
    TMetaMatrix out;
    out.M11 = FWidth / FLayout.BoxWidth;
    out.M22 = FHeight / FLayout.BoxHeight;
    out.Dx = -FLayout.BoxLeft * out.M11;
    out.Dy = -FLayout.BoxTop * out.M22;
    return dc.World.Then(page).Then(out);
  }

 private:
  static TMetaPoint Pt(const TMetaBytes& R, size_t At) {
    return {static_cast<double>(R.I32(At)), static_cast<double>(R.I32(At + 4))};
  }
  // Count points from At, 32-bit (Wide) or 16-bit, when the record holds them.
  static std::optional<std::vector<TMetaPoint>> Points(const TMetaBytes& R, size_t At, uint64_t Count, bool Wide) {
    const uint64_t each = Wide ? 8 : 4;
    // The count is held against the record size first, so a huge one reaches neither the cast nor
    // the reserve below. A 100-byte record passes at most 12 wide points here.
    if (Count > R.Size() / each || !R.Has(At, static_cast<size_t>(Count * each))) return std::nullopt;
    std::vector<TMetaPoint> pts;
    pts.reserve(static_cast<size_t>(Count));
    for (size_t i = 0; i < Count; ++i) {
      const size_t p = At + i * static_cast<size_t>(each);
      pts.push_back(Wide ? Pt(R, p) : TMetaPoint{static_cast<double>(R.I16(p)), static_cast<double>(R.I16(p + 2))});
    }
    return pts;
  }
  // The six floats fill the matrix members in their declared order, which must therefore match the
  // order in the file. Callers check the 24 bytes first.
  static TMetaMatrix Xform(const TMetaBytes& R, size_t At) {
    return {Finite(R.F32(At)), Finite(R.F32(At + 4)), Finite(R.F32(At + 8)), Finite(R.F32(At + 12)),
            Finite(R.F32(At + 16)), Finite(R.F32(At + 20))};
  }
  // The BMP file of the header and pixels at the offsets of the record; its
  // colours indexes into the selected palette when Usage is DIB_PAL_COLORS.
  std::optional<std::vector<uint8_t>> BmpAt(const TMetaBytes& R, size_t OffsetsAt, uint32_t Usage) const {
    const uint32_t offBmi = R.U32(OffsetsAt), cbBmi = R.U32(OffsetsAt + 4), offBits = R.U32(OffsetsAt + 8),
                   cbBits = R.U32(OffsetsAt + 12);
    // Both ranges must lie inside the record before pointers are made from them. A header size of
    // 0 means that there is no bitmap.
    if (cbBmi == 0 || !R.Has(offBmi, cbBmi) || !R.Has(offBits, cbBits)) return std::nullopt;
    if (Usage == 1) return BmpFileOfPaletteDib(R.Data() + offBmi, cbBmi, R.Data() + offBits, cbBits, Palette());
    return BmpFileOfDib(R.Data() + offBmi, cbBmi, R.Data() + offBits, cbBits);
  }
  // The rectangles of the region data of Bytes at At; nothing when the
  // record does not hold it whole.
  static std::optional<std::vector<TMetaFigure>> RegionAt(const TMetaBytes& R, size_t At, uint32_t Bytes) {
    const uint64_t count = R.U32(At + 8);
    // Bytes is unsigned, so the test for 32 must come before the subtraction, which would wrap
    // round. Region data of 64 bytes has room for (64 - 32) / 16 = 2 rectangles.
    if (Bytes < 32 || !R.Has(At, Bytes) || count > (Bytes - 32) / 16) return std::nullopt;
    std::vector<TMetaFigure> rects;
    rects.reserve(static_cast<size_t>(count));
    for (size_t i = 0; i < count; ++i) {
      const size_t at = At + 32 + 16 * i;
      rects.push_back(RectFigure(R.I32(at), R.I32(at + 4), R.I32(at + 8), R.I32(at + 12)));
    }
    return rects;
  }
  // The brush in slot Index, or the stock brush it names.
  std::optional<TMetaBrush> BrushAt(uint32_t Index) const {
    // The top bit marks a stock object, which has no slot in the table.
    if (Index & 0x80000000u) return StockBrush(Index);
    // An empty slot or an object of another kind gives nothing, and the region records then paint
    // nothing.
    const TMetaObject* o = ObjectAt(Index);
    if (o && o->Kind == TMetaObject::TKind::Brush) return o->Brush;
    return std::nullopt;
  }
  void Poly(uint32_t Type, const TMetaBytes& R, bool Wide);
  void PolyPoly(uint32_t Type, const TMetaBytes& R, bool Wide);
  void Blt(uint32_t Type, const TMetaBytes& R);

  TEmfLayout FLayout;
  int32_t FWidth, FHeight;
};

// Handles the records with a single run of points: the count at 24 and the points from 28.
void TEmfPlayer::Poly(uint32_t Type, const TMetaBytes& R, bool Wide) {
  const auto pts = Points(R, 28, R.U32(24), Wide);
  // The Bezier case below reads the first point, so an empty run has to stop here.
  if (!pts || pts->empty()) return;
  switch (Type) {
    case EMR_POLYGON: case EMR_POLYGON16: Shape({TMetaFigure{*pts, true}}, true); break;
    case EMR_POLYLINE: case EMR_POLYLINE16: Shape({TMetaFigure{*pts, false}}, false); break;
    // The two "To" forms start from the current position and not from the first point in the
    // record, so they go to methods of their own.
    case EMR_POLYLINETO: case EMR_POLYLINETO16: PolylineTo(*pts); break;
    case EMR_POLYBEZIERTO: case EMR_POLYBEZIERTO16: BeziersTo(*pts); break;
    default: {  // a Bezier run from its first point
      TMetaFigure f;
      f.Points.push_back(pts->front());
      TMetaPoint from = pts->front();
      // Each curve takes three more points and starts where the last one ended. Seven points give
      // curves at i = 1 and i = 4; one or two left over at the end are dropped.
      for (size_t i = 1; i + 3 <= pts->size(); i += 3) {
        AppendBezier(f.Points, from, (*pts)[i], (*pts)[i + 1], (*pts)[i + 2]);
        from = (*pts)[i + 2];
      }
      Shape({std::move(f)}, false);
    }
  }
}

// The record has the number of figures at 24, the total of points at 28, one point count per
// figure from 32, and then the points of all figures in a single run.
void TEmfPlayer::PolyPoly(uint32_t Type, const TMetaBytes& R, bool Wide) {
  const uint64_t polys = R.U32(24), total = R.U32(28);
  if (polys > R.Size() / 4 || !R.Has(32, static_cast<size_t>(polys * 4))) return;
  uint64_t sum = 0;
  for (size_t i = 0; i < polys; ++i) sum += R.U32(32 + 4 * i);
  // The split below relies on this: counts adding up to more than total would run past the end of
  // pts. Counts 3 and 4 need a total of 7, and the figures take points 0 to 2 and 3 to 6. The sum
  // is 64-bit, so it cannot wrap round to a match.
  if (sum != total) return;
  const auto pts = Points(R, 32 + static_cast<size_t>(polys) * 4, total, Wide);
  if (!pts) return;
  const bool closed = Type == EMR_POLYPOLYGON || Type == EMR_POLYPOLYGON16;
  std::vector<TMetaFigure> figures;
  size_t k = 0;
  for (size_t i = 0; i < polys; ++i) {
    const size_t n = R.U32(32 + 4 * i);
    figures.push_back(TMetaFigure{std::vector<TMetaPoint>(pts->begin() + static_cast<ptrdiff_t>(k),
                                                          pts->begin() + static_cast<ptrdiff_t>(k + n)),
                                  closed});
    k += n;
  }
  // A polypolygon is filled as a whole, so all figures go in one call; drawn one by one, its holes
  // would be filled.
  Shape(std::move(figures), closed);
}

// Four records with different layouts end in one of two calls: PatternBlt when the raster
// operation reads no source, otherwise Bitmap with the place and size of destination and source.
void TEmfPlayer::Blt(uint32_t Type, const TMetaBytes& R) {
  auto d = [&](size_t At) { return static_cast<double>(R.I32(At)); };
  constexpr uint32_t kSrcCopy = 0x00CC0020;
  if (Type == EMR_STRETCHDIBITS) {  // usage at 64, raster operation at 68
    if (!R.Has(0, 80)) return;
    // The high word of the raster operation selects the mix, so 0x00CC0020 gives 0x00CC. This is
    // asked before BmpAt because a record that reads no source need not carry a bitmap.
    if (!RopUsesSource(static_cast<TMetaRop>(R.U32(68) >> 16))) {
      PatternBlt(R.U32(68), d(24), d(28), d(72), d(76));
      return;
    }
    if (auto bmp = BmpAt(R, 48, R.U32(64)))
      Bitmap({d(24), d(28)}, {d(72), d(76)}, {d(32), d(36)}, {d(40), d(44)}, *bmp, R.U32(68));
    return;
  }
  if (Type == EMR_SETDIBITSTODEVICE) {
    if (!R.Has(0, 76)) return;
    // This record has neither a destination size nor a raster operation: the source size at 40
    // serves for both rectangles, and the pixels are simply copied.
    if (auto bmp = BmpAt(R, 48, R.U32(64)))
      Bitmap({d(24), d(28)}, {d(40), d(44)}, {d(32), d(36)}, {d(40), d(44)}, *bmp, kSrcCopy);
    return;
  }
  // BITBLT and STRETCHBLT: dest 24..36, rop 40, src 44, 48, source transform,
  // background colour, usage, bitmap offsets at 84; STRETCHBLT's source size at 100.
  if (!R.Has(0, Type == EMR_STRETCHBLT ? 108 : 100)) return;
  const TMetaPoint dest{d(24), d(28)}, destSize{d(32), d(36)};
  // The field at 88 is the size of the bitmap header; 0 means that no bitmap came with the record,
  // which then takes the pattern path too.
  if (R.U32(88) == 0 || !RopUsesSource(static_cast<TMetaRop>(R.U32(40) >> 16))) {
    PatternBlt(R.U32(40), dest.X, dest.Y, destSize.X, destSize.Y);
    return;
  }
  // Only STRETCHBLT has the fields at 100 and 104. BITBLT does not scale, so its source is as
  // large as its destination.
  const TMetaPoint srcSize = Type == EMR_STRETCHBLT ? TMetaPoint{d(100), d(104)} : destSize;
  if (auto bmp = BmpAt(R, 84, R.U32(80))) Bitmap(dest, destSize, {d(44), d(48)}, srcSize, *bmp, R.U32(40));
}

// R covers this one record, and offsets count from its type field, so a record's own fields begin
// at 8.
bool TEmfPlayer::Record(uint32_t Type, const TMetaBytes& R) {
  TMetaContext& dc = DC();
  // Left, top, right and bottom as doubles, so that differences such as b[2] - b[0] cannot
  // overflow as 32-bit integers could.
  auto box = [&](size_t At) {
    return std::array<double, 4>{static_cast<double>(R.I32(At)), static_cast<double>(R.I32(At + 4)),
                                 static_cast<double>(R.I32(At + 8)), static_cast<double>(R.I32(At + 12))};
  };
  switch (Type) {
    case EMR_EOF: return false;
    case EMR_POLYBEZIER: case EMR_POLYGON: case EMR_POLYLINE: case EMR_POLYBEZIERTO: case EMR_POLYLINETO:
      Poly(Type, R, true);
      break;
    case EMR_POLYBEZIER16: case EMR_POLYGON16: case EMR_POLYLINE16: case EMR_POLYBEZIERTO16: case EMR_POLYLINETO16:
      Poly(Type, R, false);
      break;
    case EMR_POLYPOLYLINE: case EMR_POLYPOLYGON: PolyPoly(Type, R, true); break;
    case EMR_POLYPOLYLINE16: case EMR_POLYPOLYGON16: PolyPoly(Type, R, false); break;
    case EMR_SETWINDOWEXTEX: dc.WindowExt = Pt(R, 8); break;
    case EMR_SETWINDOWORGEX: dc.WindowOrg = Pt(R, 8); break;
    case EMR_SETVIEWPORTEXTEX: dc.ViewportExt = Pt(R, 8); break;
    case EMR_SETVIEWPORTORGEX: dc.ViewportOrg = Pt(R, 8); break;
    case EMR_SCALEVIEWPORTEXTEX: case EMR_SCALEWINDOWEXTEX: {
      const int32_t xn = R.I32(8), xd = R.I32(12), yn = R.I32(16), yd = R.I32(20);
      // A zero divisor on either axis leaves the whole extent as it was. Otherwise an extent of
      // 300 scaled by 2 / 3 becomes 200.
      if (xd == 0 || yd == 0) break;
      TMetaPoint& ext = Type == EMR_SCALEWINDOWEXTEX ? dc.WindowExt : dc.ViewportExt;
      ext = {ext.X * xn / xd, ext.Y * yn / yd};
      break;
    }
    case EMR_SETMAPMODE: dc.MapMode = R.I32(8); break;
    case EMR_SETROP2: dc.Mix = RopOfMixMode(R.U32(8)); break;
    case EMR_OFFSETCLIPRGN: OffsetClip(Pt(R, 8)); break;
    case EMR_SETBKMODE: dc.BackOpaque = R.U32(8) == 2; break;
    case EMR_SETPOLYFILLMODE: dc.Winding = R.U32(8) == 2; break;
    case EMR_SETTEXTALIGN: dc.TextAlign = R.U32(8); break;
    // The mask drops the top byte, which is no part of the red, green and blue value.
    case EMR_SETTEXTCOLOR: dc.TextColor = R.U32(8) & 0xFFFFFF; break;
    case EMR_SETBKCOLOR: dc.BackColor = R.U32(8) & 0xFFFFFF; break;
    case EMR_SETARCDIRECTION: dc.Clockwise = R.U32(8) == 2; break;
    case EMR_MOVETOEX: MoveTo(Pt(R, 8)); break;
    case EMR_LINETO: LineTo(Pt(R, 8)); break;
    case EMR_EXCLUDECLIPRECT: case EMR_INTERSECTCLIPRECT: {
      const auto b = box(8);
      ClipRect(b[0], b[1], b[2], b[3], Type == EMR_EXCLUDECLIPRECT);
      break;
    }
    case EMR_SAVEDC: SaveDC(); break;
    case EMR_RESTOREDC: RestoreDC(R.I32(8)); break;
    // A record too short for the six floats leaves the transform unchanged.
    case EMR_SETWORLDTRANSFORM: if (R.Has(8, 24)) dc.World = Xform(R, 8); break;
    case EMR_MODIFYWORLDTRANSFORM: {
      if (!R.Has(8, 28)) break;
      const TMetaMatrix x = Xform(R, 8);
      switch (R.U32(32)) {
        case 1: dc.World = TMetaMatrix{}; break;
        // Mode 2 applies the new transform before the current one, mode 3 after it. If the current
        // one doubles and x shifts by 10, then 1 becomes 22 in mode 2 and 12 in mode 3.
        case 2: dc.World = x.Then(dc.World); break;
        case 3: dc.World = dc.World.Then(x); break;
        case 4: dc.World = x; break;
        default: break;
      }
      break;
    }
    case EMR_SELECTOBJECT: {
      const uint32_t ih = R.U32(8);
      if (ih & 0x80000000u) SelectStock(ih);
      else SelectObject(ih);
      break;
    }
    case EMR_DELETEOBJECT: DeleteObject(R.U32(8)); break;
    case EMR_CREATEPEN: {
      if (!R.Has(0, 28)) break;
      TMetaObject o;
      o.Kind = TMetaObject::TKind::Pen;
      o.Pen.Style = PenStyleOf(R.U32(12));
      // The width is stored as a point, of which only x counts. A negative width becomes 0.
      o.Pen.Width = std::max(0, R.I32(16));
      o.Pen.Color = R.U32(24) & 0xFFFFFF;
      SetObject(R.U32(8), std::move(o));
      break;
    }
    case EMR_EXTCREATEPEN: {
      if (!R.Has(0, 48)) break;
      TMetaObject o;
      o.Kind = TMetaObject::TKind::Pen;
      const uint32_t style = R.U32(28);
      o.Pen.Style = PenStyleOf(style);
      // A cosmetic pen (type bits 0) is one pixel wide whatever it says.
      o.Pen.Width = (style & 0x000F0000) ? std::max(0, R.I32(32)) : 0;
      o.Pen.Color = R.U32(40) & 0xFFFFFF;
      if (R.U32(36) == 1) o.Pen.Style = TMetaPenStyle::Null;  // a hollow brush draws nothing
      // Cap and join are separate bit fields of the style, and values not named below mean round.
      // Style 0x2200 gives a flat cap and a miter join.
      const uint32_t cap = style & 0x0F00, join = style & 0xF000;
      o.Pen.Cap = cap == 0x100 ? TMetaCap::Square : cap == 0x200 ? TMetaCap::Flat : TMetaCap::Round;
      o.Pen.Join = join == 0x1000 ? TMetaJoin::Bevel : join == 0x2000 ? TMetaJoin::Miter : TMetaJoin::Round;
      SetObject(R.U32(8), std::move(o));
      break;
    }
    case EMR_CREATEBRUSHINDIRECT:
      if (R.Has(0, 24)) SetObject(R.U32(8), BrushObject(R.U32(12), R.U32(16), R.U32(20)));
      break;
    case EMR_CREATEDIBPATTERNBRUSHPT: case EMR_CREATEMONOBRUSH:  // index, usage, bitmap offsets
      // A monochrome brush passes usage 0, so its usage field is not consulted and its colours are
      // not taken as palette indexes.
      if (R.Has(0, 32)) SetObject(R.U32(8), PatternBrushObject(BmpAt(R, 16, Type == EMR_CREATEMONOBRUSH ? 0 : R.U32(12))));
      break;
    case EMR_CREATEPALETTE: {  // index, version u16, count u16, red, green, blue, flags u8 each
      const size_t count = R.U16(14);
      // A palette that is empty or does not fit clears the slot, so that a later select cannot
      // pick up an older object there.
      if (count == 0 || !R.Has(16, count * 4)) {
        SetObject(R.U32(8), TMetaObject{});
        break;
      }
      TMetaPalette colors;
      colors.reserve(count);
      // Red goes into the lowest byte: red 0x10, green 0x20 and blue 0x30 make 0x302010. The flags
      // byte of each entry is skipped.
      for (size_t i = 0; i < count; ++i)
        colors.push_back(R.U8(16 + 4 * i) | R.U8(17 + 4 * i) << 8 | static_cast<uint32_t>(R.U8(18 + 4 * i)) << 16);
      SetObject(R.U32(8), PaletteObject(std::move(colors)));
      break;
    }
    case EMR_SELECTPALETTE: {
      const uint32_t ih = R.U32(8);
      const TMetaObject* o = ObjectAt(ih);
      // This is the stock palette, for which the context holds no palette of its own. A slot of
      // another kind leaves the selection alone.
      if (ih == 0x8000000F) dc.Palette.reset();
      else if (o && o->Kind == TMetaObject::TKind::Palette) dc.Palette = o->Palette;
      break;
    }
    case EMR_FILLRGN:  // bounds, region bytes at 24, brush at 28, region at 32
      if (const auto rects = RegionAt(R, 32, R.U32(24)))
        if (const auto brush = BrushAt(R.U32(28))) FillRegion(*rects, *brush);
      break;
    case EMR_FRAMERGN:  // bounds, region bytes, brush, width, height, region at 40
      if (const auto rects = RegionAt(R, 40, R.U32(24)))
        if (const auto brush = BrushAt(R.U32(28)))
          FrameRegion(*rects, *brush, {static_cast<double>(R.I32(32)), static_cast<double>(R.I32(36))});
      break;
    case EMR_INVERTRGN: case EMR_PAINTRGN:  // bounds, region bytes, region at 28
      // These records name no brush, so their region starts four bytes earlier than in
      // EMR_FILLRGN, and painting takes the brush selected in the context.
      if (const auto rects = RegionAt(R, 28, R.U32(24))) {
        if (Type == EMR_INVERTRGN) InvertRegion(*rects);
        else FillRegion(*rects, dc.Brush);
      }
      break;
    case EMR_EXTCREATEFONTINDIRECTW: {
      if (!R.Has(0, 104)) break;
      TMetaObject o;
      o.Kind = TMetaObject::TKind::Font;
      o.Font.Height = R.I32(12);
      o.Font.Escapement = R.I32(20);
      o.Font.Weight = R.I32(28);
      o.Font.Italic = R.U8(32) != 0;
      o.Font.Underline = R.U8(33) != 0;
      o.Font.StrikeOut = R.U8(34) != 0;
      o.Font.Charset = R.U8(35);
      // The face name has room for 32 units and ends at the first zero, or at the end of the field
      // when it fills it. The font's width at 16 and orientation at 24 are not used.
      for (size_t i = 40; i < 104 && R.U16(i) != 0; i += 2) o.Font.Face += static_cast<char16_t>(R.U16(i));
      SetObject(R.U32(8), std::move(o));
      break;
    }
    case EMR_EXTTEXTOUTW: case EMR_EXTTEXTOUTA: {
      if (!R.Has(0, 76)) break;
      const uint64_t chars = R.U32(44), offset = R.U32(48);
      const uint64_t bytes = Type == EMR_EXTTEXTOUTW ? chars * 2 : chars;
      // The offset is tested before it is subtracted, so the difference cannot wrap round. In a
      // record of 100 bytes, text at 76 may have 24 single-byte or 12 wide characters.
      if (chars > R.Size() || offset > R.Size() || bytes > R.Size() - offset) break;
      std::u16string text;
      text.reserve(static_cast<size_t>(chars));
      // A single-byte character becomes the unit of the same value; no code page is applied.
      for (size_t i = 0; i < chars; ++i)
        text += Type == EMR_EXTTEXTOUTW ? static_cast<char16_t>(R.U16(static_cast<size_t>(offset) + 2 * i))
                                        : static_cast<char16_t>(R.U8(static_cast<size_t>(offset) + i));
      const int32_t rect[4] = {R.I32(56), R.I32(60), R.I32(64), R.I32(68)};
      // An empty or reversed rectangle counts as none.
      const bool hasRect = rect[2] > rect[0] && rect[3] > rect[1];
      // The spacing array at its offset: one advance for each character, or
      // with ETO_PDY an x and a y for each (the x taken). One that the
      // record does not hold whole is not used.
      const uint32_t options = R.U32(52);
      const uint64_t dxAt = R.U32(72), each = (options & 0x2000) ? 8 : 4;
      std::vector<double> advances;
      // Offset 0 would be the record's own type field, so it means that there is no array. With
      // the array at 100 in a record of 132 bytes, 8 single advances fit, or 4 pairs.
      if (dxAt != 0 && dxAt <= R.Size() && chars <= (R.Size() - dxAt) / each) {
        advances.reserve(static_cast<size_t>(chars));
        for (size_t i = 0; i < chars; ++i) advances.push_back(R.I32(static_cast<size_t>(dxAt + i * each)));
      }
      Text(Pt(R, 36), std::move(text), options, hasRect ? rect : nullptr, std::move(advances));
      break;
    }
    case EMR_ELLIPSE: case EMR_RECTANGLE: {
      const auto b = box(8);
      // The ellipse is drawn as a polygon, with a number of sides that Segments picks from its
      // half axes.
      if (Type == EMR_RECTANGLE) Shape({RectFigure(b[0], b[1], b[2], b[3])}, true);
      else Shape({EllipseFigure(b[0], b[1], b[2], b[3], Segments((b[2] - b[0]) / 2, (b[3] - b[1]) / 2))}, true);
      break;
    }
    case EMR_ROUNDRECT: {
      const auto b = box(8);
      const TMetaPoint c = Pt(R, 24);
      // The corner fields give the full width and height of the corner ellipse, so they are halved
      // for Segments.
      Shape({RoundRectFigure(b[0], b[1], b[2], b[3], c.X, c.Y, Segments(c.X / 2, c.Y / 2))}, true);
      break;
    }
    case EMR_ARC: case EMR_CHORD: case EMR_PIE: case EMR_ARCTO: {
      const auto b = box(8);
      const TArcClose close = Type == EMR_PIE ? TArcClose::Pie : Type == EMR_CHORD ? TArcClose::Chord : TArcClose::Open;
      TMetaFigure f = ArcFigure(b[0], b[1], b[2], b[3], Pt(R, 24), Pt(R, 32), dc.Clockwise, close,
                                Segments((b[2] - b[0]) / 2, (b[3] - b[1]) / 2));
      // EMR_ARCTO joins the current position to the start of the arc by a line before it follows
      // the arc.
      if (Type == EMR_ARCTO) {
        LineTo(f.Points.front());
        PolylineTo(f.Points);
      } else {
        // An open arc has no inside, so only chord and pie pass true.
        Shape({std::move(f)}, Type != EMR_ARC);
      }
      break;
    }
    case EMR_ANGLEARC: {
      const TMetaPoint c = Pt(R, 8);
      const double radius = R.U32(16), start = Finite(R.F32(20)), sweep = Finite(R.F32(24));
      // These limits come before the work, so that no record can ask for an endless curve: 3600
      // degrees are ten full turns.
      if (radius > 1e7 || std::fabs(sweep) > 3600) break;
      constexpr double kDegree = 3.14159265358979323846 / 180;
      // The number of segments for a full circle is cut down to the sweep, with at least 2. If a
      // circle takes 72, a sweep of 90 degrees takes 18.
      const int n = std::max(2, static_cast<int>(Segments(radius, radius) * std::fabs(sweep) / 360));
      std::vector<TMetaPoint> pts;
      for (int i = 0; i <= n; ++i) {
        // Angles run counter-clockwise while y grows downwards, so the sine is subtracted: 90
        // degrees at radius 10 lies at y - 10. The loop includes n, so both ends of the arc are
        // among the points.
        const double a = (start + sweep * i / n) * kDegree;
        pts.push_back({c.X + radius * std::cos(a), c.Y - radius * std::sin(a)});
      }
      LineTo(pts.front());
      PolylineTo(pts);
      break;
    }
    case EMR_BEGINPATH: BeginPath(); break;
    case EMR_ENDPATH: EndPath(); break;
    case EMR_CLOSEFIGURE: CloseFigure(); break;
    case EMR_ABORTPATH: AbortPath(); break;
    // The first argument asks for the outline and the second for the filling.
    case EMR_FILLPATH: FillPath(false, true); break;
    case EMR_STROKEPATH: FillPath(true, false); break;
    case EMR_STROKEANDFILLPATH: FillPath(true, true); break;
    case EMR_SELECTCLIPPATH: SelectClipPath(R.U32(8)); break;
    case EMR_EXTSELECTCLIPRGN: {
      const uint32_t bytes = R.U32(8), mode = R.U32(12);
      if (bytes == 0) {
        // Mode 5 replaces the clip, and replacing it by no region lifts it. The other modes do
        // nothing without region data.
        if (mode == 5) FCanvas.ResetClip();
        break;
      }
      const auto region = RegionAt(R, 16, bytes);
      if (!region) break;
      const std::vector<TMetaFigure>& rects = *region;
      // The rectangles are in device pixels of the reference device.
      TMetaMatrix out;
      // The same stretch as the last step of Matrix, and both must stay alike for clip and drawing
      // to line up. With BoxLeft 100, BoxWidth 200 and a picture 400 wide, M11 is 2 and Dx is
      // -200, so pixel 150 lands on 100.
      out.M11 = FWidth / FLayout.BoxWidth;
      out.M22 = FHeight / FLayout.BoxHeight;
      out.Dx = -FLayout.BoxLeft * out.M11;
      out.Dy = -FLayout.BoxTop * out.M22;
      // Mode 5 resets first, or the new rectangles would only narrow the old clip. Mode 1
      // intersects and mode 4 excludes; other modes change nothing. A region that cannot be read
      // has already left the old clip in place.
      if (mode == 5) {
        FCanvas.ResetClip();
        FCanvas.Clip(out, rects, false);
      } else if (mode == 1) {
        FCanvas.Clip(out, rects, false);
      } else if (mode == 4) {
        FCanvas.Clip(out, rects, true);
      }
      break;
    }
    case EMR_BITBLT: case EMR_STRETCHBLT: case EMR_SETDIBITSTODEVICE: case EMR_STRETCHDIBITS: Blt(Type, R); break;
    default: break;  // records without a drawing of their own here
  }
  return true;
}

}  // namespace

// Gives nothing when the data does not begin with a metafile header or when neither frame nor
// bounds span an area.
std::optional<TEmfLayout> EmfLayoutOf(const uint8_t* Data, size_t Size) {
  const TMetaBytes all(Data, Size);
  if (!all.Has(0, 88) || all.U32(0) != EMR_HEADER || all.U32(40) != kEmfSignature) return std::nullopt;
  TEmfLayout l;
  l.HeaderSize = all.U32(4);
  // The first record starts at HeaderSize, so it must lie within the data and past the fixed
  // fields read here. Longer headers are accepted, but their further fields are not read.
  if (l.HeaderSize < 88 || l.HeaderSize > Size) return std::nullopt;
  for (int i = 0; i < 4; ++i) {
    l.Bounds[i] = all.I32(8 + 4 * static_cast<size_t>(i));
    l.Frame[i] = all.I32(24 + 4 * static_cast<size_t>(i));
  }
  l.Handles = all.U16(56);
  const int32_t devW = all.I32(72), devH = all.I32(76), mmW = all.I32(80), mmH = all.I32(84);
  // Device size in pixels over its size in millimetres: 1920 over 480 gives 4. If any of the four
  // is not positive, both scales stay as TEmfLayout sets them.
  if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0) {
    l.PixelsPerMmX = static_cast<double>(devW) / mmW;
    l.PixelsPerMmY = static_cast<double>(devH) / mmH;
  }
  // Subtracted as doubles, because the difference of two 32-bit edges may not fit in 32 bits.
  const double fw = static_cast<double>(l.Frame[2]) - l.Frame[0], fh = static_cast<double>(l.Frame[3]) - l.Frame[1];
  if (fw > 0 && fh > 0) {
    // The frame is in hundredths of a millimetre. At 4 pixels per mm, a frame from 1000 to 6000
    // gives BoxLeft 40 and BoxWidth 200.
    l.BoxLeft = l.Frame[0] / 100.0 * l.PixelsPerMmX;
    l.BoxTop = l.Frame[1] / 100.0 * l.PixelsPerMmY;
    l.BoxWidth = fw / 100.0 * l.PixelsPerMmX;
    l.BoxHeight = fh / 100.0 * l.PixelsPerMmY;
  } else {
    // Without a usable frame the bounds take its place. They are in pixels and include both edges,
    // hence the 1: 0 to 99 is 100 wide.
    const double bw = static_cast<double>(l.Bounds[2]) - l.Bounds[0] + 1,
                 bh = static_cast<double>(l.Bounds[3]) - l.Bounds[1] + 1;
    // Matrix divides by the box size, so a box without extent is refused.
    if (bw <= 0 || bh <= 0) return std::nullopt;
    l.BoxLeft = l.Bounds[0];
    l.BoxTop = l.Bounds[1];
    l.BoxWidth = bw;
    l.BoxHeight = bh;
  }
  return l;
}

// Layout must come from EmfLayoutOf for the same data. Each call makes a new player, so no objects
// or context settings carry over from an earlier one.
void PlayEmf(const uint8_t* Data, size_t Size, const TEmfLayout& Layout, TMetaCanvas& Canvas, int32_t Width,
             int32_t Height) {
  const TMetaBytes all(Data, Size);
  TEmfPlayer player(Layout, Canvas, Width, Height);
  for (size_t pos = Layout.HeaderSize; all.Has(pos, 8);) {
    const uint32_t type = all.U32(pos), bytes = all.U32(pos + 4);
    // A size below 8 cannot hold its own type and size, and 0 would keep the loop in place.
    // Has(pos, 8) has shown that pos lies within the data, so Size - pos cannot wrap round.
    if (bytes < 8 || bytes > Size - pos) break;
    // The record gets a view of its own bytes alone, so the length checks inside Record stop at
    // its end and not at the end of the file.
    if (!player.Record(type, TMetaBytes(Data + pos, bytes))) break;
    pos += bytes;
  }
}

}  // namespace plat
