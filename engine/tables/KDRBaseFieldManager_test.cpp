// Tests of the field manager: record layouts, record comparison, defaults,
// autoincrement values, session last values and the MostUpdated block.
#include "engine/tables/KDRBaseFieldManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRBaseTestUtil.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExpressionServices.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/storage/KDRPage.h"
#include "engine/tables/KDRBTreeTestUtil.h"
#include "engine/tables/KDRDatasetDoublesTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeCode;
using testutil::TTestSession;

TKDRFieldDef* AddField(TKDRFieldDefs& Defs, const char* Name, TKDRAdvancedFieldType Type, int32_t Size = 0) {
  TKDRFieldDef* field = Defs.AddCreated();
  field->SetName(Name);
  // The count already includes the new field, so IDs run from 101. They have to differ, because a
  // session keeps its last autoincrement values by object ID.
  field->SetObjectID(100 + Defs.GetCount());
  field->SetFieldDefDataType(Type, Size);
  return field;
}

// Id integer, Name string(10), Data BLOB, Small smallint.
class KDRFieldManagerLayoutTest : public ::testing::Test {
protected:
  // The manager gets no table, since these tests use only its field list and last values. Offsets
  // and last values are derived from the definitions, so both are set up after Assign.
  KDRFieldManagerLayoutTest() : manager(nullptr) {
    TKDRFieldDefs defs;
    AddField(defs, "Id", aftInteger);
    AddField(defs, "Name", aftString, 10);
    AddField(defs, "Data", aftBlob);
    AddField(defs, "Small", aftSmallint);
    manager.GetFieldDefs()->Assign(defs);
    manager.RecalcFieldOffsets();
    manager.InitLastAutoIncValues();
  }
  // All bytes are zero, which also means that no field is marked null.
  std::vector<uint8_t> MemRecord() const {
    return std::vector<uint8_t>(static_cast<size_t>(manager.GetFieldDefs()->GetMemoryRecordBufferSize()), 0);
  }
  TKDRBaseFieldManager manager;
};

