// Tests of the definition converters: index columns from name lists (order,
// directions, case rules, indexed sizes, the errors), the key constraints of
// indexes, field definitions with their constraints in both directions, the
// platform lists, and a table made from advanced definitions that reads back
// as the same definitions.
#include "engine/dataset/KDRDefinitionConverters.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/foundation/KDRTestUtil.h"

namespace kdr {
namespace {

using plat::TIndexOption;
using testutil::NativeErrorOf;

// The platform field list of the note table's key columns and a few others.
struct PlatformFields {
  plat::TFieldDefs defs{nullptr};
  PlatformFields() {
    // The tests rely on Level not being in this list: it serves as the unknown column.
    defs.Add("Owner", plat::ftInteger);
    defs.Add("Idx", plat::ftInteger);
    defs.Add("Name", plat::ftWideString, 200);
    defs.Add("FName", plat::ftString, 50);
  }
};

// A plain copy of an index column's settings, so that a whole index can be compared and printed as
// one vector.
struct ColumnShape {
  std::string Name;
  bool Descending;
  bool CaseInsensitive;
  int32_t MaxIndexedSize;
  // Compares member by member, so the name must match exactly, case included, even though the
  // converters look names up without case.
  friend bool operator==(const ColumnShape&, const ColumnShape&) = default;
};

// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of ColumnShape. A failure then prints, for example, "Idx desc case 20".
void PrintTo(const ColumnShape& c, std::ostream* os) {
  *os << c.Name << (c.Descending ? " desc" : " asc") << (c.CaseInsensitive ? " nocase " : " case ")
      << c.MaxIndexedSize;
}

std::vector<ColumnShape> Columns(const TKDRIndexDef& Def) {
  std::vector<ColumnShape> columns;
  for (int32_t i = 0; i < Def.GetColumnCount(); ++i) {
    const TKDRIndexColumn* c = Def.GetIndexColumn(i);
    columns.push_back({c->GetFieldName(), c->GetDescending(), c->GetCaseInsensitive(), c->GetMaxIndexedSize()});
  }
  return columns;
}

struct IndexCase {
  // Printed when the case fails, to tell which row of the table it was.
  const char* What;
  std::string Fields;
  plat::TIndexOptions Options;
  std::string DescFields, CaseInsFields, MaxIndexedSizes;
  std::vector<ColumnShape> Expected;
};

TEST(FillKDRIndexDef, ColumnsTakeTheirDirectionsCaseRulesAndSizesFromTheLists) {
  // A lone option has to be cast to the set type, while two options joined with | already give a
  // set, as in the ixPrimary | ixUnique calls below.
  const plat::TIndexOptions desc = uint8_t(TIndexOption::ixDescending);
  const plat::TIndexOptions noCase = uint8_t(TIndexOption::ixCaseInsensitive);
  const IndexCase cases[] = {
      {"one descending column", "Owner;Idx", 0, "Idx", "", "", {{"Owner", false, false, 20}, {"Idx", true, false, 20}}},
      {"all descending by option", "Owner;Idx", desc, "", "", "", {{"Owner", true, false, 20}, {"Idx", true, false, 20}}},
      {"the list wins over the option", "Owner;Idx", desc, "owner", "", "",
       {{"Owner", true, false, 20}, {"Idx", false, false, 20}}},
      {"comma and blanks", "Name, FName", 0, "", "FNAME", "", {{"Name", false, false, 20}, {"FName", false, true, 20}}},
      {"all without case by option", "Name;FName", noCase, "", "", "",
       {{"Name", false, true, 20}, {"FName", false, true, 20}}},
      {"an empty size entry", "Owner;Idx;Name", 0, "", "", "10;;30",
       {{"Owner", false, false, 10}, {"Idx", false, false, 20}, {"Name", false, false, 30}}},
      {"fewer sizes than columns", "Name;FName", 0, "", "", "100",
       {{"Name", false, false, 100}, {"FName", false, false, 20}}},
  };
  PlatformFields fields;
  for (const IndexCase& c : cases) {
    // A new definition for each case, so no column or flag carries over from the case before.
    TKDRIndexDef def;
    FillKDRIndexDef(def, "Order", c.Fields, c.Options, false, c.DescFields, c.CaseInsFields, c.MaxIndexedSizes,
                    fields.defs);
    EXPECT_EQ(Columns(def), c.Expected) << c.What;
  }
}

TEST(FillKDRIndexDef, NameOptionsAndTemporaryFlagAreTaken) {
  PlatformFields fields;
  TKDRIndexDef def;
  def.SetColumnCount(3);  // left over from before: replaced
  FillKDRIndexDef(def, "Primary", "Idx", TIndexOption::ixPrimary | TIndexOption::ixUnique, true, "", "", "",
                  fields.defs);
  EXPECT_EQ(def.GetName(), "Primary");
  EXPECT_EQ(def.GetIndexType(), itBTree);
  EXPECT_TRUE(def.GetPrimary());
  EXPECT_TRUE(def.GetUnique());
  EXPECT_TRUE(def.GetTemporary());
  // Comparing the whole vector also proves the count: the three columns set above are down to one.
  EXPECT_EQ(Columns(def), (std::vector<ColumnShape>{{"Idx", false, false, 20}}));

  // The same definition is filled again without options, so all three flags must be actively
  // reset, not merely set when asked for.
  FillKDRIndexDef(def, "ByName", "Name", 0, false, "", "", "", fields.defs);
  EXPECT_FALSE(def.GetPrimary());
  EXPECT_FALSE(def.GetUnique());
  EXPECT_FALSE(def.GetTemporary());
}

TEST(FillKDRIndexDef, MissingNamesAndUnknownColumnsAreRefused) {
  PlatformFields fields;
  TKDRIndexDef def;
  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { FillKDRIndexDef(def, "", "Idx", 0, false, "", "", "", fields.defs); }), 20048);
  EXPECT_EQ(NativeErrorOf([&] { FillKDRIndexDef(def, "ByIdx", "", 0, false, "", "", "", fields.defs); }), 20049);
  // Idx is known and passes; the error comes from the second column, and the message has to name
  // that one.
  EXPECT_EQ(NativeErrorOf([&] { FillKDRIndexDef(def, "ByIdx", "Idx;Level", 0, false, "", "", "", fields.defs); },
                          &message),
            20050);
  EXPECT_NE(message.find("Cannot find index field 'Level'"), std::string::npos) << message;
  // An empty entry between separators is a column without a name.
  EXPECT_EQ(NativeErrorOf([&] { FillKDRIndexDef(def, "ByIdx", "Owner;;Idx", 0, false, "", "", "", fields.defs); }),
            20050);
  // A size that is no number fails in the platform's number conversion, not with an engine error
  // code, so this expects the exception type instead of using NativeErrorOf.
  EXPECT_THROW(FillKDRIndexDef(def, "ByIdx", "Idx", 0, false, "", "", "ten", fields.defs), plat::EConvertError);
}

