// Tests of the advanced definition lists: the values of a new column, copies
// that own their values, deleting and finding by name without case, copies of
// index lists that leave out temporary indexes, and the dataset's update.
#include "engine/dataset/KDRAdvDefs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/dataset/KDRDBTestDataSet.h"
#include "engine/foundation/KDRTestUtil.h"

namespace kdr {
namespace {

using testutil::NativeErrorOf;

// Collects the names in list order, so a comparison with an expected vector checks order and count
// together.
std::vector<std::string> FieldNames(const TKDRAdvFieldDefs& Defs) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < Defs.GetCount(); ++i) names.push_back(Defs.GetDef(i)->GetName());
  return names;
}

std::vector<std::string> IndexNames(const TKDRAdvIndexDefs& Defs) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < Defs.GetCount(); ++i) names.push_back(Defs.GetDef(i)->GetName());
  return names;
}

// The Add call sets only the compression algorithm and mode beyond name, type, size and required.
// The autoincrement range and the block size have no parameter there, so the values checked must
// come from the constructor.
TEST(AdvFieldDefs, ANewColumnIsNewWithAFullAutoincRangeAndTheDefaultBlockSize) {
  TKDRAdvFieldDefs defs;
  const TKDRAdvFieldDef* d = defs.Add("Data", aftBlob, 0, false, caBZIP, 7);
  EXPECT_EQ(d->GetObjectID(), -1);
  EXPECT_EQ(d->GetAutoincIncrement(), 1);
  EXPECT_EQ(d->GetAutoincInitialValue(), 0);
  EXPECT_EQ(d->GetAutoincMinValue(), 0);
  EXPECT_EQ(d->GetAutoincMaxValue(), std::numeric_limits<int64_t>::max());
  EXPECT_FALSE(d->GetAutoincCycled());
  EXPECT_EQ(d->GetBLOBBlockSize(), 102400);
  EXPECT_EQ(d->GetBLOBCompressionAlgorithm(), caBZIP);
  EXPECT_EQ(d->GetBLOBCompressionMode(), 7);
  // The three value objects exist from the start and hold null, which is why the calls go through
  // the pointers without a test.
  EXPECT_TRUE(d->GetDefaultValue()->GetIsNull());
  EXPECT_TRUE(d->GetMinValue()->GetIsNull());
  EXPECT_TRUE(d->GetMaxValue()->GetIsNull());
}

TEST(AdvFieldDefs, ACopiedListOwnsItsValues) {
  TKDRAdvFieldDefs source;
  TKDRAdvFieldDef* d = source.Add("Size", aftLargeint, 0, true);
  d->SetObjectID(17);
  d->GetDefaultValue()->SetAsInt64(5);
  d->GetMinValue()->SetAsInt64(0);
  d->GetMaxValue()->SetAsInt64(1000);
  d->SetAutoincCycled(true);
  d->SetBLOBBlockSize(4096);
  source.Add("Name", aftWideString, 200);

  TKDRAdvFieldDefs copy;
  // An entry already in the target shows that Assign clears first. Without that the copy would
  // list three names: Left over, Size, Name.
  copy.Add("Left over", aftInteger);
  copy.Assign(source);
  // The source's values change and then go; the copy keeps its own.
  d->GetDefaultValue()->SetAsInt64(6);
  d->GetMaxValue()->SetAsInt64(9);
  // This frees the definition d points to, so d must not be used from here on. The checks below
  // read the copy alone.
  source.Clear();

  ASSERT_EQ(FieldNames(copy), (std::vector<std::string>{"Size", "Name"}));
  const TKDRAdvFieldDef* c = copy.GetDef(0);
  EXPECT_EQ(c->GetObjectID(), 17);
  EXPECT_EQ(c->GetDataType(), aftLargeint);
  EXPECT_TRUE(c->GetRequired());
  EXPECT_EQ(c->GetDefaultValue()->GetAsInt64(), 5);
  EXPECT_EQ(c->GetMinValue()->GetAsInt64(), 0);
  EXPECT_EQ(c->GetMaxValue()->GetAsInt64(), 1000);
  EXPECT_TRUE(c->GetAutoincCycled());
  EXPECT_EQ(c->GetBLOBBlockSize(), 4096);
  EXPECT_EQ(copy.GetDef(1)->GetSize(), 200);
}

TEST(AdvFieldDefs, DeletingAndFindingIgnoreCaseAndAMissingNameChangesNothing) {
  TKDRAdvFieldDefs defs;
  defs.Add("Idx", aftInteger);
  defs.Add("Name", aftWideString, 200);
  defs.Add("Name2", aftString, 50);

  EXPECT_EQ(defs.Find("nAME"), defs.GetDef(1));
  // "Nam" begins both Name and Name2, so a lookup that accepted prefixes would fail here.
  EXPECT_EQ(defs.Find("Nam"), nullptr);
  defs.DeleteFieldDef("NAME");
  EXPECT_EQ(FieldNames(defs), (std::vector<std::string>{"Idx", "Name2"}));

  std::string message;
  EXPECT_EQ(NativeErrorOf([&] { defs.DeleteFieldDef("Level"); }, &message), 30349);
  EXPECT_NE(message.find("Field 'Level' not found"), std::string::npos) << message;
  // Idx and Name2 are still there: the failed delete removed nothing.
  EXPECT_EQ(defs.GetCount(), 2);
}

