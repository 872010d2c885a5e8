// The compressed BLOB stream (see KDRCompressedBLOB.h; the stored form is laid
// out in KDRCompressedBLOBFormat.h).
#include "engine/codecs/KDRCompressedBLOB.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"

namespace kdr {

namespace {

// Each stored block is a header of this many bytes followed by its packed data, and the header's
// OffsetToNextHeader leads to the next block. FHeaders holds every block's header and position in
// memory; reads find a block by dividing the position by the block size, and writes append at the
// end. The constant is 64-bit so that sums with positions and sizes are not computed in 32 bits.
constexpr int64_t kHeaderSize = CompressedStreamBlockHeaderSize;

// Moves Stream to Position; raises NativeErrorCode naming the position reached
// when the stream does not take it.
void SeekReporting(plat::TStream& Stream, int64_t Position, int32_t NativeErrorCode) {
  // SetPosition returns nothing to test here, so the position is read back to learn whether the
  // move was taken.
  Stream.SetPosition(Position);
  const int64_t reached = Stream.GetPosition();
  if (reached != Position)
    throw EKDRException(NativeErrorCode, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {Position, reached, Stream.GetSize()});
}

// Serves both a negative block count and a sum of block sizes that differs from the stated size.
// BlocksSize is 0 in the first case, since no header has been read by then.
[[noreturn]] void RaiseSizeMismatch(int64_t NumBlocks, int64_t StatedSize, int64_t BlocksSize) {
  throw EKDRException(10084, "Invalid BLOB size. NumBlocks = %d, UncompressedSize = %d, Size of blocks = %d",
                      {NumBlocks, StatedSize, BlocksSize});
}

}  // namespace

// The codec's output buffer comes from the engine memory manager and has to go back there. Having
// the destructor do it also covers the paths where a later size or checksum test throws.
TKDRCompressedBLOBStream::TBlockData::~TBlockData() {
  if (FData) KDRMemoryManager->FreeMem(FData);
}

// Works on a stream that the caller keeps: only its address is stored, so it must outlive this
// object. The descriptor is corrected as the real block count and sizes become known.
TKDRCompressedBLOBStream::TKDRCompressedBLOBStream(plat::TStream& Stream, const TKDRBLOBDescriptor& BLOBDescriptor,
                                                   bool ToCreate, bool ToRepair)
    : FRepair(ToRepair), FCompressedStream(&Stream), FBLOBDescriptor(BLOBDescriptor) {
  FCompressionAlgorithm = FBLOBDescriptor.CompressionAlgorithm;
  FCompressionMode = FBLOBDescriptor.CompressionMode;
  SeekReporting(Stream, FBLOBDescriptor.StartPosition, 10103);
  FStartPosition = FBLOBDescriptor.StartPosition;
  // A new BLOB owns everything after its start: bytes left there by an
  // earlier value would otherwise show through or travel on with the new one.
  if (ToCreate && Stream.GetSize() > FStartPosition) {
    // Cutting the stream may move its position, and LoadHeaders insists on starting exactly at
    // FStartPosition, hence the second seek.
    Stream.SetSize(FStartPosition);
    SeekReporting(Stream, FStartPosition, 10103);
  }
  if (IsCompressed()) {
    // A block size of 0 asks for the mode's default; an empty BLOB that comes
    // without one gets the same, since no stored block can disagree.
    if (FBLOBDescriptor.BlockSize <= 0 && (ToCreate || FBLOBDescriptor.NumBlocks <= 0))
      FBLOBDescriptor.BlockSize = GetDefaultBLOBBlockSize(FCompressionMode);
    // With a count of 0 the loop in LoadHeaders reads no header, so a new BLOB starts with an
    // empty list.
    if (ToCreate) FBLOBDescriptor.NumBlocks = 0;
    if (FBLOBDescriptor.BlockSize <= 0)
      throw EKDRException(10084, "Invalid block header. Block = %d, CompressedSize = %d, UncompressedSize = %d, "
                                 "BlockSize = %d", {0, 0, 0, FBLOBDescriptor.BlockSize});
    // The block size must be set before LoadHeaders, which measures every header against it.
    SetBlockSize(FBLOBDescriptor.BlockSize);
    LoadHeaders();
    FCurrentHeader = 0;
    FPosition = 0;
  } else {
    SetBlockSize(FBLOBDescriptor.BlockSize);
    if (ToCreate) {
      FUncompressedSize = 0;
    } else {
      // With a start of 100, a stated size of 50 and a stream of 130 bytes, 30 are available.
      // Without repair that raises 10081 asking for at least 150; with repair the BLOB becomes 30
      // bytes long. A start beyond the stream's end makes the available size negative, which
      // repair turns into 0.
      FUncompressedSize = std::max<int64_t>(FBLOBDescriptor.UncompressedSize, 0);
      const int64_t available = Stream.GetSize() - FStartPosition;
      if (available < FUncompressedSize) {
        if (!FRepair)
          throw EKDRException(10081, "Stream size = %d too small. Should be at least = %d",
                              {Stream.GetSize(), FStartPosition + FUncompressedSize});
        FUncompressedSize = std::max<int64_t>(available, 0);
      }
    }
    // Plain data is stored as it is, so both sizes are the same number.
    FCompressedSize = FUncompressedSize;
    FBLOBDescriptor.UncompressedSize = FUncompressedSize;
    SeekReporting(Stream, FStartPosition, 10103);
  }
}

// Takes ownership of the stream, which must not be null because it is dereferenced for the other
// constructor. The pointer moves into FOwnedStream only after that constructor has succeeded; if
// it throws, the parameter still holds the stream and frees it.
TKDRCompressedBLOBStream::TKDRCompressedBLOBStream(std::unique_ptr<plat::TStream> Stream,
                                                   const TKDRBLOBDescriptor& BLOBDescriptor, bool ToCreate,
                                                   bool ToRepair)
    : TKDRCompressedBLOBStream(*Stream, BLOBDescriptor, ToCreate, ToRepair) {
  FOwnedStream = std::move(Stream);
}

TKDRCompressedBLOBStream::~TKDRCompressedBLOBStream() = default;

// Reads the header list, checking each header against the block size before
// any size or position taken from it is trusted.
void TKDRCompressedBLOBStream::LoadHeaders() {
  plat::TStream& s = *FCompressedStream;
  FUncompressedSize = 0;
  FCompressedSize = 0;
  // The loop takes its first header from wherever the stream stands, so a wrong start would read
  // other bytes as a header.
  if (s.GetPosition() != FStartPosition)
    throw EKDRException(10080, "Cannot set stream position to %d. Position = %d, Size = %d",
                        {FStartPosition, s.GetPosition(), s.GetSize()});
  FHeaders.SetSize(0);
  const int64_t blockSize = BLOBBlockSize();
  const int64_t numBlocks = FBLOBDescriptor.NumBlocks;
  const int64_t statedSize = FBLOBDescriptor.UncompressedSize;
  // The loop below would simply skip a negative count. Repair accepts that and ends with an empty
  // BLOB.
  if (numBlocks < 0 && !FRepair) RaiseSizeMismatch(numBlocks, statedSize, 0);
  for (int64_t i = 0; i < numBlocks; ++i) {
    const int64_t p = s.GetPosition();
    const int64_t size = s.GetSize();
    // The size left is tested before reading, so a missing header is told apart from a damaged
    // one: 10082 here, 10084 below. Repair keeps the blocks found so far in both cases.
    if (size - p < kHeaderSize) {
      if (FRepair) break;
      throw EKDRException(10082, "Stream size = %d too small. Should be at least = %d", {size, p + kHeaderSize});
    }
    uint8_t raw[kHeaderSize];
    KDRReadStreamBuffer(raw, CompressedStreamBlockHeaderSize, s, 10082);
    const TKDRCompressedStreamBlockHeader h = ReadCompressedStreamBlockHeader(raw);
    const bool lastBlock = i == numBlocks - 1;
    // Only the last block may be shorter than the block size, because Read and Write find a block
    // by division. With blocks of 100, the sizes 100, 100, 40 pass, while 100, 40, 100 fail at the
    // second. The offset must clear the header and its packed data, so the walk moves forward and
    // blocks cannot overlap.
    const bool consistent = h.CompressedSize > 0 && h.UncompressedSize > 0 && h.UncompressedSize <= blockSize &&
                            (lastBlock || h.UncompressedSize == blockSize) &&
                            h.OffsetToNextHeader >= kHeaderSize + h.CompressedSize &&
                            FUncompressedSize + h.UncompressedSize <= MaxBLOBSize;
    if (!consistent) {
      if (FRepair) break;
      throw EKDRException(10084,
                          "Invalid block header. Block = %d, CompressedSize = %d, UncompressedSize = %d, "
                          "BlockSize = %d",
                          {i, h.CompressedSize, h.UncompressedSize, blockSize});
    }
    FUncompressedSize += h.UncompressedSize;
    FCompressedSize += h.CompressedSize;
    // Only headers are read here. The packed data and its checksum are not examined until
    // ReadBlock needs the block.
    FHeaders.AppendItem(h, p);
    KDRSeekStream(s, p + h.OffsetToNextHeader, 10083);
  }
  // The count and the stated size come from the owner's descriptor, the
  // blocks from the holding stream: a count cut short would otherwise read
  // back as a shorter BLOB, and a negative one as an empty BLOB.
  if (!FRepair && FUncompressedSize != statedSize) RaiseSizeMismatch(numBlocks, statedSize, FUncompressedSize);
  // After a repair that stopped early, the descriptor takes the count and size of the blocks kept,
  // so later calls agree with the list.
  FBLOBDescriptor.NumBlocks = FHeaders.ItemCount;
  FBLOBDescriptor.UncompressedSize = FUncompressedSize;
  UpdateCompressedSize();
}

// Packs Count bytes and fills in both sizes and the checksum, but leaves OffsetToNextHeader to the
// caller. It does not touch the holding stream, so CutTo can run it before it changes anything
// stored.
TKDRCompressedBLOBStream::TBlockData TKDRCompressedBLOBStream::CompressBlock(
    const uint8_t* Input, int32_t Count, TKDRCompressedStreamBlockHeader& Header) {
  Header.UncompressedSize = Count;
  // The checksum covers the unpacked bytes, so ReadBlock can compare it only after decompressing.
  Header.Crc32 = UpdateCrc32(0, Input, static_cast<uint32_t>(Count));
  TBlockData out;
  if (!CompressBuffer(FCompressionAlgorithm, FCompressionMode, Input, Count, out.FData, out.FSize)) {
    const int32_t reported = out.FSize;
    throw EKDRException(10085, "Compress buffer failed. CompAlg = %d, CompMode = %d, InSize = %d, OutSize = %d",
                        {int(FCompressionAlgorithm), int(FCompressionMode), Count, reported});
  }
  Header.CompressedSize = out.FSize;
  return out;
}

// Packs and stores one block at the position its entry in FHeaders already holds, so the entry
// must exist first. Callers use it for the last block only: a new packed form longer than the old
// one would overwrite a block behind it.
void TKDRCompressedBLOBStream::WriteBlock(int64_t BlockNo, const uint8_t* Input, int32_t Count) {
  // The entry takes the new header only once the block is stored.
  TKDRCompressedStreamBlockHeader header;
  TBlockData packed = CompressBlock(Input, Count, header);
  // The next header follows the packed data directly, with no room left for growth.
  header.OffsetToNextHeader = kHeaderSize + header.CompressedSize;
  plat::TStream& s = *FCompressedStream;
  KDRSeekStream(s, HeaderPosition(BlockNo), 10099);
  uint8_t raw[kHeaderSize];
  WriteCompressedStreamBlockHeader(header, raw);
  KDRWriteStreamBuffer(raw, CompressedStreamBlockHeaderSize, s, 10100);
  KDRWriteStreamBuffer(packed.Data(), packed.Size(), s, 10101);
  Header(BlockNo) = header;
}

// Loads, unpacks and verifies one whole block. Nothing is kept between calls, so many small reads
// within one block unpack it again each time.
TKDRCompressedBLOBStream::TBlockData TKDRCompressedBLOBStream::ReadBlock(int64_t BlockNo) {
  const TKDRCompressedStreamBlockHeader& h = Header(BlockNo);
  const int64_t dataPosition = HeaderPosition(BlockNo) + kHeaderSize;
  plat::TStream& s = *FCompressedStream;
  // A block that cannot lie within the holding stream is refused before its
  // buffer is taken.
  const int64_t available = s.GetSize() - dataPosition;
  // Stays 0 when the stream is too short or refuses the position, so both cases end in the same
  // 10086 as a short read.
  int32_t got = 0;
  TKDRMemBlock<uint8_t> packed;
  if (available >= h.CompressedSize) {
    packed = TKDRMemBlock<uint8_t>::Uninitialized(h.CompressedSize);
    s.SetPosition(dataPosition);
    if (s.GetPosition() == dataPosition) got = s.Read(packed.Get(), h.CompressedSize);
  }
  if (got != h.CompressedSize)
    throw EKDRException(10086, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
                        {dataPosition, s.GetSize(), h.CompressedSize, got});
  TBlockData out;
  out.FSize = h.UncompressedSize;
  // The header's size bounds the output: a damaged block that restores to
  // more fails here, before the codec grows its buffer for it.
  if (!DecompressBuffer(FCompressionAlgorithm, packed.Get(), h.CompressedSize, out.FData, out.FSize,
                        h.UncompressedSize))
    throw EKDRException(10087, "Decompress buffer failed. CompAlg = %d, InSize = %d, OutSize = %d",
                        {int(FCompressionAlgorithm), h.CompressedSize, out.FSize});
  // The limit passed above stops output that is too long; this test catches output that is too
  // short.
  if (out.FSize != h.UncompressedSize)
    throw EKDRException(10088, "Decompress buffer failed. UncompSize = %d, Header.UncompSize = %d",
                        {out.FSize, h.UncompressedSize});
  // Data can unpack to the right length and still be wrong, which only the checksum shows.
  const uint32_t crc = UpdateCrc32(0, out.FData, static_cast<uint32_t>(out.FSize));
  if (crc != h.Crc32)
    throw EKDRException(10089, "Decompress buffer failed. CheckSum = %d, Header.Crc32 = %d",
                        {static_cast<int32_t>(crc), static_cast<int32_t>(h.Crc32)});
  return out;
}

// The position just behind the last block, where the next header belongs. It follows the last
// header's offset rather than its packed size, so any space that offset spans is counted. An empty
// BLOB ends at its start.
int64_t TKDRCompressedBLOBStream::StoredFormEnd() const {
  if (FHeaders.ItemCount == 0) return FStartPosition;
  const int64_t last = FHeaders.ItemCount - 1;
  return HeaderPosition(last) + Header(last).OffsetToNextHeader;
}

// Cuts off whatever follows the last block, so nothing else may be kept behind the BLOB in the
// holding stream. It never lengthens the stream. FHeaders must already describe the wanted blocks.
void TKDRCompressedBLOBStream::TrimHoldingStream() {
  plat::TStream& s = *FCompressedStream;
  const int64_t end = StoredFormEnd();
  if (s.GetSize() > end) {
    const int64_t position = s.GetPosition();
    s.SetSize(end);
    if (s.GetSize() != end)
      throw EKDRException(10093, "Invalid stream size = %d. Should be = %d", {s.GetSize(), end});
    // Restores the position from before the cut, or the new end if that position no longer exists.
    s.SetPosition(std::min(position, end));
  }
}

// Moves to Position for writing and fills any gap up to it with zeros, instead of relying on a
// seek past the end. From a size of 100 to position 70000 the gap is 69900 bytes, written as 65536
// and then 4364.
void TKDRCompressedBLOBStream::SeekHoldingForWrite(int64_t Position, int32_t NativeErrorCode) {
  plat::TStream& s = *FCompressedStream;
  int64_t size = s.GetSize();
  if (size < Position) {
    KDRSeekStream(s, size, NativeErrorCode);
    static constexpr int32_t kChunk = 0x10000;
    auto zeros = TKDRMemBlock<uint8_t>::Zeroed(kChunk);
    while (size < Position) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(kChunk, Position - size));
      KDRWriteStreamBuffer(zeros.Get(), n, s, NativeErrorCode);
      size += n;
    }
  }
  KDRSeekStream(s, Position, NativeErrorCode);
}

