// Tests of tables copied through the query component. The copy the
// application makes of a note base or of a branch of it: a query on the new
// base sends, for each of the four tables of an enciphered base, "SELECT *
// INTO <t> FROM '<file>'.<t> PASSWORD :pw" with the branch's clause, and the
// new base has the same fields, records and BLOB bytes, while a table of the
// source stays open and readable. And a table's own SQL script run through a
// query in an empty base, which makes the same table with the same records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRQuery.h"
#include "engine/dataset/KDRTableTestUtil.h"
#include "engine/foundation/KDRTestUtil.h"
#include "platform/Currency.h"
#include "platform/DateTime.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace kdr {
namespace {

constexpr int32_t NoteCount = 30;
const std::vector<std::string> BaseTables = {"data", "config", "attach", "icons"};

// The text of one field's value: NULL, a BLOB's whole bytes as read through
// the dataset's stream, a date and time as its number of days.
std::string FieldText(plat::TDataSet& DataSet, plat::TField& Field) {
  if (Field.IsNull()) return "NULL";
  if (Field.IsBlob()) return "blob:" + datasettest::ReadBlob(DataSet, Field.GetFieldName());
  if (Field.GetDataType() == plat::ftDateTime) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", Field.GetAsFloat());
    return text;
  }
  if (Field.GetDataType() == plat::ftWideString) return plat::WideToUtf8(Field.GetAsWideString());
  return Field.GetAsString();
}

// Every record of a table keyed by its Idx (0 for "config", which has one).
using TRecords = std::map<int32_t, std::vector<std::string>>;

TRecords ReadRecords(TKDRTable& Table) {
  TRecords records;
  plat::TField* idx = Table.GetFields().FindField("Idx");
  for (Table.First(); !Table.GetEOF(); Table.Next()) {
    std::vector<std::string> values;
    for (int32_t i = 0; i < Table.GetFieldCount(); ++i)
      values.push_back(FieldText(Table, *Table.GetFields().GetField(i)));
    const int32_t key = idx != nullptr ? idx->GetAsInteger() : 0;
    EXPECT_TRUE(records.emplace(key, std::move(values)).second) << "Idx " << key << " twice";
  }
  return records;
}

// A field's definition as one text: name, type, size, BLOB compression and
// block size.
std::vector<std::string> Structure(TKDRTable& Table) {
  std::vector<std::string> fields;
  TKDRAdvFieldDefs& defs = Table.GetAdvFieldDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TKDRAdvFieldDef& d = *defs.GetDef(i);
    fields.push_back(d.GetName() + " " + std::to_string(int32_t(d.GetDataType())) + " " + std::to_string(d.GetSize()) +
                     " " + std::to_string(int32_t(d.GetBLOBCompressionAlgorithm())) + " " +
                     std::to_string(int32_t(d.GetBLOBCompressionMode())) + " " + std::to_string(d.GetBLOBBlockSize()));
  }
  return fields;
}

// Every index as one text: name, fields, descending and case-insensitive
// fields, primary and unique.
std::vector<std::string> Indexes(TKDRTable& Table) {
  std::vector<std::string> indexes;
  TKDRAdvIndexDefs& defs = Table.GetAdvIndexDefs();
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    const TKDRAdvIndexDef& d = *defs.GetDef(i);
    // A primary key is unique whether or not its definition says so.
    const bool primary = plat::HasOption(d.GetOptions(), plat::TIndexOption::ixPrimary);
    const bool unique = primary || plat::HasOption(d.GetOptions(), plat::TIndexOption::ixUnique);
    indexes.push_back(d.GetName() + " (" + d.GetFields() + ") desc (" + d.GetDescFields() + ") nocase (" +
                      d.GetCaseInsFields() + ")" + (primary ? " primary" : "") + (unique ? " unique" : ""));
  }
  std::sort(indexes.begin(), indexes.end());
  return indexes;
}

