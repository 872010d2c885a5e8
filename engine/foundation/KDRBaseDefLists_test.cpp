// Definition lists: the stored schema of one table byte for byte, lookups by
// name, position and object id, FindIndex, copying, and the record layout.
#include "engine/foundation/KDRBaseDefLists.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/foundation/KDRBaseConditions.h"
#include "engine/foundation/KDRBaseTestUtil.h"
#include "platform/SysUtils.h"

namespace kdr {
namespace {

using namespace testutil;

// The "notes" table: Idx integer, Name wide string of 10, Data BLOB; a primary
// index on Idx and a temporary one on Name; a primary key, NOT NULL on Name
// and CHECK on Idx.
struct NotesSchema {
  TKDRFieldDefs Fields;
  TKDRIndexDefs Indexes;
  TKDRConstraintDefs Constraints;

  NotesSchema() {
    TKDRFieldDef* idx = Fields.AddCreated();
    idx->SetName("Idx");
    idx->SetObjectID(1);
    idx->SetFieldDefDataType(aftInteger, 0);
    TKDRFieldDef* name = Fields.AddCreated();
    name->SetName("Name");
    name->SetObjectID(2);
    name->SetFieldDefDataType(aftWideString, 10);
    // The default is stored as text with its terminating zero: four characters and the zero, two
    // bytes apiece, give the 10 bytes in the expected image.
    name->GetDefaultValue()->SetAsWideString(u"none");
    TKDRFieldDef* data = Fields.AddCreated();
    data->SetName("Data");
    data->SetObjectID(3);
    data->SetFieldDefDataType(aftBlob, 0);
    data->SetBLOBCompressionAlgorithm(acaZLIB);
    data->SetBLOBCompressionMode(6);
    // Setting a type computes a field's sizes but not its place in the record, so the offsets are
    // computed once the fields are complete. RecordLayout reads them from this schema.
    Fields.RecalcFieldOffsets();

    TKDRIndexDef* pk = Indexes.AddCreated();
    pk->SetName("PK_Idx");
    pk->SetObjectID(10);
    pk->SetPrimary(true);
    pk->SetUnique(true);
    pk->SetRootPageNo(5);
    // The blank case text leaves the column case-sensitive. AssignByNames also gives it an indexed
    // size of 20, which is where the I32(20) of the expected image comes from.
    pk->AssignByNames({"Idx"}, {"ASC"}, {""});
    // Save writes an index count of 1 although the list holds two, while a copy of the list still
    // has both.
    TKDRIndexDef* temp = Indexes.AddCreated();
    temp->SetName("TMP_Name");
    temp->SetObjectID(11);
    temp->SetTemporary(true);
    temp->SetSessionID(2);
    temp->AssignByNames({"Name"}, {""}, {"NO_CASE"});

    TKDRConstraintDefPrimary* key = Constraints.AddPK();
    key->SetName("C_PK$Idx");
    key->SetObjectID(20);
    key->SetTableName("notes");
    key->FTableObjectID = 7;
    key->SetIndexName("PK_Idx");
    key->FIndexObjectID = 10;
    key->Columns.push_back({KDRToShortString("Idx"), 1});
    TKDRConstraintDefNotNull* notNull = Constraints.AddNotNull();
    notNull->SetName("NN_Name");
    notNull->SetObjectID(21);
    // The empty third name goes to the constraint's own schema. The table schema name is a
    // separate member that stays empty, and the image shows it as a count of 1 followed by a zero
    // length byte.
    notNull->SetNames("Name", "notes", "");
    notNull->FTableObjectID = 7;
    notNull->FColumnObjectID = 2;
    TKDRConstraintDefCheck* check = Constraints.AddCheck();
    check->SetName("CK_Idx");
    check->SetObjectID(22);
    check->SetNames("Idx", "notes", "");
    check->FTableObjectID = 7;
    check->FColumnObjectID = 1;
    // The upper bound is left unset. It keeps its unknown type and is stored as the type byte and
    // 255, with no length or data after it.
    check->GetMinValue()->SetAsInteger(0);
  }