TEST(IndexDefConverters, EngineToAdvancedToEngineKeepsEveryColumnAndOption) {
  TKDRIndexDefs engine;
  TKDRIndexDef* primary = engine.AddCreated();
  primary->SetName("Primary");
  primary->SetPrimary(true);
  primary->SetUnique(true);
  // The three lists run in parallel: name, direction and case rule of each column. Owner keeps the
  // indexed size it was created with, and only Idx gets its own, so the round trip covers both.
  primary->AssignByNames({"Owner", "Idx"}, {"ASC", "DESC"}, {"CASE", "CASE"});
  primary->GetIndexColumn(1)->SetMaxIndexedSize(8);
  TKDRIndexDef* byName = engine.AddCreated();
  byName->SetName("ByName");
  byName->AssignByNames({"Name", "FName"}, {"DESC", "ASC"}, {"NO_CASE", "NO_CASE"});
  byName->GetIndexColumn(0)->SetMaxIndexedSize(200);
  byName->GetIndexColumn(1)->SetMaxIndexedSize(50);
  TKDRIndexDef* temporary = engine.AddCreated();
  temporary->SetName("TEMPORARY_INDEX_1");
  temporary->SetTemporary(true);
  temporary->AssignByNames({"Idx"}, {"ASC"}, {"CASE"});

  TKDRAdvIndexDefs advanced;
  KDRIndexDefsToAdvIndexDefs(engine, advanced);
  ASSERT_EQ(advanced.GetCount(), 3);
  // ByName has one descending column and two case-insensitive ones. Its options must still be 0:
  // listing all columns in CaseInsFields does not turn into the option on this path, unlike in
  // AdvIndexDefsToIndexDefs.
  const TKDRAdvIndexDef* a = advanced.GetDef(1);
  EXPECT_EQ(a->GetFields(), "Name;FName");
  EXPECT_EQ(a->GetDescFields(), "Name");
  EXPECT_EQ(a->GetCaseInsFields(), "Name;FName");
  EXPECT_EQ(a->GetMaxIndexedSizes(), "200;50");
  EXPECT_EQ(a->GetOptions(), 0);
  EXPECT_EQ(advanced.GetDef(0)->GetOptions(), TIndexOption::ixPrimary | TIndexOption::ixUnique);

  PlatformFields fields;
  TKDRIndexDefs back;
  // This entry must vanish when the converter clears its target; otherwise the count below would
  // be 4 instead of 3.
  back.AddCreated()->SetName("left over");
  AdvIndexDefsToKDRIndexDefs(advanced, back, fields.defs);
  ASSERT_EQ(back.GetCount(), engine.GetCount());
  for (int32_t i = 0; i < engine.GetCount(); ++i) {
    const TKDRIndexDef* e = engine.GetIndexDef(i);
    const TKDRIndexDef* b = back.GetIndexDef(i);
    EXPECT_EQ(b->GetName(), e->GetName());
    EXPECT_EQ(b->GetPrimary(), e->GetPrimary());
    EXPECT_EQ(b->GetUnique(), e->GetUnique());
    EXPECT_EQ(b->GetTemporary(), e->GetTemporary());
    EXPECT_EQ(Columns(*b), Columns(*e)) << e->GetName();
  }
}

