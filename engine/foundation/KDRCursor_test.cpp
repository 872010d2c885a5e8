// The cursor's concrete operations on a stand-in local cursor: field values
// in the record buffer, string garbage, projection, positions, index name,
// ranges and filters; and the registry of the dataset layer's routines.
#include "engine/foundation/KDRCursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/codecs/KDRCompressedBLOB.h"
#include "engine/foundation/KDRBaseTestUtil.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRCursorTestUtil.h"
#include "engine/foundation/KDRMemory.h"
#include "engine/foundation/KDRSessionServices.h"
#include "platform/SysUtils.h"

namespace kdr {
namespace {

using namespace testutil;

// A cursor on Idx integer, Name varchar of 5, Title wide string of 3.
class CursorFixture : public ::testing::Test {
protected:
  // Runs before each test, so every test starts with the same three fields and a fresh all-null
  // record.
  void SetUp() override {
    TKDRFieldDefs fields;
    const struct {
      const char* name;
      TKDRAdvancedFieldType type;
      int32_t size;
    } defs[] = {{"Idx", aftInteger, 0}, {"Name", aftString, 5}, {"Title", aftWideString, 3}};
    for (const auto& d : defs) {
      TKDRFieldDef* def = fields.AddCreated();
      def->SetName(d.name);
      // The size counts characters without the terminator. Name of 5 takes 6 bytes and Title of 3
      // takes 4 two-byte units, 8 bytes.
      def->SetFieldDefDataType(d.type, d.size);
    }
    // The cursor works on its own copies, as fields is gone when SetUp returns.
    Cursor.UseFields(fields);
  }
  uint8_t* Record() { return Cursor.FCurrentRecordBuffer; }
  // Offsets: flags 1 byte, Idx at 1 (4), Name at 5 (6), Title at 11 (8).
  static constexpr int32_t IdxAt = 1, NameAt = 5, TitleAt = 11;

