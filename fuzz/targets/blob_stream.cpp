// Fuzz target: the compressed BLOB stream opened over arbitrary stored bytes
// with a descriptor taken from the input. The stream is read whole, read
// again at sought positions (which must give the same bytes), and, as the
// flags ask, appended to and cut, after which a stream opened anew from the
// updated descriptor must hold exactly the expected bytes.
//
// Input layout (little-endian):
//   0   1  algorithm: low two bits, or 0xFF kept as it is (an unknown id)
//   1   1  compression mode
//   2   1  flags: 1 open for repair, 2 append, 4 cut
//   3   4  BlockSize, int32; above 4 MiB folded to 1 .. 4 MiB
//   7   4  NumBlocks, int32
//   11  4  UncompressedSize, int32
//   15  2  StartPosition
//   17  4  seed of the seek positions and the appended bytes
//   21  .. the holding stream
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>

#include "FuzzTarget.h"
#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/codecs/KDRCompressionStreams.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::Check;
using qbxfuzz::EngineAccepts;

namespace {

// The most bytes one run reads, so that a stream whose blocks claim much
// more cannot turn one input into minutes.
constexpr int64_t kReadLimit = 4 << 20;
constexpr int32_t kBlockSizeLimit = 4 << 20;

struct TParams {
  uint8_t Algorithm = 0;
  uint8_t Mode = 0;
  uint8_t Flags = 0;
  int32_t BlockSize = 0;
  int32_t NumBlocks = 0;
  int32_t UncompressedSize = 0;
  uint16_t StartPosition = 0;
  uint32_t Seed = 0;

  static constexpr uint8_t Repair = 1, Append = 2, Cut = 4;

  void Read(qbxfuzz::TFuzzReader& r) {
    Algorithm = r.U8();
    Mode = r.U8();
    Flags = r.U8();
    BlockSize = r.I32();
    NumBlocks = r.I32();
    UncompressedSize = r.I32();
    StartPosition = r.U16();
    Seed = r.U32();
  }
  Bytes Write(const Bytes& Holding) const {
    qbxfuzz::TFuzzWriter w;
    w.U8(Algorithm).U8(Mode).U8(Flags).I32(BlockSize).I32(NumBlocks).I32(UncompressedSize).U16(StartPosition);
    w.U32(Seed).Append(Holding);
    return w.Result();
  }
  TKDRBLOBDescriptor Descriptor() const {
    TKDRBLOBDescriptor d;
    d.CompressionAlgorithm = static_cast<TKDRCompressionAlgorithm>(Algorithm == 0xFF ? 0xFF : Algorithm & 3);
    d.CompressionMode = Mode;
    d.BlockSize = BlockSize > kBlockSizeLimit ? 1 + BlockSize % kBlockSizeLimit : BlockSize;
    d.NumBlocks = NumBlocks;
    d.UncompressedSize = UncompressedSize;
    d.StartPosition = StartPosition;
    return d;
  }
};

void SetBytes(TKDRMemoryStream& s, const uint8_t* Data, size_t Size) {
  s.SetSize(int64_t(0));
  if (Size > 0) Check(s.Write(Data, static_cast<int32_t>(Size)) == static_cast<int32_t>(Size), "holding write");
  s.SetPosition(0);
}

// Reads from the position to the end (at most kReadLimit bytes) in pieces of
// Piece bytes; false when the engine refused some block.
bool ReadToEnd(TKDRCompressedBLOBStream& Blob, int32_t Piece, Bytes& Out) {
  Out.clear();
  return EngineAccepts([&] {
    const int64_t size = Blob.GetSize();
    std::vector<uint8_t> buffer(static_cast<size_t>(Piece));
    while (static_cast<int64_t>(Out.size()) < kReadLimit) {
      const int64_t before = Blob.GetPosition();
      const int32_t got = Blob.Read(buffer.data(), Piece);
      Check(got >= 0 && got <= Piece, "read returns more than asked");
      if (got == 0) break;
      Check(Blob.GetPosition() == before + got, "position moves by the bytes read");
      Out.insert(Out.end(), buffer.begin(), buffer.begin() + got);
    }
    Check(static_cast<int64_t>(Out.size()) <= size, "read past the size");
  });
}

}  // namespace

