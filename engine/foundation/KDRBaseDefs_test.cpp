// Index and constraint definitions: initial values, copying, the stored byte
// form, and loading truncated or damaged definitions.
#include "engine/foundation/KDRBaseDefs.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/foundation/KDRBaseTestUtil.h"
#include "platform/SysUtils.h"

namespace kdr {
namespace {

using namespace testutil;

// An index on Owner (descending, case-insensitive) and Idx.
std::unique_ptr<TKDRIndexDef> OwnerIdxIndex() {
  // Builds the object whose stored form is OwnerIdxIndexImage, so a changed value here needs the
  // same change there. The second column passes "ASC" and an empty text, which both give false
  // because they are not the exact words "DESC" and "NO_CASE".
  auto def = std::make_unique<TKDRIndexDef>();
  def->SetName("IX_Owner");
  def->SetObjectID(41);
  def->SetUnique(true);
  def->SetRootPageNo(300);
  def->AssignByNames({"Owner", "Idx"}, {"DESC", "ASC"}, {"NO_CASE", ""});
  return def;
}

Bytes OwnerIdxIndexImage() {
  // The image has 46 bytes: 13 for the head, 3 for type and flags, 8 for column count and root
  // page, then 12 and 10 for the two columns. Flags set through the setters are stored as 255, not
  // 1. The 20 in each column is the MaxIndexedSize that AssignByNames gives. The cut positions in
  // IndexDefTruncatedOrDamaged count into this layout.
  return ImageBuilder()
      .Head("IX_Owner", 41)
      .U8(0)    // itBTree
      .U8(255)  // unique
      .U8(0)    // not primary
      .I32(2)
      .I32(300)
      .U8(5).Chars("Owner").U8(255).U8(255).I32(20)
      .U8(3).Chars("Idx").U8(0).U8(0).I32(20)
      .Get();
}

template <class Def>
Bytes Save(const Def& def) {
  // Saves through the virtual SaveToStream, so a definition held by a base class pointer still
  // writes the form of its real class.
  TKDRMemoryStream stream;
  def.SaveToStream(stream);
  return StreamBytes(stream);
}

// Loads Image into a new Def, saves it again and expects the same bytes.
template <class Def>
std::unique_ptr<Def> LoadAndCheckResave(const Bytes& Image) {
  TKDRMemoryStream stream;
  FillStream(stream, Image);
  auto def = std::make_unique<Def>();
  def->LoadFromStream(stream);
  // The position must end exactly behind the image. A load that stops early or reads too far would
  // put whatever follows in the same stream out of step, which comparing the resaved bytes alone
  // would not show.
  EXPECT_EQ(stream.GetPosition(), static_cast<int64_t>(Image.size()));
  EXPECT_EQ(Save(*def), Image);
  return def;
}

// Every proper prefix of Image fails to load with an engine error.
template <class Def>
void ExpectEveryTruncationFails(const Bytes& Image) {
  // The loop stops before the full size because the whole image is valid. Each prefix gets a new
  // stream and a new definition, so nothing read by an earlier, longer-lived object can hide a
  // missing part.
  for (size_t n = 0; n < Image.size(); ++n) {
    TKDRMemoryStream stream;
    FillStream(stream, Bytes(Image.begin(), Image.begin() + static_cast<std::ptrdiff_t>(n)));
    Def def;
    EXPECT_NE(NativeErrorOf([&] { def.LoadFromStream(stream); }), -1) << "prefix of " << n << " bytes";
  }
}

TEST(KDRBaseDefs, InitialValues) {
  // Index and NOT NULL definitions start with ObjectID 0, whereas UNIQUE and PRIMARY KEY keep the
  // -1 of the base class. The ObjectID is part of the stored head, so changing a starting value
  // also changes the bytes of a definition saved without an id.
  TKDRIndexDef index;
  EXPECT_EQ(index.GetObjectID(), 0);
  EXPECT_EQ(index.GetSchemaID(), 0);
  EXPECT_EQ(index.GetRootPageNo(), -1);
  EXPECT_EQ(index.GetSessionID(), -1);
  EXPECT_EQ(index.GetColumnCount(), 0);
  EXPECT_EQ(index.GetIndexType(), itBTree);

  TKDRConstraintDefNotNull notNull;
  EXPECT_EQ(notNull.GetObjectID(), 0);
  EXPECT_EQ(notNull.GetConstraintType(), ctNotNull);
  TKDRConstraintDefUnique unique;
  EXPECT_EQ(unique.GetObjectID(), -1);
  EXPECT_EQ(unique.GetSchemaID(), -1);
  EXPECT_EQ(unique.GetConstraintType(), ctUnique);
  TKDRConstraintDefPrimary primary;
  EXPECT_EQ(primary.GetObjectID(), -1);
  EXPECT_EQ(primary.GetConstraintType(), ctPK);
}

TEST(KDRBaseDefs, NameIsShortString) {
  TKDRIndexDef def;
  def.SetName(std::string(300, 'x'));
  EXPECT_EQ(def.GetName(), std::string(255, 'x'));
  // The literal takes 7 bytes in UTF-8, so a size of 5 shows that the name is held in the code
  // page. The limit of 255 therefore counts ANSI characters and not UTF-8 bytes.
  def.SetName("Größe");  // two characters outside ASCII, one byte each in the code page
  EXPECT_EQ(def.GetAnsiName().size(), 5u);
  EXPECT_EQ(def.GetName(), "Größe");
}

TEST(KDRBaseDefs, IndexDefGoldenImageAndResave) {
  EXPECT_EQ(Save(*OwnerIdxIndex()), OwnerIdxIndexImage());
  auto loaded = LoadAndCheckResave<TKDRIndexDef>(OwnerIdxIndexImage());
  EXPECT_EQ(loaded->GetName(), "IX_Owner");
  EXPECT_EQ(loaded->GetObjectID(), 41);
  ASSERT_EQ(loaded->GetColumnCount(), 2);
  EXPECT_EQ(loaded->GetIndexColumn(0)->GetFieldName(), "Owner");
  EXPECT_TRUE(loaded->GetIndexColumn(0)->GetDescending());
  EXPECT_TRUE(loaded->GetIndexColumn(0)->GetCaseInsensitive());
  EXPECT_FALSE(loaded->GetIndexColumn(1)->GetDescending());
  EXPECT_EQ(loaded->GetRootPageNo(), 300);
}

TEST(KDRBaseDefs, IndexDefKeepsFlagBytesAsRead) {
  // Flags written by another writer as 1 and 7 come back unchanged.
  const Bytes image = ImageBuilder()
                          .Head("I", 5)
                          .U8(1)  // itAnotherOne
                          .U8(1)
                          .U8(7)
                          .I32(1)
                          .I32(-1)
                          .U8(1).Chars("a").U8(1).U8(2).I32(0)
                          .Get();
  auto def = LoadAndCheckResave<TKDRIndexDef>(image);
  EXPECT_TRUE(def->GetUnique());
  EXPECT_TRUE(def->GetPrimary());
  EXPECT_EQ(def->FPrimary, 7);
  EXPECT_EQ(def->GetIndexColumn(0)->FCaseInsensitive, 2);
  // Assign has to copy the raw flag bytes. Going through the getters and setters would turn the
  // stored 1, 7 and 2 into 255, and the copy would no longer save to the same image.
  TKDRIndexDef copy;
  copy.Assign(*def);
  EXPECT_EQ(Save(copy), image);
}

TEST(KDRBaseDefs, IndexDefLoadClearsTemporaryAndKeepsSessionState) {
  TKDRMemoryStream stream;
  FillStream(stream, OwnerIdxIndexImage());
  TKDRIndexDef def;
  def.SetTemporary(true);
  def.SetSessionID(3);
  def.SetTableState(77);
  def.SetNeedRebuild(true);
  // Three columns are in place before a two-column image is loaded, so the count of 2 at the end
  // proves that loading replaces the old columns and does not append to them or leave the third
  // behind.
  def.AssignByNames({"x", "y", "z"}, {"", "", ""}, {"", "", ""});
  def.LoadFromStream(stream);
  EXPECT_FALSE(def.GetTemporary());
  EXPECT_EQ(def.GetSessionID(), 3);
  EXPECT_EQ(def.GetTableState(), 77);
  EXPECT_TRUE(def.GetNeedRebuild());
  EXPECT_EQ(def.GetColumnCount(), 2);
}

TEST(KDRBaseDefs, IndexDefAssignCopiesEverything) {
  auto source = OwnerIdxIndex();
  source->SetSchemaName("main");
  source->SetSchemaID(9);
  source->SetTemporary(true);
  source->SetSessionID(4);
  source->SetTableState(12);
  source->SetNeedRebuild(true);
  TKDRIndexDef copy;
  // The copy starts with more columns than the source, so Assign must also drop the surplus one.
  // The saved bytes cover only the streamed members; Temporary, SessionID, TableState, NeedRebuild
  // and the schema are checked one by one below because they never reach the stream.
  copy.AssignByNames({"a", "b", "c"}, {"", "", ""}, {"", "", ""});
  copy.Assign(*source);
  EXPECT_EQ(Save(copy), OwnerIdxIndexImage());
  EXPECT_EQ(copy.GetSchemaName(), "main");
  EXPECT_EQ(copy.GetSchemaID(), 9);
  EXPECT_TRUE(copy.GetTemporary());
  EXPECT_EQ(copy.GetSessionID(), 4);
  EXPECT_EQ(copy.GetTableState(), 12);
  EXPECT_TRUE(copy.GetNeedRebuild());
  // The copy owns columns of its own.
  source->GetIndexColumn(0)->SetFieldName("Changed");
  // A copy that shared its column objects with the source would show "Changed" here.
  EXPECT_EQ(copy.GetIndexColumn(0)->GetFieldName(), "Owner");

  TKDRConstraintDefNotNull other;
  EXPECT_THROW(copy.Assign(other), plat::EInvalidCast);
}

TEST(KDRBaseDefs, AssignByNames) {
  TKDRIndexDef def;
  // The texts are compared exactly: "desc" and "no_case" count as false just like "ASC", "CASE" or
  // an empty text. Hence column 0 is only case-insensitive, column 1 only descending, and the last
  // two are neither.
  def.AssignByNames({"A", "B", "C", "D"}, {"desc", "DESC", "ASC", ""}, {"NO_CASE", "no_case", "CASE", ""});
  ASSERT_EQ(def.GetColumnCount(), 4);
  const bool descending[] = {false, true, false, false};
  const bool caseInsensitive[] = {true, false, false, false};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(def.GetIndexColumn(i)->GetDescending(), descending[i]) << i;
    EXPECT_EQ(def.GetIndexColumn(i)->GetCaseInsensitive(), caseInsensitive[i]) << i;
    EXPECT_EQ(def.GetIndexColumn(i)->GetMaxIndexedSize(), 20) << i;
  }

