// Tests of the SQL data-type table, its lookups and predicates, type sizes and value copies.
#include "engine/foundation/KDRTypes.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRTestUtil.h"

namespace kdr {
namespace {

// Runs Fn and returns the engine error it raised (code and message).
template <typename Fn>
std::pair<int32_t, std::string> EngineError(Fn fn) {
  // The preset text gives the pair a readable message for a callback that raises nothing, so a
  // failed comparison shows "no error" rather than an empty string.
  std::string message = "no error";
  const int32_t code = testutil::NativeErrorOf(fn, &message);
  return {code, message};
}

// Row positions are pinned as well as contents because several rows share a type and the lookups
// settle such ties by order. Moving a row can therefore change a lookup result without changing
// the table's size.
TEST(KDRTypes, TableHasItsRowsInOrder) {
  ASSERT_EQ(SQLFieldTypes.size(), 62u);
  EXPECT_EQ(SQLFieldTypes[0].SqlName, "CHAR");
  EXPECT_EQ(SQLFieldTypes[32].SqlName, "FLOAT");
  EXPECT_EQ(SQLFieldTypes[33].FieldType, plat::ftBCD);
  EXPECT_EQ(SQLFieldTypes[61].SqlName, "GUID");
  EXPECT_EQ(SQLFieldTypes[61].BaseFieldType, bftChar);
  // Every advanced type but aftUnknown has a row, and each row's base type is
  // the one its advanced type stands for.
  std::set<int> advanced;
  // The set drops repeats: 62 rows leave 36 distinct advanced types, so 26 rows repeat a type that
  // another row already has.
  for (const TSQLFieldType& row : SQLFieldTypes) {
    advanced.insert(row.AdvancedFieldType);
    EXPECT_EQ(AdvancedToBaseFieldType(row.AdvancedFieldType), row.BaseFieldType) << row.SqlName;
  }
  EXPECT_EQ(advanced.size(), 36u);
  EXPECT_EQ(advanced.count(aftUnknown), 0u);
}

// The expected values cover three directions of lookup: by advanced type, by base type and by
// platform type. A type missing from the table gives "Unknown" in the first two, while the third
// raises an error, which the next test checks.
TEST(KDRTypes, LookupsTakeTheFirstMatchingRow) {
  struct Case {
    TKDRAdvancedFieldType Advanced;
    TKDRBaseFieldType Base;
    plat::TFieldType Field;
    const char* Name;
  };
  // Advanced type -> base, platform type and name.
  const Case cases[] = {
      {aftUnknown, bftUnknown, plat::ftUnknown, "Unknown"},
      {aftChar, bftChar, plat::ftFixedChar, "CHAR"},
      {aftString, bftVarchar, plat::ftString, "STRING"},
      {aftWideString, bftWideVarchar, plat::ftWideString, "WIDESTRING"},
      {aftByte, bftUnsignedInt8, plat::ftWord, "BYTE"},
      {aftCardinal, bftUnsignedInt32, plat::ftLargeint, "CARDINAL"},
      {aftAutoIncLargeint, bftSignedInt64, plat::ftLargeint, "AUTOINCLARGEINT"},
      {aftDouble, bftDouble, plat::ftFloat, "FLOAT"},
      {aftTimeStamp, bftDateTime, plat::ftTimeStamp, "TIMESTAMP"},
      {aftBlob, bftBlob, plat::ftBlob, "BLOB"},
      {aftMemo, bftClob, plat::ftMemo, "MEMO"},
      {aftGuid, bftChar, plat::ftGuid, "GUID"},
      {static_cast<TKDRAdvancedFieldType>(37), bftUnknown, plat::ftUnknown, "Unknown"},
  };
  // Code 37 lies just past the last advanced type and must give the same answers as aftUnknown,
  // without an exception.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(AdvancedToBaseFieldType(c.Advanced), c.Base);
    EXPECT_EQ(AdvancedToFieldType(c.Advanced), c.Field);
    EXPECT_EQ(GetAdvancedFieldTypeName(c.Advanced), c.Name);
  }

