// KDRCopyTFieldValue between fields of two datasets: the rules by type pair,
// the graphic header, nulls, failures that pass unchanged, and BLOBs copied
// block by block.
#include "engine/dataset/KDRFieldCopy.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/dataset/KDRDBTestDataSet.h"

namespace {

using namespace plat;
using plat::testing::TVectorDataSet;
using plat::testing::TVectorStream;

// Copies fields between two in-memory datasets with the same columns, so a test can pair any two
// types by column name. Each dataset has one appended record, whose fields start null and are
// written directly. S and D reach the source and destination fields, and Copy runs the function
// under test between them.
class FieldCopyTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (TVectorDataSet* d : {&Src, &Dst}) {
      d->Columns().Add("I", ftInteger);
      d->Columns().Add("S", ftString, 20);
      d->Columns().Add("W", ftWideString, 20);
      d->Columns().Add("L", ftLargeint);
      d->Columns().Add("F", ftFloat);
      d->Columns().Add("VB", ftVarBytes, 8);
      d->Columns().Add("BL", ftBlob);
      d->Columns().Add("M", ftMemo);
      d->Columns().Add("WM", ftWideMemo);
    }
    Src.Open();
    Src.Append();
    Dst.Open();
    Dst.Append();
  }
  void Copy(const char* From, const char* To) { kdr::KDRCopyTFieldValue(*Src.FieldByName(From), *Dst.FieldByName(To)); }
  TField& S(const char* Name) { return *Src.FieldByName(Name); }
  TField& D(const char* Name) { return *Dst.FieldByName(Name); }

  TVectorDataSet Src, Dst;
};

TEST_F(FieldCopyTest, ValuesMoveByTheRuleOfTheirTypePair) {
  S("I").SetAsInteger(42);
  S("S").SetAsString("17");
  S("W").SetAsWideString(u"\u00E9t\u00E9");
  // Needs more than 32 bits, so the copy from L to L would lose it if it went through the integer
  // value.
  S("L").SetAsLargeInt(INT64_C(1) << 40);
  S("F").SetAsFloat(2.5);
  S("M").SetAsString("memo");
  S("WM").SetAsWideString(u"wide memo");
  S("BL").SetAsBytes({'a', 0, 'b', 0});

  EXPECT_FALSE(S("WM").IsNull());
  EXPECT_EQ(S("WM").GetAsWideString(), u"wide memo");
  Copy("I", "S");
  EXPECT_EQ(D("S").GetAsString(), "42");
  Copy("S", "I");
  EXPECT_EQ(D("I").GetAsInteger(), 17);
  Copy("L", "L");
  EXPECT_EQ(D("L").GetAsLargeInt(), INT64_C(1) << 40);
  Copy("I", "L");  // a large-integer destination takes the 32-bit value
  EXPECT_EQ(D("L").GetAsLargeInt(), 42);
  Copy("F", "L");  // through the 32-bit value, rounded half to even
  EXPECT_EQ(D("L").GetAsLargeInt(), 2);
  // Three UTF-16 units give six bytes, low byte first.
  Copy("W", "BL");  // UTF-16 bytes, no terminator
  EXPECT_EQ(D("BL").GetAsBytes(), (TBytes{0xE9, 0, 't', 0, 0xE9, 0}));
  Copy("BL", "W");  // BLOB bytes read as UTF-16
  EXPECT_EQ(D("W").GetAsWideString(), u"ab");
  Copy("WM", "S");
  EXPECT_EQ(D("S").GetAsString(), "wide memo");
  // Goes through the text, not the streams: copied raw, the four bytes of "memo" would be read as
  // two UTF-16 units.
  Copy("M", "WM");
  EXPECT_EQ(D("WM").GetAsWideString(), u"memo");
  // The wide memo source is handled before the BLOB pair, so the narrow memo receives converted
  // text and not UTF-16 bytes.
  Copy("WM", "M");
  EXPECT_EQ(D("M").GetAsString(), "wide memo");
  Copy("M", "BL");
  EXPECT_EQ(D("BL").GetAsString(), "memo");
}