TEST_F(KDRFieldManagerLayoutTest, RecordsConvertBetweenMemoryAndDiskLayout) {
  const TKDRFieldDefs& defs = *manager.GetFieldDefs();
  // One byte of null flags, the integer, ten characters with a terminator, the BLOB's 6-byte and
  // 8-byte references, and the smallint. The fields therefore start at 1, 5, 16 and 30, the
  // offsets used throughout these tests.
  ASSERT_EQ(defs.GetMemoryRecordBufferSize(), 1 + 4 + 11 + 14 + 2);
  // Only the BLOB is shorter on disk, which moves Small from offset 30 to 22.
  ASSERT_EQ(defs.GetDiskRecordBufferSize(), 1 + 4 + 11 + 6 + 2);
  auto mem = MemRecord();
  mem[0] = 0x04;  // Data null, others not
  le::StoreI32(&mem[1], -7);
  // Four bytes, so the terminator is copied along with the text.
  std::memcpy(&mem[5], "abc", 4);
  for (int i = 0; i < 14; ++i) mem[16 + i] = static_cast<uint8_t>(0xA0 + i);  // 6-byte reference, 8-byte cache
  le::StoreI16(&mem[30], 300);
  // The filler differs from zero, so a byte that the conversion fails to write shows up in the
  // comparison.
  std::vector<uint8_t> disk(static_cast<size_t>(defs.GetDiskRecordBufferSize()), 0xEE);
  manager.MemRecordBufferToDiskRecordBuffer(mem.data(), disk.data());
  const std::vector<uint8_t> expectedDisk = testutil::ImageBuilder()
                                                .U8(0x04)
                                                .I32(-7)
                                                .Append({'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0})
                                                .Append({0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5})
                                                .Append({0x2C, 0x01})
                                                .Get();
  EXPECT_EQ(disk, expectedDisk);
  std::vector<uint8_t> back(mem.size(), 0xEE);
  manager.DiskRecordBufferToMemRecordBuffer(disk.data(), back.data());
  for (int i = 6; i < 14; ++i) mem[16 + i] = 0;  // the cache reference does not survive
  EXPECT_EQ(back, mem);
}

TEST_F(KDRFieldManagerLayoutTest, RecordComparisonCountsStaleStringBytesButNotBLOBCacheReferences) {
  auto a = MemRecord(), b = MemRecord();
  std::memcpy(&a[5], "ab", 3);
  std::memcpy(&b[5], "ab", 3);
  EXPECT_TRUE(manager.CompareRecordBuffers(a.data(), b.data()));
  // Name starts at 5 and "ab" ends with its terminator at 7, so byte 9 is invisible to a string
  // reader but still counts.
  b[9] = 'z';  // behind the terminator
  EXPECT_FALSE(manager.CompareRecordBuffers(a.data(), b.data()));
  b[9] = 0;
  // Byte 23 lies behind the reference, which takes bytes 16 to 21; the next change hits byte 21,
  // its last one.
  a[16 + 7] = 1;  // cache reference only
  EXPECT_TRUE(manager.CompareRecordBuffers(a.data(), b.data()));
  a[16 + 5] = 1;  // the BLOB reference itself
  EXPECT_FALSE(manager.CompareRecordBuffers(a.data(), b.data()));
  a[16 + 5] = 0;
  // The field bytes are equal again at this point, so only the flag of Id can make the records
  // differ.
  b[0] = 0x01;  // a null flag
  EXPECT_FALSE(manager.CompareRecordBuffers(a.data(), b.data()));
}

TEST_F(KDRFieldManagerLayoutTest, BlobPresenceAndItsBlockSize) {
  EXPECT_TRUE(manager.BlobFieldsPresent());
  // Field 2 is Data, the only BLOB field, so its block size is the one the method checks.
  manager.GetFieldDefs()->GetDef(2)->SetBLOBBlockSize(0);
  EXPECT_EQ(NativeCode([&] { manager.BlobFieldsPresent(); }), 10421);
  TKDRBaseFieldManager plain(nullptr);
  AddField(*plain.GetFieldDefs(), "Id", aftInteger);
  // Works without offsets being calculated, because only the field types are read.
  EXPECT_FALSE(plain.BlobFieldsPresent());
}

TEST_F(KDRFieldManagerLayoutTest, MetadataRoundTripsAndSetsOffsets) {
  TKDRMemoryStream stream;
  manager.SaveMetadata(stream);
  // Saving leaves the position at the end of the stream, so it is rewound before loading.
  stream.SetPosition(0);
  TKDRBaseFieldManager loaded(nullptr);
  loaded.LoadMetadata(stream);
  ASSERT_EQ(loaded.GetFieldDefs()->GetCount(), 4);
  // The new manager was never told to calculate offsets, so these come from LoadMetadata: 1 + 4 +
  // 11 + 14 = 30 in memory and 1 + 4 + 11 + 6 = 22 on disk.
  EXPECT_EQ(loaded.GetFieldDefs()->GetDef(3)->GetMemoryOffset(), 30);
  EXPECT_EQ(loaded.GetFieldDefs()->GetDef(3)->GetDiskOffset(), 22);
  EXPECT_EQ(loaded.GetLastAutoIncValues().size(), 4u);
}

// An expression with a fixed string result. Being a string, it forces the cast to the field's own
// type, and the recorded argument shows how the field manager asked for the value.
class TStandInExpression : public TKDRBaseExpression {
public:
  explicit TStandInExpression(const char* Text) { FValue.SetAsAnsiString(plat::Utf8ToAnsi(Text)); }
  bool ParseForDefaultValueExpression(const std::u16string&) override { return true; }
  TKDRVariant* GetValue(bool TrueFalseNullLogic) override {
    LastLogic = TrueFalseNullLogic;
    return &FValue;
  }
  void AssignCursor(TKDRCursor*, TKDRAO*, TKDRCursor*) override {}
  void AssignCursorBuffer(uint8_t*, bool) override {}
  bool GetResult() override { return true; }
  bool IsEmpty() const override { return false; }
  void CreateIndexScanConditions(const TKDRIndexDefs*, TKDRScanSearchConditionArray&, int32_t) override {}
  bool ExtendMultiFieldIndexCondition(TKDRScanSearchCondition&, const TKDRIndexDef*) override { return false; }
  void RemoveExtractedNodes(TKDRScanSearchConditionArray&, int32_t, int32_t) override {}
  void AddNode(TKDRExprNode*) override {}
  bool LastLogic = false;

private:
  TKDRVariant FValue;
};

TEST(KDRFieldManager, DefaultsFillTheirFieldsAndClearTheNullFlags) {
  TKDRBaseFieldManager manager(nullptr);
  TKDRFieldDefs& defs = *manager.GetFieldDefs();
  AddField(defs, "Count", aftInteger)->GetDefaultValue()->SetAsInteger(5);
  AddField(defs, "Label", aftString, 4)->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("toolong"));  // cut to "tool"
  AddField(defs, "Wide", aftWideString, 3)->GetDefaultValue()->SetAsWideString(u"abcdef");  // cut to u"abc"
  AddField(defs, "Blob", aftMemo)->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("x"));  // BLOBs take no default
  AddField(defs, "Plain", aftInteger);                                         // no default
  AddField(defs, "Computed", aftLargeint);
  AddField(defs, "Money", aftDouble)->GetDefaultValue()->SetAsInteger(3);  // held in another type
  defs.RecalcFieldOffsets();
  auto expression = std::make_unique<TStandInExpression>("42");
  // The raw pointer is kept because the field takes over ownership below; it stays valid as long
  // as the field definition does.
  TStandInExpression* computed = expression.get();
  TKDRFieldDef* computedField = defs.GetDef(5);
  // The text itself is not evaluated here, but it has to be non-null: a field with a null default
  // is skipped before its expression is looked at.
  computedField->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("SOME EXPRESSION"));
  computedField->FDefaultValueExpr = std::move(expression);

  std::vector<uint8_t> record(static_cast<size_t>(defs.GetMemoryRecordBufferSize()), 0);
  record[0] = 0x7F;  // 7 fields, all null
  TTestSession session;
  manager.ApplyDefaultValuesToRecordBuffer(&session, record.data());
  // 0x18 is bits 3 and 4, the two fields that got no value; the other five bits were cleared.
  EXPECT_EQ(record[0], 0x18);  // Blob and Plain stay null
  EXPECT_EQ(le::LoadI32(&record[defs.GetDef(0)->GetMemoryOffset()]), 5);
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[defs.GetDef(1)->GetMemoryOffset()]), "tool");
  const uint8_t* wide = &record[defs.GetDef(2)->GetMemoryOffset()];
  // The slot is 8 bytes: three characters of two bytes each and a two-byte terminator, written
  // over what would have been the fourth character.
  EXPECT_EQ(std::vector<uint8_t>(wide, wide + 8), (std::vector<uint8_t>{'a', 0, 'b', 0, 'c', 0, 0, 0}));
  EXPECT_EQ(static_cast<int64_t>(le::Load64(&record[defs.GetDef(5)->GetMemoryOffset()])), 42);
  EXPECT_TRUE(computed->LastLogic);
  double money;
  // Copied out because the offset need not be aligned for a double. Without the cast, the bytes of
  // integer 3 would not read back as 3.0.
  std::memcpy(&money, &record[defs.GetDef(6)->GetMemoryOffset()], 8);
  EXPECT_EQ(money, 3.0);
}