// Adds up the packed sizes without the headers. The rate is the percentage saved: 1000 bytes
// packed into 250 give 75, and 1000 packed into 1100 give -10. An empty BLOB returns early, which
// also avoids dividing by zero.
void TKDRCompressedBLOBStream::UpdateCompressedSize() {
  if (!IsCompressed() || FUncompressedSize <= 0) {
    FCompressedSize = FUncompressedSize;
    FCompressionRate = 0;
    return;
  }
  int64_t sum = 0;
  for (int64_t k = 0; k < FHeaders.ItemCount; ++k) sum += Header(k).CompressedSize;
  FCompressedSize = sum;
  FCompressionRate = (1.0 - static_cast<double>(FCompressedSize) / static_cast<double>(FUncompressedSize)) * 100.0;
}

// The whole size of the holding stream, including headers and anything before the BLOB's start.
// The packed bytes alone are summed in FCompressedSize.
int64_t TKDRCompressedBLOBStream::GetCompressedSize() { return FCompressedStream->GetSize(); }

double TKDRCompressedBLOBStream::GetCompressionRate() {
  UpdateCompressedSize();
  return FCompressionRate;
}

// Copies from one block after another until Count or the BLOB's end is reached. With blocks of
// 100, a size of 380 and position 250, a read of 100 takes 50 bytes from block 2 at offset 50,
// then 50 from block 3. If a later block fails, FPosition has already moved past the bytes copied.
int32_t TKDRCompressedBLOBStream::Read(void* Buffer, int32_t Count) {
  if (!IsCompressed()) return ReadPlain(Buffer, Count);
  if (Count <= 0 || FPosition < 0 || FPosition >= FUncompressedSize) return 0;
  const int64_t blockSize = BLOBBlockSize();
  uint8_t* dest = static_cast<uint8_t*>(Buffer);
  int64_t done = 0;
  FCurrentHeader = static_cast<int32_t>(FPosition / blockSize);
  while (FPosition < FUncompressedSize && done < Count) {
    if (FCurrentHeader >= FHeaders.ItemCount)
      throw EKDRException(10090, "Cannot read from stream. ReadSize = %d", {0});
    TBlockData block = ReadBlock(FCurrentHeader);
    const int64_t offset = FPosition % blockSize;
    const int64_t chunk =
        std::min({static_cast<int64_t>(block.Size()) - offset, Count - done, FUncompressedSize - FPosition});
    // A chunk of 0 would never advance the position and the loop would not end.
    if (chunk <= 0) throw EKDRException(10090, "Cannot read from stream. ReadSize = %d", {chunk});
    std::memcpy(dest + done, block.Data() + offset, static_cast<size_t>(chunk));
    done += chunk;
    FPosition += chunk;
    // When more is wanted, this block is used up and the next one follows.
    if (done < Count) ++FCurrentHeader;
  }
  return static_cast<int32_t>(done);
}

