// MetafileCache: metafile pictures played at the sizes they are drawn at. A
// picture shown larger than its frame, zoomed or printed is played again at
// the device's pixels rather than stretched from its frame's bitmap; the
// latest few plays are kept so that repainting at one size does not walk the
// records again.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstddef>
#include <list>

namespace plat {

class TMetafileCache {
 public:
  // At most MaxEntries pictures of at most MaxBytes together; the newest is
  // kept whatever its size.
  explicit TMetafileCache(size_t MaxEntries = 8, qint64 MaxBytes = qint64{96} << 20)
      : FMaxEntries(MaxEntries), FMaxBytes(MaxBytes) {}

  // The metafile Bytes, known as Key, played onto Size pixels; a null image
  // when Bytes do not play. Plays kept for Key from other bytes (a replaced
  // picture) are dropped.
  QImage Image(const QString& Key, const QByteArray& Bytes, QSize Size);

  // How many times records were played.
  int Plays() const { return FPlays; }

 private:
  struct TEntry {
    QString Key;
    QByteArray Bytes;
    QSize Size;
    QImage Image;
  };
  size_t FMaxEntries;
  qint64 FMaxBytes;
  std::list<TEntry> FEntries;  // the most recently used first
  int FPlays = 0;
};

// The size in device pixels a picture drawn into Logical takes through the
// painter's Transform on a device of DevicePixelRatio, each side at least one
// pixel and the larger at most kMaxMetafileSide, the proportions kept.
QSize DevicePixelsOf(const QRectF& Logical, const QTransform& Transform, double DevicePixelRatio);

}  // namespace plat