  // The streams carry no marker between the lists, so this order has to match LoadAll and the
  // sections of NotesImage.
  Bytes Save() const {
    TKDRMemoryStream stream;
    Fields.SaveToStream(stream);
    Indexes.SaveToStream(stream);
    Constraints.SaveToStream(stream);
    return StreamBytes(stream);
  }
};

// The three list streams of the notes table, one after the other.
Bytes NotesImage() {
  // These 33 bytes are the increment, initial value, minimum, maximum and cycled flag of a new
  // field definition. They appear for the three fields although the schema sets none of them.
  const Bytes autoinc = ImageBuilder().I64(1).I64(0).I64(0).I64(INT64_MAX).U8(0).Get();
  // Names inside constraints have two lengths: a count that includes the length byte, then the
  // length byte itself. For notes that is 6 and 5. The count takes four bytes in the primary key
  // but one byte in the NOT NULL and CHECK constraints. A flag set to true is stored as 255.
  return ImageBuilder()
      // field list
      .I32(3)
      .Head("Idx", 1).U8(bftSignedInt32).U8(aftInteger).I32(0).Append(autoinc).U8(bftUnknown).U8(255)
      .Head("Name", 2).U8(bftWideVarchar).U8(aftWideString).I32(10).Append(autoinc)
      .U8(bftWideVarchar).U8(0).I32(10).Chars(std::string_view("n\0o\0n\0e\0\0\0", 10))
      .Head("Data", 3).U8(bftBlob).U8(aftBlob).I32(0).U8(acaZLIB).U8(6).I32(102400).Append(autoinc)
      .U8(bftUnknown).U8(255)
      // index list: the temporary index is not stored
      .I32(1)
      .Head("PK_Idx", 10).U8(itBTree).U8(255).U8(255).I32(1).I32(5)
      .U8(3).Chars("Idx").U8(0).U8(0).I32(20)
      // constraint list
      .I32(3)
      .U8(ctPK).Head("C_PK$Idx", 20).I32(0).I32(7).I32(10)
      .I32(1).U8(0).I32(6).U8(5).Chars("notes").I32(7).U8(6).Chars("PK_Idx")
      .I32(1).I32(1).I32(4).U8(3).Chars("Idx")
      .U8(ctNotNull).Head("NN_Name", 21).I32(0).I32(7).I32(2)
      .U8(1).U8(0).U8(6).U8(5).Chars("notes").U8(5).U8(4).Chars("Name")
      .U8(ctCheck).Head("CK_Idx", 22).I32(0).I32(7).I32(1)
      .U8(1).U8(0).U8(6).U8(5).Chars("notes").U8(4).U8(3).Chars("Idx")
      .U8(bftSignedInt32).U8(0).I32(4).I32(0)
      .U8(bftUnknown).U8(255)
      .Get();
}

void LoadAll(const Bytes& Image, TKDRFieldDefs& Fields, TKDRIndexDefs& Indexes, TKDRConstraintDefs& Constraints) {
  TKDRMemoryStream stream;
  FillStream(stream, Image);
  Fields.LoadFromStream(stream);
  Indexes.LoadFromStream(stream);
  Constraints.LoadFromStream(stream);
  // Catches a reader that stops short of the end, which comparing the list contents might not
  // show.
  EXPECT_EQ(stream.GetPosition(), static_cast<int64_t>(Image.size()));
}

TEST(KDRBaseDefLists, TableSchemaGoldenImage) {
  NotesSchema schema;
  EXPECT_EQ(schema.Save(), NotesImage());

  // The target already holds three fields, two indexes and three constraints, so the counts below
  // also show that loading replaces a list's content instead of adding to it.
  NotesSchema loaded;
  LoadAll(NotesImage(), loaded.Fields, loaded.Indexes, loaded.Constraints);
  EXPECT_EQ(loaded.Save(), NotesImage());
  EXPECT_EQ(loaded.Fields.GetLoadedItemCount(), 3);
  EXPECT_EQ(loaded.Indexes.GetCount(), 1);
  ASSERT_EQ(loaded.Constraints.GetCount(), 3);
  // The type byte ahead of a constraint decides which class is created, so the casts test that
  // choice and not just the count.
  EXPECT_NE(dynamic_cast<TKDRConstraintDefPrimary*>(loaded.Constraints.GetDef(0)), nullptr);
  EXPECT_NE(dynamic_cast<TKDRConstraintDefNotNull*>(loaded.Constraints.GetDef(1)), nullptr);
  EXPECT_NE(dynamic_cast<TKDRConstraintDefCheck*>(loaded.Constraints.GetDef(2)), nullptr);
  EXPECT_EQ(loaded.Fields.GetDef(1)->GetDefaultValue()->GetAsWideString(), u"none");

  // Copies of the lists store the same bytes (the temporary index is copied too).
  NotesSchema copy;
  copy.Fields.Assign(schema.Fields);
  copy.Indexes.Assign(schema.Indexes);
  copy.Constraints.Assign(schema.Constraints);
  EXPECT_EQ(copy.Save(), NotesImage());
  EXPECT_EQ(copy.Indexes.GetCount(), 2);
  EXPECT_TRUE(copy.Indexes.GetIndexDef(1)->GetTemporary());
}

TEST(KDRBaseDefLists, TruncatedSchemaNeverLoads) {
  const Bytes image = NotesImage();
  // The loop runs from the empty stream up to one byte short of the image. Which list fails
  // depends on where the cut falls, so the three loads share one lambda.
  for (size_t n = 0; n < image.size(); ++n) {
    TKDRFieldDefs fields;
    TKDRIndexDefs indexes;
    TKDRConstraintDefs constraints;
    TKDRMemoryStream stream;
    FillStream(stream, Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_NE(NativeErrorOf([&] {
                fields.LoadFromStream(stream);
                indexes.LoadFromStream(stream);
                constraints.LoadFromStream(stream);
              }),
              -1)
        << "prefix of " << n << " bytes";
  }
}

TEST(KDRBaseDefLists, FailedLoadKeepsWhatWasRead) {
  const Bytes image = NotesImage();
  // Cut inside the third field: two fields are in the list.
  TKDRFieldDefs fields;
  TKDRMemoryStream stream;
  // The parts are the list count (4), the whole of Idx (49), the whole of Name (48 plus a default
  // value of 16), and the name, id and two type bytes of Data (1 + 4 + 4 + 2 = 11). The cut at
  // byte 128 leaves nothing for the size, whose read reports 10189.
  const size_t thirdField = 4 + 49 + (4 + 44 + 16) + 11;  // into the third field's size
  FillStream(stream, Bytes(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(thirdField)));
  EXPECT_EQ(NativeErrorOf([&] { fields.LoadFromStream(stream); }), 10189);
  // Data was being read when the load failed and is not counted: a field joins the list after it
  // has been read completely.
  EXPECT_EQ(fields.GetCount(), 2);

  // A constraint is in the list before it is read.
  TKDRConstraintDefs constraints;
  // The list announces two constraints but ends after the table schema id of the first. The next
  // read is the table object id, which has the load code 10250 in NotNullCodes.
  const Bytes list = ImageBuilder().I32(2).U8(ctNotNull).Head("NN", 1).I32(0).Get();
  FillStream(stream, list);
  EXPECT_EQ(NativeErrorOf([&] { constraints.LoadFromStream(stream); }), 10250);
  EXPECT_EQ(constraints.GetCount(), 1);
}

TEST(KDRBaseDefLists, DamagedListStreams) {
  TKDRMemoryStream stream;
  TKDRConstraintDefs constraints;
  // ctFK is a constraint type without a definition class, so it is refused just like the unknown 9
  // below.
  FillStream(stream, ImageBuilder().I32(1).U8(ctFK).Head("FK", 1).Get());
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { constraints.LoadFromStream(stream); }, &message), 30316);
  EXPECT_NE(message.find("Unknown Constraint Type: '1'"), std::string::npos) << message;
  // Nothing follows the type byte, yet the error is the one for the type and not for a short read:
  // the type is judged before the rest of the constraint is read.
  FillStream(stream, ImageBuilder().I32(1).U8(9).Get());
  EXPECT_EQ(NativeErrorOf([&] { constraints.LoadFromStream(stream); }), 30316);