// Compressed data can only be appended: a position before the end takes nothing and returns 0.
// Otherwise the whole Count is stored or an exception leaves the method. With blocks of 100 and a
// size of 250, writing 120 bytes fills block 2 with 50 and puts the other 70 into a new block 3.
int32_t TKDRCompressedBLOBStream::Write(const void* Buffer, int32_t Count) {
  if (!IsCompressed()) return WritePlain(Buffer, Count);
  if (Count <= 0 || FPosition < FUncompressedSize) return 0;
  // A BLOB holds at most 2^31 - 1 bytes; a write past that takes nothing.
  if (FPosition + Count > MaxBLOBSize) return 0;
  const int64_t oldPosition = FPosition;
  if (FPosition > FUncompressedSize) {
    // Fills the gap with zeros. SetSize comes back into Write through ExtendTo, which first moves
    // FPosition to the old end, so the inner calls do not take this branch. The two tests below
    // confirm that the fill ended exactly at the wanted position.
    SetSize(FPosition);
    if (FPosition != oldPosition)
      throw EKDRException(10091, "Cannot set stream position to %d. Position = %d, Size = %d",
                          {oldPosition, FPosition, FUncompressedSize});
    if (FUncompressedSize != oldPosition)
      throw EKDRException(10092, "Invalid stream size = %d. Should be = %d", {FUncompressedSize, oldPosition});
  }
  const int64_t blockSize = BLOBBlockSize();
  const uint8_t* input = static_cast<const uint8_t*>(Buffer);
  int64_t remaining = Count;
  FCurrentHeader = FHeaders.ItemCount == 0 ? 0 : static_cast<int32_t>(FHeaders.ItemCount - 1);
  // The position equals the size by now, so the remainder is the number of bytes in the partial
  // last block; 0 means it is full or there is none.
  const int64_t t = FPosition % blockSize;
  if (t > 0) {
    // The last block is partial: fill it up and write it again in its place.
    TBlockData last = ReadBlock(FCurrentHeader);
    auto merged = TKDRMemBlock<uint8_t>::Uninitialized(blockSize);
    std::memcpy(merged.Get(), last.Data(), static_cast<size_t>(t));
    const int64_t take = std::min(remaining, blockSize - t);
    std::memcpy(merged.Get() + t, input, static_cast<size_t>(take));
    WriteBlock(FCurrentHeader, merged.Get(), static_cast<int32_t>(t + take));
    input += take;
    remaining -= take;
    ++FCurrentHeader;
  }
  if (remaining > 0) {
    // Asked for only after the partial block was rewritten, since its new packed length moves the
    // end.
    const int64_t next = StoredFormEnd();
    FCurrentHeader = static_cast<int32_t>(FHeaders.ItemCount);
    SeekHoldingForWrite(next, 10102);
    while (remaining > 0) {
      const int32_t n = static_cast<int32_t>(std::min(blockSize, remaining));
      // WriteBlock takes the position from the entry, so an entry with an empty header is added
      // first. The previous write left the stream at the end of its block, which is where this one
      // starts.
      FHeaders.AppendItem(TKDRCompressedStreamBlockHeader{}, FCompressedStream->GetPosition());
      try {
        WriteBlock(FCurrentHeader, input, n);
      } catch (...) {
        // Removes the entry whose block was not stored, since its header is still empty.
        FHeaders.SetSize(FHeaders.ItemCount - 1);
        throw;
      }
      input += n;
      remaining -= n;
      ++FCurrentHeader;
    }
  }
  // A recompressed last block may have become shorter than its old form.
  TrimHoldingStream();
  FUncompressedSize += Count;
  FPosition += Count;
  FBLOBDescriptor.NumBlocks = FHeaders.ItemCount;
  FBLOBDescriptor.UncompressedSize = FUncompressedSize;
  UpdateCompressedSize();
  return Count;
}

