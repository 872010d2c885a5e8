// QtMetaCanvas: the metafile canvas drawn with a QPainter onto a picture;
// the clip is kept as a path in the picture's pixels. Copies of the pen,
// brush or bitmap draw straight on; the other raster operations draw onto a
// clear layer over the part they touch, which is then mixed into the
// picture pixel by pixel. A pixel nothing was drawn on yet counts as white
// to them, and stays clear when they leave it white, so that a picture
// masked out of its white ground keeps a clear ground.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <vector>

#include "platform/metafile/MetaCanvas.h"

namespace plat {

class TQtMetaCanvas final : public TMetaCanvas {
 public:
  // Draws on Target (Format_ARGB32_Premultiplied), which outlives this.
  explicit TQtMetaCanvas(QImage& Target);

  void DrawFigures(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, const TMetaPen* Pen,
                   const TMetaBrush* Brush, bool Winding, bool BackOpaque, TMetaColor BackColor,
                   TMetaRop Rop) override;
  void FrameFigures(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, const TMetaBrush& Brush,
                    TMetaPoint Stroke, TMetaRop Rop) override;
  TMetaPoint DrawText(const TMetaMatrix& M, const TMetaFont& Font, const TMetaText& Text) override;
  void DrawBitmap(const TMetaMatrix& M, TMetaPoint DestTopLeft, TMetaPoint DestSize, TMetaPoint SrcTopLeft,
                  TMetaPoint SrcSize, const std::vector<uint8_t>& Bmp, TMetaRop Rop,
                  const TMetaBrush* Pattern) override;
  void Clip(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, bool Exclude) override;
  void OffsetClip(const TMetaMatrix& M, TMetaPoint By) override;
  void ResetClip() override;
  void Save() override;
  void Restore(int Levels) override;

 private:
  struct TClip {
    bool On = false;
    QPainterPath Path;
  };
  void ApplyClip();
  // Fills Path (logical units through M) with Brush, a hatched one on
  // BackColor first when BackOpaque, through Rop.
  void FillPath(const QTransform& M, const QPainterPath& Path, const TMetaBrush& Brush, bool BackOpaque,
                TMetaColor BackColor, TMetaRop Rop);
  // Mixes into the picture, within Box (pixels) and the clip, what Cover
  // paints, through Rop: its colours are the pattern, or with Pattern given
  // the source, Pattern's the pattern. Both paint in the picture's pixels.
  void Mix(TMetaRop Rop, QRectF Box, const std::function<void(QPainter&)>& Cover,
           const std::function<void(QPainter&)>& Pattern = {});

  QImage& FTarget;  // not owned
  QPainter FPainter;
  int FWidth, FHeight;
  TClip FClip;
  std::vector<TClip> FSaved;
};

}  // namespace plat