  StandInCursor Cursor;
};

TEST_F(CursorFixture, NewRecordIsAllNull) {
  // 1 flag byte + 4 for Idx + 6 for Name + 8 for Title = 19.
  EXPECT_EQ(Cursor.FRecordBufferSize, 19);
  // Three bits belong to fields; the other five are set as well because the whole byte is filled.
  EXPECT_EQ(Record()[0], 255);
  for (int i = 1; i < 19; ++i) EXPECT_EQ(Record()[i], 0) << i;
}

TEST_F(CursorFixture, GetFieldValue) {
  TKDRVariant value;
  // The null flag decides: a null field gives a null variant of unknown type, not an integer 0.
  Cursor.GetFieldValue(value, 0, true);
  EXPECT_TRUE(value.GetIsNull());
  EXPECT_EQ(value.GetDataType(), bftUnknown);

  const int32_t idx = 1234;
  std::memcpy(Record() + IdxAt, &idx, 4);
  // A set bit means null. Without clearing bit 0 the 1234 just copied would still read as null.
  KDRSetBit(false, 0, Record());
  Cursor.GetFieldValue(value, 0, true);
  EXPECT_EQ(value.GetDataType(), bftSignedInt32);
  EXPECT_EQ(value.GetDataSize(), 4);
  EXPECT_EQ(value.GetPData(), Record() + IdxAt);  // borrowed, not copied
  EXPECT_TRUE(value.GetIsDataLinked());
  EXPECT_EQ(value.GetAsInteger(), 1234);

  std::string message;
  // Fields count from 0, so 3 is one past the last. The third argument decides which error is
  // raised: 20191 with true, 10317 with false.
  EXPECT_EQ(NativeErrorOf([&] { Cursor.GetFieldValue(value, 3, true); }, &message), 20191);
  EXPECT_NE(message.find("Invalid field number - FieldNo = 3, FieldCount = 3"), std::string::npos) << message;
  EXPECT_EQ(NativeErrorOf([&] { Cursor.GetFieldValue(value, 3, false); }), 10317);
}

TEST_F(CursorFixture, SetFieldValue) {
  TKDRVariant value;
  value.SetAsAnsiString(plat::Utf8ToAnsi("12"));
  Cursor.SetFieldValue(value, 0, true);  // cast to the field's integer type
  // Storing a value also clears the field's null flag.
  EXPECT_FALSE(KDRGetBit(0, Record()));
  int32_t idx;
  std::memcpy(&idx, Record() + IdxAt, 4);
  EXPECT_EQ(idx, 12);
  EXPECT_EQ(value.GetDataType(), bftVarchar);  // the caller's value is unchanged

  // A null value sets only the flag.
  TKDRVariant null;
  Cursor.SetFieldValue(null, 0, true);
  EXPECT_TRUE(KDRGetBit(0, Record()));
  std::memcpy(&idx, Record() + IdxAt, 4);
  // The old 12 is still in the bytes after setting null, so the flag must be checked before field
  // bytes are trusted.
  EXPECT_EQ(idx, 12);

  // Another buffer than the current one.
  uint8_t* other = Cursor.AllocateRecordBuffer();
  value.SetAsAnsiString(plat::Utf8ToAnsi("hey"));
  Cursor.SetFieldValue(value, 1, false, other);
  // Four bytes are compared so that the terminator after "hey" is checked too.
  EXPECT_EQ(std::memcmp(other + NameAt, "hey\0", 4), 0);
  EXPECT_FALSE(KDRGetBit(1, other));
  // The write went only to the buffer passed in; Name in the current record is still null.
  EXPECT_TRUE(KDRGetBit(1, Record()));

  value.SetAsAnsiString(plat::Utf8ToAnsi("toolong"));
  // Seven characters do not fit a varchar of 5. The value is refused with an error, not cut.
  EXPECT_EQ(NativeErrorOf([&] { Cursor.SetFieldValue(value, 1, true, other); }), 20056);
  // Both ends of the range 0 to 2 are checked, 5 above and -1 below, and the third argument again
  // selects the code.
  EXPECT_EQ(NativeErrorOf([&] { Cursor.SetFieldValue(value, 5, true); }), 20192);
  EXPECT_EQ(NativeErrorOf([&] { Cursor.SetFieldValue(value, -1, false); }), 20193);
  Cursor.FreeRecordBuffer(other);
  // FreeRecordBuffer takes the pointer by reference and nulls it, so no dangling copy stays in
  // this variable.
  EXPECT_EQ(other, nullptr);
}

TEST_F(CursorFixture, ClearStringFieldsGarbage) {
  uint8_t* r = Record();
  // Fills everything after the flag byte with a recognizable pattern, so a byte that was cleared
  // can be told from one left alone.
  std::memset(r + 1, 0xAB, 18);
  r[0] = 0;  // every field holds a value
  // Three bytes include the terminator, which marks where the garbage begins. The wide title below
  // likewise copies 4 bytes, one character and its terminator.
  std::memcpy(r + NameAt, "ab", 3);
  const char16_t title[] = u"x";
  std::memcpy(r + TitleAt, title, 4);
  Cursor.ClearStringFieldsGarbage(r);
  EXPECT_EQ(r[NameAt], 'a');
  EXPECT_EQ(r[NameAt + 1], 'b');
  // Bytes 2 to 5 cover the terminator and the rest of the 6-byte field.
  for (int i = 2; i < 6; ++i) EXPECT_EQ(r[NameAt + i], 0) << i;
  EXPECT_EQ(r[TitleAt], 'x');
  // Title counts in bytes: 'x' takes bytes 0 and 1, so clearing is checked from byte 2 to the end
  // at 7.
  for (int i = 2; i < 8; ++i) EXPECT_EQ(r[TitleAt + i], 0) << i;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r[IdxAt + i], 0xAB) << i;  // not a string: untouched

  // A null string field is zeroed whole.
  std::memset(r + NameAt, 'z', 6);
  // The 'z' bytes hold no terminator, so zeroing the field here has to follow from the null flag
  // and not from a scan of the text.
  KDRSetBit(true, 1, r);
  Cursor.ClearStringFieldsGarbage(r);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r[NameAt + i], 0) << i;
}