  std::string message;
  // The first call has two field names but one sort direction. The second has matching directions
  // and fails on the case list instead, which gives the other code.
  EXPECT_EQ(NativeErrorOf([&] { def.AssignByNames({"X", "Y"}, {"ASC"}, {"", ""}); }, &message), 10278);
  EXPECT_NE(message.find("Error - different list lengths. L1 = 2, L2 = 1"), std::string::npos) << message;
  EXPECT_EQ(NativeErrorOf([&] { def.AssignByNames({"X"}, {"ASC"}, {"", ""}); }), 10279);
  // Both lengths are checked before the old columns are touched, so after two failed calls the
  // four columns from the start are still there.
  EXPECT_EQ(def.GetColumnCount(), 4);
  EXPECT_EQ(def.GetIndexColumn(0)->GetFieldName(), "A");
}

TEST(KDRBaseDefs, IndexColumnCountAndPositions) {
  TKDRIndexDef def;
  def.SetColumnCount(3);
  def.GetIndexColumn(2)->SetFieldName("c");
  // Shrinking to 1 frees the column named "c". Growing again creates new objects, so index 2 comes
  // back with an empty name and not with its former content.
  def.SetColumnCount(1);
  def.SetColumnCount(3);
  EXPECT_EQ(def.GetIndexColumn(2)->GetFieldName(), "");  // a fresh column
  // Valid positions run from 0 to count - 1, so with three columns index 3 is the first one
  // outside.
  EXPECT_THROW(def.GetIndexColumn(3), plat::EListError);
  EXPECT_THROW(def.GetIndexColumn(-1), plat::EListError);
}

TEST(KDRBaseDefs, IndexDefTruncatedOrDamaged) {
  ExpectEveryTruncationFails<TKDRIndexDef>(OwnerIdxIndexImage());

  // The cuts follow the layout of the image. 0, 3 and 9 fall in the name length, name and id of
  // the head; 13 to 16 stand before type, unique flag, primary flag and column count. The smallest
  // column takes 7 bytes (empty name, two flags, size), so two columns and the root page need 18
  // bytes behind the count that ends at 20. A cut at 37 is thus refused at the count, while 38
  // passes and fails later, inside the name "Idx".
  const struct {
    size_t cut;  // image bytes kept
    int32_t code;
  } cuts[] = {{0, 10166},  {3, 10167},  {9, 10169},  {13, 10349}, {14, 10350}, {15, 10351}, {16, 10352},
              // Until both columns could still follow, the column count is refused.
              {20, 10352}, {30, 10352}, {37, 10352},
              {38, 10359}, {40, 10360}, {41, 10361}, {42, 20168}};
  for (const auto& c : cuts) {
    TKDRMemoryStream stream;
    // The reference keeps the returned temporary alive to the end of the loop body, so both
    // iterators below point into the same image.
    const Bytes& image = OwnerIdxIndexImage();
    FillStream(stream, Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.cut)));
    TKDRIndexDef def;
    EXPECT_EQ(NativeErrorOf([&] { def.LoadFromStream(stream); }), c.code) << "cut " << c.cut;
  }

  // Column counts that the rest of the stream cannot hold.
  for (int32_t count : {-1, 3, 0x7fffffff}) {
    // One empty column of 7 bytes follows the root page. A count of 3 would need 21 bytes, -1 is
    // negative, and 0x7fffffff times 7 no longer fits in 32 bits. The count has to be refused
    // before it is used to create columns.
    Bytes image = ImageBuilder().Head("I", 1).U8(0).U8(0).U8(0).I32(count).I32(-1).U8(0).U8(0).U8(0).I32(0).Get();
    TKDRMemoryStream stream;
    FillStream(stream, image);
    TKDRIndexDef def;
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { def.LoadFromStream(stream); }, &message), 10352) << count;
    EXPECT_NE(message.find("invalid column count"), std::string::npos) << message;
  }
}

