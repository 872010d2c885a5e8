// Tests of the constraint manager: the checks of NOT NULL, CHECK, UNIQUE and
// PRIMARY KEY with their codes and messages, automatic names, links by object
// id, and the constraints that primary and unique indexes bring.
#include "engine/tables/KDRBaseConstraintManager.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/tables/KDRBaseTableTestFixture.h"

namespace kdr::tabletest {
namespace {

// Fixture and tests that run a record buffer of cursor A directly against the table's constraint
// manager, mostly without storing it. NewRecord fills the buffer, Check reports a violation as
// false, and Raise repeats the same check with exceptions on and captures code and message, where
// code 0 stands for nothing raised. Other tests call the linking, naming, index and stream paths
// and then read the live definition list. That list keeps the order of addition, which the tests
// rely on when they fetch a definition by position and cast it to its type.
class ConstraintTest : public TableTest {
protected:
  TKDRBaseConstraintManager& Constraints() { return *Table().GetConstraintManager(); }
  bool Check(bool ToInsert = true, bool RaiseException = false, bool CheckUniqueIndexes = true) {
    // The edit buffer goes in as the old record. An update needs it so that the record's own index
    // entry is not taken for a duplicate.
    return Constraints().CheckConstraints(0, A->FCurrentRecordBuffer, A->FEditRecordBuffer, ToInsert,
                                          A->CurrentRecordID, RaiseException, CheckUniqueIndexes);
  }
  TRaised Raise(bool ToInsert = true, bool CheckUniqueIndexes = true) {
    // The boolean result is dropped on purpose: with RaiseException set, a violation leaves Check
    // as an exception, and only its code and message are of interest.
    return Raised([&] { Check(ToInsert, true, CheckUniqueIndexes); });
  }
  // A null Name or a negative number leaves that field unset, so it stays null. Zero is a real
  // value: NewRecord(1, "a", 0) stores 0 in Val, while -1 there means null.
  void NewRecord(int32_t Idx, const char* Name, int32_t Val, int32_t Code = -1) {
    A->NewRecord();
    if (Idx >= 0) A->SetInt(fIdx, Idx);
    if (Name != nullptr) A->SetText(fName, Name);
    if (Val >= 0) A->SetInt(fVal, Val);
    if (Code >= 0) A->SetInt(fCode, Code);
  }
};

TEST_F(ConstraintTest, NotNullReportsOrRaisesWithConstraintAndFieldNames) {
  TKDRConstraintDefs constraints;
  AddNotNull(constraints, "Name");
  Create(nullptr, &constraints);
  NewRecord(1, nullptr, 5);
  EXPECT_FALSE(Check());  // no exception without RaiseException
  const TRaised raised = Raise();
  EXPECT_EQ(raised.Code, 30026);
  EXPECT_EQ(raised.Message,
            "Constraint '$C_NotNull$T$Name' violated. Value in field 'Name' cannot be null - Native error: 30026");
  A->SetText(fName, "x");
  EXPECT_TRUE(Check());
  // The same record must pass in both modes, so the raising call has to end without an error.
  EXPECT_EQ(Raise().Code, 0);
  // An empty string is a null value.
  A->SetText(fName, "");
  EXPECT_FALSE(Check());
}

TEST_F(ConstraintTest, CheckBoundsPassNullAndRefuseValuesOutside) {
  TKDRConstraintDefs constraints;
  const int32_t one = 1, ten = 10;
  // A null pointer leaves that side of the range open: Val has only a lower bound of 1, Code only
  // an upper bound of 10. The Code constraint gets no name, so its message shows the automatic
  // one.
  AddCheck(constraints, "Val", &one, nullptr, "ValMin");
  AddCheck(constraints, "Code", nullptr, &ten);
  Create(nullptr, &constraints);
  // The bounds are inclusive, so 1 and 10 pass while 0 and 11 fail. In the first row -1 leaves
  // both fields null, and a null value violates no bound. The last row breaks both constraints,
  // but Val was added first, so 30029 is expected and not 30030.
  struct {
    int32_t Val, Code, ExpectedCode;
    const char* Message;
  } const cases[] = {
      {-1, -1, 0, ""},
      {1, 10, 0, ""},
      {0, -1, 30029, "Constraint 'ValMin' violated. Value in field 'Val' cannot be lower than '1' - Native error: 30029"},
      {5, 11, 30030,
       "Constraint '$C_Check$T$Code' violated. Value in field 'Code' cannot be greater than '10' - Native error: "
       "30030"},
      {0, 11, 30029, nullptr},  // the first violation in list order is reported
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "Val " << c.Val << " Code " << c.Code);
    NewRecord(1, "a", c.Val, c.Code);
    // Both modes have to agree on each record: false exactly when the raising call reports a code.
    EXPECT_EQ(Check(), c.ExpectedCode == 0);
    const TRaised raised = Raise();
    EXPECT_EQ(raised.Code, c.ExpectedCode);
    if (c.Message != nullptr) {
      EXPECT_EQ(raised.Message, c.Message);
    }
  }
}

TEST_F(ConstraintTest, CheckComparesNumbersAcrossTypes) {
  // A bound of another type than the field's compares by value: 2.5 lies
  // between 2 and 3.
  TKDRConstraintDefs constraints;
  // The constraint starts without bounds and then gets a floating-point minimum on an integer
  // field. Were 2.5 cut to the field's integer type, it would become 2 and the value 2 would
  // wrongly pass. The message also prints the bound as 2.5, in its own type.
  TKDRConstraintDefCheck* check = AddCheck(constraints, "Val", nullptr, nullptr, "Half");
  check->GetMinValue()->SetAsDouble(2.5);
  Create(nullptr, &constraints);
  NewRecord(1, "a", 2);
  EXPECT_EQ(Raise().Message, "Constraint 'Half' violated. Value in field 'Val' cannot be lower than '2.5' - Native error: 30029");
  NewRecord(1, "a", 3);
  EXPECT_TRUE(Check());
}

TEST_F(ConstraintTest, PrimaryKeyNullTestListsEveryKeyColumnAndDuplicatesAreFound) {
  TKDRIndexDefs indexes;
  // The key has two columns, so that a partly null key and a fully null key can be told apart.
  // Only the second counts as null.
  AddIndexDef(indexes, "Primary", {"Idx", "Code"}, true);
  TKDRConstraintDefs constraints;
  AddKeyConstraint(constraints, true, "Primary", {"Idx", "Code"}, "PK_T");
  Create(&indexes, &constraints);

  NewRecord(-1, "a", 1, 7);  // one key column filled: not a null key
  EXPECT_TRUE(Check());
  // Now Idx and Code are both null, which makes the whole key null. The error names the two
  // columns together as 'Idx,Code'.
  NewRecord(-1, "a", 1, -1);
  const TRaised raised = Raise();
  EXPECT_EQ(raised.Code, 30330);
  EXPECT_EQ(raised.Message,
            "Constraint 'PK_T' violated. Value in field 'Idx,Code' cannot be null - Native error: 30330");

  ASSERT_TRUE(Insert(1, "a", 1, 7));
  // The key (1, 7) equals the stored one although Name and Val differ, so it is a duplicate.
  // Further down (1, 8) passes, because one differing column is enough.
  NewRecord(1, "b", 2, 7);
  EXPECT_FALSE(Check());
  EXPECT_EQ(Raise().Message, "Primary Key constraint 'PK_T' violated. Duplicate found. - Native error: 30319");
  // Without the unique checks neither the duplicate nor the null key is refused.
  EXPECT_TRUE(Check(true, false, false));
  // This is the fully null key that was refused with 30330 above. The null test belongs to the
  // unique checks and is skipped along with them.
  NewRecord(-1, "a", 1, -1);
  EXPECT_TRUE(Check(true, false, false));
  NewRecord(1, "b", 2, 8);
  EXPECT_TRUE(Check());
}

TEST_F(ConstraintTest, UniqueConstraintIgnoresTheUpdatedRecordsOwnEntry) {
  TKDRIndexDefs indexes;
  AddIndexDef(indexes, "ByName", {"Name"}, false, true);
  TKDRConstraintDefs constraints;
  AddKeyConstraint(constraints, false, "ByName", {"Name"}, "U_Name");
  Create(&indexes, &constraints);
  ASSERT_TRUE(Insert(1, "alpha", 1));
  ASSERT_TRUE(Insert(2, "beta", 2));

  // The record being edited is the one named alpha. ToInsert is false in the checks that follow,
  // which marks them as checks of an update.
  ASSERT_TRUE(GoTo(*A, 1));
  A->Edit();
  A->SetInt(fVal, 9);  // same name: its own entry is no duplicate
  EXPECT_TRUE(Check(false));
  // The name beta belongs to the other stored record, so this entry is not the record's own and
  // counts as a duplicate. With gamma, which no record has, the update passes again.
  A->SetText(fName, "beta");
  EXPECT_EQ(Raise(false).Message, "Constraint unique 'U_Name' violated. Duplicate found. - Native error: 30320");
  EXPECT_TRUE(Check(false, false, false));
  A->SetText(fName, "gamma");
  EXPECT_TRUE(Check(false));
}

TEST_F(ConstraintTest, UniquenessOnAnEmptyTableDoesNotOpenTheIndex) {
  TKDRIndexDefs indexes;
  AddIndexDef(indexes, "ByName", {"Name"}, false, true);
  Create(&indexes, nullptr);
  // No index has this id: on an empty table the test answers without it.
  EXPECT_FALSE(Table().IsUniqueConstraintFailed(0, 12345, A->FCurrentRecordBuffer, nullptr, true, {}));
  // With one record stored the test has to look the index up, so the unknown id 12345 now raises
  // 20018.
  ASSERT_TRUE(Insert(1, "a", 1));
  EXPECT_EQ(Raised([&] { Table().IsUniqueConstraintFailed(0, 12345, A->FCurrentRecordBuffer, nullptr, true, {}); })
                .Code,
            20018);
}

TEST_F(ConstraintTest, AutomaticNamesAreUniqueWithinTheList) {
  TKDRConstraintDefs constraints;
  AddNotNull(constraints, "Name");
  // A second unnamed constraint on the same column forces a name collision. The first keeps the
  // plain base name and the second gets a number after it.
  AddNotNull(constraints, "Name");
  AddNotNull(constraints, "Idx", "Named");
  AddCheck(constraints, "Val", nullptr, nullptr);
  Create(nullptr, &constraints);
  const TKDRConstraintDefs& defs = *Constraints().GetConstraintDefs();
  const std::string base = "$C_NotNull$T$Name";
  EXPECT_EQ(defs.GetDef(0)->GetName(), base);
  const std::string second = defs.GetDef(1)->GetName();
  // This has to stop the test when no suffix was added, because std::stoi throws on an empty
  // string.
  ASSERT_GT(second.size(), base.size());
  EXPECT_EQ(second.substr(0, base.size()), base);
  const int suffix = std::stoi(second.substr(base.size()));
  EXPECT_GE(suffix, 0);
  EXPECT_LE(suffix, 65534);
  // Converting the number back to text shows that the suffix is digits only, without leading zeros
  // or trailing characters, which std::stoi alone would accept.
  EXPECT_EQ(second.substr(base.size()), std::to_string(suffix));
  EXPECT_EQ(defs.GetDef(2)->GetName(), "Named");
  EXPECT_EQ(defs.GetDef(3)->GetName(), "$C_Check$T$Val");
}

TEST_F(ConstraintTest, AutomaticNamesOfLongBaseNamesStayWithin255Characters) {
  // The table name alone fills the stored name: a taken name must still be
  // left for a free one.
  TKDRConstraintDefs constraints;
  AddNotNull(constraints, "Name");
  AddNotNull(constraints, "Name");
  TKDRFieldDefs fields;
  FillFields(fields);
  A = std::make_unique<TTestCursor>();
  // The prefix "$C_NotNull$" has 11 characters, so with 250 more the base reaches 261 before the
  // column is added. Cut to 255, it keeps 244 of the L's and loses the column name.
  A->FTableName = std::string(250, 'L');
  A->FSession = &SessionA;
  auto* table = static_cast<TTestTable*>(Database.FindOrCreateTableData(A.get()));
  table->CreateTable(A.get(), &fields, nullptr, &constraints);
  A->Bind(table, &SessionA);
  const TKDRConstraintDefs& defs = *table->GetConstraintManager()->GetConstraintDefs();
  const std::string first = defs.GetDef(0)->GetName();
  const std::string second = defs.GetDef(1)->GetName();
  EXPECT_EQ(first.size(), 255u);
  EXPECT_EQ(first, ("$C_NotNull$" + std::string(250, 'L')).substr(0, 255));
  EXPECT_LE(second.size(), 255u);
  // A number merely appended behind the full base would be lost in the cut to 255 and both names
  // would be equal. The suffix therefore has to lie within the limit.
  EXPECT_NE(second, first);
}

TEST_F(ConstraintTest, ConstraintsAreLinkedByObjectIdAndKeepTheirFieldWhenItIsRenamed) {
  TKDRIndexDefs indexes;
  AddIndexDef(indexes, "Primary", {"Idx"}, true);
  TKDRConstraintDefs constraints;
  AddNotNull(constraints, "Name");
  AddKeyConstraint(constraints, true, "Primary", {"Idx"}, "PK");
  Create(&indexes, &constraints);
  const TKDRFieldDefs& fields = *Table().GetFieldManager()->GetFieldDefs();
  // The references point into the live list, so the checks after the rename see the same objects
  // in their new state.
  const auto& notNull = static_cast<const TKDRConstraintDefNotNull&>(*Constraints().GetConstraintDefs()->GetDef(0));
  const auto& pk = static_cast<const TKDRConstraintDefUnique&>(*Constraints().GetConstraintDefs()->GetDef(1));
  EXPECT_EQ(notNull.FColumnObjectID, fields.GetDef(fName)->GetObjectID());
  EXPECT_EQ(notNull.GetTableName(), "T");
  EXPECT_EQ(pk.FIndexObjectID, IndexID("Primary"));
  ASSERT_EQ(pk.Columns.size(), 1u);
  EXPECT_EQ(pk.Columns[0].ColumnObjectID, fields.GetDef(fIdx)->GetObjectID());

  A->CloseTable();
  B->CloseTable();
  Table().RenameField("Name", "Title");
  NewRecord(1, nullptr, 1);
  // The constraint keeps the name it was given at creation, with the old column in it, while the
  // field part of the message says Title because the field is looked up by its object id.
  EXPECT_EQ(Raise().Message,
            "Constraint '$C_NotNull$T$Name' violated. Value in field 'Title' cannot be null - Native error: 30026");
  // Linking again, as opening a stored table does, finds the renamed field.
  Constraints().LinkObjectIds();
  // Linking again brings the constraint's column name up to date, and the object id stays what it
  // was.
  EXPECT_EQ(notNull.GetColumnName(), "Title");
  EXPECT_EQ(notNull.FColumnObjectID, fields.GetDef(fName)->GetObjectID());
}

TEST_F(ConstraintTest, LinkingRefusesMissingIndexesAndFields) {
  Create();
  // Each case breaks one link. NOT NULL and CHECK share the code 30027 for a missing field, while
  // a missing index gives 30325 for a primary key and 30326 for a unique constraint. Idx exists,
  // so in the last two cases the index alone is at fault.
  struct {
    std::function<TKDRConstraintDef*(TKDRConstraintDefs&)> Make;
    int32_t Code;
    const char* Message;
  } const cases[] = {
      {[](TKDRConstraintDefs& d) { return AddNotNull(d, "Nope"); }, 30027, "Field 'Nope' not found - Native error: 30027"},
      {[](TKDRConstraintDefs& d) { return AddCheck(d, "Nope", nullptr, nullptr); }, 30027, nullptr},
      {[](TKDRConstraintDefs& d) { return AddKeyConstraint(d, true, "NoIndex", {"Idx"}, "P"); }, 30325,
       "Index 'NoIndex' not found - Native error: 30325"},
      {[](TKDRConstraintDefs& d) { return AddKeyConstraint(d, false, "NoIndex", {"Idx"}, "U"); }, 30326, nullptr},
  };
  for (const auto& c : cases) {
    TKDRConstraintDefs defs;
    TKDRConstraintDef* def = c.Make(defs);
    const TRaised raised = Raised([&] { Constraints().LinkObjectId(*def); });
    EXPECT_EQ(raised.Code, c.Code);
    if (c.Message != nullptr) {
      EXPECT_EQ(raised.Message, c.Message);
    }
  }
  TKDRConstraintDefs defs;
  // Idx is a real field, so the changed type is the only reason left for linking to fail.
  TKDRConstraintDef* other = AddNotNull(defs, "Idx");
  other->FConstraintType = ctFK;
  EXPECT_EQ(Raised([&] { Constraints().LinkObjectId(*other); }).Code, 30037);
}

TEST_F(ConstraintTest, KeyColumnsMissingFromTheTableAreRefused) {
  TKDRIndexDefs indexes;
  AddIndexDef(indexes, "Primary", {"Idx"}, true);
  AddIndexDef(indexes, "ByName", {"Name"}, false, true);
  Create(&indexes);
  TKDRConstraintDefs defs;
  TKDRConstraintDef* pk = AddKeyConstraint(defs, true, "Primary", {"Gone"}, "P");
  // The index is called ByName, yet the error below is the one for a missing field, 30332, and not
  // 30326 for a missing index. Index names are therefore matched without regard to case.
  TKDRConstraintDef* unique = AddKeyConstraint(defs, false, "byname", {"Gone"}, "U");
  EXPECT_EQ(Raised([&] { Constraints().LinkObjectId(*pk); }).Message, "Field 'Gone' not found - Native error: 30331");
  EXPECT_EQ(Raised([&] { Constraints().LinkObjectId(*unique); }).Code, 30332);
}

TEST_F(ConstraintTest, ChecksOfFieldsThatAreGoneRaiseInBothModes) {
  TKDRIndexDefs indexes;
  AddIndexDef(indexes, "Primary", {"Idx"}, true);
  TKDRConstraintDefs constraints;
  AddNotNull(constraints, "Name");
  AddCheck(constraints, "Val", nullptr, nullptr);
  AddKeyConstraint(constraints, true, "Primary", {"Idx"}, "PK");
  Create(&indexes, &constraints);
  TKDRConstraintDefs& defs = *Constraints().GetConstraintDefs();
  // An object id that no field has stands in for a deleted field. A missing field is not a
  // violation, so it raises even when RaiseException is false.
  static_cast<TKDRColumnConstraintDef*>(defs.GetDef(0))->FColumnObjectID = 9999;
  NewRecord(1, "a", 1);
  for (bool raise : {false, true})
    EXPECT_EQ(Raised([&] { Check(true, raise); }).Message, "Field #9999 not found - Native error: 30024");
  // The first constraint must be valid again, since checking stops at the first failure and would
  // not reach the next one.
  static_cast<TKDRColumnConstraintDef*>(defs.GetDef(0))->FColumnObjectID =
      Table().GetFieldManager()->GetFieldDefs()->GetDef(fName)->GetObjectID();
  // This CHECK constraint has no bounds at all, and its missing field is reported all the same.
  static_cast<TKDRColumnConstraintDef*>(defs.GetDef(1))->FColumnObjectID = 9998;
  EXPECT_EQ(Raised([&] { Check(); }).Code, 30028);
  static_cast<TKDRColumnConstraintDef*>(defs.GetDef(1))->FColumnObjectID =
      Table().GetFieldManager()->GetFieldDefs()->GetDef(fVal)->GetObjectID();
  static_cast<TKDRConstraintDefUnique*>(defs.GetDef(2))->Columns[0].ColumnObjectID = 9997;
  EXPECT_EQ(Raised([&] { Check(); }).Code, 30329);
  EXPECT_EQ(Raised([&] { Check(true, false, false); }).Code, 0);  // not looked at without unique checks
}

TEST_F(ConstraintTest, AConstraintOfAnotherTypeFailsEveryCheck) {
  TKDRConstraintDefs constraints;
  AddNotNull(constraints, "Name");
  Create(nullptr, &constraints);
  // The constraint is added to the live list after the table exists, because creating a table with
  // this type is refused.
  TKDRConstraintDefNotNull* other = Constraints().GetConstraintDefs()->AddNotNull();
  other->FConstraintType = ctFK;
  NewRecord(1, "a", 1);
  for (bool raise : {false, true})
    for (bool unique : {false, true})
      EXPECT_EQ(Raised([&] { Check(true, raise, unique); }).Message, "Not implemented yet - Native error: 30036");
  // With its name cleared, the constraint needs an automatic one, and there is none for this type:
  // 30038.
  other->SetName("");
  EXPECT_EQ(Raised([&] { Constraints().FillConstraintAutoNames(); }).Code, 30038);
}

TEST_F(ConstraintTest, ATableCannotBeCreatedWithAConstraintOfAnotherType) {
  TKDRConstraintDefs constraints;
  AddNotNull(constraints, "Name")->FConstraintType = ctFK;
  TKDRFieldDefs fields;
  FillFields(fields);
  A = std::make_unique<TTestCursor>();
  A->FTableName = "T";
  A->FSession = &SessionA;
  auto* table = static_cast<TTestTable*>(Database.FindOrCreateTableData(A.get()));
  // Creation has its own code, 30058, so it can be told from the 30036 that a check of the same
  // type raises.
  EXPECT_EQ(Raised([&] { table->CreateTable(A.get(), &fields, nullptr, &constraints); }).Message,
            "Not implemented yet - Native error: 30058");
}

TEST_F(ConstraintTest, PrimaryAndUniqueIndexesBringTheirConstraintsAndTakeThemAlong) {
  TKDRConstraintDefs constraints;
  AddNotNull(constraints, "Name");
  Create(nullptr, &constraints);
  const TKDRConstraintDefs& defs = *Constraints().GetConstraintDefs();
  TKDRIndexDefs scratch;
  AddIndexDef(scratch, "Primary", {"Idx", "Code"}, true);
  AddIndexDef(scratch, "ByName", {"Name"}, false, true);
  AddIndexDef(scratch, "ByVal", {"Val"});
  // The indexes are added one at a time to an existing table, each followed by its constraint if
  // it brings one. Object ids rise in that order, so the key constraint's id lies between those of
  // the Primary and ByName indexes.
  for (int32_t i = 0; i < scratch.GetCount(); ++i) Table().AddIndex(*scratch.GetIndexDef(i), A.get());
  ASSERT_EQ(defs.GetCount(), 3);  // none for the plain index

  const auto& pk = static_cast<const TKDRConstraintDefUnique&>(*defs.GetDef(1));
  EXPECT_EQ(pk.GetConstraintType(), ctPK);
  // Names made from an index hold the key columns joined by "$" but not the table name, unlike the
  // automatic names of NOT NULL and CHECK.
  EXPECT_EQ(pk.GetName(), "C_PK$Idx$Code");
  EXPECT_EQ(pk.FIndexObjectID, IndexID("Primary"));
  EXPECT_GT(pk.GetObjectID(), IndexID("Primary"));  // a new id, given after its index's
  EXPECT_LT(pk.GetObjectID(), IndexID("ByName"));
  ASSERT_EQ(pk.Columns.size(), 2u);
  EXPECT_EQ(pk.Columns[1].ColumnObjectID, Table().GetFieldManager()->GetFieldDefs()->GetDef(fCode)->GetObjectID());
  const auto& unique = static_cast<const TKDRConstraintDefUnique&>(*defs.GetDef(2));
  EXPECT_EQ(unique.GetConstraintType(), ctUnique);
  EXPECT_EQ(unique.GetName(), "C_Unique$Name");

  // The new constraints are checked at once.
  ASSERT_TRUE(Insert(1, "a", 1, 1));
  // Key (1, 1) is taken and name b is free, so the primary key is what refuses the record. The
  // next insert turns this round: key (2, 1) is new, but name a is taken.
  EXPECT_EQ(Raised([&] { Insert(1, "b", 1, 1); }).Code, 30319);
  EXPECT_EQ(Raised([&] { Insert(2, "a", 1, 1); }).Code, 30320);

  // Deleting an index without a constraint leaves the list as it was.
  Table().DeleteIndex(IndexID("ByVal"), A.get());
  EXPECT_EQ(defs.GetCount(), 3);
  Table().DeleteIndex(IndexID("Primary"), A.get());
  // The primary key constraint went with its index, so the unique one moves up from position 2 to
  // 1. The record refused earlier with 30319 can then be stored.
  ASSERT_EQ(defs.GetCount(), 2);
  EXPECT_EQ(defs.GetDef(1)->GetName(), "C_Unique$Name");
  EXPECT_TRUE(Insert(1, "b", 1, 1));
}

TEST_F(ConstraintTest, TemporaryIndexesBringNoConstraints) {
  Create();
  TKDRIndexDefs scratch;
  AddIndexDef(scratch, "TempUnique", {"Name"}, false, true);
  scratch.GetIndexDef(0)->SetTemporary(true);
  Table().AddIndex(*scratch.GetIndexDef(0), A.get());
  EXPECT_EQ(Constraints().GetConstraintDefs()->GetCount(), 0);
  // This definition is not temporary itself. It is the cursor's temporary flag that keeps the
  // constraint away.
  AddIndexDef(scratch, "ByCursor", {"Val"}, false, true);
  A->FTemporary = true;
  Table().AddIndex(*scratch.GetIndexDef(1), A.get());
  EXPECT_EQ(Constraints().GetConstraintDefs()->GetCount(), 0);
}

TEST_F(ConstraintTest, DefinitionsRoundTripThroughTheMetadataStream) {
  TKDRIndexDefs indexes;
  AddIndexDef(indexes, "Primary", {"Idx"}, true);
  TKDRConstraintDefs constraints;
  AddNotNull(constraints, "Name");
  const int32_t one = 1;
  AddCheck(constraints, "Val", &one, nullptr);
  AddKeyConstraint(constraints, true, "Primary", {"Idx"}, "PK");
  Create(&indexes, &constraints);
  TKDRMemoryStream stream;
  Constraints().SaveMetadata(stream);
  TKDRBaseConstraintManager copy(&Table());
  // Saving leaves the stream at its end, so it has to be rewound before the second manager reads
  // it.
  stream.SetPosition(0);
  copy.LoadMetadata(stream);
  copy.LinkObjectIds();
  ASSERT_EQ(copy.GetConstraintDefs()->GetCount(), 3);
  EXPECT_EQ(copy.GetConstraintDefs()->GetDef(0)->GetName(), "$C_NotNull$T$Name");
  // Name is filled, so NOT NULL passes and the CHECK with minimum 1 is reached. Val 0 violates it,
  // which shows that the bound survived the round trip.
  NewRecord(1, "a", 0);
  EXPECT_EQ(Raised([&] { copy.CheckConstraints(0, A->FCurrentRecordBuffer, nullptr, true, {}, true, true); }).Code,
            30029);
}

}  // namespace
}  // namespace kdr::tabletest