// For compressed data this only sets FPosition, which may lie beyond the end: a later Write fills
// the gap and a Read returns 0. A target below 0 becomes 0. Plain data moves the holding stream
// too and reports the position it actually took. From the end, -10 at a size of 250 gives 240.
int64_t TKDRCompressedBLOBStream::Seek(int64_t Offset, plat::TSeekOrigin Origin) {
  int64_t target;
  switch (Origin) {
    case plat::TSeekOrigin::soBeginning: target = Offset; break;
    case plat::TSeekOrigin::soCurrent: target = FPosition + Offset; break;
    case plat::TSeekOrigin::soEnd: target = FUncompressedSize + Offset; break;
    default: return FPosition;
  }
  if (!IsCompressed()) {
    FCompressedStream->SetPosition(std::max<int64_t>(target, 0) + FStartPosition);
    FPosition = FCompressedStream->GetPosition() - FStartPosition;
    return FPosition;
  }
  FPosition = std::max<int64_t>(target, 0);
  return FPosition;
}

int32_t TKDRCompressedBLOBStream::Seek(int32_t Offset, uint16_t Origin) {
  // Only 0 to 2 are cast to an origin; a larger number leaves the position alone.
  if (Origin > 2) return static_cast<int32_t>(FPosition);
  return static_cast<int32_t>(Seek(static_cast<int64_t>(Offset), static_cast<plat::TSeekOrigin>(Origin)));
}

