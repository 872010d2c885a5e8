// MetaPlayer: the device context both metafile players keep while they walk
// their records: the selected pen, brush and font, the colours and modes,
// window, viewport and world transform, the current position, the saved
// contexts, the object table and the path being built; and the drawing
// steps that go through it onto the canvas. The WMF and EMF players decode
// their records into these steps and say how logical units map to pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/metafile/MetaCanvas.h"

namespace plat {

// Saved contexts and points of one path beyond these are dropped.
inline constexpr size_t kMaxSavedContexts = 1024;
inline constexpr size_t kMaxPathPoints = size_t{1} << 22;

// The colours of a logical palette, 0x00BBGGRR each.
using TMetaPalette = std::vector<TMetaColor>;

struct TMetaObject {
  enum class TKind : uint8_t { Pen, Brush, Font, Region, Palette, Other } Kind = TKind::Other;
  TMetaPen Pen;
  TMetaBrush Brush;
  TMetaFont Font;
  std::vector<TMetaFigure> Region;  // rectangles in logical units
  std::shared_ptr<const TMetaPalette> Palette;
};

// Millimetres of one logical unit of the fixed mapping modes (MM_LOMETRIC 2
// to MM_TWIPS 6); 0 for the others.
double MillimetresOf(int32_t MapMode);

// The pen style of a logical pen's style bits (PS_SOLID 0 to PS_NULL 5;
// inside-frame and the rest draw solid).
TMetaPenStyle PenStyleOf(uint32_t Style);
// The brush object of a logical brush (BS_SOLID 0, BS_NULL 1, BS_HATCHED 2;
// the others solid), its hatch 0 to 5.
TMetaObject BrushObject(uint32_t Style, uint32_t Color, uint32_t Hatch);
// A pattern brush of a BMP file; a grey brush when there is none.
TMetaObject PatternBrushObject(std::optional<std::vector<uint8_t>> Bmp);
// A region object of rectangles, a palette object of colours.
TMetaObject RegionObject(std::vector<TMetaFigure> Rects);
TMetaObject PaletteObject(TMetaPalette Colors);
// The palette a device context has before the records select one: the
// twenty colours every display keeps.
const TMetaPalette& DefaultPalette();

struct TMetaContext {
  TMetaPen Pen;
  TMetaBrush Brush;
  TMetaFont Font;
  TMetaColor TextColor = 0, BackColor = 0xFFFFFF;
  bool BackOpaque = true;
  uint32_t TextAlign = 0;
  TMetaRop Mix = kRopPatCopy;  // the mix mode of lines and fills
  std::shared_ptr<const TMetaPalette> Palette;  // the selected one; null: the default
  bool Winding = false;
  bool Clockwise = false;
  int32_t MapMode = 1;  // MM_TEXT
  TMetaPoint WindowOrg, WindowExt{1, 1}, ViewportOrg, ViewportExt{1, 1};
  TMetaMatrix World;
  TMetaPoint Position;
};

class TMetaPlayer {
 public:
  explicit TMetaPlayer(TMetaCanvas& Canvas) : FCanvas(Canvas) { FDC.Pen.Width = 0; }
  virtual ~TMetaPlayer() = default;

 protected:
  // Logical units to output pixels as the context stands.
  virtual TMetaMatrix Matrix() const = 0;

  TMetaContext& DC() { return FDC; }
  const TMetaContext& DC() const { return FDC; }
  void SaveDC();
  // Restores the context Relative saves back (negative), or saved as number
  // Relative (positive, counted from 1).
  void RestoreDC(int32_t Relative);

  // A shape: added to the path while one is open, else filled with the brush
  // (when Fill) and outlined with the pen.
  void Shape(std::vector<TMetaFigure> Figures, bool Fill);
  void MoveTo(TMetaPoint P);
  void LineTo(TMetaPoint P);
  // Lines on from the current position through Points.
  void PolylineTo(const std::vector<TMetaPoint>& Points);
  void BeziersTo(const std::vector<TMetaPoint>& Points);
  // A line of text at At (at the current position when the alignment has
  // TA_UPDATECP, which then moves on by the line's advance). Advances: the
  // spacing of the record, one for each character, or empty.
  void Text(TMetaPoint At, std::u16string Chars, uint32_t Options, const int32_t* OpaqueRect,
            std::vector<double> Advances = {});
  // A bitmap through the raster operation Rop (its index byte in bits 16 to
  // 23), the brush as its pattern.
  void Bitmap(TMetaPoint DestTopLeft, TMetaPoint DestSize, TMetaPoint SrcTopLeft, TMetaPoint SrcSize,
              const std::vector<uint8_t>& Bmp, uint32_t Rop);
  // A raster operation without a bitmap over the rectangle, the brush as its
  // pattern; one that reads a source draws nothing.
  void PatternBlt(uint32_t Rop, double L, double T, double W, double H);
  void ClipRect(double L, double T, double R, double B, bool Exclude);

  // Regions: the clip set to one (nothing: the whole frame), the clip moved,
  // a region filled or framed with a brush or inverted, in the mix mode.
  void ClipRegion(const std::vector<TMetaFigure>* Rects);
  void OffsetClip(TMetaPoint By);
  void FillRegion(const std::vector<TMetaFigure>& Rects, const TMetaBrush& Brush);
  void FrameRegion(const std::vector<TMetaFigure>& Rects, const TMetaBrush& Brush, TMetaPoint Stroke);
  void InvertRegion(const std::vector<TMetaFigure>& Rects);

  // The colours of the selected palette.
  const TMetaPalette& Palette() const { return FDC.Palette ? *FDC.Palette : DefaultPalette(); }

  void BeginPath();
  void EndPath() { FInPath = false; }
  void AbortPath();
  void CloseFigure();
  void FillPath(bool Stroke, bool Fill);
  void SelectClipPath(uint32_t Mode);

  // Segments for a full ellipse of these logical radii.
  int Segments(double Rx, double Ry) const;

  // The object table: Count slots, each empty or holding an object.
  void ResizeObjects(size_t Count) { FObjects.assign(Count, std::nullopt); }
  // Puts Object into the lowest empty slot (WMF numbering); dropped when
  // every slot is taken.
  void AddObject(TMetaObject Object);
  void SetObject(uint32_t Index, TMetaObject Object);
  // Selects a pen, brush, font or palette; a region becomes the clip.
  void SelectObject(uint32_t Index);
  void DeleteObject(uint32_t Index);
  // The object in slot Index; nullptr when there is none.
  const TMetaObject* ObjectAt(uint32_t Index) const;
  // The stock objects of EMF's SelectObject (index with the high bit set).
  void SelectStock(uint32_t Stock);
  // The stock brush Stock names (WHITE_BRUSH 0 to NULL_BRUSH 5), if any.
  static std::optional<TMetaBrush> StockBrush(uint32_t Stock);

  TMetaCanvas& FCanvas;

 private:
  void AddToPath(std::vector<TMetaFigure> Figures);
  const TMetaPen* StrokePen() const { return FDC.Pen.Style == TMetaPenStyle::Null ? nullptr : &FDC.Pen; }
  const TMetaBrush* FillBrush() const { return FDC.Brush.Style == TMetaBrushStyle::Null ? nullptr : &FDC.Brush; }

  TMetaContext FDC;
  std::vector<TMetaContext> FSaved;
  std::vector<std::optional<TMetaObject>> FObjects;
  bool FInPath = false;
  std::vector<TMetaFigure> FPath;
  size_t FPathPoints = 0;
};

}  // namespace plat