TEST(IndexDefConverters, PlatformIndexesGainDescendingAndNoCaseWhenEveryColumnIsListed) {
  TKDRAdvIndexDefs advanced;
  // DescFields equals Fields once trimmed and compared without case, so the index gains the
  // descending option. CaseInsFields names only one of the two columns and adds nothing.
  advanced.Add("ByName", "Name;FName", 0, false, " name;fname ", "Name", "");
  // The reverse of the index above: a partial DescFields and a full CaseInsFields, with the unique
  // option, which has to survive beside the added one.
  advanced.Add("ByOwner", "Owner;Idx", uint8_t(TIndexOption::ixUnique), false, "Idx", "Owner;Idx", "");
  plat::TIndexDefs platform(nullptr);
  AdvIndexDefsToIndexDefs(advanced, platform);
  ASSERT_EQ(platform.GetCount(), 2);
  EXPECT_EQ(platform[0].Options, uint8_t(TIndexOption::ixDescending));
  // Trimming is for the comparison only; the text is handed on with its blanks.
  EXPECT_EQ(platform[0].DescFields, " name;fname ");
  EXPECT_EQ(platform[0].CaseInsFields, "Name");
  EXPECT_EQ(platform[1].Options, TIndexOption::ixUnique | TIndexOption::ixCaseInsensitive);

  TKDRAdvIndexDefs again;
  IndexDefsToAdvIndexDefs(platform, again);
  ASSERT_EQ(again.GetCount(), 2);
  EXPECT_EQ(again.GetDef(1)->GetName(), "ByOwner");
  EXPECT_EQ(again.GetDef(1)->GetFields(), "Owner;Idx");
  EXPECT_EQ(again.GetDef(1)->GetDescFields(), "Idx");
  // Platform indexes carry no sizes, so the list comes back empty.
  EXPECT_EQ(again.GetDef(1)->GetMaxIndexedSizes(), "");
  EXPECT_FALSE(again.GetDef(1)->GetTemporary());
}

TEST(KeyConstraints, PrimaryAndUniqueIndexesGiveNamedKeysOthersNone) {
  TKDRIndexDefs indexes;
  TKDRIndexDef* primary = indexes.AddCreated();
  primary->SetName("Primary");
  primary->SetObjectID(41);
  primary->SetPrimary(true);
  primary->AssignByNames({"Owner", "Idx"}, {"ASC", "ASC"}, {"CASE", "CASE"});
  TKDRIndexDef* unique = indexes.AddCreated();
  unique->SetName("ByTag");
  unique->SetUnique(true);
  unique->AssignByNames({"Tag"}, {"ASC"}, {"CASE"});
  TKDRIndexDef* plain = indexes.AddCreated();
  plain->SetName("ByName");
  plain->AssignByNames({"Name"}, {"ASC"}, {"CASE"});

  TKDRConstraintDefs constraints;
  // dynamic_cast passes a null pointer through as null, so the assertion below catches both a
  // missing constraint and one of the wrong class.
  auto* pk = dynamic_cast<TKDRConstraintDefUnique*>(KDRAddConstraintDefFromIndexDef(*primary, constraints));
  ASSERT_NE(pk, nullptr);
  EXPECT_EQ(pk->GetConstraintType(), ctPK);
  EXPECT_EQ(pk->GetName(), "C_PK$Owner$Idx");
  EXPECT_EQ(pk->GetIndexName(), "Primary");
  EXPECT_EQ(pk->FIndexObjectID, 41);
  ASSERT_EQ(pk->Columns.size(), 2u);
  // The column name is held as a short ANSI string, unlike the constraint's own name, and is
  // converted before the comparison.
  EXPECT_EQ(plat::AnsiToUtf8(pk->Columns[1].ColumnName), "Idx");
  const TKDRConstraintDef* u = KDRAddConstraintDefFromIndexDef(*unique, constraints);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->GetConstraintType(), ctUnique);
  EXPECT_EQ(u->GetName(), "C_Unique$Tag");
  EXPECT_EQ(KDRAddConstraintDefFromIndexDef(*plain, constraints), nullptr);
  // Three indexes but two constraints: the plain index must not have appended anything.
  EXPECT_EQ(constraints.GetCount(), 2);
}