// The cast selects the 64-bit overload; without it this method would call itself.
void TKDRCompressedBLOBStream::SetSize(int32_t NewSize) { SetSize(static_cast<int64_t>(NewSize)); }

// A negative size counts as 0. Growing compressed data leaves FPosition at the new end, which
// Write depends on, while shrinking pulls it back only if it lies beyond the end.
void TKDRCompressedBLOBStream::SetSize(int64_t NewSize) {
  NewSize = std::max<int64_t>(NewSize, 0);
  if (!IsCompressed()) {
    SetSizePlain(NewSize);
    return;
  }
  if (NewSize > FUncompressedSize)
    ExtendTo(NewSize);
  else if (NewSize < FUncompressedSize)
    CutTo(NewSize);
  FUncompressedSize = NewSize;
  FBLOBDescriptor.UncompressedSize = NewSize;
  FBLOBDescriptor.NumBlocks = FHeaders.ItemCount;
  UpdateCompressedSize();
  if (FPosition > NewSize) FPosition = NewSize;
}

void TKDRCompressedBLOBStream::ExtendTo(int64_t NewSize) {
  // Write accepts data only at the end, and a position beyond it would call SetSize again.
  FPosition = FUncompressedSize;
  const int64_t extension = NewSize - FUncompressedSize;
  if (extension <= 0 || NewSize > MaxBLOBSize)
    throw EKDRException(10098, "Invalid extension size. NewSize = %d, UncompressedSize = %d, ExtensionSize = %d",
                        {NewSize, FUncompressedSize, extension});
  const int64_t blockSize = BLOBBlockSize();
  auto zeros = TKDRMemBlock<uint8_t>::Zeroed(blockSize);
  int64_t left = extension;
  while (left > 0) {
    const int32_t n = static_cast<int32_t>(std::min(blockSize, left));
    // The zeros go through this stream's own Write, so they are packed and a partial last block is
    // filled first. Growing 250 to 420 with blocks of 100 writes 100 and then 70, leaving four
    // full blocks and one of 20.
    KDRWriteStreamBuffer(zeros.Get(), n, *this, 10097);
    left -= n;
  }
}

