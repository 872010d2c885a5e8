// Metafile: the kind, size and playing of a metafile, and placeable headers
// for WMFs without one.
#include "platform/metafile/Metafile.h"

#include <algorithm>
#include <cmath>

#include "platform/metafile/EmfPlayer.h"
#include "platform/metafile/MetaBytes.h"
#include "platform/metafile/WmfPlayer.h"

namespace plat {

namespace {

// Both sides shrink by one factor, so the proportions hold when the longer side exceeds the limit:
// at twice the limit, both are halved. Signs are dropped because extents may run backwards, and a
// very thin picture keeps at least one pixel. Zero or non-finite sides give no size.
std::optional<TMetafileSize> Capped(double Width, double Height) {
  Width = std::fabs(Width);
  Height = std::fabs(Height);
  if (!std::isfinite(Width) || !std::isfinite(Height) || Width <= 0 || Height <= 0) return std::nullopt;
  const double scale = std::min(1.0, kMaxMetafileSide / std::max(Width, Height));
  auto side = [&](double V) { return std::clamp(static_cast<int32_t>(std::lround(V * scale)), 1, kMaxMetafileSide); };
  return TMetafileSize{side(Width), side(Height)};
}

}  // namespace

TMetafileKind MetafileKindOf(const uint8_t* Data, size_t Size) {
  if (!Data) return TMetafileKind::None;
  const TMetaBytes b(Data, Size);
  if (b.Has(0, 88) && b.U32(0) == 1 && b.U32(40) == 0x464D4520) return TMetafileKind::Emf;
  // A placeable header takes 22 bytes before the standard one, so the checks below shift by that
  // much. The standard header must give its own size as 9 words, the 18 bytes required here.
  const size_t h = b.U32(0) == 0x9AC6CDD7 ? 22 : 0;
  if (b.Has(h, 18) && (b.U16(h) == 1 || b.U16(h) == 2) && b.U16(h + 2) == 9 &&
      (b.U16(h + 4) == 0x0100 || b.U16(h + 4) == 0x0300))
    return TMetafileKind::Wmf;
  return TMetafileKind::None;
}

std::optional<TMetafileSize> MetafileSizeOf(const uint8_t* Data, size_t Size) {
  if (!Data) return std::nullopt;
  if (const auto emf = EmfLayoutOf(Data, Size)) {
    // The frame is in hundredths of a millimetre, 2540 to an inch: a width of 2540 gives 96
    // pixels. An empty or inverted frame falls back to the box.
    if (emf->Frame[2] > emf->Frame[0] && emf->Frame[3] > emf->Frame[1])
      return Capped((static_cast<double>(emf->Frame[2]) - emf->Frame[0]) * 96 / 2540,
                    (static_cast<double>(emf->Frame[3]) - emf->Frame[1]) * 96 / 2540);
    return Capped(emf->BoxWidth, emf->BoxHeight);
  }
  if (const auto wmf = WmfLayoutOf(Data, Size)) {
    // Inch is the number of logical units to an inch, so a box 1440 wide at 1440 also gives 96
    // pixels. Without a placeable header the window extent counts as pixels; with neither, the
    // size is unknown although PlayMetafile still accepts the file.
    if (wmf->Placeable)
      return Capped((static_cast<double>(wmf->Right) - wmf->Left) * 96 / wmf->Inch,
                    (static_cast<double>(wmf->Bottom) - wmf->Top) * 96 / wmf->Inch);
    if (wmf->HasWindowExt) return Capped(wmf->WindowExt.X, wmf->WindowExt.Y);
  }
  return std::nullopt;
}

// True means that a layout was recognised and its player ran; it doesn't tell whether anything was
// drawn.
bool PlayMetafile(const uint8_t* Data, size_t Size, TMetaCanvas& Canvas, int32_t Width, int32_t Height) {
  if (!Data || Width <= 0 || Height <= 0) return false;
  if (const auto emf = EmfLayoutOf(Data, Size)) {
    PlayEmf(Data, Size, *emf, Canvas, Width, Height);
    return true;
  }
  if (const auto wmf = WmfLayoutOf(Data, Size)) {
    PlayWmf(Data, Size, *wmf, Canvas, Width, Height);
    return true;
  }
  return false;
}

// Returns a copy of the WMF behind a new 22-byte header, or nothing when it already has one, its
// layout can't be read, or the given size or resulting box doesn't fit.
std::optional<std::vector<uint8_t>> PlaceableWmfOf(const uint8_t* Wmf, size_t Size, int32_t WidthHimetric,
                                                   int32_t HeightHimetric) {
  const auto layout = Wmf ? WmfLayoutOf(Wmf, Size) : std::nullopt;
  if (!layout || layout->Placeable || WidthHimetric <= 0 || HeightHimetric <= 0) return std::nullopt;
  int64_t left = 0, top = 0, right, bottom, inch;
  if (layout->HasWindowExt) {
    left = static_cast<int64_t>(layout->WindowOrg.X);
    top = static_cast<int64_t>(layout->WindowOrg.Y);
    right = left + static_cast<int64_t>(layout->WindowExt.X);
    bottom = top + static_cast<int64_t>(layout->WindowExt.Y);
    // The header holds a single resolution, so it is taken from the width alone and the height
    // follows from the window's proportions. An extent of 1000 over 2540 himetric, one inch, gives
    // 1000 units to an inch.
    inch = std::llround(std::fabs(layout->WindowExt.X) * 2540.0 / WidthHimetric);
  } else {
    // Records in pixels: the box is the size at 96 pixels an inch.
    right = std::llround(WidthHimetric * 96.0 / 2540);
    bottom = std::llround(HeightHimetric * 96.0 / 2540);
    inch = 96;
  }
  // The box is stored as signed 16-bit words, and a larger value would wrap in the casts below. An
  // edge equal to its opposite would leave an empty box.
  auto fits = [](int64_t V) { return V >= INT16_MIN && V <= INT16_MAX; };
  if (!fits(left) || !fits(top) || !fits(right) || !fits(bottom) || left == right || top == bottom) return std::nullopt;
  // At least 1, because MetafileSizeOf divides by it; at most what an unsigned word holds.
  inch = std::clamp<int64_t>(inch, 1, 65535);
  uint16_t words[10] = {0xCDD7, 0x9AC6, 0, static_cast<uint16_t>(left), static_cast<uint16_t>(top),
                        static_cast<uint16_t>(right), static_cast<uint16_t>(bottom), static_cast<uint16_t>(inch), 0, 0};
  // The checksum is the XOR of the ten words before it and becomes the eleventh, which completes
  // the 22 bytes. Changing a field means computing it again.
  uint16_t sum = 0;
  for (uint16_t w : words) sum ^= w;
  std::vector<uint8_t> out;
  out.reserve(22 + Size);
  // Splitting each word by shifts writes the low byte first whatever the byte order of the
  // machine.
  for (uint16_t w : words) {
    out.push_back(static_cast<uint8_t>(w));
    out.push_back(static_cast<uint8_t>(w >> 8));
  }
  out.push_back(static_cast<uint8_t>(sum));
  out.push_back(static_cast<uint8_t>(sum >> 8));
  out.insert(out.end(), Wmf, Wmf + Size);
  return out;
}

}  // namespace plat
