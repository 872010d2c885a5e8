// WmfPlayer: META_ records decoded into the device context's steps.
//
// A record is its size u32 in 16-bit words (the six header bytes included),
// its function u16 and its parameters, most of them 16-bit words in the
// reverse order of the call's arguments (y before x, bottom-right before
// top-left). Objects (pens, brushes, fonts, palettes, regions) take the
// lowest free slot of a table as large as the header's object count.
//
// A region (META_CREATEREGION) is: next in chain i16, object type i16,
// object count i32, region size i16, scan count i16, largest scan i16, its
// bounds (left, top, right, bottom i16), then the scans: count u16 of the x
// coordinates, top and bottom i16, count / 2 pairs of left and right i16,
// and the count again. A palette (META_CREATEPALETTE) is: start u16, count
// u16, then count entries of red, green, blue and flags u8.
#include "platform/metafile/WmfPlayer.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "platform/CodePages.h"
#include "platform/metafile/MetaBytes.h"
#include "platform/metafile/MetaDib.h"
#include "platform/metafile/MetaPlayer.h"
#include "platform/metafile/MetaShapes.h"

namespace plat {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;

enum : uint16_t {
  META_EOF = 0x0000,
  META_SAVEDC = 0x001E,
  META_REALIZEPALETTE = 0x0035,
  META_CREATEPALETTE = 0x00F7,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_SETPOLYFILLMODE = 0x0106,
  META_RESTOREDC = 0x0127,
  META_INVERTREGION = 0x012A,
  META_PAINTREGION = 0x012B,
  META_SELECTCLIPREGION = 0x012C,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0,
  META_CREATEPATTERNBRUSH = 0x01F9,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_OFFSETCLIPRGN = 0x0220,
  META_FILLREGION = 0x0228,
  META_SELECTPALETTE = 0x0234,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_SETVIEWPORTORG = 0x020D,
  META_SETVIEWPORTEXT = 0x020E,
  META_OFFSETWINDOWORG = 0x020F,
  META_OFFSETVIEWPORTORG = 0x0211,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_SCALEWINDOWEXT = 0x0410,
  META_SCALEVIEWPORTEXT = 0x0412,
  META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_RECTANGLE = 0x041B,
  META_FRAMEREGION = 0x0429,
  META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538,
  META_ROUNDRECT = 0x061C,
  META_PATBLT = 0x061D,
  META_CREATEREGION = 0x06FF,
  META_ARC = 0x0817,
  META_PIE = 0x081A,
  META_CHORD = 0x0830,
  META_DIBBITBLT = 0x0940,
  META_EXTTEXTOUT = 0x0A32,
  META_DIBSTRETCHBLT = 0x0B41,
  META_STRETCHDIB = 0x0F43,
};

class TWmfPlayer final : public TMetaPlayer {
 public:
  TWmfPlayer(const TWmfLayout& Layout, TMetaCanvas& Canvas, int32_t Width, int32_t Height)
      : TMetaPlayer(Canvas), FWidth(Width), FHeight(Height) {
    ResizeObjects(Layout.Objects);
    if (Layout.Placeable) {
      DC().WindowOrg = {static_cast<double>(Layout.Left), static_cast<double>(Layout.Top)};
      DC().WindowExt = {static_cast<double>(Layout.Right - Layout.Left), static_cast<double>(Layout.Bottom - Layout.Top)};
      FDeviceW = std::fabs(DC().WindowExt.X) * 96 / Layout.Inch;
      FDeviceH = std::fabs(DC().WindowExt.Y) * 96 / Layout.Inch;
    } else if (Layout.HasWindowExt) {
      DC().WindowOrg = Layout.WindowOrg;
      DC().WindowExt = Layout.WindowExt;
      FDeviceW = std::fabs(Layout.WindowExt.X);
      FDeviceH = std::fabs(Layout.WindowExt.Y);
    } else {
      DC().WindowExt = {static_cast<double>(Width), static_cast<double>(Height)};
    }
    if (!(FDeviceW > 0) || !(FDeviceH > 0)) {
      FDeviceW = Width;
      FDeviceH = Height;
    }
    // Until the records set their own, the viewport is the whole picture.
    DC().ViewportExt = {FDeviceW, FDeviceH};
  }

