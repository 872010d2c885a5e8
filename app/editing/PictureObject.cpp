// PictureObject: sizing and drawing the pictures of a text document.
#include "app/editing/PictureObject.h"

#include <QAbstractTextDocumentLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextDocument>
#include <QTextFormat>
#include <QUrl>

#include "app/editing/NoteTextDocument.h"
#include "app/editing/PictureKinds.h"

namespace qbx {

// Draws the images of a text document, SVG from its outlines and metafiles at a resolution that
// suits the device, and leaves sizing and the other kinds to the handler that was there before.
// RegisterPictureObject puts a TPictureObject in front of that handler; drawObject then tries
// Renderer, DrawMetafile and the earlier handler in this order. The first two find the kind in the
// image format and the bytes in the document's resources, and decline when either does not fit.
double MetafilePixelsPerDevicePixel(const QPaintDevice& Device) {
  constexpr double kPagePixelsAnInch = 300;
  // A 1200 dpi page gives 0.25 and a 150 dpi page 2, so an inch gets 300 pixels either way. A
  // resolution of 0 must not reach the division.
  if (dynamic_cast<const QPagedPaintDevice*>(&Device) && Device.logicalDpiX() > 0)
    return kPagePixelsAnInch / Device.logicalDpiX();
  return Device.devicePixelRatio();
}

void RegisterPictureObject(QTextDocument& Doc) {
  QAbstractTextDocumentLayout* layout = Doc.documentLayout();
  QTextObjectInterface* current = layout->handlerForObject(QTextFormat::ImageObject);
  // A second registration would wrap the first object in another one.
  if (current && dynamic_cast<TPictureObject*>(current)) return;
  // Doc is the parent and so deletes the object. The interface is no QObject itself, hence the
  // cast; with no earlier handler it gives null.
  layout->registerHandler(QTextFormat::ImageObject, new TPictureObject(dynamic_cast<QObject*>(current), &Doc));
}

TPictureObject::TPictureObject(QObject* Bitmaps, QObject* Parent) : QObject(Parent), FBitmaps(Bitmaps) {}
TPictureObject::~TPictureObject() = default;

QTextObjectInterface* TPictureObject::Bitmaps() const {
  return FBitmaps ? qobject_cast<QTextObjectInterface*>(FBitmaps.data()) : nullptr;
}

QSizeF TPictureObject::intrinsicSize(QTextDocument* Doc, int PosInDocument, const QTextFormat& Format) {
  // The toolkit reads a scalable picture at its own size too, so its sizing
  // (the format's width and height, one of them kept in proportion, the
  // device's resolution) holds for every kind.
  QTextObjectInterface* bitmaps = Bitmaps();
  // Without an earlier handler the size is invalid, and drawObject draws nothing for the kinds
  // left to that handler.
  return bitmaps ? bitmaps->intrinsicSize(Doc, PosInDocument, Format) : QSizeF();
}

void TPictureObject::drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, int PosInDocument,
                                const QTextFormat& Format) {
  if (QSvgRenderer* renderer = Renderer(Doc, Format)) {
    renderer->render(Painter, Rect);
    return;
  }
  if (DrawMetafile(Painter, Rect, Doc, Format)) return;
  if (QTextObjectInterface* bitmaps = Bitmaps()) bitmaps->drawObject(Painter, Rect, Doc, PosInDocument, Format);
}

bool TPictureObject::DrawMetafile(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, const QTextFormat& Format) {
  if (!Painter || !Doc || !Format.isImageFormat()) return false;
  const QString kind = Format.stringProperty(kPictureFormatProperty);
  if (kind != QLatin1String("WMF") && kind != QLatin1String("EMF")) return false;
  const QString name = Format.toImageFormat().name();
  const QVariant resource = Doc->resource(QTextDocument::ImageResource, QUrl(name));
  // The resource may be something other than file bytes; false then lets the earlier handler draw
  // it.
  if (resource.userType() != QMetaType::QByteArray) return false;
  const double ratio = Painter->device() ? MetafilePixelsPerDevicePixel(*Painter->device()) : 1.0;
  const QSize pixels = plat::DevicePixelsOf(Rect, Painter->transform(), ratio);
  const QImage image = FMetafiles.Image(name, resource.toByteArray(), pixels);
  if (image.isNull()) return false;
  Painter->save();
  Painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  Painter->drawImage(Rect, image);
  Painter->restore();
  return true;
}

// The renderer returned belongs to FLoaded and lasts until other bytes appear under the same name,
// so callers must not keep or delete it.
QSvgRenderer* TPictureObject::Renderer(QTextDocument* Doc, const QTextFormat& Format) {
  if (!Doc || !Format.isImageFormat() || !IsScalablePicture(Format.stringProperty(kPictureFormatProperty).toStdString()))
    return nullptr;
  const QString name = Format.toImageFormat().name();
  const QVariant resource = Doc->resource(QTextDocument::ImageResource, QUrl(name));
  if (resource.userType() != QMetaType::QByteArray) return nullptr;
  const QByteArray bytes = resource.toByteArray();
  TLoaded& loaded = FLoaded[name];
  // A resource of the same name may have been replaced since.
  if (!loaded.Renderer || loaded.Bytes != bytes) {
    loaded.Bytes = bytes;
    loaded.Renderer = std::make_unique<QSvgRenderer>(bytes);
  }
  // A renderer that failed to load stays in FLoaded, so the same bad bytes are not parsed again at
  // each repaint.
  return loaded.Renderer->isValid() ? loaded.Renderer.get() : nullptr;
}

}  // namespace qbx
