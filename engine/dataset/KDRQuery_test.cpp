// Tests of the query component: running SQL text through the SQL layer's
// processor, the prepared state and its errors, the count of changed rows,
// the parameters rebuilt from a new text and bound into a run, the master
// link, and a table of another, enciphered file read with a bound password.
#include "engine/dataset/KDRQuery.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/query/KDRSQLQueryTestUtil.h"
#include "platform/WideText.h"

namespace kdr {
namespace {

using querytest::ReadRows;
using querytest::TRows;

class Query : public querytest::TQueryComponentFixture {
protected:
  Query() : TQueryComponentFixture(50) {}
  TRows OpenRows(const std::string& Text) {
    Q->SetSQLText(Text);
    Q->Open();
    return ReadRows(*Q);
  }
  std::vector<std::string> ParamNames() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Q->GetParams().GetCount(); ++i) names.push_back(Q->GetParams()[i].Name);
    return names;
  }
};

TEST_F(Query, OpenShowsTheRowsOfTheLastCommandReadOnly) {
  EXPECT_EQ(Q->GetRowsAffected(), -1);
  EXPECT_EQ(OpenRows("SELECT Idx, Name FROM t WHERE Idx <= 3 ORDER BY Idx DESC"), (TRows{"3,n3", "2,n2", "1,n1"}));
  EXPECT_TRUE(Q->GetPrepared());
  EXPECT_FALSE(Q->GetCanModify());
  EXPECT_EQ(Q->GetFieldCount(), 2);
  Q->Close();
  // Closing lets go of the statement that only Open prepared; a statement
  // with a result keeps no count.
  EXPECT_FALSE(Q->GetPrepared());
  EXPECT_EQ(Q->GetRowsAffected(), -1);
  EXPECT_EQ(Q->GetDatabase(), nullptr);
  // Opening again runs the text again.
  Q->Open();
  EXPECT_EQ(Q->GetRecordCount(), 3);
}

TEST_F(Query, EveryCommandOfTheTextRunsAndTheLastOneIsShown) {
  EXPECT_EQ(OpenRows("SELECT * FROM u;\nSELECT Idx FROM t WHERE Idx = 2"), (TRows{"2"}));
  EXPECT_EQ(Q->GetFieldCount(), 1);
  // The database component is silent only during the run.
  EXPECT_FALSE(Database->GetSilentMode());
}

TEST_F(Query, APreparedStatementRunsAgainOnEachOpenAndStaysPrepared) {
  Q->SetSQLText("SELECT Idx FROM t WHERE Owner = 4");
  Q->Prepare();
  for (int round = 0; round < 2; ++round) {
    Q->Open();
    EXPECT_EQ(ReadRows(*Q), (TRows{"4", "14", "24", "34", "44"}));
    Q->Close();
    EXPECT_TRUE(Q->GetPrepared());
  }
  Q->UnPrepare();
  EXPECT_FALSE(Q->GetPrepared());
  EXPECT_EQ(Q->GetDatabase(), nullptr);
}

TEST_F(Query, MisuseFailsWithItsCode) {
  std::string message;
  // No SQL at all.
  EXPECT_EQ(testutil::NativeErrorOf([&] { Q->Prepare(); }, &message), 30142);
  EXPECT_EQ(message, testutil::WithCode("No SQL statement available", 30142));
  EXPECT_EQ(testutil::NativeErrorOf([&] { Q->ExecSQL(); }), 20034);
  EXPECT_EQ(testutil::NativeErrorOf([&] { Q->Open(); }), 20034);
  EXPECT_FALSE(Q->GetActive());
  // Preparing an open query.
  OpenRows("SELECT * FROM u");
  EXPECT_EQ(testutil::NativeErrorOf([&] { Q->Prepare(); }, &message), 30141);
  EXPECT_EQ(message, testutil::WithCode("Cannot perform this operation on an open dataset", 30141));
  EXPECT_TRUE(Q->GetActive());
  // ExecSQL on an open query is the framework's refusal.
  EXPECT_THROW(Q->ExecSQL(), plat::Exception);
  EXPECT_TRUE(Q->GetActive());
  EXPECT_EQ(Q->GetRecordCount(), 10);
  // A failed parse leaves the query closed and unprepared; the processor's
  // error passes through.
  Q->SetSQLText("SELECT * FROM t WHERE");
  EXPECT_GT(testutil::NativeErrorOf([&] { Q->Open(); }), 0);
  EXPECT_FALSE(Q->GetActive());
  EXPECT_FALSE(Q->GetPrepared());
  EXPECT_EQ(Q->GetDatabase(), nullptr);
}

