// Tests of the compiled help container: streams written and read back
// (frames across the 32 KB and reset boundaries, an empty stream, a
// directory large enough for an index chunk), the header fields a viewer
// reads first, and damaged files refused without a crash.
#include "platform/ChmContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace plat {
namespace {

using Bytes = std::vector<uint8_t>;

uint32_t Get32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint64_t Get64(const Bytes& b, size_t at) { return Get32(b, at) | static_cast<uint64_t>(Get32(b, at + 4)) << 32; }

Bytes Pattern(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>(seed >> 16);
  }
  return b;
}

std::vector<TChmEntry> ReadBack(const Bytes& file) {
  std::vector<TChmEntry> streams;
  std::string error;
  EXPECT_TRUE(ReadChmContainer(file.data(), file.size(), streams, error)) << error;
  return streams;
}

TEST(ChmContainer, StreamsRoundTripInNameOrder) {
  // Sizes around the frame size (32 KB) and the reset interval (64 KB), odd
  // and even, and an empty stream.
  const std::vector<TChmEntry> streams = {
      {"/index.hhc", Pattern(100, 1)},   {"/#SYSTEM", Pattern(115, 2)},  {"/01.htm", Pattern(32767, 3)},
      {"/Empty.txt", {}},                {"/img1_1.png", Pattern(65537, 4)}, {"/$OBJINST", Pattern(2707, 5)},
      {"/A.htm", Pattern(32768, 6)},     {"/b.htm", Pattern(1, 7)},
  };
  const Bytes file = BuildChmContainer(streams);
  const std::vector<TChmEntry> back = ReadBack(file);
  const std::vector<std::string> order = {"/#SYSTEM", "/$OBJINST", "/01.htm", "/A.htm",
                                          "/b.htm",   "/Empty.txt", "/img1_1.png", "/index.hhc"};
  ASSERT_EQ(back.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(back[i].Name, order[i]);
    bool found = false;
    for (const TChmEntry& s : streams)
      if (s.Name == back[i].Name) {
        found = true;
        EXPECT_EQ(s.Data, back[i].Data) << s.Name;
      }
    EXPECT_TRUE(found);
  }
}

TEST(ChmContainer, HeadersDescribeTheFile) {
  const Bytes file = BuildChmContainer({{"/a.htm", Pattern(70000, 9)}}, 1049);
  ASSERT_GE(file.size(), 0x60u + 0x18u + 0x54u + 4096u);
  EXPECT_EQ(std::memcmp(file.data(), "ITSF", 4), 0);
  EXPECT_EQ(Get32(file, 4), 3u);
  EXPECT_EQ(Get32(file, 20), 1049u);
  EXPECT_EQ(Get64(file, 56), 0x60u);
  EXPECT_EQ(Get64(file, 72), 0x78u);
  EXPECT_EQ(Get64(file, 88), Get64(file, 72) + Get64(file, 80));
  EXPECT_EQ(Get32(file, 0x60), 0x1FEu);
  EXPECT_EQ(Get64(file, 0x68), file.size());
  EXPECT_EQ(std::memcmp(file.data() + 0x78, "ITSP", 4), 0);
  EXPECT_EQ(Get32(file, 0x78 + 16), 4096u);
  EXPECT_EQ(Get32(file, 0x78 + 24), 1u);           // one listing chunk, no index
  EXPECT_EQ(Get32(file, 0x78 + 28), 0xFFFFFFFFu);  // no root index chunk
  EXPECT_EQ(Get32(file, 0x78 + 48), 1049u);
  const size_t chunk = 0x78 + 0x54;
  EXPECT_EQ(std::memcmp(file.data() + chunk, "PMGL", 4), 0);
  EXPECT_EQ(Get32(file, chunk + 12), 0xFFFFFFFFu);
  EXPECT_EQ(Get32(file, chunk + 16), 0xFFFFFFFFu);
  // Entries: "/", "/a.htm" and the six files of the container itself.
  EXPECT_EQ(file[chunk + 4096 - 2] | file[chunk + 4096 - 1] << 8, 8);
  // The first entry is the root folder "/".
  EXPECT_EQ(file[chunk + 0x14], 1);
  EXPECT_EQ(file[chunk + 0x15], '/');
}