  // One record; false at the end record.
  bool Record(uint16_t Function, const TMetaBytes& P);

 protected:
  // Logical units to the device the picture was made for, pixels at 96 an
  // inch over its frame (the placeable box, or the first window taken as
  // pixels), stretched onto the picture. The fixed mapping modes scale
  // logical units by their size, upwards; the others map the window onto the
  // viewport (the whole frame until the records set one), MM_ISOTROPIC at
  // one scale both ways. MM_TEXT maps as MM_ANISOTROPIC does, as a picture
  // is played onto a frame.
  TMetaMatrix Matrix() const override {
    const TMetaContext& dc = DC();
    double sx, sy;
    if (const double mm = MillimetresOf(dc.MapMode); mm > 0) {
      sx = mm * 96 / 25.4;
      sy = -sx;
    } else {
      sx = dc.WindowExt.X != 0 ? dc.ViewportExt.X / dc.WindowExt.X : 1;
      sy = dc.WindowExt.Y != 0 ? dc.ViewportExt.Y / dc.WindowExt.Y : 1;
      if (dc.MapMode == 7) {  // MM_ISOTROPIC: one scale both ways
        const double s = std::min(std::fabs(sx), std::fabs(sy));
        sx = std::copysign(s, sx);
        sy = std::copysign(s, sy);
      }
    }
    const double ox = FWidth / FDeviceW, oy = FHeight / FDeviceH;
    TMetaMatrix m;
    m.M11 = sx * ox;
    m.M22 = sy * oy;
    m.Dx = (dc.ViewportOrg.X - dc.WindowOrg.X * sx) * ox;
    m.Dy = (dc.ViewportOrg.Y - dc.WindowOrg.Y * sy) * oy;
    return m;
  }

