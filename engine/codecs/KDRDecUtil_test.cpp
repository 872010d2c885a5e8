/*
 * Exercises the codec base library in two halves: the string formats with their registry, and the
 * chain of protection objects. The format tests call the MIME64 class directly, then go through
 * the id-based routines, which add validation and error texts. The chain tests use a recording
 * subclass that xors data and logs its calls, so both the transformed bytes and the order of calls
 * can be checked. The format registry is shared by the whole process, so the test that replaces an
 * entry has to put the original back.
 */
#include "engine/codecs/KDRDecUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kdr {
namespace {

const TStringFormat_MIME64* MIME64() { return TStringFormat_MIME64::Class(); }

// --- Base64 ---

TEST(KDRDecUtil, Base64PublishedVectors) {
  // RFC 4648, section 10.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [raw, text] : cases) {
    EXPECT_EQ(MIME64()->StrTo(raw), text) << raw;
    EXPECT_EQ(MIME64()->ToStr(text), raw) << text;
  }
}

TEST(KDRDecUtil, Base64RoundTripsEveryByteValue) {
  std::string raw;
  for (int i = 0; i < 256; ++i) raw += static_cast<char>(i);
  // The sizes cover every remainder modulo 3, which decides the padding: 254 leaves 2 and 256
  // leaves 1. Each started group of three bytes costs four characters, so 254 bytes give 256 / 3 =
  // 85 groups and 340 characters, and 0 bytes give none.
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{254}, size_t{256}}) {
    const std::string part = raw.substr(0, n);
    const std::string text = MIME64()->StrTo(part);
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(MIME64()->ToStr(text), part);
  }
  // Bytes 00 01 02 split into the 6-bit values 0, 0, 4, 2, hence "AAEC".
  EXPECT_EQ(MIME64()->StrTo(raw.substr(0, 3)), "AAEC");
  // Bytes FB FF split into 62, 63 and 60, which reaches the last two alphabet characters, "+" and
  // "/", along with padding.
  EXPECT_EQ(MIME64()->StrTo(std::string("\xfb\xff", 2)), "+/8=");
}

TEST(KDRDecUtil, Base64DecodingEdgeCases) {
  // The explicit lengths 7 and 5 keep the trailing zero bytes in the expected strings; built from
  // a plain literal, they would end at the first zero and the comparison would fail.
  const std::pair<std::string, std::string> cases[] = {
      {"Zg", "f"},            // padded internally
      {"Zm8", "fo"},
      {"Zg==", "f"},
      {"Q", ""},              // one character gives no byte
      {"====", ""},           // only padding
      {"Zm9v\r\nYmFy", std::string("foobar\0", 7)},  // skipped characters still count in the length
      {"Zm9v YmFy", std::string("foobar", 6)},       // 9 characters: padded to 12, the last group is "="s
      {"Z!m!9!v", std::string("foo\0\0", 5)},
  };
  for (const auto& [text, raw] : cases) EXPECT_EQ(MIME64()->ToStr(text), raw) << text;
  // Negative Len: the zero-terminated length; none or 0: empty.
  EXPECT_EQ(MIME64()->ToStr("Zm9v", -1), "foo");
  EXPECT_EQ(MIME64()->StrTo("foo", -1), "Zm9v");
  EXPECT_EQ(MIME64()->ToStr(nullptr, 4), "");
  EXPECT_EQ(MIME64()->StrTo("foo", 0), "");
}

TEST(KDRDecUtil, Base64Validity) {
  EXPECT_TRUE(MIME64()->IsValid("\n\x01", 2, false));  // raw bytes are always valid
  EXPECT_TRUE(MIME64()->IsValid("Zm9v+/==", 8, true));
  // Validity is stricter than decoding: ToStr skips a line break, but IsValid refuses text that
  // contains one.
  EXPECT_FALSE(MIME64()->IsValid("Zm9v\n", 5, true));
  try {
    // This is the two-argument overload, so -1 is the default format and not a length. The routine
    // checks validity before it decodes, so the line break raises here.
    FormatToBytes("Zm9v\n", -1);
    ADD_FAILURE() << "invalid text was accepted";
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "Input is not an valid MIME Base 64 Format.");
  }
  // The view is copied by its size, because a string_view need not be zero-terminated.
  EXPECT_EQ(std::string(MIME64()->CharTable().data(), MIME64()->CharTable().size()),
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
}

