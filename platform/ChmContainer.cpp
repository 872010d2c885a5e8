// ChmContainer: writing and reading the compiled help container.
//
// All integers are little-endian. An ENCINT is a number in groups of 7 bits,
// the most significant group first, every byte but the last with its top bit
// set. GUIDs are in their usual binary form (first three groups little-endian).
//
// File header, 0x60 bytes at 0:
//    0   4  "ITSF"
//    4   4  version 3
//    8   4  header length 0x60
//   12   4  1
//   16   4  time stamp, 0
//   20   4  language id
//   24  16  {7C01FD10-7BAA-11D0-9E0C-00A0C922E6EC}
//   40  16  {7C01FD11-7BAA-11D0-9E0C-00A0C922E6EC}
//   56  16  header section 0: offset (8), length (8)
//   72  16  header section 1, the directory: offset (8), length (8)
//   88   8  offset of content section 0
// Header section 0, 0x18 bytes: 0x1FE (4), 0 (4), file size (8), 0 (4), 0 (4).
// Header section 1: the directory header, 0x54 bytes, then its chunks:
//    0   4  "ITSP"            28   4  root index chunk, -1 without index
//    4   4  version 1         32   4  first listing chunk
//    8   4  0x54              36   4  last listing chunk
//   12   4  10                40   4  -1
//   16   4  chunk size 4096   44   4  number of chunks
//   20   4  quickref density  48   4  language id
//   24   4  depth: 1 + the    52  16  {5D02926A-212E-11D0-9DF9-00A0C922E6EC}
//           index levels      68   4  0x54; 72, 76, 80: -1 (4 each)
// Listing chunk: "PMGL" (4), bytes free at the end with the quickref area (4),
//   0 (4), previous listing chunk or -1 (4), next or -1 (4), then entries in
//   name order without case: ENCINT name length, the name (UTF-8), ENCINT
//   content section (0 stored, 1 compressed), ENCINT offset in the section,
//   ENCINT length. The quickref area fills the chunk's end backwards: the
//   number of entries (2), then the offset from the first entry of every
//   (1 + 2^density)th entry (2 each).
// Index chunk: "PMGI" (4), bytes free (4), entries: ENCINT name length, the
//   name of the first entry of a chunk one level down, ENCINT that chunk's
//   number; the same quickref area. Listing chunks come first, then each
//   index level, the root last.
// Content section 0 (stored) holds, in this order:
//   "::DataSpace/NameList": length in 16-bit words (2), 2 (2), then for
//     "Uncompressed" and "MSCompressed": length in characters (2), UTF-16, 0 (2);
//   "::DataSpace/Storage/MSCompressed/Content": the compressed section;
//   ".../ControlData", 28 bytes: 6, "LZXC", 2, reset interval 2 (frames),
//     window size 2 (32 KB units), 1, 0;
//   ".../SpanInfo": the uncompressed length (8);
//   ".../Transform/List": "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}" in UTF-16;
//   ".../Transform/{7FC28940-...}/InstanceData/ResetTable": 2 (4), number of
//     frames (4), 8 (4), 0x28 (4), uncompressed length (8), compressed
//     length (8), frame size 0x8000 (8), then each frame's offset in Content (8).
// Content section 1 is every user stream, one after another in directory
// order, as an LZX stream of 32 KB frames with a 64 KB window whose decoder
// resets every second frame (ChmLzx.h describes it), filled up with zero
// bytes to the end of its last reset interval as readers expect; the reset
// table lists every frame of it.
#include "platform/ChmContainer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/ChmLzx.h"