TEST_F(CursorFixture, FieldDataByVisiblePosition) {
  // Visible position 0 is now Title, table field 2, and position 1 is Idx, table field 0.
  Cursor.ApplyProjection({"Title", "Idx"}, {"", ""});
  const int32_t idx = 99;
  Cursor.SetFieldData(1, &idx, Record());
  // Data is set by visible position 1, but the flag that changes is bit 0. Null flags stay
  // numbered by table field.
  EXPECT_FALSE(KDRGetBit(0, Record()));
  int32_t read = 0;
  EXPECT_TRUE(Cursor.GetFieldData(1, &read, Record()));
  EXPECT_EQ(read, 99);
  EXPECT_TRUE(Cursor.GetFieldData(0, nullptr, Record()));  // a null wide string still reads (as zeros)
  std::string message;
  // The limit is the two visible fields, although the table has three. Reading raises 10005 and
  // writing 10006.
  EXPECT_EQ(NativeErrorOf([&] { Cursor.GetFieldData(2, &read, Record()); }, &message), 10005);
  EXPECT_NE(message.find("FieldNo = 2, FieldCount = 2"), std::string::npos) << message;
  EXPECT_EQ(NativeErrorOf([&] { Cursor.SetFieldData(2, &idx, Record()); }), 10006);
  // A null source pointer sets the field to null.
  Cursor.SetFieldData(1, nullptr, Record());
  EXPECT_TRUE(KDRGetBit(0, Record()));
}

TEST_F(CursorFixture, ApplyProjection) {
  // Field names match without regard to case, and one field may appear twice. The second X is
  // taken, so it becomes X_1; an empty alias keeps the field's own name.
  Cursor.ApplyProjection({"Name", "name", "Idx"}, {"X", "X", ""});
  TKDRFieldDefs& visible = *Cursor.GetVisibleFieldDefs();
  ASSERT_EQ(visible.GetCount(), 3);
  EXPECT_EQ(visible.GetDef(0)->GetName(), "X");
  EXPECT_EQ(visible.GetDef(1)->GetName(), "X_1");
  EXPECT_EQ(visible.GetDef(2)->GetName(), "Idx");
  EXPECT_EQ(visible.GetDef(0)->GetFieldNoReference(), 1);
  EXPECT_EQ(visible.GetDef(1)->GetFieldNoReference(), 1);
  EXPECT_EQ(visible.GetDef(2)->GetFieldNoReference(), 0);
  // A projection does not lay out the record again, so both copies of Name read the same bytes at
  // offset 5.
  EXPECT_EQ(visible.GetDef(1)->GetMemoryOffset(), NameAt);  // the table's layout

  // Failures leave the visible fields as they were.
  EXPECT_EQ(NativeErrorOf([&] { Cursor.ApplyProjection({}, {}); }), 10322);
  EXPECT_EQ(NativeErrorOf([&] { Cursor.ApplyProjection({"Idx"}, {}); }), 10321);
  std::string message;
  // Idx is valid and only the second name fails, yet the old list survives. The new list may
  // replace it only after all names are resolved.
  EXPECT_EQ(NativeErrorOf([&] { Cursor.ApplyProjection({"Idx", "Nope"}, {"", ""}); }, &message), 10323);
  EXPECT_NE(message.find("Cannot find field Nope"), std::string::npos) << message;
  EXPECT_EQ(Cursor.GetVisibleFieldDefs()->GetCount(), 3);
  EXPECT_EQ(Cursor.GetVisibleFieldDefs()->GetDef(1)->GetName(), "X_1");
}

TEST_F(CursorFixture, ProjectionAliasesTakeTheFirstFreeSuffix) {
  // X differs from X_1, so neither alias needs a suffix.
  Cursor.ApplyProjection({"Idx", "Idx"}, {"X_1", "X"});
  EXPECT_EQ(Cursor.GetVisibleFieldDefs()->GetDef(1)->GetName(), "X");
  // Name and Title are found although the previous projection showed only Idx, because names are
  // looked up in the table's fields. Aliases clash without regard to case: x becomes x_1, which
  // also blocks X_1, so the third becomes X_2.
  Cursor.ApplyProjection({"Idx", "Name", "Title"}, {"X", "x", "X"});
  TKDRFieldDefs& visible = *Cursor.GetVisibleFieldDefs();
  EXPECT_EQ(visible.GetDef(0)->GetName(), "X");
  EXPECT_EQ(visible.GetDef(1)->GetName(), "x_1");
  EXPECT_EQ(visible.GetDef(2)->GetName(), "X_2");

  // An alias is cut to 255 characters like other names.
  Cursor.ApplyProjection({"Idx"}, {std::string(300, 'a')});
  EXPECT_EQ(Cursor.GetVisibleFieldDefs()->GetDef(0)->GetName(), std::string(255, 'a'));
}