 private:
  static TMetaPoint YX(const TMetaBytes& P, size_t At) {
    return {static_cast<double>(P.I16(At + 2)), static_cast<double>(P.I16(At))};
  }
  // The box of a record stored bottom, right, top, left from At.
  static void Box(const TMetaBytes& P, size_t At, double& L, double& T, double& R, double& B) {
    B = P.I16(At);
    R = P.I16(At + 2);
    T = P.I16(At + 4);
    L = P.I16(At + 6);
  }
  // Count points of x, y words from At, when the record holds them.
  static std::optional<std::vector<TMetaPoint>> Points(const TMetaBytes& P, size_t At, size_t Count) {
    if (!P.Has(At, Count * 4)) return std::nullopt;
    std::vector<TMetaPoint> pts;
    pts.reserve(Count);
    for (size_t i = 0; i < Count; ++i)
      pts.push_back({static_cast<double>(P.I16(At + 4 * i)), static_cast<double>(P.I16(At + 4 * i + 2))});
    return pts;
  }
  std::u16string TextOf(const uint8_t* Bytes, size_t Count) {
    uint32_t page = CharsetToCodePage(DC().Font.Charset);
    if (page == 0) page = 1252;
    std::u16string wide;
    CodePageToWide(page, std::string_view(reinterpret_cast<const char*>(Bytes), Count), wide);
    return wide;
  }
  // The BMP file of the packed DIB at At; its colours indexes into the
  // selected palette when Usage is DIB_PAL_COLORS (1).
  std::optional<std::vector<uint8_t>> PackedDib(const TMetaBytes& P, size_t At, uint16_t Usage) const {
    if (!P.Has(At, 0)) return std::nullopt;
    if (Usage == 1) return BmpFileOfPackedPaletteDib(P.Data() + At, P.Size() - At, Palette());
    return BmpFileOfPackedDib(P.Data() + At, P.Size() - At);
  }
  void Dib(const TMetaBytes& P, size_t DibAt, TMetaPoint Dest, TMetaPoint DestSize, TMetaPoint Src, TMetaPoint SrcSize,
           uint16_t Usage = 0) {
    if (auto bmp = PackedDib(P, DibAt, Usage)) Bitmap(Dest, DestSize, Src, SrcSize, *bmp, P.U32(0));
  }
  static std::vector<TMetaFigure> RegionOf(const TMetaBytes& P);
  // The rectangles of the region object in slot Index; nullptr when it holds none.
  const std::vector<TMetaFigure>* RegionAt(uint32_t Index) const {
    const TMetaObject* o = ObjectAt(Index);
    return o && o->Kind == TMetaObject::TKind::Region ? &o->Region : nullptr;
  }
  const TMetaBrush* BrushAt(uint32_t Index) const {
    const TMetaObject* o = ObjectAt(Index);
    return o && o->Kind == TMetaObject::TKind::Brush ? &o->Brush : nullptr;
  }
  int32_t FWidth, FHeight;
  double FDeviceW = 0, FDeviceH = 0;  // the frame in device pixels
};

std::vector<TMetaFigure> TWmfPlayer::RegionOf(const TMetaBytes& P) {
  std::vector<TMetaFigure> rects;
  if (!P.Has(0, 22)) return rects;
  const size_t scans = P.U16(10);
  if (scans == 0) {
    // A region without scans is its bounds.
    const double l = P.I16(14), t = P.I16(16), r = P.I16(18), b = P.I16(20);
    if (r > l && b > t) rects.push_back(RectFigure(l, t, r, b));
    return rects;
  }
  size_t at = 22;
  for (size_t i = 0; i < scans && P.Has(at, 6); ++i) {
    const size_t count = P.U16(at);
    const double top = P.I16(at + 2), bottom = P.I16(at + 4);
    if (!P.Has(at + 6, count * 2 + 2)) break;
    for (size_t k = 0; k + 1 < count; k += 2) {
      const double left = P.I16(at + 6 + 2 * k), right = P.I16(at + 8 + 2 * k);
      if (right > left && bottom > top) rects.push_back(RectFigure(left, top, right, bottom));
    }
    at += 6 + count * 2 + 2;
  }
  return rects;
}

bool TWmfPlayer::Record(uint16_t Function, const TMetaBytes& P) {
  TMetaContext& dc = DC();
  double l, t, r, b;
  switch (Function) {
    case META_EOF: return false;
    case META_SAVEDC: SaveDC(); break;
    case META_RESTOREDC: RestoreDC(P.I16(0)); break;
    case META_SETBKMODE: dc.BackOpaque = P.U16(0) == 2; break;
    case META_SETMAPMODE: dc.MapMode = P.U16(0); break;
    case META_SETROP2: dc.Mix = RopOfMixMode(P.U16(0)); break;
    case META_SETPOLYFILLMODE: dc.Winding = P.U16(0) == 2; break;
    case META_SETTEXTALIGN: dc.TextAlign = P.U16(0); break;
    case META_SETBKCOLOR: dc.BackColor = P.U32(0) & 0xFFFFFF; break;
    case META_SETTEXTCOLOR: dc.TextColor = P.U32(0) & 0xFFFFFF; break;
    case META_SETWINDOWORG: dc.WindowOrg = YX(P, 0); break;
    case META_SETWINDOWEXT: dc.WindowExt = YX(P, 0); break;
    case META_OFFSETWINDOWORG: {
      const TMetaPoint d = YX(P, 0);
      dc.WindowOrg = {dc.WindowOrg.X + d.X, dc.WindowOrg.Y + d.Y};
      break;
    }
    case META_SCALEWINDOWEXT: case META_SCALEVIEWPORTEXT: {
      // yDenom, yNum, xDenom, xNum
      const int16_t yd = P.I16(0), yn = P.I16(2), xd = P.I16(4), xn = P.I16(6);
      TMetaPoint& ext = Function == META_SCALEWINDOWEXT ? dc.WindowExt : dc.ViewportExt;
      if (xd != 0 && yd != 0) ext = {ext.X * xn / xd, ext.Y * yn / yd};
      break;
    }
    case META_SETVIEWPORTORG: dc.ViewportOrg = YX(P, 0); break;
    case META_SETVIEWPORTEXT: dc.ViewportExt = YX(P, 0); break;
    case META_OFFSETVIEWPORTORG: {
      const TMetaPoint d = YX(P, 0);
      dc.ViewportOrg = {dc.ViewportOrg.X + d.X, dc.ViewportOrg.Y + d.Y};
      break;
    }
    case META_MOVETO: MoveTo(YX(P, 0)); break;
    case META_LINETO: LineTo(YX(P, 0)); break;
    case META_CREATEPENINDIRECT: {
      if (!P.Has(0, 10)) break;
      TMetaObject o;
      o.Kind = TMetaObject::TKind::Pen;
      o.Pen.Style = PenStyleOf(P.U16(0));
      o.Pen.Width = P.I16(2) > 0 ? P.I16(2) : 0;
      o.Pen.Color = P.U32(6) & 0xFFFFFF;
      AddObject(std::move(o));
      break;
    }
    case META_CREATEBRUSHINDIRECT:
      if (P.Has(0, 8)) AddObject(BrushObject(P.U16(0), P.U32(2), P.U16(6)));
      break;
    case META_DIBCREATEPATTERNBRUSH:  // style, colour usage, DIB
      AddObject(PatternBrushObject(PackedDib(P, 4, P.U16(2))));
      break;
    case META_CREATEFONTINDIRECT: {
      if (!P.Has(0, 18)) break;
      TMetaObject o;
      o.Kind = TMetaObject::TKind::Font;
      o.Font.Height = P.I16(0);
      o.Font.Escapement = P.I16(4);
      o.Font.Weight = P.I16(8);
      o.Font.Italic = P.U8(10) != 0;
      o.Font.Underline = P.U8(11) != 0;
      o.Font.StrikeOut = P.U8(12) != 0;
      o.Font.Charset = P.U8(13);
      std::string face;
      for (size_t i = 18; i < 18 + 32 && P.Has(i, 1) && P.U8(i) != 0; ++i) face += static_cast<char>(P.U8(i));
      uint32_t page = CharsetToCodePage(o.Font.Charset);
      CodePageToWide(page ? page : 1252, face, o.Font.Face);
      AddObject(std::move(o));
      break;
    }
    case META_CREATEPALETTE: {
      const size_t count = P.U16(2);
      if (count == 0 || !P.Has(4, count * 4)) {
        AddObject(TMetaObject{});
        break;
      }
      TMetaPalette colors;
      colors.reserve(count);
      for (size_t i = 0; i < count; ++i)
        colors.push_back(P.U8(4 + 4 * i) | P.U8(5 + 4 * i) << 8 | static_cast<uint32_t>(P.U8(6 + 4 * i)) << 16);
      AddObject(PaletteObject(std::move(colors)));
      break;
    }
    case META_CREATEREGION: AddObject(RegionObject(RegionOf(P))); break;
    case META_CREATEPATTERNBRUSH: AddObject(PatternBrushObject(BmpFileOfBitmap16(P.Data(), P.Size()))); break;
    case META_SELECTOBJECT: SelectObject(P.U16(0)); break;
    case META_SELECTPALETTE: {
      const TMetaObject* o = ObjectAt(P.U16(0));
      if (o && o->Kind == TMetaObject::TKind::Palette) dc.Palette = o->Palette;
      break;
    }
    case META_SELECTCLIPREGION: ClipRegion(RegionAt(P.U16(0))); break;
    case META_OFFSETCLIPRGN: OffsetClip(YX(P, 0)); break;
    case META_FILLREGION:  // region, brush
      if (const auto* region = RegionAt(P.U16(0)))
        if (const TMetaBrush* brush = BrushAt(P.U16(2))) FillRegion(*region, *brush);
      break;
    case META_PAINTREGION:
      if (const auto* region = RegionAt(P.U16(0))) FillRegion(*region, dc.Brush);
      break;
    case META_FRAMEREGION:  // region, brush, height, width
      if (const auto* region = RegionAt(P.U16(0)))
        if (const TMetaBrush* brush = BrushAt(P.U16(2)))
          FrameRegion(*region, *brush, {static_cast<double>(P.I16(6)), static_cast<double>(P.I16(4))});
      break;
    case META_INVERTREGION:
      if (const auto* region = RegionAt(P.U16(0))) InvertRegion(*region);
      break;
    case META_DELETEOBJECT: DeleteObject(P.U16(0)); break;
    case META_RECTANGLE:
      Box(P, 0, l, t, r, b);
      Shape({RectFigure(l, t, r, b)}, true);
      break;
    case META_ROUNDRECT: {
      const double h = P.I16(0), w = P.I16(2);
      Box(P, 4, l, t, r, b);
      Shape({RoundRectFigure(l, t, r, b, w, h, Segments(w / 2, h / 2))}, true);
      break;
    }
    case META_ELLIPSE:
      Box(P, 0, l, t, r, b);
      Shape({EllipseFigure(l, t, r, b, Segments((r - l) / 2, (b - t) / 2))}, true);
      break;
    case META_ARC: case META_PIE: case META_CHORD: {
      const TMetaPoint end = YX(P, 0), start = YX(P, 4);
      Box(P, 8, l, t, r, b);
      const TArcClose close = Function == META_ARC ? TArcClose::Open : Function == META_PIE ? TArcClose::Pie : TArcClose::Chord;
      Shape({ArcFigure(l, t, r, b, start, end, dc.Clockwise, close, Segments((r - l) / 2, (b - t) / 2))},
            Function != META_ARC);
      break;
    }
    case META_POLYLINE: case META_POLYGON: {
      const auto pts = Points(P, 2, P.U16(0));
      if (!pts || pts->empty()) break;
      if (Function == META_POLYLINE) {
        Shape({TMetaFigure{*pts, false}}, false);
      } else {
        Shape({TMetaFigure{*pts, true}}, true);
      }
      break;
    }
    case META_POLYPOLYGON: {
      const size_t polys = P.U16(0);
      if (!P.Has(2, polys * 2)) break;
      size_t total = 0;
      for (size_t i = 0; i < polys; ++i) total += P.U16(2 + 2 * i);
      const size_t at = 2 + polys * 2;
      if (!P.Has(at, total * 4)) break;
      std::vector<TMetaFigure> figures;
      size_t k = 0;
      for (size_t i = 0; i < polys; ++i) {
        const size_t n = P.U16(2 + 2 * i);
        figures.push_back(TMetaFigure{*Points(P, at + 4 * k, n), true});
        k += n;
      }
      Shape(std::move(figures), true);
      break;
    }
    case META_TEXTOUT: {
      const size_t count = P.U16(0), padded = (count + 1) & ~size_t{1};
      if (!P.Has(2, padded + 4)) break;
      Text(YX(P, 2 + padded), TextOf(P.Data() + 2, count), 0, nullptr);
      break;
    }
    case META_EXTTEXTOUT: {
      if (!P.Has(0, 8)) break;
      const TMetaPoint at = YX(P, 0);
      const size_t count = P.U16(4);
      const uint16_t options = P.U16(6);
      size_t pos = 8;
      int32_t rect[4];
      const bool hasRect = (options & 6) != 0;
      if (hasRect) {
        if (!P.Has(8, 8)) break;
        for (int i = 0; i < 4; ++i) rect[i] = P.I16(8 + 2 * static_cast<size_t>(i));
        pos += 8;
      }
      if (!P.Has(pos, count)) break;
      std::u16string chars = TextOf(P.Data() + pos, count);
      // The spacing array follows the text (padded to a word): one advance
      // for each byte. One that the record does not hold whole, or that does
      // not match the characters one for one, is not used.
      std::vector<double> advances;
      const size_t dxAt = pos + ((count + 1) & ~size_t{1});
      if (chars.size() == count && P.Has(dxAt, count * 2)) {
        advances.reserve(count);
        for (size_t i = 0; i < count; ++i) advances.push_back(P.I16(dxAt + 2 * i));
      }
      Text(at, std::move(chars), options, hasRect ? rect : nullptr, std::move(advances));
      break;
    }
    case META_EXCLUDECLIPRECT: case META_INTERSECTCLIPRECT:
      Box(P, 0, l, t, r, b);
      ClipRect(l, t, r, b, Function == META_EXCLUDECLIPRECT);
      break;
    case META_PATBLT: {
      // rop u32, height, width, y, x
      PatternBlt(P.U32(0), P.I16(10), P.I16(8), P.I16(6), P.I16(4));
      break;
    }
    case META_STRETCHDIB: {
      // rop u32, usage, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, DIB
      if (!P.Has(0, 22)) break;
      Dib(P, 22, {static_cast<double>(P.I16(20)), static_cast<double>(P.I16(18))},
          {static_cast<double>(P.I16(16)), static_cast<double>(P.I16(14))},
          {static_cast<double>(P.I16(12)), static_cast<double>(P.I16(10))},
          {static_cast<double>(P.I16(8)), static_cast<double>(P.I16(6))}, P.U16(4));
      break;
    }
    case META_DIBSTRETCHBLT: {
      // rop u32, srcH, srcW, ySrc, xSrc, destH, destW, yDest, xDest, DIB
      if (!P.Has(0, 20)) break;
      if (P.Size() <= 22) {  // the form without a bitmap has one more word
        PatternBlt(P.U32(0), P.I16(20), P.I16(18), P.I16(16), P.I16(14));
        break;
      }
      Dib(P, 20, {static_cast<double>(P.I16(18)), static_cast<double>(P.I16(16))},
          {static_cast<double>(P.I16(14)), static_cast<double>(P.I16(12))},
          {static_cast<double>(P.I16(10)), static_cast<double>(P.I16(8))},
          {static_cast<double>(P.I16(6)), static_cast<double>(P.I16(4))});
      break;
    }
    case META_DIBBITBLT: {
      // rop u32, ySrc, xSrc, height, width, yDest, xDest, DIB
      if (!P.Has(0, 16)) break;
      if (P.Size() <= 18) {
        PatternBlt(P.U32(0), P.I16(16), P.I16(14), P.I16(12), P.I16(10));
        break;
      }
      const TMetaPoint size{static_cast<double>(P.I16(10)), static_cast<double>(P.I16(8))};
      Dib(P, 16, {static_cast<double>(P.I16(14)), static_cast<double>(P.I16(12))}, size,
          {static_cast<double>(P.I16(6)), static_cast<double>(P.I16(4))}, size);
      break;
    }
    default: break;  // records without a drawing of their own here
  }
  return true;
}

}  // namespace