  // With 50 bytes after the count, 1000 fields cannot follow, so that count is refused in the same
  // way as a negative one and the list stays empty.
  for (int32_t count : {-1, 1000, INT32_MIN}) {
    TKDRFieldDefs fields;
    FillStream(stream, ImageBuilder().I32(count).Append(Bytes(50, 0)).Get());
    EXPECT_EQ(NativeErrorOf([&] { fields.LoadFromStream(stream); }), 10159) << count;
    EXPECT_EQ(fields.GetCount(), 0);
  }
  TKDRIndexDefs indexes;
  // Two bytes cannot hold the four-byte count, and this short read carries the same code as an
  // impossible count.
  FillStream(stream, Bytes{1, 0});
  EXPECT_EQ(NativeErrorOf([&] { indexes.LoadFromStream(stream); }), 10159);
}

TEST(KDRBaseDefLists, IndexListStoresOnlyStoredIndexes) {
  TKDRIndexDefs indexes;
  for (int i = 0; i < 3; ++i) {
    TKDRIndexDef* def = indexes.AddCreated();
    def->SetName("I" + std::to_string(i));
    // The temporary index sits in the middle, so I2 moves from position 2 to 1 on loading:
    // positions do not survive a save when a temporary index stands before them.
    def->SetTemporary(i == 1);
  }
  TKDRMemoryStream stream;
  indexes.SaveToStream(stream);
  const Bytes image = StreamBytes(stream);
  ASSERT_GE(image.size(), 4u);
  // The stored count has to be the number of indexes written, 2, and not the length of the list,
  // 3; otherwise a reader would go past the end.
  EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{2, 0, 0, 0}));
  TKDRIndexDefs loaded;
  stream.SetPosition(0);
  loaded.LoadFromStream(stream);
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetIndexDef(1)->GetName(), "I2");
}