TEST(KDRBaseDefs, IndexColumnNameMustFitItsLengthByte) {
  TKDRIndexDef def;
  def.AssignByNames({std::string(255, 'n')}, {""}, {""});
  auto loaded = LoadAndCheckResave<TKDRIndexDef>(Save(def));
  EXPECT_EQ(loaded->GetIndexColumn(0)->GetFieldName(), std::string(255, 'n'));

  // Unlike the short string names, a column's field name is held uncut, so 256 characters get as
  // far as saving. There they are refused, as the length byte can say no more than 255.
  def.AssignByNames({std::string(256, 'n')}, {""}, {""});
  TKDRMemoryStream stream;
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { def.SaveToStream(stream); }, &message), 10354);
  EXPECT_NE(message.find("too long to be stored: 256 characters, at most 255"), std::string::npos) << message;
  // The column is the last part of the form, yet the stream stays empty: names are checked before
  // the head is written, so a failed save leaves no half definition behind.
  EXPECT_EQ(stream.GetSize(), 0);
}

// The NOT NULL form of the example: table "data", column "Name", no schema.
Bytes NotNullImage() {
  // Names carry two counts, first n + 1 and then n: an empty schema name is stored as 1, 0 and
  // "data" as 5, 4 and its characters. Loading compares the two.
  return ImageBuilder()
      .Head("NN_Name", 17)
      .I32(0)   // schema object id
      .I32(3)   // table object id
      .I32(8)   // column object id
      .U8(1).U8(0)
      .U8(5).U8(4).Chars("data")
      .U8(5).U8(4).Chars("Name")
      .Get();
}