  // Base type -> advanced type and name: the autoincrement, GUID and second
  // FLOAT/BLOB rows never win.
  const std::pair<TKDRBaseFieldType, std::pair<TKDRAdvancedFieldType, const char*>> bases[] = {
      {bftUnknown, {aftUnknown, "Unknown"}},   {bftChar, {aftChar, "CHAR"}},
      {bftWideVarchar, {aftWideString, "WIDESTRING"}}, {bftSignedInt32, {aftInteger, "INTEGER"}},
      {bftSignedInt8, {aftShortint, "SHORTINT"}}, {bftUnsignedInt32, {aftCardinal, "CARDINAL"}},
      {bftDouble, {aftDouble, "FLOAT"}},       {bftExtended, {aftExtended, "EXTENDED"}},
      {bftLogical, {aftBoolean, "LOGICAL"}},   {bftDateTime, {aftDateTime, "DATETIME"}},
      {bftBlob, {aftBlob, "BLOB"}},            {bftClob, {aftMemo, "MEMO"}},
      {bftWideClob, {aftWideMemo, "WIDEMEMO"}}, {bftVarBytes, {aftVarBytes, "VARBYTES"}},
      {bftBFile, {aftUnknown, "Unknown"}},
  };
  // bftBFile has no row of its own, so it falls back to aftUnknown just as bftUnknown does.
  // bftChar shows the tie rule: row 61 (GUID) has that base type too, yet the earlier CHAR row
  // supplies the answer.
  for (const auto& [base, expected] : bases) {
    SCOPED_TRACE(expected.second);
    EXPECT_EQ(BaseToAdvancedFieldType(base), expected.first);
    EXPECT_EQ(GetBaseFieldTypeName(base), expected.second);
  }

  // Platform type -> advanced type.
  const std::pair<plat::TFieldType, TKDRAdvancedFieldType> fields[] = {
      {plat::ftFixedChar, aftChar},  {plat::ftString, aftString},    {plat::ftWideString, aftWideChar},
      {plat::ftSmallint, aftSmallint}, {plat::ftWord, aftWord},      {plat::ftLargeint, aftLargeint},
      {plat::ftAutoInc, aftAutoInc}, {plat::ftFloat, aftDouble},     {plat::ftBCD, aftDouble},
      {plat::ftBoolean, aftBoolean}, {plat::ftTimeStamp, aftTimeStamp}, {plat::ftOraClob, aftBlob},
      {plat::ftGraphic, aftGraphic}, {plat::ftFmtMemo, aftFormattedMemo}, {plat::ftGuid, aftGuid},
  };
  // Going to a platform type and back need not return the starting type. For example,
  // aftWideString gives plat::ftWideString, which comes back as aftWideChar, and aftCardinal gives
  // plat::ftLargeint, which comes back as aftLargeint.
  for (const auto& [field, advanced] : fields) EXPECT_EQ(FieldTypeToAdvancedFieldType(field), advanced) << field;
}

TEST(KDRTypes, PlatformTypeWithoutRowFails) {
  // The message carries the platform type's ordinal, 32 for ftVariant, since there is no row to
  // take a name from.
  auto [code, message] = EngineError([] { FieldTypeToAdvancedFieldType(plat::ftVariant); });
  EXPECT_EQ(code, 30289);
  EXPECT_EQ(message, "Unknown DataType: '32' - Native error: 30289");
  EXPECT_EQ(EngineError([] { FieldTypeToAdvancedFieldType(plat::ftUnknown); }).first, 30289);
  EXPECT_EQ(EngineError([] { FieldTypeToAdvancedFieldType(plat::ftFixedWideChar); }).first, 30289);
}

// Each predicate is tried on every code from 0 to 25, so a type wrongly let in fails the test just
// like one left out. Codes 0, 21, 23, 24 and 25 belong to none of the sets.
TEST(KDRTypes, BasePredicates) {
  // Members of each set, by type code 0 to 25.
  const std::pair<bool (*)(TKDRBaseFieldType), std::set<int>> predicates[] = {
      {IsStringFieldType, {1, 2, 3, 4}},
      {IsWideStringFieldType, {2, 4}},
      {IsBlobFieldType, {18, 19, 20}},
      {IsNumericFieldType, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 22}},
      {IsDateTimeFieldType, {15, 16, 17}},
  };
  for (const auto& [predicate, members] : predicates)
    for (int t = 0; t <= 25; ++t)
      EXPECT_EQ(predicate(static_cast<TKDRBaseFieldType>(t)), members.count(t) == 1) << "type " << t;
}