TEST(KDRBaseDefLists, RecordLayout) {
  // An int32, a wide string of 10 and a BLOB.
  NotesSchema schema;
  const TKDRFieldDefs& fields = schema.Fields;
  // One byte of null flags serves the three fields. The integer takes 4, the string (10 + 1) * 2 =
  // 22, and the BLOB 14 in memory but 6 on disk.
  EXPECT_EQ(fields.GetMemoryRecordBufferSize(), 1 + 4 + 22 + 14);
  EXPECT_EQ(fields.GetDiskRecordBufferSize(), 1 + 4 + 22 + 6);
  // The running sums are 1, 1 + 4 and 5 + 22. Both layouts agree because the BLOB, the one field
  // whose two sizes differ, comes last.
  const int32_t offsets[] = {1, 5, 27};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fields.GetDef(i)->GetMemoryOffset(), offsets[i]) << i;
    EXPECT_EQ(fields.GetDef(i)->GetDiskOffset(), offsets[i]) << i;
  }

  // There is one flag bit per field, rounded up to whole bytes, so the counts sit on both sides of
  // the byte limits. Nine two-byte fields take 2 + 18 = 20 bytes, and the last begins at 2 + 16 =
  // 18.
  const struct {
    int32_t count;
    int32_t flags;
  } cases[] = {{0, 0}, {1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}};
  for (const auto& c : cases) {
    TKDRFieldDefs list;
    for (int32_t i = 0; i < c.count; ++i) list.AddCreated()->SetFieldDefDataType(aftSmallint, 0);
    list.RecalcFieldOffsets();
    EXPECT_EQ(KDRNullFlagsSize(c.count), c.flags);
    EXPECT_EQ(list.GetMemoryRecordBufferSize(), c.flags + 2 * c.count) << c.count;
    if (c.count > 0) {
      EXPECT_EQ(list.GetDef(0)->GetMemoryOffset(), c.flags) << c.count;
      EXPECT_EQ(list.GetDef(c.count - 1)->GetDiskOffset(), c.flags + 2 * (c.count - 1)) << c.count;
    }
  }

  // Offsets follow a change of order once recomputed; a BLOB before a string
  // moves the disk and memory offsets apart.
  schema.Fields.Move(2, 0);
  schema.Fields.RecalcFieldOffsets();
  // The order is now Data, Idx, Name, so Idx begins after the flag byte and the BLOB: 1 + 14 = 15
  // in memory and 1 + 6 = 7 on disk.
  EXPECT_EQ(schema.Fields.GetDef(1)->GetMemoryOffset(), 15);
  EXPECT_EQ(schema.Fields.GetDef(1)->GetDiskOffset(), 7);
}