TEST(KDRBaseDefs, NotNullGoldenImage) {
  TKDRConstraintDefNotNull def;
  def.SetName("NN_Name");
  def.SetObjectID(17);
  // The third argument sets SchemaName, which is never streamed. The stored schema name comes from
  // TableSchemaName, which SetNames leaves alone; it is still empty here and gives the bytes 1, 0.
  def.SetNames("Name", "data", "");
  def.FTableObjectID = 3;
  def.FColumnObjectID = 8;
  EXPECT_EQ(Save(def), NotNullImage());

  auto loaded = LoadAndCheckResave<TKDRConstraintDefNotNull>(NotNullImage());
  EXPECT_EQ(loaded->GetTableName(), "data");
  EXPECT_EQ(loaded->GetColumnName(), "Name");
  EXPECT_EQ(loaded->GetTableSchemaName(), "");
  EXPECT_EQ(loaded->FColumnObjectID, 8);

  TKDRConstraintDefNotNull copy;
  copy.Assign(*loaded);
  EXPECT_EQ(Save(copy), NotNullImage());
  TKDRConstraintDefUnique unique;
  EXPECT_THROW(copy.Assign(unique), plat::EInvalidCast);
}

TEST(KDRBaseDefs, NotNullSetNamesCutsAndKeepsTableSchemaName) {
  TKDRConstraintDefNotNull def;
  def.SetTableSchemaName("kept");
  def.SetNames(std::string(300, 'c'), std::string(256, 't'), std::string(400, 's'));
  EXPECT_EQ(def.GetColumnName(), std::string(255, 'c'));
  EXPECT_EQ(def.GetTableName(), std::string(255, 't'));
  EXPECT_EQ(def.GetSchemaName(), std::string(255, 's'));
  EXPECT_EQ(def.GetTableSchemaName(), "kept");
}

TEST(KDRBaseDefs, NotNullNameOf255CharactersIsRefused) {
  // 254 characters round-trip in the one-byte count form.
  TKDRConstraintDefNotNull def;
  def.SetNames(std::string(254, 'c'), "t", "");
  auto loaded = LoadAndCheckResave<TKDRConstraintDefNotNull>(Save(def));
  EXPECT_EQ(loaded->GetColumnName(), std::string(254, 'c'));

  // 255 would wrap the count byte to 0; nothing is written.
  const struct {
    std::function<void(TKDRConstraintDefNotNull&)> set;
    int32_t code;
  } cases[] = {
      {[](TKDRConstraintDefNotNull& d) { d.SetTableSchemaName(std::string(255, 's')); }, 10243},
      {[](TKDRConstraintDefNotNull& d) { d.SetTableName(std::string(255, 't')); }, 10245},
      {[](TKDRConstraintDefNotNull& d) { d.SetColumnName(std::string(300, 'c')); }, 10247},
  };
  for (const auto& c : cases) {
    TKDRConstraintDefNotNull longName;
    c.set(longName);
    TKDRMemoryStream stream;
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { longName.SaveToStream(stream); }, &message), c.code);
    EXPECT_NE(message.find("too long to be stored: 255 characters, at most 254"), std::string::npos) << message;
    EXPECT_EQ(stream.GetSize(), 0);
  }
}

TEST(KDRBaseDefs, NotNullTruncatedOrDamaged) {
  ExpectEveryTruncationFails<TKDRConstraintDefNotNull>(NotNullImage());

  const Bytes good = NotNullImage();
  // The table name's count stands at offset 26 and its length byte at 27. The undamaged pair is 5,
  // 4. The damages break the rule count = length + 1 from either side: counts 0 and 4 against
  // length 4, and lengths 3 and 200 against count 5. A length of 200 would also run past the end
  // of the 38-byte image.
  const size_t tableCount = 12 + 12 + 2;  // head, three ids, schema name
  const struct {
    size_t offset;
    uint8_t value;
  } damages[] = {{tableCount, 0}, {tableCount, 4}, {tableCount + 1, 3}, {tableCount + 1, 200}};
  for (const auto& d : damages) {
    Bytes image = good;
    image[d.offset] = d.value;
    TKDRMemoryStream stream;
    FillStream(stream, image);
    TKDRConstraintDefNotNull def;
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { def.LoadFromStream(stream); }, &message), 10255) << d.offset << " " << int(d.value);
    EXPECT_NE(message.find("Damaged name"), std::string::npos) << message;
  }
}

// The UNIQUE form of the example: table "data", index "IX_Name" on Name.
Bytes UniqueImage() {
  // This form uses four-byte counts of n + 1, so an empty name takes 5 bytes and names of the full
  // 255 characters fit. The image has 73 bytes, the last 13 of them for its one column.
  return ImageBuilder()
      .Head("C_Unique$Name", 21)
      .I32(0)   // schema object id
      .I32(3)   // table object id
      .I32(41)  // index object id
      .I32(1).U8(0)
      .I32(5).U8(4).Chars("data")
      .I32(8).U8(7).Chars("IX_Name")
      .I32(1)
      .I32(8).I32(5).U8(4).Chars("Name")
      .Get();
}