// Keeps the full blocks as they are and repacks only the one the cut goes through. With blocks of
// 100, a new size of 250 keeps blocks 0 and 1 and repacks the first 50 bytes of block 2; a size of
// 200 needs no repacking. SetSize updates the uncompressed size afterwards.
void TKDRCompressedBLOBStream::CutTo(int64_t NewSize) {
  const int64_t blockSize = BLOBBlockSize();
  const int64_t lastNo = NewSize / blockSize;
  int64_t blocks = NewSize / blockSize;
  const int64_t tail = NewSize % blockSize;
  TBlockData packed;
  TKDRCompressedStreamBlockHeader header;
  if (tail > 0) {
    ++blocks;
    // The block is read and packed before the list or the stream changes, so a failure here leaves
    // the stored BLOB as it was.
    TBlockData block = ReadBlock(lastNo);
    packed = CompressBlock(block.Data(), static_cast<int32_t>(tail), header);
  }
  // Must come before TrimHoldingStream, which takes the new end from the last remaining entry.
  FHeaders.SetSize(blocks);
  FBLOBDescriptor.NumBlocks = blocks;
  plat::TStream& s = *FCompressedStream;
  if (tail == 0) {
    // The removed blocks are no longer reached; their bytes are dropped so
    // that they do not travel on with the stored form.
    TrimHoldingStream();
    return;
  }
  const int64_t lastPosition = HeaderPosition(lastNo);
  // Cutting at the last block's header removes its old form together with all later blocks, and
  // the shorter form is then written at the same place.
  s.SetSize(lastPosition);
  if (s.GetSize() != lastPosition)
    throw EKDRException(10093, "Invalid stream size = %d. Should be = %d", {s.GetSize(), lastPosition});
  KDRSeekStream(s, s.GetSize(), 10094);
  header.OffsetToNextHeader = kHeaderSize + header.CompressedSize;
  Header(lastNo) = header;
  HeaderPosition(lastNo) = s.GetPosition();
  uint8_t raw[kHeaderSize];
  WriteCompressedStreamBlockHeader(header, raw);
  if (s.Write(raw, CompressedStreamBlockHeaderSize) != CompressedStreamBlockHeaderSize)
    throw EKDRException(10095, "Error writing to stream");
  if (s.Write(packed.Data(), packed.Size()) != packed.Size()) throw EKDRException(10096, "Error writing to stream");
}

