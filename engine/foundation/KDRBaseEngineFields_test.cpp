// The record field routines over a memory record buffer: null flags, the
// widened forms of four types, and the fields that read when null.
#include "engine/foundation/KDRBaseEngineFields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/foundation/KDRBaseTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// Fields 0..10: Shortint, Cardinal, Single, Extended, Integer, String(4),
// WideString(2), Bytes(3), Blob, Memo, Guid.
class RecordFields : public ::testing::Test {
protected:
  void SetUp() override {
    const struct {
      TKDRAdvancedFieldType type;
      int32_t size;
    } defs[] = {{aftShortint, 0}, {aftCardinal, 0}, {aftSingle, 0},   {aftExtended, 0},
                {aftInteger, 0},  {aftString, 4},   {aftWideString, 2}, {aftBytes, 3},
                {aftBlob, 0},     {aftMemo, 0},     {aftGuid, 38}};
    for (const auto& d : defs) Fields.AddCreated()->SetFieldDefDataType(d.type, d.size);
    // Must follow the last SetFieldDefDataType and come before the record is sized, since both the
    // buffer size and At depend on the computed layout.
    Fields.RecalcFieldOffsets();
    Record.assign(static_cast<size_t>(Fields.GetMemoryRecordBufferSize()), 0);
    // Eleven fields need eleven flag bits, hence two bytes; the five spare bits of the second byte
    // are set as well.
    std::memset(Record.data(), 255, 2);  // every field null
  }
  uint8_t* At(int32_t FieldNo) { return Record.data() + Fields.GetDef(FieldNo)->GetMemoryOffset(); }
  // Works out the flag position by hand instead of calling the library's bit routine, so the tests
  // check the layout independently: field 10 is byte 1, bit 2.
  bool IsNull(int32_t FieldNo) const { return (Record[FieldNo / 8] >> (FieldNo % 8)) & 1; }

  TKDRFieldDefs Fields;
  std::vector<uint8_t> Record;
};

TEST_F(RecordFields, NullFlagOfFieldTenIsBitTwoOfByteOne) {
  // Clears the spare bits too, so that the whole-byte comparisons below see only what the calls
  // change.
  Record[0] = Record[1] = 0;
  // 38 characters and the terminator. The text starts with a brace, not a zero byte, so it counts
  // as a value although its digits are all 0.
  const char guid[39] = "{00000000-0000-0000-0000-000000000000}";
  SetRecordFieldData(10, Fields, guid, Record.data());
  EXPECT_EQ(Record[1], 0);
  SetRecordFieldData(10, Fields, nullptr, Record.data());
  EXPECT_EQ(Record[0], 0);
  // 10 = 8 + 2, so the flag is 1 << 2 in the second byte, and the first byte stays 0.
  EXPECT_EQ(Record[1], 0x04);
}

TEST_F(RecordFields, WidenedForms) {
  const int16_t shortint = -5;
  SetRecordFieldData(0, Fields, &shortint, Record.data());
  EXPECT_EQ(static_cast<int8_t>(*At(0)), -5);
  // Above the signed 32-bit maximum of 2147483647: a sign-extending read would return -294967296.
  const int64_t cardinal = 4000000000;
  SetRecordFieldData(1, Fields, &cardinal, Record.data());
  const double single = 0.1;
  SetRecordFieldData(2, Fields, &single, Record.data());
  // Far outside the float range, so it comes back intact only if this type is never narrowed.
  const double extended = -2.5e300;
  SetRecordFieldData(3, Fields, &extended, Record.data());

  int16_t s = 0;
  int64_t c = 0;
  double f = 0, e = 0;
  EXPECT_TRUE(GetRecordFieldData(0, Fields, &s, Record.data()));
  EXPECT_TRUE(GetRecordFieldData(1, Fields, &c, Record.data()));
  EXPECT_TRUE(GetRecordFieldData(2, Fields, &f, Record.data()));
  EXPECT_TRUE(GetRecordFieldData(3, Fields, &e, Record.data()));
  EXPECT_EQ(s, -5);
  EXPECT_EQ(c, 4000000000);
  EXPECT_EQ(f, static_cast<double>(0.1f));  // the nearest float, widened
  EXPECT_EQ(e, -2.5e300);
  // SetUp left these flags set, so each store must have cleared its own.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(IsNull(i)) << i;

  // Beyond the float range a single becomes the infinity of its sign.
  const double huge = 1e300;
  SetRecordFieldData(2, Fields, &huge, Record.data());
  GetRecordFieldData(2, Fields, &f, Record.data());
  EXPECT_EQ(f, std::numeric_limits<double>::infinity());
  // Exactly the largest float is still in range: it takes the plain cast and comes back unchanged,
  // not as infinity.
  const double largest = std::numeric_limits<float>::max();
  SetRecordFieldData(2, Fields, &largest, Record.data());
  GetRecordFieldData(2, Fields, &f, Record.data());
  EXPECT_EQ(f, largest);
}