TEST(KeyConstraints, ALongNameIsCutTo255Characters) {
  TKDRIndexDef primary;
  primary.SetPrimary(true);
  // The full name would have 5 + 200 + 1 + 200 = 406 characters. After the cut to 255, 49
  // characters of the second column name are left.
  const std::string column(200, 'c');
  primary.AssignByNames({column, column}, {"ASC", "ASC"}, {"CASE", "CASE"});
  TKDRConstraintDefs constraints;
  const TKDRConstraintDef* pk = KDRAddConstraintDefFromIndexDef(primary, constraints);
  ASSERT_NE(pk, nullptr);
  EXPECT_EQ(pk->GetName(), ("C_PK$" + column + "$" + column).substr(0, 255));
}

// Advanced definitions of a note table: every kind of setting the engine
// keeps about a column.
void NoteColumns(TKDRAdvFieldDefs& Defs) {
  // The tests below address these columns by position, Idx being 0 and Key 6, and expect their
  // constraints in this order, so a column inserted here shifts their numbers.
  Defs.Add("Idx", aftInteger, 0, true);
  Defs.Add("Owner", aftInteger);
  TKDRAdvFieldDef* name = Defs.Add("Name", aftWideString, 200);
  name->GetDefaultValue()->SetAsWideString(u"New note");
  TKDRAdvFieldDef* type = Defs.Add("Type", aftByte);
  // A minimum of 0 checks that a zero bound is kept as a value and not mistaken for a missing one.
  type->GetMinValue()->SetAsByte(0);
  type->GetMaxValue()->SetAsByte(9);
  TKDRAdvFieldDef* tag = Defs.Add("Tag", aftAutoIncLargeint, 0, true);
  tag->SetAutoincIncrement(5);
  tag->SetAutoincInitialValue(100);
  tag->SetAutoincMinValue(100);
  tag->SetAutoincMaxValue(1000000);
  tag->SetAutoincCycled(true);
  TKDRAdvFieldDef* data = Defs.Add("Data", aftBlob, 0, false, caBZIP, 7);
  // Asks for no block size of its own, so the engine definition must come out with the default.
  data->SetBLOBBlockSize(0);
  // The size of 38 is kept in the engine definition but reads back as 0, which is why the
  // round-trip test checks sizes one by one.
  Defs.Add("Key", aftGuid, 38);
}

TEST(FieldDefConverters, AdvancedColumnsBecomeEngineFieldsWithTheirConstraints) {
  TKDRAdvFieldDefs advanced;
  NoteColumns(advanced);
  TKDRIndexDefs indexes;
  // A primary index and a plain one: only the first may add a constraint, the fourth in the list.
  localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
  localtest::AddIndexDef(indexes, "ByName", "Name", 20);

  TKDRFieldDefs fields;
  TKDRConstraintDefs constraints;
  AdvFieldDefsToKDRDefs(advanced, fields, indexes, constraints, false);
  ASSERT_EQ(fields.GetCount(), 7);
  EXPECT_EQ(fields.GetDef(2)->GetBaseFieldType(), bftWideVarchar);
  EXPECT_EQ(fields.GetDef(2)->GetFieldSize(), 200);
  EXPECT_EQ(fields.GetDef(2)->GetDefaultValue()->GetAsWideString(), u"New note");
  EXPECT_EQ(fields.GetDef(3)->GetBaseFieldType(), bftUnsignedInt8);
  const TKDRFieldDef* tag = fields.GetDef(4);
  EXPECT_EQ(tag->GetAdvancedFieldType(), aftAutoIncLargeint);
  EXPECT_EQ(tag->GetAutoincIncrement(), 5);
  EXPECT_EQ(tag->GetAutoincInitialValue(), 100);
  EXPECT_EQ(tag->GetAutoincMinValue(), 100);
  EXPECT_EQ(tag->GetAutoincMaxValue(), 1000000);
  EXPECT_TRUE(tag->GetAutoincCycled());
  const TKDRFieldDef* data = fields.GetDef(5);
  EXPECT_EQ(data->GetBLOBCompressionAlgorithm(), acaBZIP);
  EXPECT_EQ(data->GetBLOBCompressionMode(), 7);
  EXPECT_EQ(data->GetBLOBBlockSize(), 102400);
  EXPECT_EQ(fields.GetDef(6)->GetFieldSize(), 38);

  // NOT NULL for Idx and Tag, CHECK for Type, then the primary key.
  ASSERT_EQ(constraints.GetCount(), 4);
  EXPECT_EQ(constraints.GetDef(0)->GetConstraintType(), ctNotNull);
  // The cast relies on the constraint type checked just above.
  EXPECT_EQ(static_cast<TKDRConstraintDefNotNull*>(constraints.GetDef(0))->GetColumnName(), "Idx");
  EXPECT_EQ(constraints.GetDef(1)->GetConstraintType(), ctCheck);
  auto* check = static_cast<TKDRConstraintDefCheck*>(constraints.GetDef(1));
  EXPECT_EQ(check->GetColumnName(), "Type");
  EXPECT_EQ(check->GetMinValue()->GetAsByte(), 0);
  EXPECT_EQ(check->GetMaxValue()->GetAsByte(), 9);
  EXPECT_EQ(static_cast<TKDRConstraintDefNotNull*>(constraints.GetDef(2))->GetColumnName(), "Tag");
  EXPECT_EQ(constraints.GetDef(3)->GetName(), "C_PK$Idx");

  // A temporary table keeps only the key constraints.
  AdvFieldDefsToKDRDefs(advanced, fields, indexes, constraints, true);
  // The lists from the first call are reused. Seven fields rather than fourteen, and one
  // constraint rather than five, show that both were cleared.
  EXPECT_EQ(fields.GetCount(), 7);
  ASSERT_EQ(constraints.GetCount(), 1);
  EXPECT_EQ(constraints.GetDef(0)->GetConstraintType(), ctPK);
}