class KDRFieldManagerAutoincTest : public ::testing::Test {
protected:
  KDRFieldManagerAutoincTest() : manager(nullptr) {}
  // One autoincrement field of Type and an integer field.
  TKDRFieldDef* Use(TKDRAdvancedFieldType Type) {
    // The counter is field 0 and the plain integer field 1. The definition is returned so that a
    // test can set limits or a start value before calling Start.
    TKDRFieldDef* field = AddField(*manager.GetFieldDefs(), "Counter", Type);
    AddField(*manager.GetFieldDefs(), "Other", aftInteger);
    manager.RecalcFieldOffsets();
    return field;
  }
  // Kept apart from Use because the initial value is read here; one set afterwards would have no
  // effect on the counter.
  void Start() { manager.InitLastAutoIncValues(); }
  std::vector<uint8_t> NullRecord() const {
    std::vector<uint8_t> record(static_cast<size_t>(manager.GetFieldDefs()->GetMemoryRecordBufferSize()), 0);
    // Bits 0 and 1, so both fields start out null.
    record[0] = 0x03;
    return record;
  }
  // Applies the autoincrement values to a record with a null counter, or with Given.
  int64_t Insert(TKDRBaseSession& Session, const int64_t* Given = nullptr) {
    auto record = NullRecord();
    const TKDRFieldDef* field = manager.GetFieldDefs()->GetDef(0);
    // A given value needs its null flag cleared as well, otherwise the manager would replace it
    // with the next counter value.
    if (Given) {
      uint8_t bytes[8];
      le::Store64(bytes, static_cast<uint64_t>(*Given));
      std::memcpy(&record[field->GetMemoryOffset()], bytes, static_cast<size_t>(field->GetMemoryDataSize()));
      KDRSetBit(false, 0, record.data());
    }
    manager.ApplyAutoincsToRecordBuffer(&Session, record.data());
    EXPECT_FALSE(KDRGetBit(0, record.data()));
    // The plain integer field must stay null; only autoincrement fields are filled.
    EXPECT_TRUE(KDRGetBit(1, record.data()));
    // Zeroed first, so for a field narrower than 8 bytes the result holds just the stored bytes.
    uint8_t bytes[8] = {};
    std::memcpy(bytes, &record[field->GetMemoryOffset()], static_cast<size_t>(field->GetMemoryDataSize()));
    return static_cast<int64_t>(le::Load64(bytes));
  }

