// The base stream class (see Streams.h).
#include "platform/Streams.h"

#include <cstddef>

namespace plat {
namespace {

bool RangeInside(std::size_t Size, int32_t Offset, int32_t Count) {
  // The casts widen both numbers before they are added, so Offset 2147483647 with Count 1 gives
  // 2147483648 instead of overflowing 32 bits.
  return Offset >= 0 && Count >= 0 && static_cast<uint64_t>(Offset) + static_cast<uint64_t>(Count) <= Size;
}

}  // namespace

int64_t TStream::GetSize() {
  // The position is saved first because finding the end moves it; the last Seek puts it back.
  const int64_t position = Seek(int64_t(0), TSeekOrigin::soCurrent);
  const int64_t size = Seek(int64_t(0), TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

// The cast picks the 64-bit overload; without it this form would call itself.
void TStream::SetSize(int32_t NewSize) { SetSize(static_cast<int64_t>(NewSize)); }

int32_t TStream::Read(TBytes& Buffer, int32_t Offset, int32_t Count) {
  if (!RangeInside(Buffer.size(), Offset, Count) || Count == 0) return 0;
  return Read(Buffer.data() + Offset, Count);
}

int32_t TStream::Write(const TBytes& Buffer, int32_t Offset, int32_t Count) {
  if (!RangeInside(Buffer.size(), Offset, Count) || Count == 0) return 0;
  return Write(Buffer.data() + Offset, Count);
}

int32_t TStream::Seek(int32_t Offset, uint16_t Origin) {
  // An origin above 2 moves nothing and reports the current position.
  if (Origin > soFromEnd) return static_cast<int32_t>(GetPosition());
  return static_cast<int32_t>(Seek(static_cast<int64_t>(Offset), static_cast<TSeekOrigin>(Origin)));
}

}  // namespace plat
