// MetafileCache: plays of metafiles kept by size.
#include "platform/metafile/MetafileCache.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafileImage.h"

namespace plat {

QImage TMetafileCache::Image(const QString& Key, const QByteArray& Bytes, QSize Size) {
  if (Size.isEmpty()) return QImage();
  for (auto it = FEntries.begin(); it != FEntries.end();) {
    if (it->Key != Key) {
      ++it;
    } else if (it->Bytes != Bytes) {
      // The scan runs over the whole list unless it meets a hit, so before a new play is stored no
      // entry of this key from other bytes is left, at any size.
      it = FEntries.erase(it);
    } else if (it->Size == Size) {
      // Splicing relinks the node without copying its image and keeps the list ordered by use,
      // which the trimming below relies on.
      FEntries.splice(FEntries.begin(), FEntries, it);
      return FEntries.front().Image;
    } else {
      ++it;
    }
  }
  QImage image = RenderMetafile(Bytes, Size);
  ++FPlays;
  if (image.isNull()) return image;
  FEntries.push_front(TEntry{Key, Bytes, Size, image});
  qint64 bytes = 0;
  size_t kept = 0;
  for (auto it = FEntries.begin(); it != FEntries.end();) {
    bytes += it->Image.sizeInBytes();
    // The front entry passes whatever its size. The bytes of dropped entries stay in the sum, so
    // once the limit is passed every older entry goes too.
    if (kept > 0 && (kept >= FMaxEntries || bytes > FMaxBytes)) {
      it = FEntries.erase(it);
    } else {
      ++kept;
      ++it;
    }
  }
  return image;
}

QSize DevicePixelsOf(const QRectF& Logical, const QTransform& Transform, double DevicePixelRatio) {
  const QRectF onDevice = Transform.mapRect(Logical);
  const double ratio = std::isfinite(DevicePixelRatio) && DevicePixelRatio > 0 ? DevicePixelRatio : 1;
  double w = std::fabs(onDevice.width()) * ratio, h = std::fabs(onDevice.height()) * ratio;
  if (!std::isfinite(w) || !std::isfinite(h)) return QSize();
  // For 10000 x 5000 the scale is 0.4096, which gives 4096 x 2048. The 1.0 keeps the divisor from
  // being zero.
  const double scale = std::min(1.0, kMaxMetafileSide / std::max({w, h, 1.0}));
  auto side = [&](double V) { return std::clamp(static_cast<int>(std::lround(V * scale)), 1, kMaxMetafileSide); };
  return QSize(side(w), side(h));
}

}  // namespace plat