// --- Format registry and routines ---

TEST(KDRDecUtil, RegisteredFormats) {
  struct Case {
    int32_t id;
    const char* name;
  } cases[] = {{1, "copy Input to Output"}, {16, "Hexadecimal"},     {1016, "Hexadecimal lowercase"},
               {4196, "MIME Base 64"},      {21845, "UU Coding"},    {22616, "XX Coding"}};
  for (const Case& c : cases) {
    TStringFormatClass f = FindStringFormat(c.id);
    // ASSERT leaves the test on a missing format, before the pointer is dereferenced below.
    ASSERT_NE(f, nullptr) << c.id;
    EXPECT_EQ(f->Format(), c.id);
    EXPECT_EQ(f->Name(), c.name);
  }
  EXPECT_EQ(FindStringFormat(-1), TStringFormat_MIME64::Class());
  EXPECT_EQ(FindStringFormat(0), nullptr);
  EXPECT_EQ(FindStringFormat(99), nullptr);
}

TEST(KDRDecUtil, RegisteringTheSameIdReplaces) {
  // Overrides just the name and the id, so the conversions stay the identity ones of the base
  // class.
  class TStringFormat_Other : public TStringFormat {
  public:
    std::string Name() const override { return "Other"; }
    int32_t Format() const override { return 16; }
  };
  // The registry works with pointers to format objects, so the instance is static and outlives
  // this test.
  static const TStringFormat_Other other;
  RegisterStringFormat(&other);
  EXPECT_EQ(FindStringFormat(16), &other);
  EXPECT_EQ(BytesToFormat("ab", 2, 16), "ab");
  // Puts the original class back under id 16; otherwise later tests in the same process, such as
  // the one expecting "Not Implemented 2", would meet the identity conversion.
  RegisterStringFormat(TStringFormat_HEX::Class());
  EXPECT_EQ(FindStringFormat(16), TStringFormat_HEX::Class());
}

TEST(KDRDecUtil, BytesToFormatAndBack) {
  EXPECT_EQ(BytesToFormat("foo", 3, 0), "");
  EXPECT_EQ(BytesToFormat("foo", 3, -1), "Zm9v");
  EXPECT_EQ(BytesToFormat("foo", 3, 4196), "Zm9v");
  EXPECT_EQ(BytesToFormat("foo", -1, 4196), "Zm9v");
  EXPECT_EQ(BytesToFormat(nullptr, 3, 4196), "");
  EXPECT_EQ(BytesToFormat("foo", 0, 4196), "");
  // The size travels with the string, so the zero byte in the middle does not cut the data short.
  EXPECT_EQ(BytesToFormat(std::string("a\0b", 3), 1), std::string("a\0b", 3));
  EXPECT_EQ(FormatToBytes("Zm9v", 4, -1), "foo");
  EXPECT_EQ(FormatToBytes("Zm9v", 4, 0), "");
  try {
    BytesToFormat("foo", 3, 99);
    ADD_FAILURE() << "unknown format was accepted";
  } catch (const EStringFormat& e) {
    EXPECT_STREQ(e.what(), "String Format \"99\" not exists.");
  }
  EXPECT_THROW(FormatToBytes("foo", 3, 12345), EStringFormat);
}

TEST(KDRDecUtil, FormatsWithoutAlphabetRaise) {
  struct Case {
    int32_t id;
    const char* text;
  } cases[] = {{16, "Not Implemented 2"},
               {1016, "Not implemented 3"},
               {21845, "Not implemented 5"},
               {22616, "Not implemented 6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    for (bool toBytes : {false, true}) {
      try {
        if (toBytes)
          FormatToBytes("ab", 2, c.id);
        else
          BytesToFormat("ab", 2, c.id);
        ADD_FAILURE() << "conversion returned";
      } catch (const EStringFormat&) {
        ADD_FAILURE() << "raised a string format error";
      } catch (const plat::Exception& e) {
        EXPECT_STREQ(e.what(), c.text);
      }
    }
    // Empty input returns before the alphabet is asked for, so even these formats convert it
    // without raising.
    EXPECT_EQ(FindStringFormat(c.id)->StrTo("", 0), "");
  }
}