TEST(AdvFieldDefs, PositionsOutsideTheListAreRefused) {
  TKDRAdvFieldDefs defs;
  defs.Add("Idx", aftInteger);
  // With one definition the sole valid position is 0, so 1 is the first past the end and -1 covers
  // the negative side.
  EXPECT_THROW(defs.GetDef(1), plat::EListError);
  EXPECT_THROW(defs.GetDef(-1), plat::EListError);
  // SetDef replaces and cannot append: a position equal to the count is refused as well.
  EXPECT_THROW(defs.SetDef(1, std::make_unique<TKDRAdvFieldDef>()), plat::EListError);
  auto replacement = std::make_unique<TKDRAdvFieldDef>();
  replacement->SetName("Level");
  // Ownership moves into the list and the old definition "Idx" is freed; replacement is null
  // afterwards.
  defs.SetDef(0, std::move(replacement));
  EXPECT_EQ(FieldNames(defs), std::vector<std::string>{"Level"});
}

TEST(AdvIndexDefs, FindAndDeleteTakeTheDefinitionOfThatNameOnly) {
  TKDRAdvIndexDefs defs;
  defs.Add("Name1", "Name", 0);
  defs.Add("Note", "Note", uint8_t(plat::TIndexOption::ixUnique));

  EXPECT_EQ(defs.Find("note"), defs.GetDef(1));
  EXPECT_EQ(defs.Find("Nam"), nullptr);
  defs.DeleteIndexDef("Note");
  EXPECT_EQ(IndexNames(defs), std::vector<std::string>{"Name1"});

  // The same name a second time: the first call already took the definition out, so this one
  // raises 20190 and the count stays 1.
  EXPECT_EQ(NativeErrorOf([&] { defs.DeleteIndexDef("Note"); }), 20190);
  EXPECT_EQ(defs.GetCount(), 1);
}

TEST(AdvIndexDefs, ACopyWithoutTemporaryIndexesLeavesOutFlaggedAndNamedOnes) {
  TKDRAdvIndexDefs source;
  source.Add("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique, false, "", "", "20");
  // ByOwner is left out by its flag. The next entry has the flag false and is left out by name
  // alone, as MY_TEMPORARY_ORDER contains TEMPORARY.
  source.Add("ByOwner", "Owner;Idx", 0, true);
  source.Add("my_temporary_order", "Name", 0);
  source.Add("Name", "Name", 0, false, "Name", "Name", "40");

  TKDRAdvIndexDefs kept;
  kept.Assign(source, true);
  EXPECT_EQ(IndexNames(kept), (std::vector<std::string>{"Primary", "Name"}));
  const TKDRAdvIndexDef* name = kept.GetDef(1);
  EXPECT_EQ(name->GetFields(), "Name");
  EXPECT_EQ(name->GetDescFields(), "Name");
  EXPECT_EQ(name->GetCaseInsFields(), "Name");
  EXPECT_EQ(name->GetMaxIndexedSizes(), "40");
  EXPECT_EQ(kept.GetDef(0)->GetOptions(), plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);

  TKDRAdvIndexDefs all;
  all.Assign(source, false);
  EXPECT_EQ(IndexNames(all), (std::vector<std::string>{"Primary", "ByOwner", "my_temporary_order", "Name"}));
  // The full copy also carries the Temporary flag over, not just the names.
  EXPECT_TRUE(all.GetDef(1)->GetTemporary());
}

// A dataset that counts the updates of its platform index definitions.
class TCountingDataSet : public plat::testing::TVectorDataSet {
public:
  void UpdateIndexDefs() override { ++Updates; }
  int32_t Updates = 0;
};

TEST(AdvIndexDefs, UpdateAsksTheLinkedDatasetOnce) {
  TCountingDataSet dataset;
  // Declared after the dataset, so it is destroyed first; the list keeps a plain pointer to the
  // dataset.
  TKDRAdvIndexDefs linked(&dataset);
  linked.Update();
  EXPECT_EQ(dataset.Updates, 1);
  // Up to date now: the platform list does not ask again.
  linked.Update();
  EXPECT_EQ(dataset.Updates, 1);

  // Made without a dataset, so Update has nothing to ask and must return quietly.
  TKDRAdvIndexDefs free;
  EXPECT_NO_THROW(free.Update());
}

}  // namespace
}  // namespace kdr