// Engine field definitions with object ids and their constraints naming them,
// as an open table has them.
struct EngineTable {
  TKDRFieldDefs physical;
  TKDRFieldDefs visible;
  TKDRConstraintDefs constraints;
  EngineTable() {
    TKDRAdvFieldDefs advanced;
    NoteColumns(advanced);
    // Without indexes, all constraints made here are NOT NULL or CHECK, which is what makes the
    // cast to a column constraint below valid.
    TKDRIndexDefs noIndexes;
    AdvFieldDefsToKDRDefs(advanced, physical, noIndexes, constraints, false);
    // Ids start at 100 so that they differ from the positions; code that mixed up an object id and
    // a field number would fail.
    for (int32_t i = 0; i < physical.GetCount(); ++i) physical.GetDef(i)->SetObjectID(100 + i);
    for (int32_t i = 0; i < constraints.GetCount(); ++i) {
      auto* c = static_cast<TKDRColumnConstraintDef*>(constraints.GetDef(i));
      // The fields must have their ids by now: the constraints know their columns by name only,
      // and the id is fetched through that name.
      c->FColumnObjectID = physical.GetDefByName(c->GetColumnName())->GetObjectID();
    }
    visible.Assign(physical);
    // Each visible field points at the physical field in the same position, as when a cursor shows
    // the whole table.
    for (int32_t i = 0; i < visible.GetCount(); ++i) visible.GetDef(i)->SetFieldNoReference(i);
  }
};

TEST(FieldDefConverters, EngineFieldsGiveBackTheAdvancedColumns) {
  EngineTable table;
  TKDRAdvFieldDefs back;
  KDRFieldDefsToAdvFieldDefs(table.visible, table.physical, table.constraints, back);
  TKDRAdvFieldDefs original;
  NoteColumns(original);
  ASSERT_EQ(back.GetCount(), original.GetCount());
  for (int32_t i = 0; i < back.GetCount(); ++i) {
    const TKDRAdvFieldDef* b = back.GetDef(i);
    const TKDRAdvFieldDef* o = original.GetDef(i);
    EXPECT_EQ(b->GetName(), o->GetName());
    // The id comes from the engine side and has no counterpart in the original definitions, so it
    // is compared with the number given in EngineTable.
    EXPECT_EQ(b->GetObjectID(), 100 + i);
    EXPECT_EQ(b->GetDataType(), o->GetDataType());
    EXPECT_EQ(b->GetRequired(), o->GetRequired()) << o->GetName();
    // Only the presence of a value is compared here; the values themselves are checked after the
    // loop.
    EXPECT_EQ(b->GetMinValue()->GetIsNull(), o->GetMinValue()->GetIsNull()) << o->GetName();
    EXPECT_EQ(b->GetDefaultValue()->GetIsNull(), o->GetDefaultValue()->GetIsNull()) << o->GetName();
    EXPECT_EQ(b->GetBLOBCompressionAlgorithm(), o->GetBLOBCompressionAlgorithm());
    EXPECT_EQ(b->GetAutoincIncrement(), o->GetAutoincIncrement());
    EXPECT_EQ(b->GetAutoincCycled(), o->GetAutoincCycled());
  }
  EXPECT_EQ(back.GetDef(2)->GetSize(), 200);
  EXPECT_EQ(back.GetDef(2)->GetDefaultValue()->GetAsWideString(), u"New note");
  EXPECT_EQ(back.GetDef(3)->GetMaxValue()->GetAsByte(), 9);
  EXPECT_EQ(back.GetDef(4)->GetAutoincMaxValue(), 1000000);
  EXPECT_EQ(back.GetDef(5)->GetBLOBBlockSize(), 102400);
  EXPECT_EQ(back.GetDef(5)->GetBLOBCompressionMode(), 7);
  EXPECT_EQ(back.GetDef(6)->GetSize(), 0);  // a GUID declares no size
}