// Takes and returns a pointer to the UNIQUE class so that a primary key can be filled by the same
// code. The table's schema name and schema id are left at their defaults, empty and 0, as
// UniqueImage expects.
std::unique_ptr<TKDRConstraintDefUnique> MakeUnique(std::unique_ptr<TKDRConstraintDefUnique> def) {
  def->SetName("C_Unique$Name");
  def->SetObjectID(21);
  def->SetTableName("data");
  def->FTableObjectID = 3;
  def->SetIndexName("IX_Name");
  def->FIndexObjectID = 41;
  def->Columns.push_back({KDRToShortString("Name"), 8});
  return def;
}

TEST(KDRBaseDefs, UniqueAndPrimaryGoldenImage) {
  EXPECT_EQ(Save(*MakeUnique(std::make_unique<TKDRConstraintDefUnique>())), UniqueImage());
  // The primary key has the same form; the list's type byte tells them apart.
  EXPECT_EQ(Save(*MakeUnique(std::make_unique<TKDRConstraintDefPrimary>())), UniqueImage());

  // The image does not hold the constraint type. It stays ctPK because the constructor of the
  // loaded class set it, so a reader must create the right class before loading.
  auto loaded = LoadAndCheckResave<TKDRConstraintDefPrimary>(UniqueImage());
  EXPECT_EQ(loaded->GetConstraintType(), ctPK);
  EXPECT_EQ(loaded->GetIndexName(), "IX_Name");
  ASSERT_EQ(loaded->Columns.size(), 1u);
  EXPECT_EQ(loaded->Columns[0].ColumnObjectID, 8);

  // A primary key is accepted as the source because its class derives from UNIQUE. The three
  // columns set beforehand must give way to the single one of the source.
  TKDRConstraintDefUnique copy;
  copy.Columns.resize(3);
  copy.Assign(*loaded);
  EXPECT_EQ(Save(copy), UniqueImage());
  EXPECT_EQ(copy.GetConstraintType(), ctPK);  // Assign copies the constraint type
}

TEST(KDRBaseDefs, UniqueNamesUpTo255CharactersRoundTrip) {
  TKDRConstraintDefUnique def;
  def.SetTableName(std::string(255, 't'));
  // Columns is a plain list, so names put into it directly bypass the cut to 255 that the setters
  // make. The 256-character name below reaches SaveToStream in this way.
  def.Columns.push_back({plat::AnsiString(255, plat::ToAnsiChar('c')), 1});
  auto loaded = LoadAndCheckResave<TKDRConstraintDefUnique>(Save(def));
  EXPECT_EQ(loaded->GetTableName(), std::string(255, 't'));

  def.Columns.push_back({plat::AnsiString(256, plat::ToAnsiChar('c')), 2});
  TKDRMemoryStream stream;
  // The first column would fit and the second does not, yet nothing is written. The names of all
  // columns are therefore checked before the first byte goes out.
  EXPECT_EQ(NativeErrorOf([&] { def.SaveToStream(stream); }), 30321);
  EXPECT_EQ(stream.GetSize(), 0);
}

TEST(KDRBaseDefs, UniqueTruncatedOrDamaged) {
  ExpectEveryTruncationFails<TKDRConstraintDefUnique>(UniqueImage());

  // The column count stands at offset 56. Behind it and the column's object id, at 64, stands the
  // count of the column name.
  const size_t columnCount = 18 + 12 + 5 + 9 + 12;  // head, ids, three names
  const size_t nameCount = columnCount + 4 + 4;
  // A column takes at least 9 bytes and 13 follow the count, so even 2 columns cannot fit;
  // 0x10000000 times 9 exceeds the int32 range as well. For the name count the valid range is 1 to
  // 256, that is n + 1 for 0 to 255 characters, and 0, 257 and -5 lie outside it.
  const struct {
    size_t offset;
    int32_t value;
    int32_t code;
  } damages[] = {{columnCount, -1, 30309}, {columnCount, 2, 30309}, {columnCount, 0x10000000, 30309},
                 {nameCount, 0, 30312},    {nameCount, 257, 30312}, {nameCount, -5, 30312}};
  for (const auto& d : damages) {
    Bytes image = UniqueImage();
    // Overwrites the four bytes from the lowest upwards, matching the little-endian form. The
    // conversion to unsigned comes first so that shifting a negative value is well defined: -1
    // becomes four bytes of 255.
    for (int i = 0; i < 4; ++i) image[d.offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(d.value) >> (8 * i));
    TKDRMemoryStream stream;
    FillStream(stream, image);
    TKDRConstraintDefUnique def;
    EXPECT_EQ(NativeErrorOf([&] { def.LoadFromStream(stream); }), d.code) << d.offset << " " << d.value;
  }
}

}  // namespace
}  // namespace kdr

// --- field and CHECK definitions ---------------------------------------------