TEST(KDRBaseDefLists, RecordTooLargeOverflows) {
  TKDRFieldDefs fields;
  // One such size still fits a signed 32-bit integer, so setting the types succeeds, but the sum
  // of two does not. The getters throw as well, rather than returning a wrapped size.
  for (int i = 0; i < 2; ++i) fields.AddCreated()->SetFieldDefDataType(aftString, 0x7ffffff0);
  EXPECT_THROW(fields.RecalcFieldOffsets(), plat::EIntOverflow);
  EXPECT_THROW(fields.GetMemoryRecordBufferSize(), plat::EIntOverflow);
  EXPECT_THROW(fields.GetDiskRecordBufferSize(), plat::EIntOverflow);
}

TEST(KDRBaseDefLists, LookupByNamePositionAndId) {
  TKDRFieldDefs fields;
  // Entries 0 and 2, and 1 and 3, differ by case alone. Upper-casing keeps ß as it is, so GROSSE
  // is a different name.
  const char* names[] = {"Größe", "Owner", "GRÖßE", "owner"};
  for (int i = 0; i < 4; ++i) {
    TKDRFieldDef* def = fields.AddCreated();
    def->SetName(names[i]);
    // The ids repeat as 100, 101, 100, 101, so the id lookups below also show that the first match
    // is returned.
    def->SetObjectID(100 + i % 2);
  }
  EXPECT_EQ(fields.GetDefNumberByName("größe"), 0);  // first match wins
  EXPECT_EQ(fields.GetDefNumberByName("OWNER"), 1);
  EXPECT_EQ(fields.GetDefNumberByName("GROSSE"), -1);
  EXPECT_EQ(fields.GetFieldDefByName("missing"), nullptr);
  EXPECT_EQ(fields.GetDefNumberByObjectId(101), 1);
  EXPECT_EQ(fields.GetDefByObjectId(100), fields.GetDef(0));
  EXPECT_EQ(fields.GetDefNumberByObjectId(5), -1);

  EXPECT_THROW(fields.GetDef(4), plat::EListError);
  EXPECT_THROW(fields.Delete(-1), plat::EListError);
  // Position 5 is past the end of a list of four, whereas 4 is accepted further down and appends.
  EXPECT_THROW(fields.Insert(5, std::make_unique<TKDRFieldDef>()), plat::EListError);
  // The list checks the class of what it is handed: an index definition is no field definition,
  // and null fails in the same way.
  EXPECT_THROW(fields.InternalAdd(std::make_unique<TKDRIndexDef>()), plat::EInvalidCast);
  EXPECT_THROW(fields.InternalAdd(nullptr), plat::EInvalidCast);

  fields.Insert(4, std::make_unique<TKDRFieldDef>());
  fields.Delete(0);
  EXPECT_EQ(fields.GetDef(0)->GetName(), "Owner");
  auto replacement = std::make_unique<TKDRFieldDef>();
  replacement->SetName("New");
  fields.SetDef(0, std::move(replacement));
  EXPECT_EQ(fields.GetDefNumberByName("new"), 0);
  fields.Clear();
  EXPECT_EQ(fields.GetCount(), 0);
}

