// PictureObject: draws the pictures of a note's text document. The
// toolkit's own image handler sizes every picture and draws the bitmaps; a
// scalable picture (SVG, by the picture kind its image format carries) is
// drawn from its outlines into the place it takes, so it stays sharp when
// shown larger or smaller than its own size and on a printer's resolution;
// a metafile (WMF, EMF) is played at the pixels of the device it is drawn on
// for the same reason: the screen's own, a printer's and a PDF page's at 300
// an inch.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextObjectInterface>

#include <map>
#include <memory>

#include "platform/metafile/MetafileCache.h"

class QPaintDevice;
class QSvgRenderer;
class QTextDocument;

namespace qbx {

// Pixels of a metafile played for Device for each of its pixels: the
// screen's ratio of device to logical pixels; on pages (printers, PDF) as
// many as make 300 an inch, which paper shows and which keep every picture
// of every page small in memory.
double MetafilePixelsPerDevicePixel(const QPaintDevice& Device);

// Registers the picture handler on Doc's layout once, in front of the
// toolkit's; documents made by BuildTextDocument have it, a clone needs it
// again.
void RegisterPictureObject(QTextDocument& Doc);

class TPictureObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
public:
  // Bitmaps: the handler that was registered for images before (the
  // toolkit's), held weakly: it belongs to the document's layout.
  TPictureObject(QObject* Bitmaps, QObject* Parent);
  ~TPictureObject() override;

  QSizeF intrinsicSize(QTextDocument* Doc, int PosInDocument, const QTextFormat& Format) override;
  void drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, int PosInDocument,
                  const QTextFormat& Format) override;

private:
  // The renderer of the scalable picture an image format shows; nullptr
  // when it is no scalable picture or does not load.
  QSvgRenderer* Renderer(QTextDocument* Doc, const QTextFormat& Format);
  QTextObjectInterface* Bitmaps() const;
  // Draws the metafile an image format shows played at the device's pixels;
  // false when it is no metafile or does not play.
  bool DrawMetafile(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, const QTextFormat& Format);

  QPointer<QObject> FBitmaps;
  struct TLoaded {
    QByteArray Bytes;  // what the renderer was loaded from
    std::unique_ptr<QSvgRenderer> Renderer;
  };
  std::map<QString, TLoaded> FLoaded;  // by resource name
  plat::TMetafileCache FMetafiles;       // by resource name and size
};

}  // namespace qbx
