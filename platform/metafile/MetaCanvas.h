// MetaCanvas: what a metafile player draws on. The player keeps the device
// context (objects, colours, modes, mapping, clipping order) and turns every
// shape into polygons in logical coordinates; the canvas only fills and
// strokes them through the transform it is handed, draws text at a point and
// stretches bitmaps, each through a raster operation. This keeps the
// records' reading free of any toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

struct TMetaPoint {
  double X = 0, Y = 0;
};

// Logical coordinates to output pixels: X' = M11*X + M21*Y + Dx,
// Y' = M12*X + M22*Y + Dy.
struct TMetaMatrix {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  TMetaPoint Map(TMetaPoint P) const { return {M11 * P.X + M21 * P.Y + Dx, M12 * P.X + M22 * P.Y + Dy}; }
  // This transform followed by Then.
  TMetaMatrix Then(const TMetaMatrix& T) const {
    return {M11 * T.M11 + M12 * T.M21, M11 * T.M12 + M12 * T.M22, M21 * T.M11 + M22 * T.M21,
            M21 * T.M12 + M22 * T.M22, Dx * T.M11 + Dy * T.M21 + T.Dx, Dx * T.M12 + Dy * T.M22 + T.Dy};
  }
};

// 0x00BBGGRR, as the records store colours.
using TMetaColor = uint32_t;

// How a drawing mixes with the picture under it: the index byte of a ternary
// raster operation, whose bit (P << 2 | S << 1 | D) is the result for each
// bit of the pattern P (the brush, or the pen of a line), the source bitmap S
// and the destination D. Copying the pattern is 0xF0, the source 0xCC.
using TMetaRop = uint8_t;
inline constexpr TMetaRop kRopPatCopy = 0xF0, kRopSrcCopy = 0xCC;

// The raster operation of a mix mode of lines and fills (SetROP2: R2_BLACK 1
// to R2_WHITE 16), which takes no source; outside that range the pattern is
// copied.
TMetaRop RopOfMixMode(uint32_t Mode);
// Whether Rop reads the source, the pattern or the destination.
inline bool RopUsesSource(TMetaRop Rop) { return ((Rop >> 2) & 0x33) != (Rop & 0x33); }
inline bool RopUsesPattern(TMetaRop Rop) { return (Rop >> 4) != (Rop & 0x0F); }
inline bool RopUsesDestination(TMetaRop Rop) { return ((Rop >> 1) & 0x55) != (Rop & 0x55); }
// Rop on three colours (or any bits), bit by bit.
uint32_t ApplyRop(TMetaRop Rop, uint32_t P, uint32_t S, uint32_t D);

enum class TMetaPenStyle : uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Null };
enum class TMetaCap : uint8_t { Round, Square, Flat };
enum class TMetaJoin : uint8_t { Round, Bevel, Miter };

struct TMetaPen {
  TMetaPenStyle Style = TMetaPenStyle::Solid;
  double Width = 0;  // logical units; 0 is one pixel whatever the scale
  TMetaColor Color = 0;
  TMetaCap Cap = TMetaCap::Round;
  TMetaJoin Join = TMetaJoin::Round;
};

enum class TMetaBrushStyle : uint8_t { Solid, Null, Hatched, Pattern };

struct TMetaBrush {
  TMetaBrushStyle Style = TMetaBrushStyle::Solid;
  TMetaColor Color = 0xFFFFFF;
  uint8_t Hatch = 0;                // Hatched: 0 horizontal .. 5 diagonal cross
  std::shared_ptr<const std::vector<uint8_t>> PatternBmp;  // Pattern: a BMP file
};

struct TMetaFont {
  std::u16string Face;
  double Height = 0;       // logical units; negative: the character height, positive: the cell
  double Escapement = 0;   // tenths of a degree, counter-clockwise
  int32_t Weight = 400;
  bool Italic = false, Underline = false, StrikeOut = false;
  uint8_t Charset = 0;     // the font's character set, for 8-bit text
};

// One closed or open run of points of a shape.
struct TMetaFigure {
  std::vector<TMetaPoint> Points;
  bool Closed = false;
};

struct TMetaText {
  TMetaPoint At;        // logical reference point
  std::u16string Text;
  uint32_t Align = 0;   // TA_ bits: 2 right, 6 centre, 8 bottom, 24 baseline
  TMetaColor Color = 0;
  bool Opaque = false;  // fill the text's box with Back first
  TMetaColor Back = 0xFFFFFF;
  // Logical units from each character's start to the next one's, one for
  // every character of Text; empty: the font's own advances.
  std::vector<double> Advances;
};

class TMetaCanvas {
 public:
  virtual ~TMetaCanvas() = default;
  // Fills the figures with Brush (null: no fill; Winding: non-zero rule, else
  // alternate) and strokes them with Pen (null: no outline), each through
  // Rop with the brush or pen as the pattern. A hatched fill draws its
  // background in BackColor when BackOpaque.
  virtual void DrawFigures(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, const TMetaPen* Pen,
                           const TMetaBrush* Brush, bool Winding, bool BackOpaque, TMetaColor BackColor,
                           TMetaRop Rop) = 0;
  // Fills the inner edge of the figures (a region: rectangles taken
  // together) with Brush through Rop: Stroke.X logical units wide along its
  // upright sides, Stroke.Y high along the others.
  virtual void FrameFigures(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, const TMetaBrush& Brush,
                            TMetaPoint Stroke, TMetaRop Rop) = 0;
  // Draws the line and gives how far it reaches along its baseline on the
  // picture, in pixels from its start to its end (the way the current
  // position moves after it).
  virtual TMetaPoint DrawText(const TMetaMatrix& M, const TMetaFont& Font, const TMetaText& Text) = 0;
  // Stretches the Src rectangle (pixels of the bitmap, top-down) of a BMP
  // file onto the logical rectangle Dest through Rop, Pattern (may be null
  // when Rop does not read it) the brush.
  virtual void DrawBitmap(const TMetaMatrix& M, TMetaPoint DestTopLeft, TMetaPoint DestSize, TMetaPoint SrcTopLeft,
                          TMetaPoint SrcSize, const std::vector<uint8_t>& Bmp, TMetaRop Rop,
                          const TMetaBrush* Pattern) = 0;
  // Narrows the clip to the figures (Exclude: takes them out of it).
  virtual void Clip(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, bool Exclude) = 0;
  // Moves the clip by By, in the units M maps (only its scale and turn).
  virtual void OffsetClip(const TMetaMatrix& M, TMetaPoint By) = 0;
  // Sets the clip back to the whole frame.
  virtual void ResetClip() = 0;
  // The clip as it is now is kept on a stack; Restore takes back the one
  // kept Levels saves ago.
  virtual void Save() = 0;
  virtual void Restore(int Levels) = 0;
};

}  // namespace plat