TEST(KDRBaseDefLists, AssignRefusesDuplicateNames) {
  TKDRFieldDefs source;
  source.AddCreated()->SetName("Name");
  source.AddCreated()->SetName("NAME");
  TKDRFieldDefs copy;
  std::string message;
  // Names are compared without regard to case, so the second entry collides with the first, and
  // the message quotes the later spelling.
  EXPECT_EQ(NativeErrorOf([&] { copy.Assign(source); }, &message), 10424);
  EXPECT_NE(message.find("Duplicate field name NAME"), std::string::npos) << message;

  // Constraints are copied by type, names unchecked; a type without a class fails.
  TKDRConstraintDefs constraints;
  constraints.AddUnique()->SetName("C");
  constraints.AddNotNull()->SetName("C");
  TKDRConstraintDefs constraintsCopy;
  constraintsCopy.Assign(constraints);
  ASSERT_EQ(constraintsCopy.GetCount(), 2);
  EXPECT_EQ(constraintsCopy.GetDef(0)->GetConstraintType(), ctUnique);
  EXPECT_EQ(constraintsCopy.GetDef(1)->GetConstraintType(), ctNotNull);
  // The object is still a TKDRConstraintDefUnique; just its type field changes. Assign goes by
  // that field, finds no class for ctFK and reports 30035.
  constraints.GetDef(0)->FConstraintType = ctFK;
  EXPECT_EQ(NativeErrorOf([&] { constraintsCopy.Assign(constraints); }), 30035);

  // The constraint list makes nothing from the base's creation routine.
  TKDRMetaObjectDefs& base = constraintsCopy;
  EXPECT_EQ(NativeErrorOf([&] { base.InternalAddCreated(); }, &message), 30339);
  EXPECT_NE(message.find("The method 'InternalAddCreated' not overrided in class 'TKDRConstraintDefs'"),
            std::string::npos)
      << message;
}

// Fields Idx (integer), Name (wide string), Owner (varchar).
struct FindIndexFixture : public ::testing::Test {
  TKDRFieldDefs Fields;
  TKDRIndexDefs Indexes;

  void SetUp() override {
    const struct {
      const char* name;
      TKDRAdvancedFieldType type;
    } fields[] = {{"Idx", aftInteger}, {"Name", aftWideString}, {"Owner", aftString}};
    for (const auto& f : fields) {
      TKDRFieldDef* def = Fields.AddCreated();
      def->SetName(f.name);
      def->SetFieldDefDataType(f.type, 10);
    }
  }
  TKDRIndexDef* Add(int32_t id, std::vector<std::string> names, std::vector<std::string> order,
                    std::vector<std::string> sensitivity) {
    TKDRIndexDef* def = Indexes.AddCreated();
    def->SetObjectID(id);
    def->AssignByNames(names, order, sensitivity);
    return def;
  }
  int32_t Find(std::vector<std::string> names, std::vector<std::string> order, std::vector<std::string> sensitivity,
               int32_t session = 0) {
    return Indexes.FindIndex(&names, &order, &sensitivity, session, &Fields);
  }
};

TEST_F(FindIndexFixture, MatchesLeadingColumnsOrderAndCase) {
  Add(50, {"Name"}, {""}, {"NO_CASE"});
  Add(51, {"Owner", "Idx"}, {"", ""}, {"", ""});
  Add(52, {"Idx"}, {"DESC"}, {"NO_CASE"});
  Add(53, {"Idx"}, {""}, {""});

  // On a number, blank texts accept either order and either case setting, so index 52 matches
  // although it is descending and case-insensitive. It wins over 53 by standing earlier in the
  // list.
  EXPECT_EQ(Find({"idx"}, {""}, {""}), 52);                  // the object id, not the position
  EXPECT_EQ(Find({"Name"}, {"ASC"}, {"CASE"}), -1);          // only index on Name is case-insensitive
  EXPECT_EQ(Find({"Name"}, {""}, {"NO_CASE"}), 50);
  EXPECT_EQ(Find({"Owner"}, {""}, {""}), 51);                // leading column of a longer index
  EXPECT_EQ(Find({"Owner", "IDX"}, {"ASC", "ASC"}, {"", ""}), 51);
  // Index 51 has these columns in the opposite order, and 52 and 53 have just one column, so none
  // matches.
  EXPECT_EQ(Find({"Idx", "Owner"}, {"", ""}, {"", ""}), -1);
  EXPECT_EQ(Find({"Idx"}, {"ASC"}, {""}), 53);
  EXPECT_EQ(Find({"Idx"}, {"DESC"}, {""}), 52);
  EXPECT_EQ(Find({"Idx"}, {"desc"}, {"CASE"}), 52);          // other texts and CASE on a number accept either
  // Index 53 has the right order but not the case setting, and 52 the reverse: an explicit NO_CASE
  // counts even on a number.
  EXPECT_EQ(Find({"Idx"}, {"ASC"}, {"NO_CASE"}), -1);
  EXPECT_EQ(Find({}, {}, {}), 50);                           // no columns: the first index
  std::vector<std::string> idx{"Idx"}, empty{""};
  EXPECT_TRUE(Indexes.IsIndexExists(&idx, &empty, &empty, 0, &Fields));
  EXPECT_EQ(Indexes.FindIndex(&idx, &empty, &empty, 0, nullptr), 52);
}

