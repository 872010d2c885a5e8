// The data-change commands run by the query component: UPDATE's row form
// with the query's parameters on both sides of WHERE, and INSERT, UPDATE and
// CREATE TABLE on a table of another, enciphered database file whose
// password is given in the text or as a parameter.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRQuery.h"
#include "engine/query/KDRSQLQueryTestUtil.h"

namespace kdr {
namespace {

using querytest::TRows;

class QueryDataChangeRows : public querytest::TQueryComponentFixture {
protected:
  QueryDataChangeRows() : TQueryComponentFixture(50) {}
  // A file at Other under "pw" with its own t of 5 records and u.
  void MakeOther() {
    CreateFile(Other, "pw");
    auto database = this->maintest::TEngineFixture::Database("Other", Other, "pw");
    database->Open();
    querytest::MakeQueryTables("Other", 5);
  }

  std::string Other = Dir / "other.vqx";
};

TEST_F(QueryDataChangeRows, TheRowFormTakesTheParametersOfTheSubqueryAndOfTheCondition) {
  Q->SetSQLText("UPDATE t SET (Owner, Name) = (SELECT Owner + :add, Title FROM u WHERE Owner = :owner) "
                "WHERE Idx > :low");
  Q->ParamByName("add").SetAsInteger(100);
  Q->ParamByName("owner").SetAsInteger(7);
  Q->ParamByName("low").SetAsInteger(47);
  Q->ExecSQL();
  EXPECT_EQ(Q->GetRowsAffected(), 3);
  EXPECT_EQ(OpenRows("SELECT Idx, Owner, Name FROM t WHERE Idx >= 47"),
            (TRows{"47,7,n47", "48,107,owner 7", "49,107,owner 7", "50,107,owner 7"}));
}

TEST_F(QueryDataChangeRows, AnotherFilesTableIsDefinedAndFilledThere) {
  MakeOther();
  const std::string file = "'" + Other + "'.";
  EXPECT_EQ(Exec("CREATE TABLE " + file + "n PASSWORD 'pw' (ID AUTOINC, B VARCHAR(10), PRIMARY KEY (ID)); "
                 "INSERT INTO " + file + "n PASSWORD 'pw' (B) VALUES ('a'), ('b')"),
            2);
  EXPECT_EQ(Exec("INSERT INTO " + file + "t PASSWORD 'pw' SELECT Idx + 100, Owner, Name FROM t WHERE Idx > 47"), 3);
  // The password as a parameter of the query.
  Q->SetSQLText("UPDATE " + file + "t PASSWORD :pw SET Name = 'x' WHERE Idx > 100");
  Q->ParamByName("pw").SetAsString("pw");
  Q->ExecSQL();
  EXPECT_EQ(Q->GetRowsAffected(), 3);
  EXPECT_EQ(OpenRows("SELECT ID, B FROM " + file + "n PASSWORD 'pw'"), (TRows{"1,a", "2,b"}));
  EXPECT_EQ(OpenRows("SELECT Idx, Name FROM " + file + "t PASSWORD 'pw' WHERE Idx > 4"),
            (TRows{"5,n5", "148,x", "149,x", "150,x"}));
  EXPECT_EQ(OpenRows("SELECT COUNT(*) FROM t"), TRows{"50"});
  // Without the password nothing opens.
  EXPECT_THROW(Exec("INSERT INTO " + file + "n (B) VALUES ('c')"), plat::Exception);
  EXPECT_EQ(OpenRows("SELECT COUNT(*) FROM " + file + "n PASSWORD 'pw'"), TRows{"2"});
}

}  // namespace
}  // namespace kdr