namespace plat {
namespace {

constexpr uint32_t kChunkSize = 4096;
constexpr uint32_t kDensity = 2;
constexpr uint32_t kQuickStep = 1 + (1u << kDensity);
constexpr uint32_t kHeaderSize = 0x60;
constexpr uint32_t kSection0Size = 0x18;
constexpr uint32_t kDirHeaderSize = 0x54;
constexpr uint32_t kListingHeader = 0x14;
constexpr uint32_t kIndexHeader = 0x08;

const uint8_t kItsfGuid1[16] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
const uint8_t kItsfGuid2[16] = {0x11, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
const uint8_t kItspGuid[16] = {0x6A, 0x92, 0x02, 0x5D, 0x2E, 0x21, 0xD0, 0x11,
                               0x9D, 0xF9, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};

const char kNameList[] = "::DataSpace/NameList";
const char kContent[] = "::DataSpace/Storage/MSCompressed/Content";
const char kControlData[] = "::DataSpace/Storage/MSCompressed/ControlData";
const char kSpanInfo[] = "::DataSpace/Storage/MSCompressed/SpanInfo";
const char kTransformList[] = "::DataSpace/Storage/MSCompressed/Transform/List";
const char kLzxGuidText[] = "{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}";
const char kResetTable[] =
    "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable";

using Bytes = std::vector<uint8_t>;

void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put64(Bytes& b, uint64_t v) {
  for (int i = 0; i < 8; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutBytes(Bytes& b, const void* p, size_t n) {
  const uint8_t* s = static_cast<const uint8_t*>(p);
  b.insert(b.end(), s, s + n);
}
void Set16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutEncInt(Bytes& b, uint64_t v) {
  uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n > 1) b.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  b.push_back(groups[0]);
}
void PutUtf16Ascii(Bytes& b, const char* text) {
  for (const char* p = text; *p; ++p) Put16(b, static_cast<uint8_t>(*p));
}

uint8_t Fold(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

// Name order of the directory: ASCII letters without case, then byte order.
bool NameLess(const std::string& A, const std::string& B) {
  const size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t a = Fold(static_cast<uint8_t>(A[i])), b = Fold(static_cast<uint8_t>(B[i]));
    if (a != b) return a < b;
  }
  if (A.size() != B.size()) return A.size() < B.size();
  return A < B;
}

struct TDirEntry {
  std::string Name;
  uint64_t Section = 0;
  uint64_t Offset = 0;
  uint64_t Length = 0;
  uint64_t Chunk = 0;  // index entries: the chunk below
};

// Encoded length of an ENCINT.
size_t EncIntSize(uint64_t v) {
  size_t n = 1;
  while (v >>= 7) ++n;
  return n;
}

size_t EntrySize(const TDirEntry& e, bool Listing) {
  size_t n = EncIntSize(e.Name.size()) + e.Name.size();
  if (Listing) return n + EncIntSize(e.Section) + EncIntSize(e.Offset) + EncIntSize(e.Length);
  return n + EncIntSize(e.Chunk);
}

// Splits Entries into chunks: the first entry's name of each, and the chunks.
void BuildChunks(const std::vector<TDirEntry>& Entries, bool Listing, uint32_t FirstChunk,
                 std::vector<Bytes>& Chunks, std::vector<TDirEntry>& Above) {
  const uint32_t header = Listing ? kListingHeader : kIndexHeader;
  size_t i = 0;
  const uint32_t first = static_cast<uint32_t>(Chunks.size());
  do {
    Bytes chunk;
    chunk.reserve(kChunkSize);
    PutBytes(chunk, Listing ? "PMGL" : "PMGI", 4);
    Put32(chunk, 0);  // free length, below
    if (Listing) {
      Put32(chunk, 0);
      Put32(chunk, 0);  // previous and next, below
      Put32(chunk, 0);
    }
    std::vector<uint16_t> quick;
    uint32_t count = 0;
    const size_t chunkFirst = i;
    while (i < Entries.size()) {
      const bool quickHere = count > 0 && count % kQuickStep == 0;
      const size_t need = chunk.size() + EntrySize(Entries[i], Listing) + 2 + 2 * (quick.size() + quickHere);
      if (need > kChunkSize) {
        if (count == 0) throw std::length_error("a stream name is too long for the directory");
        break;
      }
      if (count > 0 && count % kQuickStep == 0) quick.push_back(static_cast<uint16_t>(chunk.size() - header));
      const TDirEntry& e = Entries[i];
      PutEncInt(chunk, e.Name.size());
      PutBytes(chunk, e.Name.data(), e.Name.size());
      if (Listing) {
        PutEncInt(chunk, e.Section);
        PutEncInt(chunk, e.Offset);
        PutEncInt(chunk, e.Length);
      } else {
        PutEncInt(chunk, e.Chunk);
      }
      ++count;
      ++i;
    }
    const size_t used = chunk.size();
    chunk.resize(kChunkSize, 0);
    Set16(chunk, kChunkSize - 2, count);
    for (size_t q = 0; q < quick.size(); ++q) Set16(chunk, kChunkSize - 4 - 2 * q, quick[q]);
    Set32(chunk, 4, static_cast<uint32_t>(kChunkSize - used));
    TDirEntry up;
    if (chunkFirst < Entries.size()) up.Name = Entries[chunkFirst].Name;
    up.Chunk = FirstChunk + (Chunks.size() - first);
    Above.push_back(up);
    Chunks.push_back(std::move(chunk));
  } while (i < Entries.size());
  if (Listing) {
    const uint32_t n = static_cast<uint32_t>(Chunks.size() - first);
    for (uint32_t c = 0; c < n; ++c) {
      Set32(Chunks[first + c], 12, c == 0 ? 0xFFFFFFFFu : FirstChunk + c - 1);
      Set32(Chunks[first + c], 16, c + 1 == n ? 0xFFFFFFFFu : FirstChunk + c + 1);
    }
  }
}

}  // namespace

bool ChmSameName(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i)
    if (Fold(static_cast<uint8_t>(A[i])) != Fold(static_cast<uint8_t>(B[i]))) return false;
  return true;
}

std::vector<uint8_t> BuildChmContainer(const std::vector<TChmEntry>& Streams, uint32_t LanguageId) {
  // The compressed section: every user stream in directory order.
  std::vector<const TChmEntry*> users;
  for (const TChmEntry& s : Streams) users.push_back(&s);
  std::stable_sort(users.begin(), users.end(),
                   [](const TChmEntry* a, const TChmEntry* b) { return NameLess(a->Name, b->Name); });
  std::vector<TDirEntry> entries;
  entries.push_back({"/", 0, 0, 0, 0});
  Bytes section1;
  for (const TChmEntry* s : users) {
    entries.push_back({s->Name, 1, section1.size(), s->Data.size(), 0});
    section1.insert(section1.end(), s->Data.begin(), s->Data.end());
  }
  std::vector<uint64_t> frames;
  // Readers decode whole reset intervals, so the stream goes on with zero
  // bytes to the end of the last one; the section's length stays its own.
  const size_t interval = size_t{kLzxFrameSize} * kLzxResetFrames;
  Bytes padded = section1;
  padded.resize((section1.size() + interval - 1) / interval * interval, 0);
  const Bytes content = LzxCompress(padded.data(), padded.size(), frames);

  // The stored section's files.
  Bytes section0;
  auto addStored = [&](const char* name, const Bytes& data) {
    entries.push_back({name, 0, section0.size(), data.size(), 0});
    section0.insert(section0.end(), data.begin(), data.end());
  };
  Bytes nameList;
  Put16(nameList, 30);
  Put16(nameList, 2);
  for (const char* n : {"Uncompressed", "MSCompressed"}) {
    Put16(nameList, static_cast<uint32_t>(std::strlen(n)));
    PutUtf16Ascii(nameList, n);
    Put16(nameList, 0);
  }
  addStored(kNameList, nameList);
  addStored(kContent, content);
  Bytes control;
  Put32(control, 6);
  PutBytes(control, "LZXC", 4);
  Put32(control, 2);
  Put32(control, kLzxResetFrames);
  Put32(control, kLzxWindowSize / kLzxFrameSize);
  Put32(control, 1);
  Put32(control, 0);
  addStored(kControlData, control);
  Bytes span;
  Put64(span, section1.size());
  addStored(kSpanInfo, span);
  Bytes list;
  PutUtf16Ascii(list, kLzxGuidText);
  addStored(kTransformList, list);
  Bytes reset;
  Put32(reset, 2);
  Put32(reset, static_cast<uint32_t>(frames.size()));
  Put32(reset, 8);
  Put32(reset, 0x28);
  Put64(reset, section1.size());
  Put64(reset, content.size());
  Put64(reset, kLzxFrameSize);
  for (uint64_t f : frames) Put64(reset, f);
  addStored(kResetTable, reset);

  std::stable_sort(entries.begin(), entries.end(),
                   [](const TDirEntry& a, const TDirEntry& b) { return NameLess(a.Name, b.Name); });

  // The directory: listing chunks, then index levels up to one root chunk.
  std::vector<Bytes> chunks;
  std::vector<TDirEntry> above;
  BuildChunks(entries, true, 0, chunks, above);
  const uint32_t listingCount = static_cast<uint32_t>(chunks.size());
  uint32_t depth = 1;
  int64_t root = -1;
  while (above.size() > 1) {
    std::vector<TDirEntry> level;
    level.swap(above);
    const uint32_t firstHere = static_cast<uint32_t>(chunks.size());
    BuildChunks(level, false, firstHere, chunks, above);
    ++depth;
    root = static_cast<int64_t>(chunks.size()) - 1;
  }

  const uint64_t dirOffset = kHeaderSize + kSection0Size;
  const uint64_t dirLength = kDirHeaderSize + static_cast<uint64_t>(chunks.size()) * kChunkSize;
  const uint64_t contentOffset = dirOffset + dirLength;
  const uint64_t fileSize = contentOffset + section0.size();

  Bytes out;
  out.reserve(fileSize);
  PutBytes(out, "ITSF", 4);
  Put32(out, 3);
  Put32(out, kHeaderSize);
  Put32(out, 1);
  Put32(out, 0);
  Put32(out, LanguageId);
  PutBytes(out, kItsfGuid1, 16);
  PutBytes(out, kItsfGuid2, 16);
  Put64(out, kHeaderSize);
  Put64(out, kSection0Size);
  Put64(out, dirOffset);
  Put64(out, dirLength);
  Put64(out, contentOffset);
  Put32(out, 0x1FE);
  Put32(out, 0);
  Put64(out, fileSize);
  Put32(out, 0);
  Put32(out, 0);
  PutBytes(out, "ITSP", 4);
  Put32(out, 1);
  Put32(out, kDirHeaderSize);
  Put32(out, 10);
  Put32(out, kChunkSize);
  Put32(out, kDensity);
  Put32(out, depth);
  Put32(out, static_cast<uint32_t>(root));
  Put32(out, 0);
  Put32(out, listingCount - 1);
  Put32(out, 0xFFFFFFFFu);
  Put32(out, static_cast<uint32_t>(chunks.size()));
  Put32(out, LanguageId);
  PutBytes(out, kItspGuid, 16);
  Put32(out, kDirHeaderSize);
  for (int i = 0; i < 3; ++i) Put32(out, 0xFFFFFFFFu);
  for (const Bytes& c : chunks) PutBytes(out, c.data(), c.size());
  PutBytes(out, section0.data(), section0.size());
  return out;
}

// ---- Reading ----

namespace {

class TCursor {
public:
  TCursor(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
  bool Has(size_t n) const { return n <= FSize - FPos; }
  bool U8(uint8_t& v) {
    if (!Has(1)) return false;
    v = FData[FPos++];
    return true;
  }
  bool EncInt(uint64_t& v) {
    v = 0;
    for (int i = 0; i < 9; ++i) {
      uint8_t b;
      if (!U8(b)) return false;
      v = (v << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) return true;
    }
    return false;  // longer than 63 bits
  }
  bool Take(size_t n, std::string& s) {
    if (!Has(n)) return false;
    s.assign(reinterpret_cast<const char*>(FData + FPos), n);
    FPos += n;
    return true;
  }
  size_t Pos() const { return FPos; }

private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint64_t Get64(const uint8_t* p) { return Get32(p) | static_cast<uint64_t>(Get32(p + 4)) << 32; }

}  // namespace

bool ReadChmContainer(const uint8_t* Data, size_t Size, std::vector<TChmEntry>& Streams, std::string& Error) {
  Streams.clear();
  if (Size < kHeaderSize || std::memcmp(Data, "ITSF", 4) != 0) {
    Error = "not a compiled help file";
    return false;
  }
  const uint32_t version = Get32(Data + 4);
  if (version != 3) {
    Error = "unsupported container version";
    return false;
  }
  const uint64_t dirOffset = Get64(Data + 72), dirLength = Get64(Data + 80);
  const uint64_t contentOffset = Get64(Data + 88);
  if (dirOffset > Size || dirLength > Size - dirOffset || dirLength < kDirHeaderSize || contentOffset > Size) {
    Error = "the directory lies outside the file";
    return false;
  }
  const uint8_t* dir = Data + dirOffset;
  if (std::memcmp(dir, "ITSP", 4) != 0) {
    Error = "the directory header is damaged";
    return false;
  }
  const uint32_t dirHeader = Get32(dir + 8), chunkSize = Get32(dir + 16);
  const uint32_t firstListing = Get32(dir + 32), chunkCount = Get32(dir + 44);
  if (dirHeader < kDirHeaderSize || dirHeader > dirLength || chunkSize < kListingHeader + 2 ||
      chunkSize > (1u << 20) || chunkCount == 0 || (dirLength - dirHeader) / chunkSize < chunkCount ||
      firstListing >= chunkCount) {
    Error = "the directory header is damaged";
    return false;
  }
  const uint8_t* chunks = dir + dirHeader;

  std::vector<TDirEntry> entries;
  uint32_t chunk = firstListing;
  for (uint32_t walked = 0; chunk != 0xFFFFFFFFu; ++walked) {
    if (chunk >= chunkCount || walked >= chunkCount) {
      Error = "the directory's chunk chain is damaged";
      return false;
    }
    const uint8_t* c = chunks + static_cast<size_t>(chunk) * chunkSize;
    if (std::memcmp(c, "PMGL", 4) != 0) {
      Error = "a directory chunk is damaged";
      return false;
    }
    const uint32_t freeLength = Get32(c + 4);
    if (freeLength > chunkSize - kListingHeader) {
      Error = "a directory chunk is damaged";
      return false;
    }
    TCursor cur(c + kListingHeader, chunkSize - kListingHeader - freeLength);
    while (cur.Has(1)) {
      TDirEntry e;
      uint64_t nameLength;
      if (!cur.EncInt(nameLength) || nameLength > chunkSize || !cur.Take(static_cast<size_t>(nameLength), e.Name) ||
          !cur.EncInt(e.Section) || !cur.EncInt(e.Offset) || !cur.EncInt(e.Length)) {
        Error = "a directory entry is damaged";
        return false;
      }
      entries.push_back(std::move(e));
    }
    chunk = Get32(c + 16);
  }

  auto find = [&](const char* name) -> const TDirEntry* {
    for (const TDirEntry& e : entries)
      if (e.Name == name) return &e;
    return nullptr;
  };
  const uint64_t section0Size = Size - contentOffset;
  auto stored = [&](const TDirEntry& e, const uint8_t*& p) {
    if (e.Section != 0 || e.Offset > section0Size || e.Length > section0Size - e.Offset) return false;
    p = Data + contentOffset + e.Offset;
    return true;
  };

  std::vector<uint8_t> section1;
  bool haveSection1 = false;
  auto loadSection1 = [&]() {
    if (haveSection1) return true;
    const TDirEntry* content = find(kContent);
    const TDirEntry* control = find(kControlData);
    const TDirEntry* reset = find(kResetTable);
    const uint8_t *contentData, *controlData, *resetData;
    if (!content || !control || !reset || !stored(*content, contentData) || !stored(*control, controlData) ||
        !stored(*reset, resetData) || control->Length < 24 || reset->Length < 0x28) {
      Error = "the compressed section's description is missing or damaged";
      return false;
    }
    if (std::memcmp(controlData + 4, "LZXC", 4) != 0) {
      Error = "the compressed section is not LZX";
      return false;
    }
    uint32_t resetFrames = Get32(controlData + 12);
    if (Get32(controlData + 8) != 2 || resetFrames == 0 || resetFrames > 0x10000) {
      Error = "the compressed section's description is damaged";
      return false;
    }
    const uint32_t windowUnits = Get32(controlData + 16);
    const uint64_t length = Get64(resetData + 16);
    if (windowUnits == 0 || windowUnits > 64 ||
        !LzxDecompress(contentData, static_cast<size_t>(content->Length), length, windowUnits * kLzxFrameSize,
                       resetFrames, section1, Error))
      return false;
    haveSection1 = true;
    return true;
  };

  for (const TDirEntry& e : entries) {
    if (e.Name.empty() || e.Name[0] != '/' || e.Name.back() == '/') continue;
    TChmEntry s;
    s.Name = e.Name;
    if (e.Section == 0) {
      const uint8_t* p;
      if (!stored(e, p)) {
        Error = "a stream lies outside the file";
        return false;
      }
      s.Data.assign(p, p + e.Length);
    } else if (e.Section == 1) {
      if (!loadSection1()) return false;
      if (e.Offset > section1.size() || e.Length > section1.size() - e.Offset) {
        Error = "a stream lies outside its section";
        return false;
      }
      s.Data.assign(section1.begin() + static_cast<std::ptrdiff_t>(e.Offset),
                    section1.begin() + static_cast<std::ptrdiff_t>(e.Offset + e.Length));
    } else {
      Error = "a stream names an unknown section";
      return false;
    }
    Streams.push_back(std::move(s));
  }
  return true;
}

}  // namespace plat