// --- Protection chain ---

// Records the calls it gets and xors the data with a byte of its own.
class TRecorder : public TProtection {
public:
  explicit TRecorder(uint8_t key, std::shared_ptr<TProtection> next = nullptr)
      : TProtection(std::move(next)), key(key) {}
  void CodeBegin(TPAction a) override {
    log += "B";
    TProtection::CodeBegin(a);
  }
  void CodeEnd(TPAction a) override {
    log += "E";
    TProtection::CodeEnd(a);
  }
  void CodeChunk(void* buffer, int32_t size, TPAction a) override {
    // The size is recorded before the possible throw, so a failing chunk is counted too.
    chunks.push_back(size);
    if (failChunk) throw plat::Exception("chunk failed");
    // Xor is its own inverse, so encoding and decoding are the same step here. The altered buffer
    // is then passed on, which makes the next object work on this one's output.
    if (a != TPAction::paCalc)
      for (int32_t i = 0; i < size; ++i) static_cast<uint8_t*>(buffer)[i] ^= key;
    TProtection::CodeChunk(buffer, size, a);
  }
  uint8_t key;
  bool failChunk = false;
  std::string log;
  std::vector<int32_t> chunks;
};

TEST(KDRDecUtil, CircularChainIsRejectedAndOldLinkStays) {
  auto a = std::make_shared<TRecorder>(1);
  // An object linked to itself is the shortest possible cycle.
  EXPECT_THROW(a->SetProtection(a), EProtection);
  EXPECT_EQ(a->GetProtection(), nullptr);

  auto b = std::make_shared<TRecorder>(2, a);
  auto c = std::make_shared<TRecorder>(3);
  // The chain is now b -> a -> c, so linking c to b would close the ring.
  a->SetProtection(c);
  try {
    c->SetProtection(b);  // c -> b -> a -> c
    ADD_FAILURE() << "circular chain was accepted";
  } catch (const EProtection& e) {
    EXPECT_STREQ(e.what(), "Circular Protection detected, Protection Object is invalid.");
  }
  EXPECT_EQ(c->GetProtection(), nullptr);
  EXPECT_EQ(a->GetProtection(), c);
  a->SetProtection(c);  // the current link: nothing happens
  EXPECT_EQ(a->GetProtection(), c);
  // Cutting a -> c leaves b -> a, so c -> b -> a now has an end and the link refused above is
  // accepted.
  a->SetProtection(nullptr);
  c->SetProtection(b);  // no cycle any more
  EXPECT_EQ(c->GetProtection(), b);
  EXPECT_EQ(a->GetActions(), TPActions::All());
}

TEST(KDRDecUtil, CodeBufferRunsTheWholeChainAndAlwaysEnds) {
  auto far = std::make_shared<TRecorder>(0x0F);
  auto near = std::make_shared<TRecorder>(0xF0, far);
  uint8_t data[3] = {0, 1, 2};
  EXPECT_EQ(near->CodeBuffer(data, 3, TPAction::paEncode), 3);
  // Both keys apply in turn: 0 ^ F0 ^ 0F = FF, and for the last byte 2 ^ FF = FD.
  EXPECT_EQ(data[0], 0xFF);
  EXPECT_EQ(data[2], 0xFD);
  EXPECT_EQ(near->log, "BE");
  EXPECT_EQ(far->log, "BE");

  // The far object throws after the near one has already changed the buffer and forwarded it. Both
  // logs must still gain a closing "E", so CodeEnd runs and travels down the chain even when a
  // chunk fails.
  far->failChunk = true;
  EXPECT_THROW(near->CodeBuffer(data, 3, TPAction::paEncode), plat::Exception);
  EXPECT_EQ(near->log, "BEBE");
  EXPECT_EQ(far->log, "BEBE");
}

