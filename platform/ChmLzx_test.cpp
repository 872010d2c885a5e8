// Tests of the LZX compression of compiled help content: data of every
// kind and size around the frame and reset boundaries reads back the same,
// text shrinks, data that does not compress stays stored, frames start
// where the reset table says and decode from any reset point, damaged
// streams are refused without a crash, and (where the system's CHM library
// is installed) another decoder reads our container's files.
#include "platform/ChmLzx.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ChmContainer.h"

#ifdef QBX_HAVE_MSPACK
#include <mspack.h>
#include <unistd.h>
#endif

namespace plat {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Noise(size_t n, uint32_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    b[i] = static_cast<uint8_t>(seed >> 16);
  }
  return b;
}

// Page-like text: words from a small list, so that matches of every
// length and distance occur.
Bytes Text(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"<p class=\"ps0\">", "note ", "the ", "compiled ", "help ", "</p>\r\n",
                                       "picture ", "a ", "of ", "Quillbox ", "<b>bold</b> ", "0123456789 "};
  Bytes b;
  while (b.size() < n) {
    seed = seed * 1103515245u + 12345u;
    const char* w = kWords[(seed >> 16) % std::size(kWords)];
    b.insert(b.end(), w, w + std::char_traits<char>::length(w));
  }
  b.resize(n);
  return b;
}

Bytes RoundTrip(const Bytes& Data, std::vector<uint64_t>* Offsets = nullptr) {
  std::vector<uint64_t> frames;
  const Bytes packed = LzxCompress(Data.data(), Data.size(), frames);
  EXPECT_EQ(frames.size(), (Data.size() + kLzxFrameSize - 1) / kLzxFrameSize);
  Bytes out;
  std::string error;
  EXPECT_TRUE(LzxDecompress(packed.data(), packed.size(), Data.size(), kLzxWindowSize, kLzxResetFrames, out, error))
      << error;
  if (Offsets) *Offsets = frames;
  return out;
}

TEST(ChmLzx, EveryKindAndSizeReadsBack) {
  struct TCase {
    const char* What;
    Bytes Data;
  };
  Bytes mixed = Text(50000, 3);
  const Bytes noise = Noise(40000, 4);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  const Bytes more = Text(70000, 5);
  mixed.insert(mixed.end(), more.begin(), more.end());
  const TCase cases[] = {
      {"empty", {}},
      {"one byte", {'x'}},
      {"two bytes", {'x', 'x'}},
      {"a run", Bytes(200000, 'a')},
      {"text below a frame", Text(32767, 1)},
      {"text of a frame", Text(32768, 2)},
      {"text of a reset interval and one", Text(65537, 6)},
      {"text of many intervals", Text(300001, 7)},
      {"noise", Noise(70001, 8)},
      {"text, noise, text", mixed},
      {"every byte value", [] {
         Bytes b;
         for (int r = 0; r < 300; ++r)
           for (int v = 0; v < 256; ++v) b.push_back(static_cast<uint8_t>(v * (r % 7 + 1)));
         return b;
       }()},
  };
  for (const TCase& c : cases) EXPECT_EQ(RoundTrip(c.Data), c.Data) << c.What;
}

TEST(ChmLzx, TextShrinksAndNoiseStaysStored) {
  const Bytes text = Text(200000, 11);
  std::vector<uint64_t> frames;
  const Bytes packed = LzxCompress(text.data(), text.size(), frames);
  EXPECT_LT(packed.size(), text.size() / 4);
  // A stored frame is its 4 header bytes, 12 bytes of repeated offsets and
  // its bytes: noise costs no more than that.
  const Bytes noise = Noise(3 * kLzxFrameSize, 12);
  const Bytes stored = LzxCompress(noise.data(), noise.size(), frames);
  EXPECT_EQ(stored.size(), 3 * (4 + 12 + kLzxFrameSize));
}

TEST(ChmLzx, FramesBeginOnWordsAndDecodeFromEveryResetPoint) {
  const Bytes data = Text(5 * kLzxFrameSize + 1000, 21);
  std::vector<uint64_t> frames;
  const Bytes packed = LzxCompress(data.data(), data.size(), frames);
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0], 0u);
  for (size_t i = 1; i < frames.size(); ++i) {
    EXPECT_GT(frames[i], frames[i - 1]) << i;
    EXPECT_EQ(frames[i] % 2, 0u) << i;
  }
  // A reader may start at any reset point: no match reaches back past it.
  for (size_t frame = 0; frame < frames.size(); frame += kLzxResetFrames) {
    const size_t from = frame * kLzxFrameSize;
    Bytes out;
    std::string error;
    ASSERT_TRUE(LzxDecompress(packed.data() + frames[frame], packed.size() - frames[frame], data.size() - from,
                              kLzxWindowSize, kLzxResetFrames, out, error))
        << frame << ": " << error;
    EXPECT_TRUE(std::equal(out.begin(), out.end(), data.begin() + static_cast<std::ptrdiff_t>(from))) << frame;
  }
}