TEST(ChmContainer, FramesStartAtTheirResetTableOffsets) {
  // Three frames of 32 KB and a short fourth.
  const Bytes data = Pattern(3 * 32768 + 11, 12);
  const Bytes file = BuildChmContainer({{"/big.bin", data}});
  // Find the reset table's entry counts through the reader's own view: the
  // stored section holds the reset table last, so walk the known layout.
  std::vector<TChmEntry> back = ReadBack(file);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].Data, data);
  // The content section ends with the reset table: 0x28 bytes and 4 offsets.
  const size_t table = file.size() - (0x28 + 4 * 8);
  EXPECT_EQ(Get32(file, table), 2u);
  EXPECT_EQ(Get32(file, table + 4), 4u);
  EXPECT_EQ(Get64(file, table + 16), data.size());
  EXPECT_EQ(Get64(file, table + 32), 0x8000u);
  // Data that does not compress is stored: frame 0 and 2 begin with the
  // translation bit, 1 and 3 without; each stored frame is 4 header bytes,
  // 12 bytes of repeat offsets and its data.
  std::vector<uint64_t> offsets;
  for (int i = 0; i < 4; ++i) offsets.push_back(Get64(file, table + 0x28 + 8 * i));
  EXPECT_EQ(offsets[0], 0u);
  EXPECT_EQ(offsets[1], 4u + 12u + 32768u);
  EXPECT_EQ(offsets[2], 2 * (4u + 12u + 32768u));
  EXPECT_EQ(offsets[3], 3 * (4u + 12u + 32768u));
  // The last frame, 11 bytes and zero bytes up to the end of the reset
  // interval, takes less than a stored frame.
  EXPECT_GT(Get64(file, table + 24), offsets[3]);
  EXPECT_LT(Get64(file, table + 24), offsets[3] + 4 + 12 + 32768);
}

TEST(ChmContainer, ManyStreamsGetAnIndexChunk) {
  std::vector<TChmEntry> streams;
  for (int i = 0; i < 3000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/%05d.htm", i);
    streams.push_back({name, Pattern(static_cast<size_t>(i % 7), static_cast<uint32_t>(i))});
  }
  const Bytes file = BuildChmContainer(streams);
  EXPECT_EQ(Get32(file, 0x78 + 24), 2u);
  const uint32_t root = Get32(file, 0x78 + 28);
  const uint32_t chunks = Get32(file, 0x78 + 44);
  EXPECT_EQ(root, chunks - 1);
  EXPECT_EQ(Get32(file, 0x78 + 36), chunks - 2);
  EXPECT_EQ(std::memcmp(file.data() + 0x78 + 0x54 + static_cast<size_t>(root) * 4096, "PMGI", 4), 0);
  const std::vector<TChmEntry> back = ReadBack(file);
  ASSERT_EQ(back.size(), streams.size());
  for (size_t i = 0; i < streams.size(); ++i) {
    EXPECT_EQ(back[i].Name, streams[i].Name);
    EXPECT_EQ(back[i].Data, streams[i].Data);
  }
}

TEST(ChmContainer, DamagedFilesAreRefused) {
  const Bytes file = BuildChmContainer({{"/a.htm", Pattern(40000, 3)}, {"/b.htm", Pattern(10, 4)}});
  std::vector<TChmEntry> streams;
  std::string error;
  // Every cut short of the whole file fails, with a reason.
  for (size_t n = 0; n < file.size(); n += (n < 0x200 ? 1 : 997)) {
    error.clear();
    EXPECT_FALSE(ReadChmContainer(file.data(), n, streams, error)) << n;
    EXPECT_FALSE(error.empty());
  }
  // A listing chunk that names itself as its successor.
  Bytes loop = file;
  const size_t chunk = 0x78 + 0x54;
  loop[chunk + 16] = 0;
  loop[chunk + 17] = loop[chunk + 18] = loop[chunk + 19] = 0;
  EXPECT_FALSE(ReadChmContainer(loop.data(), loop.size(), streams, error));
  // A compressed block type this reader does not read.
  Bytes packed = file;
  const uint64_t content = Get64(file, 88);
  // The stored section starts with the name list (60 bytes), then Content:
  // its first word holds the translation bit and the block type.
  packed[content + 60 + 1] = static_cast<uint8_t>((packed[content + 60 + 1] & 0x8F) | 0x20);
  EXPECT_FALSE(ReadChmContainer(packed.data(), packed.size(), streams, error));
  EXPECT_EQ(error, "aligned offset blocks are not supported");
  // Bytes flipped anywhere never crash the reader.
  for (size_t at = 0; at < file.size(); at += 61) {
    Bytes bad = file;
    bad[at] ^= 0xA5;
    ReadChmContainer(bad.data(), bad.size(), streams, error);
  }
}

TEST(ChmContainer, NamesCompareWithoutCaseOfAsciiLetters) {
  EXPECT_TRUE(ChmSameName("/Index.HHC", "/index.hhc"));
  EXPECT_FALSE(ChmSameName("/index.hhc", "/index.hhk"));
  EXPECT_FALSE(ChmSameName("/\xC3\x84.htm", "/\xC3\xA4.htm"));
}

}  // namespace
}  // namespace plat