  TKDRBaseFieldManager manager;
  TTestSession session;
};

TEST_F(KDRFieldManagerAutoincTest, NullFieldsCountOnAndAnExplicitValueRaisesTheCounter) {
  Use(aftAutoInc);
  Start();
  EXPECT_EQ(Insert(session), 1);
  EXPECT_EQ(Insert(session), 2);
  EXPECT_EQ(Insert(session), 3);
  const int64_t ten = 10;
  EXPECT_EQ(Insert(session, &ten), 10);
  EXPECT_EQ(Insert(session), 11);
  const int64_t five = 5;
  EXPECT_EQ(Insert(session, &five), 5);  // a smaller value changes nothing
  EXPECT_EQ(Insert(session), 12);
  // The integer field has an entry too, which keeps the values indexed by field number, and it
  // stays 0.
  EXPECT_EQ(manager.GetLastAutoIncValues()[1], 0);
}

TEST_F(KDRFieldManagerAutoincTest, ASmallintCounterStoresItsLowTwoBytes) {
  Use(aftAutoIncSmallint)->SetAutoincInitialValue(65535);
  Start();
  EXPECT_EQ(Insert(session), 0);  // 65536
  // Only the stored field is cut to two bytes. The counter goes on in 64 bits, so the next insert
  // makes it 65537, stored as 1.
  EXPECT_EQ(manager.GetLastAutoIncValues()[0], 65536);
  EXPECT_EQ(Insert(session), 1);
}

TEST_F(KDRFieldManagerAutoincTest, MaximumWithAndWithoutCycling) {
  TKDRFieldDef* field = Use(aftAutoInc);
  field->SetAutoincMaxValue(3);
  field->SetAutoincMinValue(1);
  field->SetAutoincCycled(true);
  Start();
  std::vector<int64_t> values;
  for (int i = 0; i < 4; ++i) values.push_back(Insert(session));
  // The fourth insert raises 3 to 4, which is past the maximum, so the counter returns to the
  // minimum of 1.
  EXPECT_EQ(values, (std::vector<int64_t>{1, 2, 3, 1}));
  field->SetAutoincCycled(false);
  // Puts the counter back to its initial value; the cycling part left it at 1, and three more
  // inserts would already exceed the maximum.
  Start();
  for (int i = 0; i < 3; ++i) Insert(session);
  EXPECT_EQ(NativeCode([&] { manager.IncrementLastAutoinc(0); }), 20160);
  // The failed call raised the value before it checked the maximum, and the raise is kept.
  EXPECT_EQ(manager.GetLastAutoIncValues()[0], 4);
}

TEST_F(KDRFieldManagerAutoincTest, IncrementZeroCountsAsOneAndFieldNumbersAreChecked) {
  Use(aftAutoIncLargeint)->SetAutoincIncrement(0);
  Start();
  EXPECT_EQ(manager.IncrementLastAutoinc(0), 1);
  EXPECT_EQ(manager.IncrementLastAutoinc(0), 2);
  // Two fields have the numbers 0 and 1, so 2 is the first number outside.
  EXPECT_EQ(NativeCode([&] { manager.IncrementLastAutoinc(2); }), 30402);
  EXPECT_EQ(NativeCode([&] { manager.IncrementLastAutoinc(-1); }), 30402);
  int32_t offset = 0;
  // A count of 1 followed by the 64-bit value 9, both little-endian. Loading it leaves field 1
  // defined but without a last value, so the error is 30403 and not 30402.
  const uint8_t one[] = {1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0};
  manager.LoadMostUpdated(one, sizeof one, offset);  // one value for two fields
  EXPECT_EQ(NativeCode([&] { manager.IncrementLastAutoinc(1); }), 30403);
  // Counting continues from the loaded 9, not from the 2 reached before.
  EXPECT_EQ(manager.IncrementLastAutoinc(0), 10);
}