std::optional<TWmfLayout> WmfLayoutOf(const uint8_t* Data, size_t Size) {
  const TMetaBytes all(Data, Size);
  TWmfLayout layout;
  if (all.U32(0) == kPlaceableKey) {
    if (!all.Has(0, 22)) return std::nullopt;
    layout.Placeable = true;
    layout.HeaderAt = 22;
    layout.Left = all.I16(6);
    layout.Top = all.I16(8);
    layout.Right = all.I16(10);
    layout.Bottom = all.I16(12);
    layout.Inch = all.U16(14);
    if (layout.Inch == 0 || layout.Left == layout.Right || layout.Top == layout.Bottom) return std::nullopt;
  }
  const size_t h = layout.HeaderAt;
  if (!all.Has(h, 18)) return std::nullopt;
  const uint16_t type = all.U16(h), headerWords = all.U16(h + 2), version = all.U16(h + 4);
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) return std::nullopt;
  layout.Objects = all.U16(h + 10);
  // The first window the records set.
  bool hasOrg = false;
  for (size_t pos = h + 18; all.Has(pos, 6);) {
    const uint64_t bytes = uint64_t{all.U32(pos)} * 2;
    if (bytes < 6 || bytes > Size - pos) break;
    const uint16_t fn = all.U16(pos + 4);
    if (fn == META_EOF) break;
    if (fn == META_SETWINDOWORG && !hasOrg && bytes >= 10) {
      layout.WindowOrg = {static_cast<double>(all.I16(pos + 8)), static_cast<double>(all.I16(pos + 6))};
      hasOrg = true;
    } else if (fn == META_SETWINDOWEXT && bytes >= 10) {
      layout.WindowExt = {static_cast<double>(all.I16(pos + 8)), static_cast<double>(all.I16(pos + 6))};
      if (layout.WindowExt.X != 0 && layout.WindowExt.Y != 0) {
        layout.HasWindowExt = true;
        break;
      }
    }
    pos += static_cast<size_t>(bytes);
  }
  return layout;
}

void PlayWmf(const uint8_t* Data, size_t Size, const TWmfLayout& Layout, TMetaCanvas& Canvas, int32_t Width,
             int32_t Height) {
  const TMetaBytes all(Data, Size);
  TWmfPlayer player(Layout, Canvas, Width, Height);
  for (size_t pos = Layout.HeaderAt + 18; all.Has(pos, 6);) {
    const uint64_t bytes = uint64_t{all.U32(pos)} * 2;
    if (bytes < 6 || bytes > Size - pos) break;
    const TMetaBytes params(Data + pos + 6, static_cast<size_t>(bytes) - 6);
    if (!player.Record(all.U16(pos + 4), params)) break;
    pos += static_cast<size_t>(bytes);
  }
}

}  // namespace plat