TEST_F(RecordFields, NullFieldsThatReadAsZeros) {
  uint8_t buffer[16];
  // A marker value that shows which bytes a call wrote and which it left alone.
  std::memset(buffer, 0xCC, sizeof buffer);
  EXPECT_FALSE(GetRecordFieldData(4, Fields, buffer, Record.data()));  // null integer: no data
  EXPECT_EQ(buffer[0], 0xCC);
  // String(4) has a five-byte slot. Filling it with letters while the flag stays set shows that
  // the zeros read below don't come from the record.
  std::memset(At(5), 'q', 5);
  EXPECT_TRUE(GetRecordFieldData(5, Fields, buffer, Record.data()));  // null string: zeros
  for (int i = 0; i < 5; ++i) EXPECT_EQ(buffer[i], 0) << i;
  // The sixth byte keeps its marker, so zeroing stops at the end of the slot.
  EXPECT_EQ(buffer[5], 0xCC);
  // With a nil Buffer the call only answers whether there is data, and a null bytes field says
  // yes.
  EXPECT_TRUE(GetRecordFieldData(7, Fields, nullptr, Record.data()));  // null bytes field
  EXPECT_TRUE(GetRecordFieldData(8, Fields, buffer, Record.data()));   // BLOB: nothing copied
  EXPECT_EQ(buffer[5], 0xCC);
  // A memo is a BLOB type too, but it isn't among those that read when null, so the null flag
  // decides.
  EXPECT_FALSE(GetRecordFieldData(9, Fields, nullptr, Record.data()));  // null memo: no data
}

TEST_F(RecordFields, EmptyTextMakesTheFieldNull) {
  // The caller's buffer holds the field's whole slot.
  const char text[5] = "ab";
  SetRecordFieldData(5, Fields, text, Record.data());
  EXPECT_FALSE(IsNull(5));
  // Three bytes take in the terminator, which was copied along with the rest of the slot.
  EXPECT_EQ(std::memcmp(At(5), "ab\0", 3), 0);
  const char empty[5] = "";
  SetRecordFieldData(5, Fields, empty, Record.data());
  EXPECT_TRUE(IsNull(5));
  // The text from the first store is still there: only the flag marks the field as null.
  EXPECT_EQ(std::memcmp(At(5), "ab\0", 3), 0);  // bytes untouched

  const char16_t wide[3] = u"hi";
  SetRecordFieldData(6, Fields, wide, Record.data());
  EXPECT_FALSE(IsNull(6));
  // Only the first unit counts, so the x behind it doesn't make this a value.
  const char16_t emptyWide[3] = {0, u'x', 0};
  SetRecordFieldData(6, Fields, emptyWide, Record.data());
  EXPECT_TRUE(IsNull(6));

  // A zero first byte of a number is a value.
  const int32_t zero = 0;
  // The empty check applies to character types alone; all four bytes here are zero and the integer
  // is still stored as 0.
  SetRecordFieldData(4, Fields, &zero, Record.data());
  EXPECT_FALSE(IsNull(4));
}

TEST_F(RecordFields, Errors) {
  std::string message;
  int32_t value = 0;
  // With eleven fields the last valid number is 10, so 11 is the first one past the end.
  EXPECT_EQ(NativeErrorOf([&] { GetRecordFieldData(11, Fields, &value, Record.data()); }, &message), 10000);
  EXPECT_NE(message.find("Invalid field number - FieldNo = 11, FieldCount = 11"), std::string::npos) << message;
  EXPECT_EQ(NativeErrorOf([&] { GetRecordFieldData(-1, Fields, &value, Record.data()); }), 10000);
  // Field 0 is valid, so the nil record is the only thing wrong with this call.
  EXPECT_EQ(NativeErrorOf([&] { GetRecordFieldData(0, Fields, &value, nullptr); }), 10003);
  // The same bad number as in the first check, but the writing routine reports it under its own
  // code.
  EXPECT_EQ(NativeErrorOf([&] { SetRecordFieldData(11, Fields, &value, Record.data()); }), 10004);
}

}  // namespace
}  // namespace kdr