TEST(FieldDefConverters, ConstraintsGoToTheShownFieldOfTheirColumn) {
  EngineTable table;
  // A projection showing Type and Idx only, in that order.
  table.visible.Clear();
  // Type is physical field 3 and Idx physical field 0, so visible and physical positions differ
  // for both. Constraints applied by physical position would reach the wrong field or none.
  for (const char* name : {"Type", "Idx"}) {
    const int32_t fieldNo = table.physical.GetDefNumberByName(name);
    TKDRFieldDef* def = table.visible.AddCreated();
    // Assign brings the whole definition over; the reference to the physical field is then set for
    // this projection.
    def->Assign(*table.physical.GetDef(fieldNo));
    def->SetFieldNoReference(fieldNo);
  }
  TKDRAdvFieldDefs back;
  KDRFieldDefsToAdvFieldDefs(table.visible, table.physical, table.constraints, back);
  ASSERT_EQ(back.GetCount(), 2);
  // The NOT NULL constraint of Tag is still in the list. Tag exists but is not shown, so its
  // constraint must be skipped without an error and must not mark Type as required.
  EXPECT_FALSE(back.GetDef(0)->GetRequired());
  EXPECT_EQ(back.GetDef(0)->GetMaxValue()->GetAsByte(), 9);
  EXPECT_TRUE(back.GetDef(1)->GetRequired());
  EXPECT_TRUE(back.GetDef(1)->GetMaxValue()->GetIsNull());
}

// A constraint kind without a class of its own.
class TForeignKeyDef : public TKDRConstraintDef {
public:
  // Derives directly from the base class and has no column id, so the converter must reject it by
  // its type before casting it to a column constraint.
  TForeignKeyDef() : TKDRConstraintDef(ctFK) {}
};

TEST(FieldDefConverters, AConstraintOnAnUnknownColumnOrOfAnotherKindIsRefused) {
  for (const TKDRConstraintType type : {ctNotNull, ctCheck}) {
    // Built anew on each pass, because the pass damages one of its constraints.
    EngineTable table;
    const int32_t at = type == ctNotNull ? 0 : 1;  // the NOT NULL of Idx, the CHECK of Type
    // The fields have ids 100 to 106, so 999 belongs to none of them.
    static_cast<TKDRColumnConstraintDef*>(table.constraints.GetDef(at))->FColumnObjectID = 999;
    TKDRAdvFieldDefs back;
    std::string message;
    EXPECT_EQ(NativeErrorOf([&] { KDRFieldDefsToAdvFieldDefs(table.visible, table.physical, table.constraints, back); },
                            &message),
              type == ctNotNull ? 30032 : 30031);
    EXPECT_NE(message.find("Field #999 not found"), std::string::npos) << message;
  }
  EngineTable table;
  // Appended after the valid constraints, so the converter works through those before it reaches
  // this one and fails.
  table.constraints.InternalAdd(std::make_unique<TForeignKeyDef>());
  TKDRAdvFieldDefs back;
  EXPECT_EQ(NativeErrorOf([&] { KDRFieldDefsToAdvFieldDefs(table.visible, table.physical, table.constraints, back); }),
            30039);
}

TEST(FieldDefConverters, PlatformFieldsCarrySizesOfSizedTypesAndRequiredExceptAutoinc) {
  EngineTable table;
  // Tag is an autoincrement of 64 bits, which the platform shows as a large
  // integer; an autoincrement of 32 bits shows as the platform's own.
  TKDRFieldDef* counter = table.visible.AddCreated();
  counter->SetName("Counter");
  counter->SetFieldDefDataType(aftAutoInc, 0);
  // An id outside 100 to 106, shared with the NOT NULL constraint added next. The field exists
  // only in the visible list, which is enough because KDRFieldDefsToFieldDefs takes no physical
  // definitions.
  counter->SetObjectID(200);
  table.constraints.AddNotNull()->FColumnObjectID = 200;

  plat::TFieldDefs platform(nullptr);
  KDRFieldDefsToFieldDefs(table.visible, table.constraints, platform);
  struct Expected {
    const char* Name;
    plat::TFieldType Type;
    int32_t Size;
    bool Required;
  };
  // Tag and Counter both have a NOT NULL constraint, but only Tag comes out required, since its
  // platform type is ftLargeint. Type, a byte in the engine, is shown as ftWord, and Key loses its
  // size of 38.
  const Expected expected[] = {
      {"Idx", plat::ftInteger, 0, true},     {"Owner", plat::ftInteger, 0, false},
      {"Name", plat::ftWideString, 200, false}, {"Type", plat::ftWord, 0, false},
      {"Tag", plat::ftLargeint, 0, true},    {"Data", plat::ftBlob, 0, false},
      {"Key", plat::ftGuid, 0, false},       {"Counter", plat::ftAutoInc, 0, false},
  };
  ASSERT_EQ(platform.GetCount(), int32_t(std::size(expected)));
  for (int32_t i = 0; i < platform.GetCount(); ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(platform[i].Name, e.Name);
    EXPECT_EQ(platform[i].DataType, e.Type) << e.Name;
    EXPECT_EQ(platform[i].Size, e.Size) << e.Name;
    EXPECT_EQ(platform[i].Required, e.Required) << e.Name;
  }
}