TEST_F(Query, OpenOnATextWhoseLastCommandGivesNoCursorRunsItAndFails20001) {
  Q->SetSQLText("SELECT * FROM u;\nCREATE TABLE made (ID INTEGER)");
  std::string message;
  EXPECT_EQ(testutil::NativeErrorOf([&] { Q->Open(); }, &message), 20001);
  EXPECT_EQ(message, testutil::WithCode("Error creating table handle", 20001));
  EXPECT_FALSE(Q->GetActive());
  EXPECT_FALSE(Q->GetPrepared());
  EXPECT_EQ(Q->GetDatabase(), nullptr);
  // Both commands ran.
  EXPECT_EQ(OpenRows("SELECT COUNT(*) FROM made"), (TRows{"0"}));
}

TEST_F(Query, UnPrepareOnAnOpenQueryClosesItBeforeTheCursorGoes) {
  Q->SetSQLText("SELECT Idx FROM t WHERE Idx < 5");
  Q->Prepare();
  Q->Open();
  Q->Next();
  // The records were read from the processor's cursor: the dataset closes
  // before the processor is freed instead of reading freed memory.
  Q->UnPrepare();
  EXPECT_FALSE(Q->GetActive());
  EXPECT_FALSE(Q->GetPrepared());
  EXPECT_EQ(Q->GetStmtHandle(), nullptr);
  Q->Open();
  EXPECT_EQ(ReadRows(*Q), (TRows{"1", "2", "3", "4"}));
  Q->SetPrepared(false);
  EXPECT_FALSE(Q->GetActive());
}

TEST_F(Query, ARefreshOfAReadOnlyResultRunsTheTextAgain) {
  EXPECT_EQ(OpenRows("SELECT Idx FROM t WHERE Idx > 48"), (TRows{"49", "50"}));
  auto t = querytest::NewTable("Notes", "t");
  t->Open();
  t->Append();
  t->FieldByName("Idx")->SetAsInteger(51);
  t->FieldByName("Owner")->SetAsInteger(1);
  t->Post();
  t->Close();
  Q->Refresh();
  EXPECT_TRUE(Q->GetActive());
  EXPECT_EQ(ReadRows(*Q), (TRows{"49", "50", "51"}));
}

TEST_F(Query, ALiveResultOverOneTableIsEditedInPlace) {
  Q->SetRequestLive(true);
  EXPECT_EQ(OpenRows("SELECT * FROM u WHERE Owner = 3"), (TRows{"3,owner 3"}));
  ASSERT_TRUE(Q->GetCanModify());
  Q->First();
  Q->Edit();
  Q->FieldByName("Title")->SetAsString("renamed");
  Q->Post();
  Q->Close();
  Q->SetRequestLive(false);
  EXPECT_EQ(OpenRows("SELECT Title FROM u WHERE Owner >= 3 AND Owner <= 4"), (TRows{"renamed", "owner 4"}));
  EXPECT_FALSE(Q->GetCanModify());
}