TEST_F(CursorFixture, RenameField) {
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { Cursor.RenameField("Missing", "New"); }, &message), 30345);
  EXPECT_NE(message.find("Field 'Missing' not found"), std::string::npos) << message;
  // NAME clashes with the existing Name because case is ignored, and the failed rename leaves Idx
  // as it was.
  EXPECT_EQ(NativeErrorOf([&] { Cursor.RenameField("Idx", "NAME"); }, &message), 30346);
  EXPECT_NE(message.find("Cannot rename field 'Idx'. Field 'NAME' already exists"), std::string::npos) << message;
  EXPECT_EQ(Cursor.GetFieldDefs()->GetDef(0)->GetName(), "Idx");
  // The old name is found without regard to case, and the new one is cut from 256 to 255
  // characters.
  Cursor.RenameField("idx", std::string(256, 'n'));
  EXPECT_EQ(Cursor.GetFieldDefs()->GetDef(0)->GetName(), std::string(255, 'n'));
  EXPECT_EQ(Cursor.GetVisibleFieldDefs()->GetDef(0)->GetName(), "Idx");  // only the cursor's own list
}

TEST_F(CursorFixture, SavedPositionSurvivesNavigation) {
  Cursor.FirstPosition = false;
  Cursor.LastPosition = true;
  // A negative page number and the largest 16-bit item number show that both survive at full
  // width.
  Cursor.CurrentRecordID = {-70000, 65535};
  TKDRCursorPosition pos = Cursor.SavePosition();
  EXPECT_EQ(KDRMemoryManager->GetMemoryBufferSize(pos.GetBlock()), 8);
  // First flag 0, last flag 1, then -70000 as the four little-endian bytes of FFFEEE90, then 65535
  // as FF FF: 1 + 1 + 4 + 2 = 8 bytes.
  const uint8_t expected[8] = {0, 1, 0x90, 0xEE, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::memcmp(pos.GetBlock(), expected, 8), 0);

  // The record and all three parts of the position are changed now, so what RestorePosition puts
  // back can be told from what it leaves.
  std::memset(Record(), 7, 4);
  Cursor.InternalFirst();
  Cursor.LastPosition = false;
  Cursor.CurrentRecordID = {3, 4};
  Cursor.RestorePosition(pos);
  EXPECT_FALSE(Cursor.FirstPosition);
  EXPECT_TRUE(Cursor.LastPosition);
  EXPECT_EQ(Cursor.CurrentRecordID, (TKDRPageItemID{-70000, 65535}));
  EXPECT_EQ(Record()[3], 7);  // buffers untouched
  // Measured while the position still holds its block, so freeing it must lower the total by
  // exactly 8.
  const int64_t live = KDRMemoryManager->GetTotalMemAllocated();
  Cursor.FreePosition(pos);
  EXPECT_TRUE(pos.IsEmpty());
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), live - 8);
  Cursor.CurrentRecordID = {3, 4};
  Cursor.RestorePosition(pos);  // an empty position restores nothing
  EXPECT_EQ(Cursor.CurrentRecordID, (TKDRPageItemID{3, 4}));
}

TEST_F(CursorFixture, SavedPositionFreesItsBlockWithTheHandle) {
  const int64_t before = KDRMemoryManager->GetTotalMemAllocated();
  {
    TKDRCursorPosition pos = Cursor.SavePosition();
    // The block changes hands without a second allocation. The source is left empty, so only moved
    // frees it at the end of the scope.
    TKDRCursorPosition moved = std::move(pos);
    EXPECT_TRUE(pos.IsEmpty());
    EXPECT_FALSE(moved.IsEmpty());
    EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before + 8);
  }
  EXPECT_EQ(KDRMemoryManager->GetTotalMemAllocated(), before);
}

TEST_F(CursorFixture, Buffers) {
  uint8_t* record = Cursor.AllocateRecordBuffer();
  EXPECT_EQ(KDRMemoryManager->GetMemoryBufferSize(record), Cursor.FRecordBufferSize);
  // Allocation only zeroes the buffer, flags included. Its fields do not read as null until the
  // record is initialized.
  for (int i = 0; i < Cursor.FRecordBufferSize; ++i) EXPECT_EQ(record[i], 0) << i;
  uint8_t* key = Cursor.AllocateKeyRecordBuffer();
  EXPECT_EQ(KDRMemoryManager->GetMemoryBufferSize(key), Cursor.FKeyBufferSize);
  const int calls = Cursor.InitRecordCalls;
  Cursor.InternalInitKeyBuffer(key);
  // The key buffer is set up through one call of InternalInitRecord, so it gets the same all-null
  // layout as a record.
  EXPECT_EQ(Cursor.InitRecordCalls, calls + 1);
  EXPECT_EQ(key[0], 255);
  EXPECT_EQ(key[1], 0);
  Cursor.FreeRecordBuffer(record);
  Cursor.FreeRecordBuffer(key);
  EXPECT_EQ(record, nullptr);
  EXPECT_EQ(key, nullptr);
}