TEST(FieldDefConverters, PlatformAndAdvancedListsMapTypesBothWays) {
  plat::TFieldDefs platform(nullptr);
  // The one field with a size and the required flag, so both can be followed through the two
  // conversions below.
  platform.Add("FName", plat::ftString, 50, true);
  platform.Add("Time", plat::ftDateTime);
  platform.Add("Data", plat::ftBlob);
  TKDRAdvFieldDefs advanced;
  FieldDefsToAdvFieldDefs(platform, advanced);
  ASSERT_EQ(advanced.GetCount(), 3);
  EXPECT_EQ(advanced.GetDef(0)->GetDataType(), aftString);
  EXPECT_EQ(advanced.GetDef(0)->GetSize(), 50);
  EXPECT_TRUE(advanced.GetDef(0)->GetRequired());
  EXPECT_EQ(advanced.GetDef(1)->GetDataType(), aftDateTime);
  EXPECT_EQ(advanced.GetDef(2)->GetDataType(), aftBlob);

  plat::TFieldDefs again(nullptr);
  AdvFieldDefsToFieldDefs(advanced, again);
  ASSERT_EQ(again.GetCount(), 3);
  EXPECT_EQ(again[0].DataType, plat::ftString);
  EXPECT_EQ(again[0].Size, 50);
  EXPECT_TRUE(again[0].Required);
  EXPECT_EQ(again[2].DataType, plat::ftBlob);

  TKDRFieldDefs engine;
  FieldDefsToKDRFieldDefs(platform, engine);
  ASSERT_EQ(engine.GetCount(), 3);
  EXPECT_EQ(engine.GetDef(0)->GetBaseFieldType(), bftVarchar);
  EXPECT_EQ(engine.GetDef(0)->GetFieldSize(), 50);
  EXPECT_EQ(engine.GetDef(1)->GetBaseFieldType(), bftDateTime);

  // The cursor type has no advanced counterpart. It comes last, so both converters get through
  // three good fields before they fail.
  platform.Add("Cursor", plat::ftCursor);
  EXPECT_EQ(NativeErrorOf([&] { FieldDefsToAdvFieldDefs(platform, advanced); }), 30289);
  EXPECT_EQ(NativeErrorOf([&] { FieldDefsToKDRFieldDefs(platform, engine); }), 30289);
}

TEST(DefinitionHelpers, SplitFieldListKeepsInnerEmptyNames) {
  const struct {
    std::string Text;
    std::vector<std::string> Names;
  } cases[] = {
      {"", {}},
      {"Idx", {"Idx"}},
      {"Owner;Idx", {"Owner", "Idx"}},
      {" Owner , Idx ", {"Owner", "Idx"}},
      {"10;;30", {"10", "", "30"}},
      {";Idx", {"", "Idx"}},
      {"Idx;", {"Idx"}},
      {"Idx; ", {"Idx", ""}},
  };
  for (const auto& c : cases) {
    // The entry put in beforehand shows that SplitFieldList appends instead of replacing; it is
    // removed again before the comparison.
    std::vector<std::string> names{"kept"};
    SplitFieldList(&names, c.Text);
    names.erase(names.begin());
    EXPECT_EQ(names, c.Names) << '"' << c.Text << '"';
  }
  EXPECT_NO_THROW(SplitFieldList(nullptr, "a;b"));
}

TEST(DefinitionHelpers, CompressionAlgorithmsAndFieldNames) {
  EXPECT_EQ(ToCompressionAlgorithm(acaNone), caNone);
  EXPECT_EQ(ToCompressionAlgorithm(acaZLIB), caZLIB);
  EXPECT_EQ(ToCompressionAlgorithm(acaBZIP), caBZIP);
  EXPECT_EQ(ToCompressionAlgorithm(acaPPM), caPPM);
  // A number that is none of the named algorithms, to reach the default branch of the switch.
  EXPECT_EQ(ToCompressionAlgorithm(static_cast<TKDRCompressionAlgorithm>(7)), caNone);
  PlatformFields fields;
  EXPECT_TRUE(FieldDefsContainName(fields.defs, "fname"));
  EXPECT_FALSE(FieldDefsContainName(fields.defs, "Level"));
}