int32_t TKDRCompressedBLOBStream::ReadPlain(void* Buffer, int32_t Count) {
  // The window ends at the BLOB's size, even when the holding stream goes on.
  const int64_t n = std::min<int64_t>(Count, FUncompressedSize - FPosition);
  // Covers a position at or past the end as well as a Count of 0 or less.
  if (n <= 0 || FPosition < 0) return 0;
  plat::TStream& s = *FCompressedStream;
  // Positioned again on each call, as the holding stream may have been moved since the last one.
  s.SetPosition(FStartPosition + FPosition);
  const int32_t got = s.Read(Buffer, static_cast<int32_t>(n));
  FPosition = s.GetPosition() - FStartPosition;
  return got;
}

// Unlike compressed data, plain data may be overwritten anywhere. The result can be less than
// Count, since it is what the holding stream took.
int32_t TKDRCompressedBLOBStream::WritePlain(const void* Buffer, int32_t Count) {
  if (Count <= 0 || FPosition + Count > MaxBLOBSize) return 0;
  // Bytes between the end of the data and the position were never written:
  // they are stored as zeros, never as whatever the holding stream held.
  if (FPosition > FUncompressedSize) {
    SeekHoldingForWrite(FStartPosition + FUncompressedSize, 10097);
    const int64_t gap = FPosition - FUncompressedSize;
    // The buffer is no larger than the gap and at most 65536 bytes; longer gaps reuse it.
    auto zeros = TKDRMemBlock<uint8_t>::Zeroed(std::min<int64_t>(gap, 0x10000));
    for (int64_t left = gap; left > 0;) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, 0x10000));
      KDRWriteStreamBuffer(zeros.Get(), n, *FCompressedStream, 10097);
      left -= n;
    }
  }
  plat::TStream& s = *FCompressedStream;
  s.SetPosition(FStartPosition + FPosition);
  const int32_t written = s.GetPosition() == FStartPosition + FPosition ? s.Write(Buffer, Count) : 0;
  FPosition = s.GetPosition() - FStartPosition;
  // An overwrite inside the data keeps the size: 50 bytes written at 100 into 250 end at 150, and
  // the size stays 250.
  FUncompressedSize = std::max(FUncompressedSize, FPosition);
  FCompressedSize = FUncompressedSize;
  FBLOBDescriptor.UncompressedSize = FUncompressedSize;
  return written;
}

