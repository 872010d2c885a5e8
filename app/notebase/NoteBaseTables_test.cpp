// Tests of the tree's reads through the table component on a note base:
// the tree of ten thousand notes loaded from "data", the base state from
// "config", and a note found by its stable number with the table back on
// its record.
#include "app/notebase/NoteBaseTables.h"

#include <gtest/gtest.h>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRTable.h"

namespace qbx {
namespace {

namespace dst = kdr::datasettest;

struct NoteBaseTables : dst::TNoteBaseFixture {
  std::unique_ptr<kdr::TKDRTable> Open(const std::string& Name, const std::string& Index = "") {
    auto t = std::make_unique<kdr::TKDRTable>();
    t->SetDatabaseName("Notes");
    t->SetTableName(Name);
    if (!Index.empty()) t->SetIndexName(Index);
    t->Open();
    return t;
  }
};

TEST_F(NoteBaseTables, TheTreeLoadsFromData) {
  constexpr int32_t n = 10'000;
  MakeNotes(n);
  auto data = Open("data", "Primary");
  TNoteTreeModel tree = LoadNoteTree(DataTableRows(*data), TNoteItemStyle{});

  // The same levels loaded from memory give the same tree.
  std::vector<TNoteRow> rows;
  for (int32_t k = 1; k <= n; ++k) {
    TNoteRow r;
    r.Idx = k;
    r.Level = dst::NoteLevel(k);
    r.Tag = k;
    rows.push_back(r);
  }
  size_t next = 0;
  TNoteTreeModel expected = LoadNoteTree(
      [&](TNoteRow& Row) {
        if (next >= rows.size()) return false;
        Row = rows[next++];
        return true;
      },
      TNoteItemStyle{});
  ASSERT_EQ(tree.Items.size(), static_cast<size_t>(n) + 1);
  EXPECT_EQ(tree.LargestTag, n);
  for (size_t i = 1; i < tree.Items.size(); ++i) {
    ASSERT_EQ(tree.Items[i].Position, static_cast<int32_t>(i));
    ASSERT_EQ(tree.Items[i].Parent, expected.Items[i].Parent) << i;
    ASSERT_EQ(tree.Items[i].Level, expected.Items[i].Level) << i;
    ASSERT_EQ(tree.Items[i].Tag, static_cast<int32_t>(i));
  }
  const TNoteItemStyle& s = tree.Items[123].Style;
  EXPECT_EQ(s.Caption, "Note 123");
  EXPECT_EQ(s.FontStyle, static_cast<uint32_t>(dst::NoteStyle(123)));
  EXPECT_EQ(s.CellBackColor, clNone);
  EXPECT_FALSE(s.UseBackColor);
  EXPECT_FALSE(s.Expanded);
}

TEST_F(NoteBaseTables, TheBaseStateIsRead) {
  Database->Open();
  kdr::TKDRFieldDefs fields;
  kdr::localtest::AddFieldDef(fields, "RecNo", kdr::aftInteger);
  kdr::localtest::AddFieldDef(fields, "Splitter", kdr::aftInteger);
  kdr::localtest::AddFieldDef(fields, "ReadOnly", kdr::aftBoolean);
  kdr::TKDRIndexDefs none;
  dst::CreateTable(Database->GetHandle(), "config", fields, none);
  {
    auto empty = Open("config");
    TBaseState s = ReadBaseState(*empty);
    EXPECT_EQ(s.RecNo, 0);
    EXPECT_FALSE(s.ReadOnly);
  }
  {
    kdr::localtest::TTableCursor cursor(Database->GetHandle(), "config");
    cursor.Open();
    cursor.NewRecord();
    cursor.SetInt(0, 42);
    cursor.SetInt(1, 250);
    const int16_t yes = 1;
    cursor.SetFieldData(2, &yes, cursor.FCurrentRecordBuffer);
    ASSERT_TRUE(cursor.Post(true));
  }
  auto config = Open("config");
  TBaseState s = ReadBaseState(*config);
  EXPECT_EQ(s.RecNo, 42);
  EXPECT_EQ(s.Splitter, 250);
  EXPECT_TRUE(s.ReadOnly);
}

TEST_F(NoteBaseTables, ANoteIsFoundByItsStableNumber) {
  MakeNotes(500);
  auto data = Open("data", "Primary");
  data->SetRecNo(17);
  EXPECT_EQ(FindTagPosition(*data, 321), 321);
  EXPECT_EQ(data->GetRecNo(), 17);
  for (int32_t tag : {0, 501, -3}) {
    EXPECT_EQ(FindTagPosition(*data, tag), 0) << tag;
    EXPECT_EQ(data->GetRecNo(), 17) << tag;
  }
}

}  // namespace
}  // namespace qbx