TEST(KDRTypes, AdvancedPredicates) {
  std::set<int> comparable;
  // Codes 1 to 28 are comparable without a gap, then 33 to 35 are added. That leaves out 0, 29 to
  // 32 and 36, so the blob types split: 31 and 32 are not comparable, 33 to 35 are.
  for (int t = 1; t <= 28; ++t) comparable.insert(t);
  comparable.insert({33, 34, 35});
  const std::pair<bool (*)(TKDRAdvancedFieldType), std::set<int>> predicates[] = {
      {IsStringAdvancedFieldType, {aftChar, aftString, aftWideChar, aftWideString, aftGuid}},
      {IsWideStringAdvancedFieldType, {aftWideChar, aftWideString}},
      {IsBlobAdvancedFieldType, {31, 32, 33, 34, 35}},
      {IsBytesAdvancedFieldType, {aftBytes, aftVarBytes}},
      {IsAutoincAdvancedFieldType, {12, 13, 14, 15, 16, 17, 18, 19}},
      {IsNumericAdvancedFieldType, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 24}},
      {IsDateTimeAdvancedFieldType, {aftDate, aftTime, aftDateTime, aftTimeStamp}},
      {IsSizedAdvancedFieldType, {aftChar, aftString, aftWideChar, aftWideString, aftBytes, aftVarBytes}},
      {IsComparableAdvancedFieldType, comparable},
  };
  int index = 0;
  // aftGuid counts as a string type but not as a sized one, so code that handles declared lengths
  // can't use the string predicate in place of the sized one.
  for (const auto& [predicate, members] : predicates) {
    for (int t = 0; t <= 36; ++t)
      EXPECT_EQ(predicate(static_cast<TKDRAdvancedFieldType>(t)), members.count(t) == 1)
          << "predicate " << index << " type " << t;
    // A function pointer prints as a bare address, so this counter is what identifies the failing
    // predicate in the output.
    ++index;
  }
}

