// MetafileImage: the image handler of metafiles and its plugin, imported
// statically so that the program's picture readers find it.
#include "platform/metafile/MetafileImage.h"

#include <QIODevice>
#include <QVariant>
#include <QtPlugin>

#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafileImagePlugin.h"
#include "platform/metafile/QtMetaCanvas.h"

namespace plat {

namespace {

const uint8_t* BytesOf(const QByteArray& B) { return reinterpret_cast<const uint8_t*>(B.constData()); }

// The kind shows in the first 88 bytes.
constexpr qint64 kHeaderBytes = 88;

}  // namespace

QImage RenderMetafile(const QByteArray& Bytes, QSize Size) {
  const auto own = MetafileSizeOf(BytesOf(Bytes), static_cast<size_t>(Bytes.size()));
  if (!own) return QImage();
  // The caller's size replaces the frame's, but the frame is looked up first either way: bytes
  // without a size of their own give a null image even when a size is asked for.
  if (Size.isEmpty()) Size = QSize(own->Width, own->Height);
  // Each side is capped by itself, so 8192 x 100 becomes 4096 x 100 and the proportions change;
  // DevicePixelsOf scales both sides instead.
  Size = Size.boundedTo(QSize(kMaxMetafileSide, kMaxMetafileSide));
  QImage image(Size, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  image.fill(Qt::transparent);
  {
    // The block ends the canvas's life before the image is handed out.
    TQtMetaCanvas canvas(image);
    if (!PlayMetafile(BytesOf(Bytes), static_cast<size_t>(Bytes.size()), canvas, Size.width(), Size.height()))
      return QImage();
  }
  return image;
}

bool TMetafileImageHandler::CanRead(QIODevice* Device, QByteArray* Format) {
  if (!Device) return false;
  // Peeking leaves the device where it stands, so another handler can still test the same bytes.
  const QByteArray head = Device->peek(kHeaderBytes);
  switch (MetafileKindOf(BytesOf(head), static_cast<size_t>(head.size()))) {
    case TMetafileKind::Wmf:
      if (Format) *Format = "wmf";
      return true;
    case TMetafileKind::Emf:
      if (Format) *Format = "emf";
      return true;
    case TMetafileKind::None: break;
  }
  return false;
}

// The whole picture, without reading it (for its size); empty when it is
// larger than a metafile may be.
QByteArray TMetafileImageHandler::Peek() const {
  QIODevice* d = device();
  if (!d) return QByteArray();
  // A sequential device has no size or position to subtract; what has arrived so far counts as the
  // picture.
  const qint64 left = d->isSequential() ? d->bytesAvailable() : d->size() - d->pos();
  if (left <= 0 || left > kMaxMetafileBytes) return QByteArray();
  return d->peek(left);
}

bool TMetafileImageHandler::canRead() const {
  QByteArray format;
  if (!CanRead(device(), &format)) return false;
  const_cast<TMetafileImageHandler*>(this)->setFormat(format);
  return true;
}

bool TMetafileImageHandler::read(QImage* Image) {
  if (!device() || !Image) return false;
  const QByteArray bytes = Peek();
  if (bytes.isEmpty()) return false;
  // Peek left the position alone, so the bytes are consumed here and the device then stands behind
  // the picture.
  device()->read(bytes.size());
  QSize size = FScaledSize;
  // An unset or empty scaled size becomes a null QSize, which RenderMetafile takes as the frame's
  // own size.
  if (size.isValid() && !size.isEmpty()) size = size.boundedTo(QSize(kMaxMetafileSide, kMaxMetafileSide));
  else size = QSize();
  *Image = RenderMetafile(bytes, size);
  return !Image->isNull();
}

QVariant TMetafileImageHandler::option(ImageOption Option) const {
  if (Option == Size) {
    // Asking for the size must not move the device, since read() may follow on the same bytes.
    const QByteArray bytes = Peek();
    if (const auto own = MetafileSizeOf(BytesOf(bytes), static_cast<size_t>(bytes.size())))
      return QSize(own->Width, own->Height);
    return QVariant();
  }
  if (Option == ScaledSize) return FScaledSize;
  return QVariant();
}

void TMetafileImageHandler::setOption(ImageOption Option, const QVariant& Value) {
  if (Option == ScaledSize) FScaledSize = Value.toSize();
}

bool TMetafileImageHandler::supportsOption(ImageOption Option) const { return Option == Size || Option == ScaledSize; }

QImageIOPlugin::Capabilities TMetafileImagePlugin::capabilities(QIODevice* Device, const QByteArray& Format) const {
  // A format given by name is accepted without looking at the device; only with no name does the
  // content decide.
  if (Format == "wmf" || Format == "emf") return CanRead;
  if (!Format.isEmpty() || !Device || !Device->isOpen()) return {};
  return TMetafileImageHandler::CanRead(Device) ? Capabilities(CanRead) : Capabilities();
}

// The caller takes ownership of the handler, as Qt's plugin interface has it.
QImageIOHandler* TMetafileImagePlugin::create(QIODevice* Device, const QByteArray& Format) const {
  auto* handler = new TMetafileImageHandler;
  handler->setDevice(Device);
  handler->setFormat(Format);
  return handler;
}

}  // namespace plat

// Qt knows a static plugin only once it is imported, so without this line no QImageReader would
// ask the handler.
Q_IMPORT_PLUGIN(TMetafileImagePlugin)