class QueryCopy : public maintest::TEngineFixture {
protected:
  void SetUp() override {
    maintest::TEngineFixture::SetUp();
    CreateFile(SourceFile, Password, TKDRCryptoAlgorithm::craTwofish_256);
    Source = Database("Source", SourceFile, Password);
    Source->Open();
    datasettest::MakeNoteBaseTables("Source");
    FillSource();
    CreateFile(CopyFile, Password, TKDRCryptoAlgorithm::craTwofish_256);
    Copy = Database("Copy", CopyFile, Password);
    Copy->Open();
  }
  void TearDown() override {
    Copy.reset();
    Source.reset();
    maintest::TEngineFixture::TearDown();
  }

  static int32_t TagOf(int32_t K) { return 1000 + 7 * K; }

  // Notes 1 .. NoteCount (every fifth without body, every third with a
  // body of several compressed blocks), two attachments on every second
  // note, the one "config" record and three icons.
  void FillSource() {
    auto data = datasettest::NewTable("Source", "data");
    data->Open();
    for (int32_t k = 1; k <= NoteCount; ++k) {
      data->Append();
      data->FieldByName("Idx")->SetAsInteger(k);
      data->FieldByName("Level")->SetAsInteger(1 + k % 3);
      data->FieldByName("Name")->SetAsWideString(u"Note \u0436 " + plat::Utf8ToWide(std::to_string(k)));
      data->FieldByName("Exp")->SetAsBoolean(k % 2 == 0);
      data->FieldByName("Type")->SetAsInteger(1);
      data->FieldByName("Time")->SetAsDateTime(46000.0 + k * 0.0123);
      if (k % 5 != 0)
        datasettest::WriteBlob(*data, "Data", datasettest::Body(size_t(500 * k + (k % 3 == 0 ? 230'000 : 0)), k));
      data->FieldByName("FName")->SetAsString("Arial");
      data->FieldByName("FSize")->SetAsInteger(10 + k % 4);
      data->FieldByName("Tag")->SetAsInteger(TagOf(k));
      data->FieldByName("Att")->SetAsBoolean(k % 2 == 0);
      data->Post();
    }
    data->Close();

    auto attach = datasettest::NewTable("Source", "attach");
    attach->Open();
    int32_t a = 0;
    for (int32_t k = 2; k <= NoteCount; k += 2)
      for (int32_t j = 0; j < 2; ++j) {
        attach->Append();
        attach->FieldByName("Idx")->SetAsInteger(++a);
        attach->FieldByName("Owner")->SetAsInteger(TagOf(k));
        attach->FieldByName("FName")->SetAsWideString(u"file \u00e9 " + plat::Utf8ToWide(std::to_string(a)));
        attach->FieldByName("Size")->SetAsLargeInt(int64_t(5'000'000'000) + a);
        attach->FieldByName("Attrib")->SetAsString("A");
        attach->FieldByName("Date")->SetAsDateTime(45000.25 + a);
        attach->FieldByName("DateAdd")->SetAsDateTime(45100.75 + a);
        datasettest::WriteBlob(*attach, "Data", datasettest::Body(size_t(3000 + 997 * a), 50 + a));
        attach->Post();
      }
    attach->Close();

    auto config = datasettest::NewTable("Source", "config");
    config->Open();
    config->Append();
    config->FieldByName("RecNo")->SetAsInteger(3);
    config->FieldByName("Splitter")->SetAsInteger(240);
    config->FieldByName("Modified")->SetAsDateTime(46001.5);
    config->FieldByName("ReadOnly")->SetAsBoolean(false);
    config->FieldByName("Version")->SetAsFloat(2.5);
    config->FieldByName("CryptData")->SetAsString("x'y");
    config->Post();
    config->Close();

    auto icons = datasettest::NewTable("Source", "icons");
    icons->Open();
    for (int32_t i = 1; i <= 3; ++i) {
      icons->Append();
      icons->FieldByName("Idx")->SetAsInteger(i);
      datasettest::WriteBlob(*icons, "Img", datasettest::Body(size_t(1200 * i), 90 + i));
      icons->Post();
    }
    icons->Close();
  }

  // Sends the copy statement of each table with its clause, as the
  // application does, through one query on the new base.
  void CopyTables(const std::map<std::string, std::string>& Clauses) {
    TKDRQuery query;
    query.SetDatabaseName("Copy");
    query.SetSessionName(DefaultSession()->GetSessionName());
    for (const std::string& table : BaseTables) {
      const auto clause = Clauses.find(table);
      query.SetSQLText("SELECT * INTO " + table + " FROM " + plat::QuotedStr(SourceFile) + "." + table +
                       " PASSWORD :pw" + (clause != Clauses.end() ? clause->second : ""));
      query.ParamByName("pw").SetAsString(Password);
      query.ExecSQL();
      // The source's open table reads on between the statements.
      ASSERT_TRUE(Reader->GetActive());
      ASSERT_EQ(Reader->FieldByName("Idx")->GetAsInteger(), 5);
      Reader->Next();
      ASSERT_EQ(Reader->FieldByName("Idx")->GetAsInteger(), 6);
      Reader->Prior();
    }
  }

  // Each table of the new base against the source's records that Keep
  // selects: the same field definitions and the same values.
  template <class TKeep>
  void ExpectCopied(const std::string& Table, TKeep Keep) {
    auto source = datasettest::NewTable("Source", Table);
    auto copy = datasettest::NewTable("Copy", Table);
    source->Open();
    copy->Open();
    EXPECT_EQ(Structure(*copy), Structure(*source)) << Table;
    TRecords expected = ReadRecords(*source);
    for (auto it = expected.begin(); it != expected.end();) it = Keep(it->second) ? std::next(it) : expected.erase(it);
    EXPECT_FALSE(expected.empty()) << Table;
    const TRecords copied = ReadRecords(*copy);
    EXPECT_EQ(copied.size(), expected.size()) << Table;
    EXPECT_TRUE(copied == expected) << Table;
  }

  void OpenReader() {
    Reader = datasettest::NewTable("Source", "data");
    Reader->SetIndexName("Primary");
    Reader->Open();
    Reader->SetRecNo(5);
  }

  // A password with a quote and a colon, which the parameter carries as it is.
  std::string Password = "it's:pw";
  std::string SourceFile = Dir / "o'source base.vqx";
  std::string CopyFile = Dir / "copy.vqx";
  std::unique_ptr<TKDRDatabase> Source;
  std::unique_ptr<TKDRDatabase> Copy;
  std::unique_ptr<TKDRTable> Reader;  // a table of the source open throughout
};

TEST_F(QueryCopy, TheWholeBaseCopiesWithItsFieldsRecordsAndBLOBBytes) {
  OpenReader();
  CopyTables({});
  auto all = [](const std::vector<std::string>&) { return true; };
  for (const std::string& table : BaseTables) ExpectCopied(table, all);
  EXPECT_TRUE(Reader->GetActive());
  EXPECT_EQ(Reader->FieldByName("Idx")->GetAsInteger(), 5);
  EXPECT_EQ(Reader->GetRecordCount(), NoteCount);
}

TEST_F(QueryCopy, ABranchCopiesItsNotesAndTheirAttachmentsWithEveryIconAndTheConfig) {
  OpenReader();
  // The branch of notes 4 to 9 and the attachments of those notes.
  std::string owners;
  for (int32_t k = 4; k <= 9; ++k) owners += (owners.empty() ? "" : ",") + std::to_string(TagOf(k));
  CopyTables({{"data", " WHERE Idx>=4 AND Idx<=9"}, {"attach", " WHERE Owner IN (" + owners + ")"}});

  ExpectCopied("data", [](const std::vector<std::string>& r) {
    const int32_t idx = std::stoi(r[0]);
    return idx >= 4 && idx <= 9;
  });
  ExpectCopied("attach", [](const std::vector<std::string>& r) {
    const int32_t owner = std::stoi(r[1]);
    return owner >= TagOf(4) && owner <= TagOf(9);
  });
  auto all = [](const std::vector<std::string>&) { return true; };
  ExpectCopied("config", all);
  ExpectCopied("icons", all);
  EXPECT_TRUE(Reader->GetActive());
  EXPECT_EQ(Reader->GetRecordCount(), NoteCount);
}

// A table of every kind of column the note bases use and more, names that
// need quotes, and records with nulls, quotes, wide text and BLOBs of
// several blocks; its script is run by a query in an empty base.
class QueryScript : public datasettest::TTableFixture {
protected:
  void SetUp() override {
    datasettest::TTableFixture::SetUp();
    CreateFile(EmptyFile);
    Empty = maintest::TEngineFixture::Database("Empty", EmptyFile);
    Empty->Open();
  }
  void TearDown() override {
    Empty.reset();
    datasettest::TTableFixture::TearDown();
  }
  std::string EmptyFile = Dir / "empty.vqx";
  std::unique_ptr<TKDRDatabase> Empty;
};

TEST_F(QueryScript, ATablesScriptRunByAQueryInAnEmptyBaseMakesTheSameTableWithTheSameRecords) {
  auto made = NewTable("my notes");
  TKDRAdvFieldDefs& f = made->GetAdvFieldDefs();
  f.Add("Idx", aftInteger);
  f.Add("Select", aftString, 30);
  f.Add("Full Name", aftWideString, 60);
  f.Add("Amount", aftDouble);
  f.Add("Day", aftDate);
  f.Add("At", aftDateTime);
  f.Add("Done", aftBoolean);
  f.Add("Price", aftCurrency);
  f.Add("Big", aftLargeint);
  f.Add("Type", aftByte);
  f.Add("Body", aftBlob, 0, false, caBZIP, 7);
  f.Add("Img", aftBlob, 0, false, caZLIB, 9);
  f.Add("Raw", aftBytes, 4);
  f.Add("Memo", aftMemo);
  made->CreateTable();
  made->AddIndex("Primary", "Idx", plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique);
  made->AddIndex("By Name", "Full Name;Select", 0, "Full Name", "Select");
  made->Open();
  for (int32_t k = 1; k <= 6; ++k) {
    made->Append();
    made->FieldByName("Idx")->SetAsInteger(k * 10);
    if (k != 3) made->FieldByName("Select")->SetAsString("it's " + std::to_string(k));
    made->FieldByName("Full Name")->SetAsWideString(u"\u0436 name " + plat::Utf8ToWide(std::to_string(k)));
    made->FieldByName("Amount")->SetAsFloat(k / 3.0 - 1.0);
    made->FieldByName("Day")->SetAsDateTime(plat::EncodeDate(2020 + k, k, 2 * k));
    made->FieldByName("At")->SetAsDateTime(plat::EncodeDate(1999, 12, k) + plat::EncodeTime(k, 2 * k, 3 * k, 0));
    made->FieldByName("Done")->SetAsBoolean(k % 2 == 1);
    made->FieldByName("Price")->SetAsCurrency(plat::Currency::FromScaled(123'456 * k - 5));
    made->FieldByName("Big")->SetAsLargeInt(-(int64_t(1) << 40) * k);
    made->FieldByName("Type")->SetAsInteger(250 + k % 5);
    if (k != 4) datasettest::WriteBlob(*made, "Body", datasettest::Body(size_t(k == 2 ? 250'000 : 900 * k), k));
    datasettest::WriteBlob(*made, "Img", datasettest::Body(size_t(77 * k), 40 + k));
    if (k != 5) made->FieldByName("Raw")->SetAsBytes({uint8_t(k), 0x00, 0x27, 0xFF});
    made->FieldByName("Memo")->SetAsString("two\r\nlines 'q' " + std::to_string(k));
    made->Post();
  }
  made->Close();
  made->GetExportToSqlOptions().SetBlobSettings(true);
  made->GetExportToSqlOptions().SetData(true);
  const std::string script = made->ExportToSQL();

  TKDRQuery query;
  query.SetDatabaseName("Empty");
  query.SetSessionName(DefaultSession()->GetSessionName());
  query.SetSQLText(script);
  query.ExecSQL();

  auto copy = datasettest::NewTable("Empty", "my notes");
  made->Open();
  copy->Open();
  EXPECT_EQ(Structure(*copy), Structure(*made));
  EXPECT_EQ(Indexes(*copy), Indexes(*made));
  const TRecords expected = ReadRecords(*made);
  ASSERT_EQ(expected.size(), 6u);
  // Compared whole without printing BLOB bytes on a failure.
  EXPECT_TRUE(ReadRecords(*copy) == expected);
  // The primary key keeps its records unique.
  copy->Append();
  copy->FieldByName("Idx")->SetAsInteger(20);
  EXPECT_THROW(copy->Post(), plat::Exception);
  copy->Cancel();
}

}  // namespace
}  // namespace kdr