namespace kdr {
namespace {

using namespace testutil;

// The 33 bytes of a new definition's autoincrement part: step, initial value, minimum, maximum and
// the cycled flag. They are stored for every field, whether or not its type counts up.
Bytes AutoincDefaults() { return ImageBuilder().I64(1).I64(0).I64(0).I64(INT64_MAX).U8(0).Get(); }

TEST(KDRBaseFieldDef, InitialValues) {
  TKDRFieldDef def;
  EXPECT_EQ(def.GetObjectID(), -1);
  EXPECT_EQ(def.GetSchemaID(), -1);
  EXPECT_EQ(def.GetBaseFieldType(), bftUnknown);
  EXPECT_EQ(def.GetAdvancedFieldType(), aftUnknown);
  EXPECT_EQ(def.GetAutoincIncrement(), 1);
  EXPECT_EQ(def.GetAutoincMaxValue(), INT64_MAX);
  EXPECT_EQ(def.GetBLOBBlockSize(), 102400);
  EXPECT_EQ(def.GetBLOBCompressionAlgorithm(), acaNone);
  ASSERT_NE(def.GetDefaultValue(), nullptr);
  EXPECT_TRUE(def.GetDefaultValue()->GetIsNull());
  EXPECT_EQ(def.GetDefaultValue()->GetDataType(), bftUnknown);
  EXPECT_EQ(def.GetDefaultValueExpr(), nullptr);
}

TEST(KDRBaseFieldDef, IntegerFieldIs49Bytes) {
  TKDRFieldDef def;
  def.SetName("Idx");
  def.SetObjectID(0x01020304);
  def.SetFieldDefDataType(aftInteger, 0);
  const Bytes expected = ImageBuilder()
                             .Head("Idx", 0x01020304)
                             .U8(7)  // bftSignedInt32
                             .U8(7)  // aftInteger
                             .I32(0)
                             .Append(AutoincDefaults())
                             .U8(0).U8(255)  // null default of type bftUnknown
                             .Get();
  // The 49 bytes are 8 for the head, 2 for the types, 4 for the size, 33 for autoincrement and 2
  // for a null default. The object id uses four different bytes so that a wrong byte order would
  // show.
  EXPECT_EQ(expected.size(), 49u);
  EXPECT_EQ(Save(def), expected);
  auto loaded = LoadAndCheckResave<TKDRFieldDef>(expected);
  // The data sizes are not part of the stored form. They are right here only because loading
  // derives them again from the base type.
  EXPECT_EQ(loaded->GetMemoryDataSize(), 4);
  EXPECT_EQ(loaded->GetDiskDataSize(), 4);
}

TEST(KDRBaseFieldDef, BlobSettingsAreStoredForBlobTypesOnly) {
  TKDRFieldDef blob;
  blob.SetName("Data");
  blob.SetObjectID(3);
  blob.SetFieldDefDataType(aftMemo, 0);
  blob.SetBLOBCompressionAlgorithm(acaZLIB);
  blob.SetBLOBCompressionMode(6);
  blob.SetBLOBBlockSize(65536);
  blob.SetAutoincCycled(true);
  const Bytes blobImage = ImageBuilder()
                              .Head("Data", 3)
                              .U8(bftClob).U8(aftMemo).I32(0)
                              .U8(1).U8(6).I32(65536)
                              .I64(1).I64(0).I64(0).I64(INT64_MAX).U8(255)
                              .U8(0).U8(255)
                              .Get();
  EXPECT_EQ(Save(blob), blobImage);
  auto loadedBlob = LoadAndCheckResave<TKDRFieldDef>(blobImage);
  EXPECT_EQ(loadedBlob->GetBLOBBlockSize(), 65536);
  // A BLOB field takes 14 bytes in memory but 6 on disk, where the reference to the BLOB is
  // stored. Other types have the same size in both places.
  EXPECT_EQ(loadedBlob->GetMemoryDataSize(), 14);
  EXPECT_EQ(loadedBlob->GetDiskDataSize(), 6);
  EXPECT_TRUE(loadedBlob->GetAutoincCycled());

  // A varchar keeps the block size the object had.
  TKDRFieldDef text;
  text.SetName("Name");
  text.SetFieldDefDataType(aftString, 20);
  text.SetBLOBBlockSize(4096);
  const Bytes textImage = Save(text);
  EXPECT_EQ(textImage.size(), 4 + 44 + 2u);  // n + 44 plus the default
  TKDRMemoryStream stream;
  FillStream(stream, textImage);
  TKDRFieldDef loaded;
  loaded.LoadFromStream(stream);
  // The 4096 was never written because a varchar has no BLOB part, so the new object keeps its own
  // starting value of 102,400. The data size of 21 is the 20 characters and a terminator.
  EXPECT_EQ(loaded.GetBLOBBlockSize(), 102400);
  EXPECT_EQ(loaded.GetMemoryDataSize(), 21);
}

TEST(KDRBaseFieldDef, StoredBytesAreKeptAsRead) {
  // A cycled byte of 1 and an unusual compression algorithm byte come back unchanged.
  const Bytes image = ImageBuilder()
                          .Head("B", 1)
                          .U8(bftBlob).U8(aftBlob).I32(0)
                          .U8(9).U8(200).I32(-7)
                          .I64(-3).I64(5).I64(-9).I64(0).U8(1)
                          .U8(bftBlob).U8(255)
                          .Get();
  auto def = LoadAndCheckResave<TKDRFieldDef>(image);
  EXPECT_EQ(def->FAutoincCycled, 1);
  EXPECT_EQ(def->GetDefaultValue()->GetDataType(), bftBlob);
  TKDRFieldDef copy;
  copy.Assign(*def);
  EXPECT_EQ(Save(copy), image);
}

TEST(KDRBaseFieldDef, DefaultValueRoundTrips) {
  TKDRFieldDef def;
  def.SetName("Name");
  def.SetFieldDefDataType(aftWideString, 10);
  def.GetDefaultValue()->SetAsWideString(u"none");
  // The two tens mean different things: the first is the field size in characters, the second the
  // byte length of the default, which is four characters and a terminator at 2 bytes each. The
  // object id is -1 because none was set.
  const Bytes image = ImageBuilder()
                          .Head("Name", -1)
                          .U8(bftWideVarchar).U8(aftWideString).I32(10)
                          .Append(AutoincDefaults())
                          .U8(bftWideVarchar).U8(0).I32(10)
                          .U8('n').U8(0).U8('o').U8(0).U8('n').U8(0).U8('e').U8(0).U8(0).U8(0)
                          .Get();
  EXPECT_EQ(Save(def), image);
  auto loaded = LoadAndCheckResave<TKDRFieldDef>(image);
  EXPECT_EQ(loaded->GetDefaultValue()->GetAsWideString(), u"none");
  EXPECT_EQ(loaded->GetMemoryDataSize(), 22);
}

TEST(KDRBaseFieldDef, SetFieldDefDataType) {
  TKDRFieldDef def;
  def.SetFieldDefDataType(bftWideVarchar, 10);
  EXPECT_EQ(def.GetAdvancedFieldType(), aftWideString);
  EXPECT_EQ(def.GetMemoryDataSize(), 22);
  def.SetFieldDefDataType(aftBlob, 0);
  EXPECT_EQ(def.GetBaseFieldType(), bftBlob);
  EXPECT_EQ(def.GetMemoryDataSize(), 14);
  EXPECT_EQ(def.GetDiskDataSize(), 6);

  def.SetFieldDefDataType(aftString, 30);
  std::string message;
  // After a failed call the base type is already bftUnknown while the size is still 30: the types
  // are set before the check and the size after it. A caller that catches the error must not
  // expect the old type to be back.
  EXPECT_EQ(NativeErrorOf([&] { def.SetFieldDefDataType(static_cast<TKDRAdvancedFieldType>(99), 5); }, &message),
            30007);
  EXPECT_NE(message.find("Unsupported data type 'Unknown'"), std::string::npos) << message;
  EXPECT_EQ(def.GetBaseFieldType(), bftUnknown);
  EXPECT_EQ(def.GetFieldSize(), 30);
  EXPECT_EQ(NativeErrorOf([&] { def.SetFieldDefDataType(bftBFile, 5); }), 30008);
  EXPECT_EQ(def.GetFieldSize(), 30);
}

TEST(KDRBaseFieldDef, AssignCopiesAllButFieldNoReference) {
  TKDRFieldDef source;
  source.SetName("Price");
  source.SetObjectID(12);
  source.SetSchemaName("s");
  source.SetFieldDefDataType(aftCurrency, 0);
  source.SetDiskOffset(9);
  source.SetMemoryOffset(11);
  source.SetFieldNoReference(4);
  source.SetAutoincInitialValue(100);
  source.SetAutoincMinValue(-5);
  source.SetAutoincMaxValue(1000);
  source.SetAutoincIncrement(3);
  source.SetBLOBCompressionMode(9);
  source.GetDefaultValue()->SetAsInteger(42);

  TKDRFieldDef copy;
  copy.Assign(source);
  // Equal bytes prove only what is streamed. Offsets are never stored, and the compression mode is
  // left out because a currency field is no BLOB, so the getters below check these separately.
  EXPECT_EQ(Save(copy), Save(source));
  EXPECT_EQ(copy.GetSchemaName(), "s");
  EXPECT_EQ(copy.GetDiskOffset(), 9);
  EXPECT_EQ(copy.GetMemoryOffset(), 11);
  EXPECT_EQ(copy.GetFieldNoReference(), 0);
  EXPECT_EQ(copy.GetBLOBCompressionMode(), 9);
  // The default value has a buffer of its own.
  EXPECT_NE(copy.GetDefaultValue()->GetPData(), source.GetDefaultValue()->GetPData());
  // The source's default is changed after the copy. The copy would read 7 if the two shared a
  // buffer.
  source.GetDefaultValue()->SetAsInteger(7);
  EXPECT_EQ(copy.GetDefaultValue()->GetAsInteger(), 42);

  TKDRIndexDef other;
  EXPECT_THROW(copy.Assign(other), plat::EInvalidCast);
}

class KDRBaseFieldDefComputedDefault : public ::testing::Test {
protected:
  void SetUp() override {
    // Registers a maker of expressions and the test that decides whether a default is computed.
    // The test asks for a string type and a non-null value before it reads the text, because
    // fields with null or numeric defaults pass through it too.
    KDRRegisterExpressionServices({[] { return std::make_unique<StandInExpression>(); },
                                   [](const TKDRVariant& Value) {
                                     return Value.IsStringDataType() && !Value.GetIsNull() &&
                                            Value.GetAsAnsiString() == plat::Utf8ToAnsi("CURRENT_DATE");
                                   },
                                   nullptr});
  }
  // The registration outlives a single test, so it is cleared here; otherwise later tests would
  // build expressions for their defaults.
  void TearDown() override { KDRRegisterExpressionServices({}); }
};

TEST_F(KDRBaseFieldDefComputedDefault, ComputedDefaultGetsAnExpression) {
  TKDRFieldDef def;
  def.SetFieldDefDataType(aftDate, 0);
  def.GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("CURRENT_DATE"));
  // Setting the default value does not touch the expression, so it has to be rebuilt after each
  // direct change. The same holds for the constant date below, where the rebuild drops the old
  // expression.
  def.RebuildDefaultValueExpr();
  auto* expr = dynamic_cast<StandInExpression*>(def.GetDefaultValueExpr());
  ASSERT_NE(expr, nullptr);
  EXPECT_EQ(expr->Parsed, u"CURRENT_DATE");