TEST_F(FieldCopyTest, NullSourceClearsTheDestination) {
  // The source fields are never set here and stay null; the destination is filled first so that
  // clearing it can be seen.
  for (const char* Name : {"I", "S", "W", "L", "F", "VB", "BL", "M", "WM"}) {
    if (D(Name).IsBlob()) D(Name).SetAsString("x");
    else if (std::string(Name) == "VB") D(Name).SetAsBytes({1});
    else D(Name).SetAsString("1");
    ASSERT_FALSE(D(Name).IsNull()) << Name;
    Copy(Name, Name);
    EXPECT_TRUE(D(Name).IsNull()) << Name;
  }
}

TEST_F(FieldCopyTest, FailuresOfTheFieldsPassUnchanged) {
  S("L").SetAsLargeInt(INT64_C(1) << 40);
  EXPECT_THROW(Copy("L", "I"), EDatabaseError);  // out of the integer's range
  S("S").SetAsString("seventeen");
  EXPECT_THROW(Copy("S", "I"), EDatabaseError);
}

TEST_F(FieldCopyTest, GraphicHeaderIsDroppedOnlyWhenItsSizeMatches) {
  const TBytes Body = {1, 2, 3, 4, 5};
  auto WithHeader = [&](uint32_t Size) {
    // Count 1 and type 0x0100, both low byte first; the loop below adds the size in the same
    // order.
    TBytes b = {1, 0, 0, 1};
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(Size >> (8 * i)));
    b.insert(b.end(), Body.begin(), Body.end());
    return b;
  };
  // The value has 13 bytes, and 5 + 8 = 13, so the header is recognised and its 8 bytes are
  // skipped.
  S("BL").SetAsBytes(WithHeader(5));
  Copy("BL", "BL");
  EXPECT_EQ(D("BL").GetAsBytes(), Body);
  // 6 + 8 = 14 does not match the 13 bytes present, so the whole value is kept as data.
  S("BL").SetAsBytes(WithHeader(6));
  Copy("BL", "BL");
  EXPECT_EQ(D("BL").GetAsBytes(), WithHeader(6));
  S("BL").SetAsBytes({1, 0, 0, 1});  // shorter than a header
  Copy("BL", "BL");
  EXPECT_EQ(D("BL").GetAsBytes(), (TBytes{1, 0, 0, 1}));
}

TEST_F(FieldCopyTest, VarBytesAreWrittenOnlyWhenTheyDiffer) {
  int Changes = 0;
  D("VB").OnChange = [&](TField*) { ++Changes; };
  S("VB").SetAsBytes({7, 8, 9});
  Copy("VB", "VB");
  EXPECT_EQ(D("VB").GetAsBytes(), (TBytes{7, 8, 9}));
  EXPECT_EQ(Changes, 1);
  // Both sides now hold the same bytes, so the copy skips the write and OnChange does not fire
  // again.
  Copy("VB", "VB");
  EXPECT_EQ(Changes, 1);
}

TEST_F(FieldCopyTest, BlobsMoveInBlocks) {
  // 196731 bytes: three full blocks of 65536 and a last one of 123. The pattern starts with 3 and
  // 10, which is no header count of 1, so nothing is skipped.
  std::vector<uint8_t> Big(3 * kdr::KDRFieldCopyBlockSize + 123);
  for (size_t i = 0; i < Big.size(); ++i) Big[i] = uint8_t(i * 7 + 3);
  S("BL").SetAsBytes(Big);

  // The destination's stream records the largest single write.
  std::vector<uint8_t> Written;
  int32_t LargestWrite = 0;
  class Recorder : public TVectorStream {
  public:
    Recorder(std::vector<uint8_t>& Data, int32_t& Largest) : TVectorStream(Data), FLargest(Largest) {}
    using TVectorStream::Write;
    int32_t Write(const void* Buffer, int32_t Count) override {
      FLargest = std::max(FLargest, Count);
      return TVectorStream::Write(Buffer, Count);
    }

  private:
    // A reference, because the copy destroys its stream before the test reads the result.
    int32_t& FLargest;
  };
  // Only the destination gets the recorder; the source is still read through its own stream.
  Dst.BlobStreamFactory = [&](TVectorDataSet&, TField*, TBlobStreamMode) {
    return std::make_unique<Recorder>(Written, LargestWrite);
  };
  Copy("BL", "BL");
  EXPECT_EQ(Written, Big);
  // A full block as the largest write shows that the value never went out in one piece.
  EXPECT_EQ(LargestWrite, kdr::KDRFieldCopyBlockSize);
}

}  // namespace