QBX_FUZZ_TARGET() {
  qbxfuzz::TFuzzReader reader(Data, Size);
  TParams p;
  p.Read(reader);
  const TKDRBLOBDescriptor descriptor = p.Descriptor();
  TKDRMemoryStream holding;
  SetBytes(holding, reader.RestData(), reader.RestSize());

  std::unique_ptr<TKDRCompressedBLOBStream> blob;
  const bool repair = (p.Flags & TParams::Repair) != 0;
  if (!EngineAccepts([&] { blob = std::make_unique<TKDRCompressedBLOBStream>(holding, descriptor, false, repair); })) {
    // A stored form refused by a strict opening is opened again for repair,
    // which keeps the blocks that can still be read.
    if (repair) return 0;
    SetBytes(holding, reader.RestData(), reader.RestSize());
    if (!EngineAccepts([&] { blob = std::make_unique<TKDRCompressedBLOBStream>(holding, descriptor, false, true); }))
      return 0;
  }

  const int64_t size = blob->GetSize();
  Check(size >= 0 && size <= MaxBLOBSize, "size within a BLOB's range");
  Check(blob->GetBLOBDescriptor().UncompressedSize == size, "descriptor follows the size");
  (void)blob->GetCompressionRate();
  (void)blob->GetCompressedSize();

  std::mt19937 rng(p.Seed);
  Bytes whole;
  const bool complete = ReadToEnd(*blob, 1 + static_cast<int32_t>(rng() % 70000), whole) &&
                        static_cast<int64_t>(whole.size()) == std::min(size, kReadLimit);

  // Sought reads give the bytes of the whole read.
  for (int i = 0; i < 4 && size > 0; ++i) {
    const int64_t target = static_cast<int64_t>(rng() % static_cast<uint64_t>(size + 1));
    int64_t reached = 0;
    switch (rng() % 3) {
      case 0: reached = blob->Seek(target, plat::TSeekOrigin::soBeginning); break;
      case 1: reached = blob->Seek(target - blob->GetPosition(), plat::TSeekOrigin::soCurrent); break;
      default: reached = blob->Seek(target - size, plat::TSeekOrigin::soEnd); break;
    }
    Check(reached == target, "seek reaches a position inside the data");
    const int32_t want = 1 + static_cast<int32_t>(rng() % 5000);
    Bytes part(static_cast<size_t>(want));
    int32_t got = 0;
    if (!EngineAccepts([&] { got = blob->Read(part.data(), want); })) continue;
    Check(got >= 0 && got <= want && target + got <= size, "sought read within the data");
    if (complete && target + got <= static_cast<int64_t>(whole.size()))
      Check(std::equal(part.begin(), part.begin() + got, whole.begin() + target), "sought read gives the same bytes");
  }
  Check(blob->Seek(int64_t(-5), plat::TSeekOrigin::soBeginning) == 0, "a seek before the start stops at 0");

  // Changes are checked only on a stream read completely and small enough.
  if (!complete || size > kReadLimit / 2 || !(p.Flags & (TParams::Append | TParams::Cut))) return 0;
  Bytes expected = whole;
  bool changed = true;
  if (p.Flags & TParams::Append) {
    // At most four blocks: every block written is compressed on its own.
    const int64_t blockSize = blob->GetBLOBDescriptor().BlockSize;
    const int64_t room = descriptor.CompressionAlgorithm == acaNone ? 3000 : std::clamp<int64_t>(4 * blockSize, 1, 3000);
    Bytes more(static_cast<size_t>(1 + rng() % room));
    for (uint8_t& b : more) b = static_cast<uint8_t>(rng() % 7 + 'a');
    changed = EngineAccepts([&] {
      blob->Seek(int64_t(0), plat::TSeekOrigin::soEnd);
      Check(blob->Write(more.data(), static_cast<int32_t>(more.size())) == static_cast<int32_t>(more.size()),
            "an append takes every byte");
    });
    if (changed) expected.insert(expected.end(), more.begin(), more.end());
  }
  if (changed && (p.Flags & TParams::Cut)) {
    const int64_t cut = static_cast<int64_t>(rng() % (expected.size() + 1));
    changed = EngineAccepts([&] { blob->SetSize(cut); });
    if (changed) expected.resize(static_cast<size_t>(cut));
  }
  if (!changed) return 0;
  Check(blob->GetSize() == static_cast<int64_t>(expected.size()), "size after the changes");
  const TKDRBLOBDescriptor after = blob->GetBLOBDescriptor();
  blob.reset();
  TKDRCompressedBLOBStream again(holding, after, false, false);
  Bytes back;
  Check(ReadToEnd(again, 65536, back), "the changed stream reads back");
  Check(back == expected, "the changed stream holds the expected bytes");
  return 0;
}

