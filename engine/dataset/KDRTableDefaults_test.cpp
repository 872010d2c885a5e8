// Tests of the DEFAULT values a table gives a new record: a computed DEFAULT
// (NOW) on a date-time column stays a text through the table component's
// CreateTable and is evaluated for each new record, a plain one is kept in
// the column's type, and the DEFAULT texts of memo and BLOB columns (of a
// table made from the engine's definitions, as the SQL layer makes it),
// which the record buffer cannot hold, are in every new record and stored
// with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRVariant.h"
#include "platform/DateTime.h"

namespace kdr {
namespace {

struct TableDefaults : datasettest::TNoteBaseFixture {
  void SetUp() override {
    datasettest::TNoteBaseFixture::SetUp();
    Database->Open();
  }
  // Table "attach" made by the table component with Idx (index "Primary")
  // and the given defaults: DateAdd (date-time), Size (large integer).
  std::unique_ptr<TKDRTable> CreateAttach(const char* DateAdd, const char* Size) {
    auto t = std::make_unique<TKDRTable>();
    t->SetDatabaseName("Notes");
    t->SetTableName("attach");
    TKDRAdvFieldDefs& f = t->GetAdvFieldDefs();
    f.Add("Idx", aftInteger);
    f.Add("DateAdd", aftDateTime)->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi(DateAdd));
    f.Add("Size", aftLargeint)->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi(Size));
    t->GetAdvIndexDefs().Add("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
    t->CreateTable();
    t->SetIndexName("Primary");
    return t;
  }
  // Table Name made from the engine's definitions: Idx (index "Primary"),
  // Note (memo) and Data (BLOB) with the given defaults (none for nil).
  std::unique_ptr<TKDRTable> CreateWithBlobs(const std::string& Name, const char* Note, const char* Data) {
    TKDRFieldDefs fields;
    localtest::AddFieldDef(fields, "Idx", aftInteger);
    const std::pair<TKDRFieldDef*, const char*> defaults[] = {
        {localtest::AddFieldDef(fields, "Note", aftMemo), Note},
        {localtest::AddFieldDef(fields, "Data", aftBlob), Data},
    };
    for (const auto& [def, text] : defaults)
      if (text != nullptr) def->GetDefaultValue()->SetAsAnsiString(plat::Utf8ToAnsi(text));
    TKDRIndexDefs indexes;
    localtest::AddIndexDef(indexes, "Primary", "Idx", 20, true);
    datasettest::CreateTable(Database->GetHandle(), Name, fields, indexes);
    auto t = std::make_unique<TKDRTable>();
    t->SetDatabaseName("Notes");
    t->SetTableName(Name);
    t->SetIndexName("Primary");
    return t;
  }
};

TEST_F(TableDefaults, AComputedDefaultIsEvaluatedForEachNewRecord) {
  auto t = CreateAttach("NOW", "12");
  // the created table keeps NOW as text, 12 as the column's number
  EXPECT_EQ(plat::AnsiToUtf8(t->GetAdvFieldDefs().Find("DateAdd")->GetDefaultValue()->GetAsAnsiString()), "NOW");
  EXPECT_EQ(t->GetAdvFieldDefs().Find("Size")->GetDefaultValue()->GetDataType(), bftSignedInt64);
  t->Open();
  constexpr double Millisecond = 1.0 / 86400000;
  for (int32_t idx = 1; idx <= 2; ++idx) {
    const plat::TDateTime before = plat::Now();
    t->Append();
    const plat::TDateTime after = plat::Now();
    const plat::TDateTime made = t->FieldByName("DateAdd")->GetAsDateTime();
    EXPECT_GE(made, before - Millisecond);
    EXPECT_LE(made, after + Millisecond);
    EXPECT_EQ(t->FieldByName("Size")->GetAsLargeInt(), 12);
    t->FieldByName("Idx")->SetAsInteger(idx);
    t->Post();
  }
  t->Close();
  // the computed DEFAULT survives reopening the table
  t->Open();
  const plat::TDateTime before = plat::Now();
  t->Append();
  EXPECT_GE(t->FieldByName("DateAdd")->GetAsDateTime(), before - Millisecond);
  t->Cancel();
}

TEST_F(TableDefaults, MemoAndBlobDefaultsAreInEveryNewRecord) {
  auto t = CreateWithBlobs("attach", "No comment", "raw bytes");
  t->Open();
  t->Append();
  EXPECT_EQ(t->FieldByName("Note")->GetAsString(), "No comment");
  EXPECT_EQ(t->FieldByName("Data")->GetAsString(), "raw bytes");
  t->FieldByName("Idx")->SetAsInteger(1);
  t->Post();
  // a value given before the post replaces the default
  t->Append();
  t->FieldByName("Idx")->SetAsInteger(2);
  t->FieldByName("Note")->SetAsString("Mine");
  t->Post();
  t->Close();
  t->Open();
  ASSERT_TRUE(t->Locate("Idx", plat::Variant::FromInteger(1), 0));
  EXPECT_EQ(t->FieldByName("Note")->GetAsString(), "No comment");
  EXPECT_EQ(t->FieldByName("Data")->GetAsString(), "raw bytes");
  ASSERT_TRUE(t->Locate("Idx", plat::Variant::FromInteger(2), 0));
  EXPECT_EQ(t->FieldByName("Note")->GetAsString(), "Mine");
  // a new record without defaults has null BLOBs
  auto plain = CreateWithBlobs("plain", nullptr, nullptr);
  plain->Open();
  plain->Append();
  EXPECT_TRUE(plain->FieldByName("Note")->IsNull());
  plain->Cancel();
}

}  // namespace
}  // namespace kdr