TEST_F(Query, ANewTextRebuildsTheParametersKeepingValuesByName) {
  Q->SetSQLText("SELECT * FROM t WHERE Idx = :a OR Owner = :b OR Idx = :a");
  EXPECT_EQ(ParamNames(), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(Q->GetParamCount(), 3);
  EXPECT_EQ(Q->GetText(), "SELECT * FROM t WHERE Idx = ? OR Owner = ? OR Idx = ?\r\n");
  Q->ParamByName("a").SetAsInteger(7);
  Q->GetParams()[1].SetAsInteger(3);

  Q->SetSQLText("SELECT * FROM t WHERE Owner = :B AND Name <> :c");
  EXPECT_EQ(ParamNames(), (std::vector<std::string>{"B", "c"}));
  EXPECT_EQ(Q->ParamByName("b").GetAsInteger(), 3);
  EXPECT_TRUE(Q->ParamByName("c").IsNull());
  EXPECT_THROW(Q->ParamByName("a"), plat::Exception);
}

TEST_F(Query, ParameterScanRules) {
  struct Case {
    const char* Text;
    std::vector<std::string> Names;
  } cases[] = {
      // A file name or password in single quotes holds a colon and makes none.
      {"SELECT * FROM 'C:\\notes\\base.vqx'.data PASSWORD 'pa:ss' WHERE Idx = :n", {"n"}},
      {"SELECT * FROM t WHERE Name = 'x:y'", {}},
      {"SELECT * FROM t WHERE Name = \":\"", {}},
      {"SELECT * FROM [\"a:b\"] WHERE Name = `c:d`", {}},
      {"SELECT * FROM t WHERE Idx::Owner", {}},
      {"SELECT * FROM t WHERE Idx IN (:a,:b)\nAND Owner=:c;", {"a", "b", "c"}},
      {"SELECT * FROM t WHERE Name = :'my name'", {"my name"}},
  };
  for (const Case& c : cases) {
    Q->SetSQLText(c.Text);
    EXPECT_EQ(ParamNames(), c.Names) << c.Text;
  }
  Q->SetSQLText("SELECT * FROM t WHERE Name = \":\"");
  EXPECT_EQ(Q->GetText(), "SELECT * FROM t WHERE Name = \":\"\r\n");
}

TEST_F(Query, TheSameTextKeepsTheQueryOpenAndParamCheckOffKeepsTheParameters) {
  OpenRows("SELECT * FROM u WHERE Owner < :n");
  ASSERT_EQ(Q->GetParamCount(), 1);
  Q->Close();
  Q->ParamByName("n").SetAsInteger(3);
  Q->Open();
  EXPECT_EQ(Q->GetRecordCount(), 3);
  Q->SetSQLText("SELECT * FROM u WHERE Owner < :n");
  EXPECT_TRUE(Q->GetActive());
  EXPECT_EQ(Q->GetRecordCount(), 3);

  Q->SetParamCheck(false);
  Q->SetSQLText("SELECT * FROM u WHERE Owner < :n OR Owner = :m");
  EXPECT_FALSE(Q->GetActive());
  EXPECT_EQ(Q->GetParamCount(), 1);
  EXPECT_EQ(Q->GetText(), "SELECT * FROM u WHERE Owner < :n OR Owner = :m\r\n");
}

TEST_F(Query, ParameterValuesReachTheStatement) {
  Q->SetSQLText("SELECT Idx, Name FROM t WHERE Idx = :k OR Name = :name");
  Q->ParamByName("k").SetAsInteger(12);
  Q->ParamByName("name").SetAsWideString(u"n30");
  Q->Open();
  EXPECT_EQ(ReadRows(*Q), (TRows{"12,n12", "30,n30"}));
  Q->Close();
  Q->ParamByName("k").SetAsInteger(2);
  Q->Open();
  EXPECT_EQ(ReadRows(*Q), (TRows{"2,n2", "30,n30"}));
}

TEST_F(Query, AMasterFillsTheParametersTheClientLeftUnbound) {
  // The master: an Owner per row, the last one null.
  auto m = querytest::NewTable("Notes", "m");
  m->GetAdvFieldDefs().Add("Owner", aftInteger);
  m->GetAdvFieldDefs().Add("Top", aftInteger);
  m->CreateTable();
  m->Open();
  for (int32_t owner : {3, 5, -1}) {
    m->Append();
    if (owner >= 0) m->FieldByName("Owner")->SetAsInteger(owner);
    m->FieldByName("Top")->SetAsInteger(20);
    m->Post();
  }
  plat::TDataSource source;
  source.SetDataSet(m.get());
  m->First();

  Q->SetSQLText("SELECT Idx FROM t WHERE Owner = :Owner AND Idx < :Top");
  Q->SetDataSource(&source);
  Q->Open();
  EXPECT_EQ(ReadRows(*Q), (TRows{"3", "13"}));
  // The master moves: the query runs again with the new record's values.
  m->Next();
  EXPECT_TRUE(Q->GetActive());
  EXPECT_EQ(ReadRows(*Q), (TRows{"5", "15"}));
  EXPECT_FALSE(Q->ParamByName("Owner").Bound);
  // A null master field gives a null integer parameter, which matches nothing.
  m->Next();
  EXPECT_EQ(ReadRows(*Q), TRows{});
  EXPECT_TRUE(Q->ParamByName("Owner").IsNull());
  EXPECT_EQ(Q->ParamByName("Owner").DataType, plat::ftInteger);
  // A parameter the client bound keeps its value.
  m->First();
  Q->Close();
  Q->ParamByName("Top").SetAsInteger(10);
  Q->Open();
  EXPECT_EQ(ReadRows(*Q), (TRows{"3"}));
  EXPECT_EQ(Q->ParamByName("Top").GetAsInteger(), 10);

  std::vector<plat::TField*> masterFields, detailFields;
  Q->GetDetailLinkFields(masterFields, detailFields);
  ASSERT_EQ(masterFields.size(), 2u);
  EXPECT_EQ(masterFields[0], m->FieldByName("Owner"));
  EXPECT_EQ(masterFields[1], m->FieldByName("Top"));
  EXPECT_TRUE(detailFields.empty());  // the query shows only Idx

  // A master that feeds from the query itself would be a circle.
  plat::TDataSource own;
  own.SetDataSet(Q.get());
  EXPECT_THROW(Q->SetDataSource(&own), plat::Exception);
  Q->Close();
  Q->SetDataSource(nullptr);
  m->Close();
}

// A processor of the tests' own: it records the text and the parameter
// values of each run, and gives no cursor and a fixed count.
struct TStandInRuns {
  std::string Text;
  int32_t Runs = 0;
  int64_t RowsAffected = 0;
  std::vector<std::pair<std::string, std::unique_ptr<TKDRVariant>>> Params;
};

class TStandInProcessor : public TKDRBaseSQLProcessor {
public:
  explicit TStandInProcessor(TStandInRuns& Runs) : FRuns(Runs) {}
  void PrepareStatement(std::u16string SQLText) override { FRuns.Text = plat::WideToUtf8(SQLText); }
  TKDRCursor* OpenQuery() override {
    ++FRuns.Runs;
    FRan = true;
    FRuns.Params.clear();
    for (auto& [name, value] : FParams) {
      auto copy = std::make_unique<TKDRVariant>();
      copy->Assign(*value, true);
      FRuns.Params.emplace_back(name, std::move(copy));
    }
    return nullptr;
  }
  void ExecuteQuery() override { OpenQuery(); }
  void ClearParams() override { FParams.clear(); }
  TKDRVariant& AddParam(const std::string& Name) override {
    FParams.emplace_back(Name, std::make_unique<TKDRVariant>());
    return *FParams.back().second;
  }
  void SetRequestLive(bool) override {}
  void SetInMemory(bool) override {}
  bool GetReadOnly() const override { return true; }
  int64_t GetRowsAffected() const override { return FRan ? FRuns.RowsAffected : 0; }

private:
  TStandInRuns& FRuns;
  bool FRan = false;
  std::vector<std::pair<std::string, std::unique_ptr<TKDRVariant>>> FParams;
};

class QueryStandIn : public Query {
protected:
  void SetUp() override {
    Query::SetUp();
    KDRRegisterSQLProcessorFactory(
        [this](TKDRBaseDataSet*) -> std::unique_ptr<TKDRBaseSQLProcessor> {
          return std::make_unique<TStandInProcessor>(Runs);
        });
  }
  TStandInRuns Runs;
};

TEST_F(QueryStandIn, RowsAffectedIsTheRunsCountKeptAfterTheStatementGoes) {
  EXPECT_EQ(Q->GetRowsAffected(), -1);
  Runs.RowsAffected = 7;  // the sum the processor reports over the commands of a text
  Q->SetSQLText("first command;\nsecond command");
  Q->ExecSQL();
  EXPECT_EQ(Runs.Runs, 1);
  EXPECT_EQ(Runs.Text, "first command;\r\nsecond command\r\n");
  EXPECT_FALSE(Q->GetPrepared());
  EXPECT_EQ(Q->GetDatabase(), nullptr);
  EXPECT_EQ(Q->GetRowsAffected(), 7);

  // While prepared the processor's count is read, its low 32 bits.
  Q->Prepare();
  EXPECT_EQ(Q->GetRowsAffected(), 0);
  Runs.RowsAffected = (int64_t{1} << 32) + 5;
  Q->ExecSQL();
  EXPECT_TRUE(Q->GetPrepared());
  EXPECT_EQ(Q->GetRowsAffected(), 5);
  Q->UnPrepare();
  EXPECT_EQ(Q->GetRowsAffected(), 5);
  // A statement prepared anew and released without a run keeps its count of none.
  Q->SetSQLText("other");
  Q->Prepare();
  Q->UnPrepare();
  EXPECT_EQ(Q->GetRowsAffected(), 0);
}

TEST_F(QueryStandIn, OpenOnATextWithoutAResultRunsItAndFails20001) {
  Runs.RowsAffected = 2;
  Q->SetSQLText("change something");
  std::string message;
  EXPECT_EQ(testutil::NativeErrorOf([&] { Q->Open(); }, &message), 20001);
  EXPECT_EQ(message, testutil::WithCode("Error creating table handle", 20001));
  EXPECT_EQ(Runs.Runs, 1);
  EXPECT_FALSE(Q->GetActive());
  EXPECT_FALSE(Q->GetPrepared());
  EXPECT_EQ(Q->GetDatabase(), nullptr);
  EXPECT_EQ(Q->GetRowsAffected(), 2);
}

TEST_F(QueryStandIn, ParametersReachTheProcessorAsEngineValuesOfTheirType) {
  Q->SetSQLText("run :i :t :b :m :w :s :n :u :c");
  ASSERT_EQ(Q->GetParamCount(), 9);
  Q->ParamByName("i").SetAsInteger(7);
  Q->ParamByName("t").SetAsTime(0.75);
  Q->ParamByName("b").SetAsBlob({1, 0, 2});
  Q->ParamByName("m").SetAsMemo(plat::Utf8ToAnsi("memo"));
  Q->ParamByName("w").SetAsWideMemo(u"wide \u00e4");
  Q->ParamByName("s").SetAsString("text");
  Q->ParamByName("n").DataType = plat::ftInteger;  // null
  Q->ParamByName("u").SetAsInteger(9);
  Q->ParamByName("u").DataType = plat::ftUnknown;  // a value of no known type
  Q->ParamByName("c").DataType = plat::ftInteger;
  Q->ExecSQL();
  ASSERT_EQ(Runs.Params.size(), 9u);
  auto value = [&](int32_t i) -> const TKDRVariant& { return *Runs.Params[size_t(i)].second; };
  EXPECT_EQ(Runs.Params[0].first, "i");
  EXPECT_EQ(value(0).GetDataType(), bftSignedInt32);
  EXPECT_EQ(value(0).GetAsInteger(), 7);
  EXPECT_EQ(value(1).GetDataType(), bftTime);
  EXPECT_DOUBLE_EQ(value(1).GetAsTTime(), 0.75);
  EXPECT_EQ(value(2).GetDataType(), bftBlob);
  ASSERT_EQ(value(2).GetDataSize(), 3);
  EXPECT_EQ(std::vector<uint8_t>(value(2).GetPData(), value(2).GetPData() + 3), (std::vector<uint8_t>{1, 0, 2}));
  EXPECT_EQ(value(3).GetDataType(), bftVarchar);
  EXPECT_EQ(value(3).GetAsAnsiString(), plat::Utf8ToAnsi("memo"));
  EXPECT_EQ(value(4).GetDataType(), bftWideVarchar);
  EXPECT_EQ(value(4).GetAsWideString(), u"wide \u00e4");
  EXPECT_EQ(value(5).GetAsWideString(), u"text");
  EXPECT_TRUE(value(6).GetIsNull());
  EXPECT_EQ(value(6).GetDataType(), bftSignedInt32);
  EXPECT_TRUE(value(7).GetIsNull());
  EXPECT_EQ(value(7).GetDataType(), bftUnknown);

  // A field type the type table does not know fails the run.
  Q->ParamByName("c").DataType = plat::ftCursor;
  const int32_t runs = Runs.Runs;
  EXPECT_EQ(testutil::NativeErrorOf([&] { Q->ExecSQL(); }), 30289);
  EXPECT_EQ(Runs.Runs, runs);
  EXPECT_FALSE(Q->GetPrepared());
  EXPECT_EQ(Q->GetDatabase(), nullptr);
}

class QueryOtherFile : public Query {
protected:
  void MakeOtherFile(int32_t Count, const std::string& Password) {
    CreateFile(OtherFile, Password);
    auto other = maintest::TEngineFixture::Database("maker", OtherFile, Password);
    other->Open();
    datasettest::CreateNotes(other->GetHandle(), Count);
  }
  std::string OtherFile = Dir / "other base.vqx";
};

TEST_F(QueryOtherFile, APasswordBoundAsAParameterOpensAnEncipheredFileAndNoMessageCarriesIt) {
  MakeOtherFile(9, "s3cr:et");
  Q->SetSQLText("SELECT Idx FROM '" + OtherFile + "'.data PASSWORD :pw WHERE Idx>=4 AND Idx<=6 ORDER BY Idx");
  ASSERT_EQ(Q->GetParamCount(), 1);
  Q->ParamByName("pw").SetAsString("s3cr:et");
  Q->Open();
  EXPECT_EQ(ReadRows(*Q), (TRows{"4", "5", "6"}));
  Q->Close();

  // A wrong password and a parse error beside the parameter.
  std::string message;
  Q->ParamByName("pw").SetAsString("wr:ong-value");
  EXPECT_GT(testutil::NativeErrorOf([&] { Q->Open(); }, &message), 0);
  EXPECT_EQ(message.find("wr:ong-value"), std::string::npos) << message;
  EXPECT_FALSE(Q->GetActive());

  Q->SetSQLText("SELECT Idx FROM '" + OtherFile + "'.data PASSWORD :pw :pw");
  Q->ParamByName("pw").SetAsString("s3cr:et");
  EXPECT_GT(testutil::NativeErrorOf([&] { Q->Open(); }, &message), 0);
  EXPECT_EQ(message.find("s3cr"), std::string::npos) << message;
}

}  // namespace
}  // namespace kdr