TEST_F(FindIndexFixture, TemporaryIndexesBelongToTheirSession) {
  TKDRIndexDef* temp = Add(60, {"Owner"}, {""}, {""});
  temp->SetTemporary(true);
  temp->SetSessionID(3);
  EXPECT_EQ(Find({"Owner"}, {""}, {""}, 3), 60);
  EXPECT_EQ(Find({"Owner"}, {""}, {""}, 4), -1);
  // An empty column list takes the first index, but a temporary index of another session is passed
  // over even then.
  EXPECT_EQ(Find({}, {}, {}, 4), -1);
}

TEST_F(FindIndexFixture, BadLists) {
  std::vector<std::string> one{"Idx"}, two{"", ""};
  EXPECT_EQ(NativeErrorOf([&] { Indexes.FindIndex(nullptr, &one, &one, 0, &Fields); }), 10389);
  EXPECT_EQ(NativeErrorOf([&] { Indexes.FindIndex(&one, nullptr, &one, 0, &Fields); }), 10390);
  EXPECT_EQ(NativeErrorOf([&] { Indexes.FindIndex(&one, &one, nullptr, 0, &Fields); }), 10391);
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { Indexes.FindIndex(&one, &two, &one, 0, &Fields); }, &message), 10276);
  EXPECT_NE(message.find("L1 = 1, L2 = 2"), std::string::npos) << message;
  // Lengths are compared with the column list: 10276 is for the order list and 10277 for the case
  // list.
  EXPECT_EQ(NativeErrorOf([&] { Indexes.FindIndex(&one, &one, &two, 0, &Fields); }), 10277);
}

// An expression that notes the index definitions it is offered.
class OfferedIndexes : public StandInExpression {
public:
  // Keeps the pointers themselves, so the test can tell the list's own definition from a copy.
  // Returning false declines the extension.
  bool ExtendMultiFieldIndexCondition(TKDRScanSearchCondition&, const TKDRIndexDef* IndexDef) override {
    Offered.push_back(IndexDef);
    return false;
  }
  std::vector<const TKDRIndexDef*> Offered;
};

TEST(KDRBaseDefLists, ScanConditionsSeeIndexDefinitions) {
  // The index definitions are registered for the scan conditions at start-up;
  // other tests replace the registration with stand-ins, so install it again.
  KDRRegisterSchemaIndexDefsAccess();
  TKDRIndexDefs indexes;
  TKDRIndexDef* single = indexes.AddCreated();
  single->SetObjectID(76);
  single->AssignByNames({"A"}, {""}, {""});
  TKDRIndexDef* pair = indexes.AddCreated();
  pair->SetObjectID(77);
  pair->AssignByNames({"A", "B"}, {"", ""}, {"", ""});

  OfferedIndexes expression;
  TKDRScanSearchConditionArray conditions;
  conditions.AddExpression(&expression);
  // Id 76 belongs to an index of one column, 77 to one of two, and 78 to none in the list, which
  // must be passed over without an error.
  for (int32_t id : {76, 77, 78}) {
    TKDRScanSearchCondition condition;
    condition.IndexID = id;
    conditions.AddCondition(condition);
  }
  conditions.CreateIndexScanConditionsFromExpressions(&indexes, 0);
  // Only the index of two columns is offered for extension.
  ASSERT_EQ(expression.Offered.size(), 1u);
  EXPECT_EQ(expression.Offered[0], pair);
}

}  // namespace
}  // namespace kdr