  // Copies and loaded definitions rebuild it; a constant default keeps none.
  TKDRFieldDef copy;
  copy.Assign(def);
  EXPECT_NE(copy.GetDefaultValueExpr(), nullptr);
  // The expression itself is not stored, only the text of the default. Loading parses that text
  // again.
  auto loaded = LoadAndCheckResave<TKDRFieldDef>(Save(def));
  EXPECT_NE(loaded->GetDefaultValueExpr(), nullptr);
  def.GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("2024-01-01"));
  def.RebuildDefaultValueExpr();
  EXPECT_EQ(def.GetDefaultValueExpr(), nullptr);
}

TEST(KDRBaseFieldDef, TruncatedOrDamaged) {
  TKDRFieldDef def;
  def.SetName("Data");
  def.SetFieldDefDataType(aftBlob, 0);
  def.GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi("x"));
  ExpectEveryTruncationFails<TKDRFieldDef>(Save(def));

  // With a 9-byte head, the cuts stand before both types (9, 10), the size (11), the three BLOB
  // settings (15 to 17), the five autoincrement items (21 to 53) and the first two bytes of the
  // default (54, 55). The field must be a BLOB for the settings to be present.
  const struct {
    size_t cut;
    int32_t code;
  } cuts[] = {{9, 10187}, {10, 10188}, {11, 10189}, {15, 10192}, {16, 10193}, {17, 10194}, {21, 30407},
              {29, 30408}, {37, 30409}, {45, 30410}, {53, 30411}, {54, 10183}, {55, 10184}};
  const Bytes image = Save(def);
  for (const auto& c : cuts) {
    TKDRMemoryStream stream;
    FillStream(stream, Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(c.cut)));
    TKDRFieldDef loaded;
    EXPECT_EQ(NativeErrorOf([&] { loaded.LoadFromStream(stream); }), c.code) << "cut " << c.cut;
  }

  // A stored type without a size fails when the sizes are derived.
  Bytes unknown = ImageBuilder().Head("U", 1).U8(bftBFile).U8(0).I32(0).Append(AutoincDefaults()).U8(0).U8(255).Get();
  TKDRMemoryStream stream;
  FillStream(stream, unknown);
  TKDRFieldDef loaded;
  EXPECT_EQ(NativeErrorOf([&] { loaded.LoadFromStream(stream); }), 30050);
}