TEST(ChmLzx, DamagedStreamsAreRefusedWithAReason) {
  const Bytes data = Text(40000, 31);
  std::vector<uint64_t> frames;
  const Bytes packed = LzxCompress(data.data(), data.size(), frames);
  Bytes out;
  std::string error;
  // Every cut short fails.
  for (size_t n = 0; n < packed.size(); n += (n < 300 ? 1 : 211)) {
    out.clear();
    error.clear();
    EXPECT_FALSE(LzxDecompress(packed.data(), n, data.size(), kLzxWindowSize, kLzxResetFrames, out, error)) << n;
    EXPECT_FALSE(error.empty()) << n;
  }
  // A length the stream cannot give, a window LZX does not have, no reset
  // interval.
  EXPECT_FALSE(LzxDecompress(packed.data(), packed.size(), uint64_t{packed.size()} * 2057 * 8, kLzxWindowSize,
                             kLzxResetFrames, out, error));
  EXPECT_FALSE(LzxDecompress(packed.data(), packed.size(), data.size(), 3 * kLzxFrameSize, kLzxResetFrames, out, error));
  EXPECT_FALSE(LzxDecompress(packed.data(), packed.size(), data.size(), kLzxWindowSize, 0, out, error));
  // Call translation and the block types not read here.
  const std::pair<uint8_t, const char*> heads[] = {
      {0x80, "call translation is not supported"},
      {0x20, "aligned offset blocks are not supported"},
      {0x00, "a block has an unknown type"},
      {0x70, "a block has an unknown type"}};
  for (const auto& [bits, why] : heads) {
    Bytes bad = packed;
    bad[1] = static_cast<uint8_t>((bad[1] & 0x0F) | bits);
    out.clear();
    EXPECT_FALSE(LzxDecompress(bad.data(), bad.size(), data.size(), kLzxWindowSize, kLzxResetFrames, out, error));
    EXPECT_EQ(error, why);
  }
  // Bytes flipped anywhere never crash the reader nor give more than asked.
  for (size_t at = 0; at < packed.size(); at += 7) {
    Bytes bad = packed;
    bad[at] ^= static_cast<uint8_t>(0x5A + at);
    out.clear();
    if (LzxDecompress(bad.data(), bad.size(), data.size(), kLzxWindowSize, kLzxResetFrames, out, error)) {
      EXPECT_EQ(out.size(), data.size());
    }
  }
}

TEST(ChmLzx, ContainersOfCompressedPagesReadBack) {
  // The section ends with zero bytes, so that a match runs on into the zero
  // bytes that fill up the last reset interval.
  const std::vector<TChmEntry> streams = {{"/01.htm", Text(90000, 41)},
                                          {"/img1_1.png", Noise(5000, 42)},
                                          {"/index.hhc", Text(700, 43)},
                                          {"/empty.txt", {}},
                                          {"/zz.bin", Bytes(300, 0)}};
  const Bytes file = BuildChmContainer(streams);
  size_t raw = 0;
  for (const TChmEntry& s : streams) raw += s.Data.size();
  EXPECT_LT(file.size(), raw / 2);
  std::vector<TChmEntry> back;
  std::string error;
  ASSERT_TRUE(ReadChmContainer(file.data(), file.size(), back, error)) << error;
  ASSERT_EQ(back.size(), streams.size());
  for (const TChmEntry& s : back)
    for (const TChmEntry& t : streams)
      if (t.Name == s.Name) {
        EXPECT_EQ(t.Data, s.Data) << t.Name;
      }
}

#ifdef QBX_HAVE_MSPACK
TEST(ChmLzx, TheSystemsChmLibraryReadsOurFiles) {
  const std::vector<TChmEntry> streams = {{"/01.htm", Text(150000, 51)},  {"/a.png", Noise(40000, 52)},
                                          {"/index.hhc", Text(900, 53)},  {"/b.htm", Bytes(70000, 'b')},
                                          {"/c.htm", Text(1, 54)}};
  const Bytes file = BuildChmContainer(streams);
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qbx-chm-lzx-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string name = (dir / "test.chm").string();
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  mschm_decompressor* chmd = mspack_create_chm_decompressor(nullptr);
  ASSERT_NE(chmd, nullptr);
  mschmd_header* chm = chmd->open(chmd, const_cast<char*>(name.c_str()));
  ASSERT_NE(chm, nullptr) << chmd->last_error(chmd);
  size_t found = 0;
  for (mschmd_file* f = chm->files; f; f = f->next) {
    const std::string out = (dir / "out.bin").string();
    ASSERT_EQ(chmd->extract(chmd, f, const_cast<char*>(out.c_str())), MSPACK_ERR_OK) << f->filename;
    std::ifstream in(out, std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const TChmEntry& s : streams)
      if (s.Name == f->filename) {
        EXPECT_EQ(data, s.Data) << s.Name;
        ++found;
      }
  }
  EXPECT_EQ(found, streams.size());
  chmd->close(chmd, chm);
  mspack_destroy_chm_decompressor(chmd);
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace plat