// Resizes the holding stream to end with the BLOB, dropping anything behind it. Growing leaves
// FPosition where it was, unlike the compressed form.
void TKDRCompressedBLOBStream::SetSizePlain(int64_t NewSize) {
  plat::TStream& s = *FCompressedStream;
  const int64_t oldEnd = FStartPosition + FUncompressedSize;
  s.SetSize(FStartPosition + NewSize);
  if (NewSize > FUncompressedSize) {
    // The holding stream may hand back uncleared bytes when it grows.
    const int64_t position = s.GetPosition();
    s.SetPosition(oldEnd);
    auto zeros = TKDRMemBlock<uint8_t>::Zeroed(std::min<int64_t>(NewSize - FUncompressedSize, 0x10000));
    for (int64_t left = NewSize - FUncompressedSize; left > 0;) {
      const int32_t n = static_cast<int32_t>(std::min<int64_t>(left, 0x10000));
      KDRWriteStreamBuffer(zeros.Get(), n, s, 10097);
      left -= n;
    }
    s.SetPosition(position);
  }
  FUncompressedSize = NewSize;
  FCompressedSize = NewSize;
  FBLOBDescriptor.UncompressedSize = NewSize;
  if (FPosition > NewSize) FPosition = NewSize;
}

}  // namespace kdr