Bytes CheckImage() {
  // Up to the column name this is the NOT NULL form. Each bound then adds its type, a null flag of
  // 0, the data length 4 and the value.
  return ImageBuilder()
      .Head("CK_Qty", 30)
      .I32(0).I32(3).I32(9)
      .U8(1).U8(0)
      .U8(5).U8(4).Chars("data")
      .U8(4).U8(3).Chars("Qty")
      .U8(bftSignedInt32).U8(0).I32(4).I32(0)    // minimum 0
      .U8(bftSignedInt32).U8(0).I32(4).I32(100)  // maximum 100
      .Get();
}

TEST(KDRBaseCheckDef, GoldenImageAndCopy) {
  TKDRConstraintDefCheck def;
  EXPECT_EQ(def.GetObjectID(), 0);
  EXPECT_EQ(def.GetConstraintType(), ctCheck);
  EXPECT_TRUE(def.GetMinValue()->GetIsNull());
  def.SetName("CK_Qty");
  def.SetObjectID(30);
  def.SetNames("Qty", "data", "");
  def.FTableObjectID = 3;
  def.FColumnObjectID = 9;
  // A minimum of 0 is a real bound and differs from no bound: setting it clears the null state the
  // constructor gave, and the image holds it with the null flag 0.
  def.GetMinValue()->SetAsInteger(0);
  def.GetMaxValue()->SetAsInteger(100);
  EXPECT_EQ(Save(def), CheckImage());

  auto loaded = LoadAndCheckResave<TKDRConstraintDefCheck>(CheckImage());
  EXPECT_EQ(loaded->GetMaxValue()->GetAsInteger(), 100);
  TKDRConstraintDefCheck copy;
  copy.Assign(*loaded);
  EXPECT_EQ(Save(copy), CheckImage());
  loaded->GetMaxValue()->SetAsInteger(5);
  EXPECT_EQ(copy.GetMaxValue()->GetAsInteger(), 100);
  TKDRConstraintDefNotNull notNull;
  // CHECK and NOT NULL share a base class that holds the table and column. Assign still demands
  // the exact kind of definition, in both directions, and not merely that common part.
  EXPECT_THROW(copy.Assign(notNull), plat::EInvalidCast);
  EXPECT_THROW(notNull.Assign(copy), plat::EInvalidCast);

  ExpectEveryTruncationFails<TKDRConstraintDefCheck>(CheckImage());

  TKDRConstraintDefCheck longName;
  longName.SetColumnName(std::string(255, 'q'));
  TKDRMemoryStream stream;
  // The limit of 254 characters is shared with NOT NULL, but each of the two forms has its own set
  // of codes: the same overlong column name gives 10247 there.
  EXPECT_EQ(NativeErrorOf([&] { longName.SaveToStream(stream); }), 10225);
  EXPECT_EQ(stream.GetSize(), 0);
}

}  // namespace
}  // namespace kdr