QBX_FUZZ_SEEDS(blob_stream) {
  struct TCase {
    const char* Name;
    uint8_t Algorithm, Mode;
    int32_t BlockSize;
    size_t Bytes;
    uint16_t Start;
    uint8_t Flags;
  };
  static const TCase cases[] = {
      {"zlib-three-blocks", acaZLIB, 6, 1000, 2600, 0, 0},
      {"zlib-one-block-appended", acaZLIB, 1, 4096, 700, 0, TParams::Append},
      {"bzip-two-blocks-cut", acaBZIP, 1, 1500, 2200, 16, TParams::Cut},
      {"ppm-two-blocks", acaPPM, 4, 2048, 3000, 0, TParams::Append | TParams::Cut},
      {"zlib-empty", acaZLIB, 6, 512, 0, 0, TParams::Append},
      {"plain-window", acaNone, 0, 0, 900, 8, TParams::Append | TParams::Cut},
  };
  for (const TCase& c : cases) {
    Bytes text(c.Bytes);
    static const char* words[] = {"note ", "keeper ", "page ", "block ", "\n"};
    std::mt19937 rng(static_cast<uint32_t>(c.Bytes));
    for (size_t i = 0; i < text.size();) {
      for (const char* w = words[rng() % 5]; *w && i < text.size(); ++w) text[i++] = static_cast<uint8_t>(*w);
    }
    TKDRMemoryStream holding;
    const Bytes lead(c.Start, 0xEE);  // bytes of whatever precedes the BLOB
    if (!lead.empty()) holding.Write(lead.data(), static_cast<int32_t>(lead.size()));
    TKDRBLOBDescriptor d;
    d.CompressionAlgorithm = static_cast<TKDRCompressionAlgorithm>(c.Algorithm);
    d.CompressionMode = c.Mode;
    d.BlockSize = c.BlockSize;
    d.StartPosition = c.Start;
    TKDRBLOBDescriptor stored;
    {
      TKDRCompressedBLOBStream blob(holding, d, true, false);
      if (!text.empty()) blob.Write(text.data(), static_cast<int32_t>(text.size()));
      stored = blob.GetBLOBDescriptor();
    }
    Bytes image(static_cast<size_t>(holding.GetSize()));
    holding.SetPosition(0);
    if (!image.empty()) holding.Read(image.data(), static_cast<int32_t>(image.size()));
    TParams p;
    p.Algorithm = c.Algorithm;
    p.Mode = c.Mode;
    p.Flags = c.Flags;
    p.BlockSize = stored.BlockSize;
    p.NumBlocks = static_cast<int32_t>(stored.NumBlocks);
    p.UncompressedSize = static_cast<int32_t>(stored.UncompressedSize);
    p.StartPosition = c.Start;
    p.Seed = static_cast<uint32_t>(c.Bytes * 31 + c.Start);
    Seeds.Add(c.Name, p.Write(image));
  }
}
