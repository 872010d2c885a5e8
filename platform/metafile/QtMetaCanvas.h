// QtMetaCanvas: the metafile canvas drawn with a QPainter onto a picture of a
// given size; the clip is kept as a path in the picture's pixels.
#pragma once

#include <QPainter>
#include <QPainterPath>

#include <vector>

#include "platform/metafile/MetaCanvas.h"

namespace plat {

class TQtMetaCanvas final : public TMetaCanvas {
 public:
  // Painter draws on a picture of Width x Height pixels; it outlives this.
  TQtMetaCanvas(QPainter& Painter, int Width, int Height);

  void DrawFigures(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, const TMetaPen* Pen,
                   const TMetaBrush* Brush, bool Winding, bool BackOpaque, TMetaColor BackColor) override;
  TMetaPoint DrawText(const TMetaMatrix& M, const TMetaFont& Font, const TMetaText& Text) override;
  void DrawBitmap(const TMetaMatrix& M, TMetaPoint DestTopLeft, TMetaPoint DestSize, TMetaPoint SrcTopLeft,
                  TMetaPoint SrcSize, const std::vector<uint8_t>& Bmp) override;
  void Clip(const TMetaMatrix& M, const std::vector<TMetaFigure>& Figures, bool Exclude) override;
  void ResetClip() override;
  void Save() override;
  void Restore(int Levels) override;

 private:
  struct TClip {
    bool On = false;
    QPainterPath Path;
  };
  void ApplyClip();

  QPainter& FPainter;  // not owned
  int FWidth, FHeight;
  TClip FClip;
  std::vector<TClip> FSaved;
};

}  // namespace plat