TEST_F(CursorFixture, IndexName) {
  TKDRIndexDef* def = Cursor.GetIndexDefs()->AddCreated();
  def->SetName("IX_Name");
  def->SetObjectID(33);
  // The name is matched without regard to case and the definition's object id is taken over as
  // FIndexID.
  Cursor.SetIndexName("ix_name");
  EXPECT_EQ(Cursor.FIndexID, 33);
  EXPECT_TRUE(Cursor.IsIndexApplied());
  // An unknown name raises no error: it is kept as given, but the id falls back to -1 and no index
  // counts as applied.
  Cursor.SetIndexName("Other");
  EXPECT_EQ(Cursor.GetIndexName(), "Other");
  EXPECT_EQ(Cursor.FIndexID, -1);
  EXPECT_FALSE(Cursor.IsIndexApplied());
  Cursor.SetIndexName("");
  EXPECT_EQ(Cursor.FIndexID, -1);
}

TEST_F(CursorFixture, RangesFiltersAndBitmap) {
  EXPECT_FALSE(Cursor.IsViewRestricted());
  // The table layer's routine clears the bitmap; only its address matters here.
  alignas(8) unsigned char bitmapStorage[8];
  auto* bitmap = reinterpret_cast<TKDRRecordBitmap*>(bitmapStorage);
  int cleared = 0;
  // The registered routine is shared by all cursors. It captures this test's locals by reference,
  // so it has to be removed before they go away.
  KDRRegisterRecordBitmapClear([&](TKDRRecordBitmap& b) {
    EXPECT_EQ(&b, bitmap);
    ++cleared;
  });
  Cursor.DisableRecordBitmap();
  EXPECT_EQ(cleared, 0);  // no bitmap yet
  Cursor.FRecordBitmap = bitmap;

  uint8_t start[19] = {}, end[19] = {};
  Cursor.ApplyRange(start, end, 1, 2, true, false);
  EXPECT_EQ(cleared, 1);
  // The cursor keeps the caller's pointers and does not copy the keys, so both buffers must live
  // as long as the range is applied.
  EXPECT_EQ(Cursor.FRangeStartBuffer, start);
  EXPECT_EQ(Cursor.FRangeEndKeyFieldCount, 2);
  EXPECT_TRUE(Cursor.FRangeStartExclusive);
  EXPECT_FALSE(Cursor.FRangeEndExclusive);
  EXPECT_TRUE(Cursor.IsRangeApplied());
  EXPECT_TRUE(Cursor.IsViewRestricted());
  Cursor.ResetRange();
  // Both applying and resetting a range clear the bitmap, since either one changes which records
  // are in view.
  EXPECT_EQ(cleared, 2);
  EXPECT_FALSE(Cursor.IsRangeApplied());

  // A callback alone makes the cursor filtered; no expression is needed.
  Cursor.FilterRecord = [](uint8_t*, TKDRBaseDataSet*) { return true; };
  EXPECT_TRUE(Cursor.IsFilterApplied());
  Cursor.FilterRecord = nullptr;
  std::vector<std::string> names{"Idx"};
  // Stores a count of 1, which is enough to make the view restricted with neither range nor filter
  // in place.
  Cursor.ApplyDistinct(&names, &names, &names);
  EXPECT_TRUE(Cursor.IsDistinctApplied());
  EXPECT_TRUE(Cursor.IsViewRestricted());
  // The cursor belongs to the fixture and outlives bitmapStorage, so it must let go of the address
  // first.
  Cursor.FRecordBitmap = nullptr;
  KDRRegisterRecordBitmapClear(nullptr);
}

