// Field and index definition lists: names without case, Update from the
// dataset, and the index chosen for a field list.
#include "engine/dataset/KDRDBDefs.h"

#include <gtest/gtest.h>

#include "engine/dataset/KDRDBTestDataSet.h"

namespace {

using namespace plat;

// Checks the definition lists both as free lists, built with a null dataset, and as the lists of a
// TVectorDataSet that fills them from its Columns(). The free-list tests add items by hand, then
// look them up by name or pick an index for a field list. The dataset tests mix column changes,
// Update calls and list changes, so each expected count depends on the calls before it.
TEST(FieldDefs, AddFindAndIndexOfIgnoreCase) {
  TFieldDefs Defs(nullptr);
  Defs.Add("Idx", ftInteger, 0, true);
  Defs.Add("Name", ftWideString, 200);
  EXPECT_EQ(Defs.IndexOf("NAME"), 1);
  EXPECT_EQ(Defs.IndexOf("none"), -1);
  EXPECT_EQ(Defs.Find("idx").FieldNo, 1);
  EXPECT_TRUE(Defs.Find("idx").Required);
  EXPECT_THROW(Defs.Find("none"), EDatabaseError);
  EXPECT_THROW(Defs.Add("IDX", ftInteger), EDatabaseError);
  TFieldDefs Copy(nullptr);
  Copy.Assign(Defs);
  EXPECT_EQ(Copy.GetCount(), 2);
  EXPECT_EQ(Copy[1].Size, 200);
  EXPECT_EQ(Copy[1].FieldNo, 2);
}

TEST(FieldDefs, UpdateFillsFromTheDatasetOnceUntilMarkedStale) {
  plat::testing::TVectorDataSet ds;
  ds.Columns().Add("A", ftInteger);
  ds.Columns().Add("B", ftString, 5);
  ds.GetFieldDefs().Update();  // the closed dataset opens its store for the definitions only
  EXPECT_EQ(ds.GetFieldDefs().GetCount(), 2);
  EXPECT_FALSE(ds.GetActive());
  // The list counts as up to date by now, so the third column stays unseen until
  // SetUpdated(false). The refill then gives 3, not 5, which shows that the old items are
  // replaced.
  ds.Columns().Add("C", ftBoolean);
  ds.GetFieldDefs().Update();
  EXPECT_EQ(ds.GetFieldDefs().GetCount(), 2);
  ds.GetFieldDefs().SetUpdated(false);
  ds.GetFieldDefs().Update();
  EXPECT_EQ(ds.GetFieldDefs().GetCount(), 3);
}

TEST(IndexDefs, IndexForFieldsPrefersAnExactListThenALeadingOne) {
  TIndexDefs Defs(nullptr);
  Defs.Add("ByNameIdx", "Name;Idx", 0);
  Defs.Add("Primary", "Idx", TIndexOption::ixPrimary | TIndexOption::ixUnique);
  Defs.Add("NameDesc", "Name", uint8_t(TIndexOption::ixDescending));
  Defs.Add("OwnerCI", "Owner;Name", uint8_t(TIndexOption::ixCaseInsensitive));
  struct Case {
    const char* Fields;
    bool CaseInsensitive;
    const char* Want;  // nullptr: none
  } Cases[] = {
      {"idx", false, "Primary"},
      {"Name", false, "ByNameIdx"},  // the descending index never counts
      {"Name; Idx", false, "ByNameIdx"},
      {"Na", false, nullptr},  // prefixes are whole names
      {"Owner", false, "OwnerCI"},
      {"Owner", true, "OwnerCI"},
      {"Idx", true, nullptr},
      {"", false, nullptr},
  };
  for (const Case& c : Cases) {
    // With CaseInsensitive, "Owner" finds OwnerCI through its leading column, while "Idx" finds
    // nothing because Primary lacks the option.
    TIndexDef* d = Defs.GetIndexForFields(c.Fields, c.CaseInsensitive);
    if (!c.Want) EXPECT_EQ(d, nullptr) << c.Fields;
    else if (!d) ADD_FAILURE() << c.Fields;
    else EXPECT_EQ(d->Name, c.Want) << c.Fields;
  }
  EXPECT_EQ(Defs.FindIndexForFields("IDX").Name, "Primary");
  try {
    Defs.FindIndexForFields("Tag");
    FAIL();
  } catch (const EDatabaseError& E) {
    // A list with no dataset puts no component name before the message, so the whole text can be
    // compared.
    EXPECT_STREQ(E.what(), "No index for fields 'Tag'");
  }
  EXPECT_EQ(Defs.IndexOf("primary"), 1);
  EXPECT_THROW(Defs.Find("Secondary"), EDatabaseError);
}

TEST(IndexDefs, SplitFieldNamesDropsBlanksAndEmptyEntries) {
  EXPECT_EQ(SplitFieldNames(" a ;b;;c ;"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_TRUE(SplitFieldNames("").empty());
}

}  // namespace

namespace {

using namespace plat;

class DefWatcher : public plat::testing::TVectorDataSet {
public:
  int Changes = 0;
  void DefChanged() override { ++Changes; }
};

TEST(Defs, ChangesByACallerTellTheDatasetButItsOwnFillingDoesNot) {
  DefWatcher ds;
  ds.Columns().Add("A", ftInteger);
  ds.GetFieldDefs().Update();
  ds.GetIndexDefs().Update();
  // Adding to Columns() and both fills leave the counter alone.
  EXPECT_EQ(ds.Changes, 0);
  ds.GetFieldDefs().Add("B", ftString, 4);
  ds.GetIndexDefs().Add("Primary", "A", uint8_t(TIndexOption::ixPrimary));
  ds.GetIndexDefs().Clear();
  // One for each of the two Add calls and one for Clear.
  EXPECT_EQ(ds.Changes, 3);
  ds.SetLoading(true);
  ds.GetFieldDefs().Clear();
  // NotifyDefChanged skips a dataset that is loading.
  EXPECT_EQ(ds.Changes, 3);
}

}  // namespace