TEST(KDRTypes, DataTypeSizes) {
  struct Case {
    TKDRBaseFieldType Type;
    int32_t Size;
    int32_t Expected;
  };
  // Text and byte types reserve one element beyond the declared size: bftChar 10 gives 10 + 1 = 11
  // and bftWideVarchar 10 gives (10 + 1) * 2 = 22. Fixed types ignore the declared size
  // altogether, so bftSignedInt8 with 99 is still 1 and bftSignedInt32 with -5 is still 4.
  const Case cases[] = {
      {bftChar, 10, 11},          {bftVarchar, 0, 1},        {bftWideChar, 0, 2},
      {bftWideVarchar, 10, 22},   {bftBytes, 16, 17},        {bftVarBytes, 0, 1},
      {bftSignedInt8, 99, 1},     {bftSignedInt16, 0, 2},    {bftSignedInt32, 0, 4},
      {bftSignedInt64, 0, 8},     {bftUnsignedInt8, 0, 1},   {bftUnsignedInt16, 0, 2},
      {bftUnsignedInt32, 0, 4},   {bftSingle, 0, 4},         {bftDouble, 0, 8},
      {bftExtended, 0, 8},        {bftDate, 0, 4},           {bftTime, 0, 4},
      {bftDateTime, 0, 8},        {bftBlob, 0, 14},          {bftClob, 0, 14},
      {bftWideClob, 0, 14},       {bftLogical, 0, 2},        {bftCurrency, 0, 8},
      {bftSignedInt32, -5, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(GetDataTypeSize(c.Type, c.Size), c.Expected) << int(c.Type);
}

TEST(KDRTypes, SizeOfTypeWithoutStorageFails) {
  auto [code, message] = EngineError([] { GetDataTypeSize(bftUnknown, 0); });
  EXPECT_EQ(code, 30050);
  EXPECT_EQ(message, "Unknown DataType: 'Unknown' - Native error: 30050");
  EXPECT_EQ(EngineError([] { GetDataTypeSize(bftBFile, 0); }).second,
            "Unknown DataType: 'Unknown' - Native error: 30050");
  // 200 is no type code at all, and it must end in the same error as the known types without
  // storage.
  EXPECT_EQ(EngineError([] { GetDataTypeSize(static_cast<TKDRBaseFieldType>(200), 0); }).first, 30050);
  // A declared size that gives no width is refused, never wrapped around.
  EXPECT_EQ(EngineError([] { GetDataTypeSize(bftVarchar, -1); }).second,
            "Unknown DataType: 'STRING(-1)' - Native error: 30050");
  // The width would be (1,500,000,000 + 1) * 2 = 3,000,000,002 bytes, which doesn't fit in an
  // int32_t.
  EXPECT_EQ(EngineError([] { GetDataTypeSize(bftWideChar, 1'500'000'000); }).first, 30050);
  EXPECT_EQ(EngineError([] { GetDataTypeSize(bftBytes, 2'147'483'647); }).first, 30050);
  // This is the largest size accepted for bytes: adding one gives exactly the int32_t maximum. The
  // line before asks for one more and is refused.
  EXPECT_EQ(GetDataTypeSize(bftBytes, 2'147'483'646), 2'147'483'647);
}

// A copy made by CopyValueToNewMemory, freed at the end of the test.
struct TCopy {
  // Both fields are outputs of CopyValueToNewMemory. Size starts at -1, which no copy can have, so
  // a size that was never set would show up.
  void* Buffer = nullptr;
  int32_t Size = -1;
  TCopy(TKDRBaseFieldType type, const void* source) { CopyValueToNewMemory(type, source, Buffer, Size); }
  ~TCopy() {
    if (Buffer) KDRMemoryManager->FreeAndNillMem(Buffer);
  }
  // The length is passed explicitly so that zero bytes, terminators included, stay part of the
  // compared string.
  std::string Bytes() const { return std::string(static_cast<const char*>(Buffer), Size); }
};

TEST(KDRTypes, CopyValueToNewMemory) {
  // Totals are compared with this starting figure, so memory that was already allocated before the
  // test doesn't matter.
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  {
    TCopy text(bftVarchar, "abc");
    EXPECT_EQ(text.Size, 4);
    EXPECT_EQ(text.Bytes(), std::string("abc\0", 4));
    EXPECT_EQ(KDRMemoryManager->GetMemoryBufferSize(text.Buffer), 4);
    TCopy empty(bftChar, "");
    EXPECT_EQ(empty.Bytes(), std::string(1, '\0'));

    // Wide text at an odd address.
    alignas(2) char raw[9] = {'x', 'h', 0, 'i', 0, 0, 0, 'z', 'z'};
    // raw is aligned to 2, so raw + 1 is odd. From there the text reads h, i and a two-byte zero,
    // 6 bytes in all, and the trailing z bytes must not be copied.
    TCopy wide(bftWideVarchar, raw + 1);
    EXPECT_EQ(wide.Size, 6);
    EXPECT_EQ(wide.Bytes(), std::string("h\0i\0\0\0", 6));

    // The number needs more than 32 bits, so a copy cut to four bytes would be noticed.
    const int64_t number = -0x123456789;
    TCopy big(bftSignedInt64, &number);
    EXPECT_EQ(big.Bytes(), std::string(reinterpret_cast<const char*>(&number), 8));
    // The sized byte types copy GetDataTypeSize(type, 0) = 1 byte.
    TCopy bytes(bftVarBytes, "\x7Fxyz");
    EXPECT_EQ(bytes.Bytes(), "\x7F");
    // All five copies are still alive here, so the total must have grown by exactly their sizes,
    // 20 bytes, with no overhead counted.
    EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before + 4 + 1 + 6 + 8 + 1);
  }
  // The inner block has ended and the TCopy destructors have run, so a buffer left behind would
  // show as a difference.
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
}

TEST(KDRTypes, CopyOfTypeWithoutSizeGivesNoBuffer) {
  for (TKDRBaseFieldType type : {bftUnknown, bftBFile}) {
    // The outputs start with values that can't be mistaken for the result, which proves that the
    // call resets them. GetDataTypeSize raises 30050 for these same two types, but the copy must
    // not let that out.
    void* buffer = reinterpret_cast<void*>(1);
    int32_t size = -1;
    EXPECT_NO_THROW(CopyValueToNewMemory(type, "abc", buffer, size));
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(size, 0);
  }
}

}  // namespace
}  // namespace kdr