TEST_F(KDRFieldManagerAutoincTest, LastValuesPerSession) {
  Use(aftAutoInc);
  Start();
  TTestSession other;
  session.SetMultiUser(true);
  // The session has not inserted anything yet, and in multi-user mode the table's own value is not
  // offered instead.
  EXPECT_EQ(NativeCode([&] { manager.GetLastAutoinc(&session, 0); }), 30012);
  other.SetMultiUser(false);
  EXPECT_EQ(manager.GetLastAutoinc(&other, 0), 0);
  EXPECT_EQ(manager.GetLastAutoinc(&other, 1), 0);
  EXPECT_EQ(Insert(session), 1);
  // Both sessions draw from the table's single counter, so the second one gets 2; what each of
  // them remembers is separate.
  EXPECT_EQ(Insert(other), 2);
  EXPECT_EQ(manager.GetLastAutoinc(&session, 0), 1);  // not disturbed by the other session
  EXPECT_EQ(manager.GetLastAutoinc(&other, 0), 2);
  const int64_t twenty = 20;
  // 20 is above the counter's 2, so it becomes the last value of the table and of this session.
  Insert(session, &twenty);
  EXPECT_EQ(manager.GetLastAutoinc(&session, 0), 20);
  TTestSession fresh;
  EXPECT_EQ(manager.GetLastAutoinc(&fresh, 0), 20);  // single-user: the table's last value
}

TEST_F(KDRFieldManagerAutoincTest, MostUpdatedBlockRoundTripsAndRefusesDamage) {
  Use(aftAutoInc)->SetAutoincInitialValue(-5);
  Start();
  Insert(session);
  std::vector<uint8_t> buffer(32, 0xEE);
  // A start other than 0 shows that positions are taken from the offset; the filler bytes before
  // the block are not part of it.
  int32_t offset = 3;
  manager.SaveMostUpdated(buffer.data(), static_cast<int32_t>(buffer.size()), offset);
  // Two fields make a block of 4 + 2 * 8 = 20 bytes.
  EXPECT_EQ(offset, 3 + 4 + 16);
  const std::vector<uint8_t> expected =
      testutil::ImageBuilder().I32(2).I64(-4).I64(0).Get();
  // The initial -5 was raised by one insert to -4; the integer field contributes 0.
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 3, buffer.begin() + 23), expected);
  TKDRBaseFieldManager loaded(nullptr);
  offset = 3;
  // This manager has no fields, so the number of values comes from the block alone.
  loaded.LoadMostUpdated(buffer.data(), static_cast<int32_t>(buffer.size()), offset);
  EXPECT_EQ(offset, 23);
  EXPECT_EQ(loaded.GetLastAutoIncValues(), (std::vector<int64_t>{-4, 0}));
  // Counts that run past the buffer, negative counts, no room for the count.
  offset = 3;
  // With 22 bytes, (22 - 3 - 4) / 8 leaves room for one whole value while the block announces two.
  // The offset stays 3 after the failure, so the next cases read the same place.
  EXPECT_EQ(NativeCode([&] { loaded.LoadMostUpdated(buffer.data(), 22, offset); }), 20164);
  le::StoreI32(&buffer[3], -1);
  EXPECT_EQ(NativeCode([&] { loaded.LoadMostUpdated(buffer.data(), 32, offset); }), 20164);
  le::StoreI32(&buffer[3], 0x10000000);
  // Eight times this count does not fit in 32 bits, so a check by plain multiplication could let
  // it through.
  EXPECT_EQ(NativeCode([&] { loaded.LoadMostUpdated(buffer.data(), 32, offset); }), 20164);
  offset = 30;
  // Two bytes are left behind offset 30, too few for the count itself.
  EXPECT_EQ(NativeCode([&] { loaded.LoadMostUpdated(buffer.data(), 32, offset); }), 20164);
  EXPECT_EQ(offset, 30);
  EXPECT_EQ(NativeCode([&] { manager.SaveMostUpdated(buffer.data(), 32, offset); }), 20164);
  // The refused loads changed nothing, because the checks come before the values are resized.
  EXPECT_EQ(loaded.GetLastAutoIncValues(), (std::vector<int64_t>{-4, 0}));
}

}  // namespace
}  // namespace kdr
