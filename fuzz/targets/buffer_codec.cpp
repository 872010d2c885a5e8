// Fuzz target: the buffer codec restoring arbitrary bytes as zlib, bzip2 or
// PPM data with an expected size from the input, and the PPM coder's own
// entry point. A failure must come back as the documented false result or
// PPM exception with nothing handed out; restored data must compress and
// restore again to the same bytes.
//
// Input layout (little-endian):
//   0   1  route, taken modulo 5: 0 to 3 DecompressBuffer with that algorithm
//          id, 4 PPMDecompressBuf
//   1   4  expected size, int32; above 1 MiB folded to 0 .. 1 MiB - 1
//   5   .. the compressed data
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzTarget.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/codecs/KDRCompression.h"
#include "engine/codecs/KDRPPM.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::Check;

namespace {

constexpr int32_t kExpectedLimit = 1 << 20;
constexpr uint8_t kRoutePPMDirect = 4;

struct TParams {
  uint8_t Route = 0;
  int32_t Expected = 0;

  void Read(qbxfuzz::TFuzzReader& r) {
    Route = r.U8() % 5;
    Expected = r.I32();
    if (Expected > kExpectedLimit) Expected %= kExpectedLimit;
  }
  Bytes Write(const Bytes& Packed) const {
    qbxfuzz::TFuzzWriter w;
    w.U8(Route).I32(Expected).Append(Packed);
    return w.Result();
  }
};

// A codec output buffer, freed with the platform heap.
struct THeapOutput {
  void* Data = nullptr;
  ~THeapOutput() {
    if (Data) KDRMemoryManager->FreeMem(Data);
  }
};

// Compresses Plain again and restores it with its exact size: the codec's
// round trip on whatever it restored from the input.
void CheckRoundTrip(uint8_t Algorithm, const uint8_t* Plain, int32_t Size) {
  if (Size > kExpectedLimit * 4) return;  // a long run would cost more than it finds
  THeapOutput packed;
  int32_t packedSize = 0;
  const uint8_t mode = Algorithm == acaZLIB ? 6 : 1;
  Check(CompressBuffer(Algorithm, mode, Plain, Size, packed.Data, packedSize), "restored data compresses");
  THeapOutput back;
  int32_t backSize = Size;
  Check(DecompressBuffer(Algorithm, packed.Data, packedSize, back.Data, backSize), "recompressed data restores");
  Check(backSize == Size && std::memcmp(back.Data, Plain, static_cast<size_t>(Size)) == 0,
        "round trip gives the same bytes");
}

}  // namespace

QBX_FUZZ_TARGET() {
  qbxfuzz::TFuzzReader reader(Data, Size);
  TParams p;
  p.Read(reader);
  const int32_t inSize = static_cast<int32_t>(reader.RestSize());
  // The rest of the input in a block of its own, so that any read beyond the
  // compressed data is caught.
  Bytes packed = reader.Rest();
  const void* in = packed.empty() ? nullptr : packed.data();

  if (p.Route == kRoutePPMDirect) {
    THeapOutput out;
    int32_t outSize = p.Expected;
    try {
      PPMDecompressBuf(in, inSize, out.Data, outSize);
    } catch (const EKDRException&) {
      qbxfuzz::Fail("the PPM coder raises engine errors");
    } catch (const plat::Exception& e) {
      const std::string text = e.what();
      Check(text == "PPM Decompression error" || text == "PPM DecpmpressBuf: OutSize must be set",
            "PPM failure text");
      Check(out.Data == nullptr && outSize == 0, "a failed PPM restore hands nothing out");
      return 0;
    }
    Check(out.Data != nullptr && outSize > 0 && outSize <= p.Expected, "PPM restores 1 to the expected bytes");
    CheckRoundTrip(acaPPM, static_cast<const uint8_t*>(out.Data), outSize);
    return 0;
  }

  THeapOutput out;
  int32_t outSize = p.Expected;
  const bool ok = DecompressBuffer(p.Route, in, inSize, out.Data, outSize);
  if (!ok) {
    Check(out.Data == nullptr, "a failed restore hands no buffer out");
    if (p.Route != acaNone && inSize > 0) Check(outSize == 0, "a failed restore gives size 0");
    return 0;
  }
  Check(p.Route != acaNone && out.Data != nullptr && outSize > 0, "a restore gives bytes");
  if (p.Route == acaPPM) Check(outSize <= p.Expected, "PPM restores at most the expected bytes");
  CheckRoundTrip(p.Route, static_cast<const uint8_t*>(out.Data), outSize);
  return 0;
}

QBX_FUZZ_SEEDS(buffer_codec) {
  Bytes text;
  for (int i = 0; text.size() < 1500; ++i) {
    const std::string line = "note " + std::to_string(i * 7 % 13) + " keeps page " + std::to_string(i) + "\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  const Bytes zeros(3000, 0);
  struct TCase {
    const char* Name;
    uint8_t Algorithm, Mode;
    const Bytes* Plain;
    bool ExactSize;
  };
  const TCase cases[] = {
      {"zlib-text", acaZLIB, 6, &text, true},          {"zlib-text-unknown-size", acaZLIB, 9, &text, false},
      {"zlib-zeros-stored", acaZLIB, 0, &zeros, true}, {"bzip-text", acaBZIP, 1, &text, true},
      {"bzip-zeros-unknown-size", acaBZIP, 9, &zeros, false}, {"ppm-text", acaPPM, 3, &text, true},
      {"ppm-zeros-order-16", acaPPM, 9, &zeros, true},
  };
  for (const TCase& c : cases) {
    THeapOutput packed;
    int32_t packedSize = 0;
    if (!CompressBuffer(c.Algorithm, c.Mode, c.Plain->data(), static_cast<int32_t>(c.Plain->size()), packed.Data,
                        packedSize))
      qbxfuzz::Fail("seed compression");
    const Bytes image(static_cast<uint8_t*>(packed.Data), static_cast<uint8_t*>(packed.Data) + packedSize);
    TParams p;
    p.Route = c.Algorithm;
    p.Expected = c.ExactSize ? static_cast<int32_t>(c.Plain->size()) : 0;
    Seeds.Add(c.Name, p.Write(image));
    if (c.Algorithm == acaPPM) {
      p.Route = kRoutePPMDirect;
      Seeds.Add(std::string(c.Name) + "-direct", p.Write(image));
    }
  }
}