TEST(KDRDecUtil, CodeStreamWorksInChunksAndWritesBackInPlace) {
  std::string content(10000, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i);
  std::stringstream stream(content, std::ios::in | std::ios::out | std::ios::binary);
  auto r = std::make_shared<TRecorder>(0x55);
  r->CodeStream(&stream, nullptr, -1, TPAction::paEncode);
  // 10000 = 4096 + 4096 + 1808.
  EXPECT_EQ(r->chunks, (std::vector<int32_t>{4096, 4096, 1808}));
  std::string coded = stream.str();
  ASSERT_EQ(coded.size(), content.size());
  // Steps of 997 sample the data in all three chunks, from 0 to 9970, so a chunk written back to
  // the wrong place would show.
  for (size_t i = 0; i < content.size(); i += 997)
    EXPECT_EQ(static_cast<uint8_t>(coded[i]), static_cast<uint8_t>(content[i] ^ 0x55)) << i;

  // A range from the current position, into another stream.
  std::stringstream source(content, std::ios::in | std::ios::out | std::ios::binary);
  std::stringstream dest(std::ios::in | std::ios::out | std::ios::binary);
  // The size passed below is not negative, so reading starts at this position; the first byte
  // there has the value 100.
  source.seekg(100);
  r->chunks.clear();
  r->CodeStream(&source, &dest, 50, TPAction::paDecode);
  EXPECT_EQ(r->chunks, std::vector<int32_t>{50});
  std::string out = dest.str();
  ASSERT_EQ(out.size(), 50u);
  EXPECT_EQ(static_cast<uint8_t>(out[0]), static_cast<uint8_t>(100 ^ 0x55));

  // paCalc reads and writes nothing; a range past the end stops early.
  std::stringstream calc(std::string("abc"), std::ios::in | std::ios::out | std::ios::binary);
  r->chunks.clear();
  r->CodeStream(&calc, nullptr, 100, TPAction::paCalc);
  EXPECT_EQ(r->chunks, std::vector<int32_t>{3});
  EXPECT_EQ(calc.str(), "abc");
}

TEST(KDRDecUtil, CodeStringFormatsTheResult) {
  auto r = std::make_shared<TRecorder>(0x01);
  EXPECT_EQ(r->CodeString("", TPAction::paEncode, -1), "");
  // "abc" xor 1 = "`cb", which is "YGNi" in Base64.
  EXPECT_EQ(r->CodeString("abc", TPAction::paEncode, -1), "YGNi");
  // Decoding turns the text into bytes first and applies the xor afterwards, the reverse of the
  // encoding order.
  EXPECT_EQ(r->CodeString("YGNi", TPAction::paDecode, -1), "abc");
  EXPECT_EQ(r->CodeString("abc", TPAction::paEncode, 1), "`cb");
}

TEST(KDRDecUtil, CodeFileToAnotherFileAndInPlace) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "kdr_decutil_codefile";
  fs::create_directories(dir);
  const fs::path src = dir / "source.bin", dst = dir / "dest.bin";
  const std::string content = "some file content";
  // The stream closes when the lambda returns, so the content is on disk before CodeFile opens the
  // file. Binary mode keeps the bytes free of line-end translation.
  auto write = [](const fs::path& p, const std::string& s) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << s;
  };
  auto read = [](const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  std::string expected = content;
  for (char& ch : expected) ch = static_cast<char>(ch ^ 0x20);

  write(src, content);
  write(dst, std::string(100, 'x'));  // a longer old file loses its tail
  auto r = std::make_shared<TRecorder>(0x20);
  r->CodeFile(src.string(), dst.string(), TPAction::paEncode);
  EXPECT_EQ(read(dst), expected);
  EXPECT_EQ(read(src), content);

  r->CodeFile(src.string(), "  ", TPAction::paEncode);  // blank Dest: in place
  EXPECT_EQ(read(src), expected);
  // A second xor with the same key restores the content, so this checks the in-place path for
  // equal names and the round trip together.
  r->CodeFile(src.string(), src.string(), TPAction::paDecode);
  EXPECT_EQ(read(src), content);

  // The recorder has gathered sizes from the earlier calls, so the list is emptied to leave just
  // the single 17-byte chunk of the paCalc run.
  r->chunks.clear();
  r->CodeFile(src.string(), "", TPAction::paCalc);
  EXPECT_EQ(r->chunks, std::vector<int32_t>{static_cast<int32_t>(content.size())});
  EXPECT_EQ(read(src), content);

  EXPECT_THROW(r->CodeFile((dir / "missing").string(), dst.string(), TPAction::paEncode),
               plat::Exception);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kdr