TEST_F(CursorFixture, SQLFilterIsBoundToTheCursor) {
  auto filter = std::make_unique<StandInExpression>();
  // Ownership moves into the cursor below; this pointer only observes and is not used once the
  // filter is replaced.
  StandInExpression* expr = filter.get();
  StandInCursor parent;
  Cursor.SetSQLFilter(std::move(filter), nullptr, &parent);
  // Setting the filter binds it at once, to this cursor for its own fields and to the parent
  // passed along.
  EXPECT_EQ(expr->BoundCursor, &Cursor);
  EXPECT_EQ(expr->BoundParentCursor, &parent);
  EXPECT_TRUE(Cursor.IsFilterApplied());
  Cursor.SetSQLFilter(nullptr, nullptr, nullptr);
  EXPECT_FALSE(Cursor.IsFilterApplied());
}

TEST(KDRNavigationInfo, InitialRequest) {
  TKDRNavigationInfo info;
  EXPECT_EQ(info.GetRecordMode, grmCurrent);
  EXPECT_EQ(info.IndexID, -1);
  EXPECT_EQ(info.RecordID, (TKDRPageItemID{-1, 0}));
  EXPECT_EQ(info.RecordBuffer, nullptr);
  EXPECT_EQ(info.GetRecordResult, grrOK);
  // Pins the numeric values of the enumerators, so inserting or reordering one fails here.
  EXPECT_EQ(static_cast<int>(grmPrior), 2);
  EXPECT_EQ(static_cast<int>(grrError), 3);
  EXPECT_EQ(static_cast<int>(bomReadWrite), 2);
}

// --- the dataset layer's routines ---------------------------------------------

class DatasetServices : public ::testing::Test {
protected:
  // The registration is global, so it is emptied after each test and cannot leak into the next.
  void TearDown() override { KDRRegisterDatasetServices({}); }
};

TEST_F(DatasetServices, WithoutADatasetLayerNothingIsMade) {
  KDRRegisterDatasetServices({});
  // A missing routine raises an exception; callers never get a null cursor or stream from it.
  EXPECT_THROW(KDRCreateLocalCursor(), plat::Exception);
  EXPECT_THROW(KDRCreateLocalBLOBStream(nullptr, nullptr, bomRead, 0), plat::Exception);
  TKDRIndexDef index;
  TKDRConstraintDefs constraints;
  EXPECT_THROW(AddConstraintDefFromIndexDef(index, constraints), plat::Exception);
}

TEST_F(DatasetServices, RegisteredRoutinesAreCalled) {
  // The record index reads a table through a fresh local cursor.
  KDRRegisterDatasetServices({[] { return std::make_unique<StandInCursor>(); },
                              nullptr,
                              [](const TKDRIndexDef& IndexDef, TKDRConstraintDefs& ConstraintDefs) -> TKDRConstraintDef* {
                                // Null is a valid answer here, meaning the index needs no
                                // constraint. It is passed through to the caller, unlike a missing
                                // routine.
                                if (!IndexDef.GetPrimary()) return nullptr;
                                TKDRConstraintDefPrimary* key = ConstraintDefs.AddPK();
                                key->SetName("C_PK");
                                return key;
                              }});
  std::unique_ptr<TKDRBaseLocalCursor> cursor = KDRCreateLocalCursor();
  ASSERT_NE(cursor, nullptr);
  EXPECT_FALSE(cursor->FIsOpen);
  EXPECT_EQ(cursor->FIndexID, -1);
  // The null table data is fine for this cursor, which ignores the argument and only marks itself
  // open.
  cursor->OpenTable(nullptr);
  EXPECT_TRUE(cursor->FIsOpen);
  EXPECT_EQ(cursor->GetRecordBuffer(grmNext), grrEOF);

  TKDRIndexDef index;
  TKDRConstraintDefs constraints;
  EXPECT_EQ(AddConstraintDefFromIndexDef(index, constraints), nullptr);
  index.SetPrimary(true);
  TKDRConstraintDef* made = AddConstraintDefFromIndexDef(index, constraints);
  ASSERT_EQ(constraints.GetCount(), 1);
  // The routine returns the very object the list holds, so the caller must not free it.
  EXPECT_EQ(made, constraints.GetDef(0));
  // Each routine is checked on its own: the stream routine was registered as null, so it throws
  // although the other two work.
  EXPECT_THROW(KDRCreateLocalBLOBStream(nullptr, cursor.get(), bomRead, 0), plat::Exception);
}

}  // namespace
}  // namespace kdr