// A table made on disk from advanced definitions reads back as the same
// advanced definitions, with the object ids the table core gave it.
TEST(DefinitionConvertersOnATable, ATableMadeFromAdvancedDefinitionsReadsBackAsThem) {
  localtest::StartEngine();
  testutil::TempDir dir;
  const std::string file = dir / "notes.qbx";
  // The temporary session is destroyed at the end of this statement, before the next one opens the
  // same file.
  localtest::TFileSession(file, false, {}, 1024).CreateDatabase();
  auto session = std::make_unique<localtest::TFileSession>(file);
  session->SetConnected(true);

  TKDRAdvFieldDefs advanced;
  NoteColumns(advanced);
  TKDRAdvIndexDefs advancedIndexes;
  advancedIndexes.Add("Primary", "Owner;Idx", TIndexOption::ixPrimary | TIndexOption::ixUnique);
  // "64;" has one size and a separator at the end, which adds no entry. Idx therefore gets 20, and
  // the list reads back as "64;20".
  advancedIndexes.Add("ByName", "Name;Idx", 0, false, "Idx", "Name", "64;");

  plat::TFieldDefs platform(nullptr);
  // The order of the next steps matters: the index converter checks its columns against the
  // platform fields, and the constraint converter builds the keys from the finished indexes.
  AdvFieldDefsToFieldDefs(advanced, platform);
  TKDRIndexDefs indexes;
  AdvIndexDefsToKDRIndexDefs(advancedIndexes, indexes, platform);
  TKDRFieldDefs fields;
  TKDRConstraintDefs constraints;
  AdvFieldDefsToKDRDefs(advanced, fields, indexes, constraints, false);
  // The constraints name their columns but carry no column ids yet. Reading them back below works
  // only if the ids have been filled in by the time the table is open.
  localtest::TTableCursor(session.get(), "data").CreateTable(&fields, &indexes, &constraints);

  localtest::TTableCursor cursor(session.get(), "data");
  cursor.Open();
  TKDRAdvFieldDefs back;
  KDRFieldDefsToAdvFieldDefs(*cursor.GetVisibleFieldDefs(), *cursor.GetFieldDefs(), *cursor.GetConstraintDefs(), back);
  ASSERT_EQ(back.GetCount(), advanced.GetCount());
  for (int32_t i = 0; i < back.GetCount(); ++i) {
    const TKDRAdvFieldDef* b = back.GetDef(i);
    const TKDRAdvFieldDef* a = advanced.GetDef(i);
    EXPECT_EQ(b->GetName(), a->GetName());
    // The cursor shows all fields in table order, so position i means the same field in the
    // visible and the physical list.
    EXPECT_EQ(b->GetObjectID(), cursor.GetFieldDefs()->GetDef(i)->GetObjectID());
    EXPECT_GE(b->GetObjectID(), 0);
    EXPECT_EQ(b->GetDataType(), a->GetDataType());
    EXPECT_EQ(b->GetRequired(), a->GetRequired()) << a->GetName();
  }
  EXPECT_EQ(back.GetDef(3)->GetMinValue()->GetAsByte(), 0);
  EXPECT_EQ(back.GetDef(3)->GetMaxValue()->GetAsByte(), 9);
  EXPECT_EQ(back.GetDef(2)->GetDefaultValue()->GetAsWideString(), u"New note");
  EXPECT_EQ(back.GetDef(5)->GetBLOBCompressionAlgorithm(), caBZIP);

  TKDRAdvIndexDefs backIndexes;
  KDRIndexDefsToAdvIndexDefs(*cursor.GetIndexDefs(), backIndexes);
  ASSERT_EQ(backIndexes.GetCount(), 2);
  // Spelled in lower case on purpose: the index is called "Primary", and Find has to match without
  // case.
  const TKDRAdvIndexDef* primary = backIndexes.Find("primary");
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->GetFields(), "Owner;Idx");
  EXPECT_EQ(primary->GetOptions(), TIndexOption::ixPrimary | TIndexOption::ixUnique);
  const TKDRAdvIndexDef* byName = backIndexes.Find("ByName");
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->GetFields(), "Name;Idx");
  EXPECT_EQ(byName->GetDescFields(), "Idx");
  EXPECT_EQ(byName->GetCaseInsFields(), "Name");
  EXPECT_EQ(byName->GetMaxIndexedSizes(), "64;20");
  // The key is searched for by name, so the test does not depend on where it stands among the
  // column constraints.
  bool primaryKeyFound = false;
  for (int32_t i = 0; i < cursor.GetConstraintDefs()->GetCount(); ++i)
    primaryKeyFound |= cursor.GetConstraintDefs()->GetDef(i)->GetName() == "C_PK$Owner$Idx";
  EXPECT_TRUE(primaryKeyFound);
}

}  // namespace
}  // namespace kdr
