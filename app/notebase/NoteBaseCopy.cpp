// NoteBaseCopy: the copy of a note base or of one branch into a new file.
#include "app/notebase/NoteBaseCopy.h"

#include <cctype>
#include <exception>
#include <filesystem>
#include <system_error>

#include "app/notebase/NoteBaseSchema.h"
#include "app/notebase/NoteBaseTables.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRQuery.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRExpressionServices.h"
#include "platform/SysUtils.h"

namespace qbx {
namespace {

// The copy's own database component and the session it and its query use.
constexpr const char* kCopyDatabaseName = "temp_db";
constexpr const char* kSessionName = "Default";

constexpr plat::TIndexOptions PrimaryOptions = plat::TIndexOption::ixPrimary | plat::TIndexOption::ixUnique;

// A table name as the statement writes it: plain when it is an identifier
// the lexer reads as one name, else quoted with its quotes doubled.
std::string SQLTableName(const std::string& Name) {
  bool plain = !Name.empty() && !std::isdigit(static_cast<unsigned char>(Name[0]));
  for (unsigned char c : Name) plain = plain && (std::isalnum(c) || c == '_');
  if (plain && !kdr::KDRIsSQLReservedWord(Name)) return Name;
  return plat::QuotedStr(Name);
}

// Whether A and B name one existing file.
bool SameFile(const std::string& A, const std::string& B) {
  std::error_code error;
  return std::filesystem::equivalent(A, B, error) && !error;
}

void RemoveQuietly(const std::string& FileName) {
  std::error_code ignored;
  std::filesystem::remove(FileName, ignored);
}

// The copy's tables renumbered: "data" in index order to 1, 2, 3 ... with
// the first record's level made 1 and every other level moved with it;
// "attach", in its stored order, to 1 .. m by way of -1 .. -m, so that no
// new number meets an old one in its unique index.
void RenumberBranch(kdr::TKDRDatabase& Copy, bool HasAttach) {
  kdr::TKDRTable attach;
  if (HasAttach) {
    attach.SetSessionName(kSessionName);
    attach.SetDatabaseName(kCopyDatabaseName);
    attach.SetTableName("attach");
    attach.AddIndex("Primary", "Idx", PrimaryOptions);
    attach.Open();
  }
  Copy.Open();
  kdr::TKDRTable data;
  data.SetSessionName(kSessionName);
  data.SetDatabaseName(kCopyDatabaseName);
  data.SetTableName("data");
  data.SetIndexName("Primary");
  data.Open();
  data.First();
  if (!data.GetEOF()) {
    // Each new number is below every old number after it, so the record
    // being renumbered keeps its place in the index.
    const int32_t shift = data.FieldByName("Level")->GetAsInteger() - 1;
    for (int32_t idx = 1; !data.GetEOF(); ++idx, data.Next()) {
      data.Edit();
      data.FieldByName("Idx")->SetAsInteger(idx);
      data.FieldByName("Level")->SetAsInteger(data.FieldByName("Level")->GetAsInteger() - shift);
      data.Post();
    }
  }
  data.Close();
  if (!HasAttach) return;
  int32_t k = 0;
  for (attach.First(); !attach.GetEOF(); attach.Next()) {
    attach.Edit();
    attach.FieldByName("Idx")->SetAsInteger(-++k);
    attach.Post();
  }
  for (attach.First(); !attach.GetEOF(); attach.Next()) {
    attach.Edit();
    attach.FieldByName("Idx")->SetAsInteger(-attach.FieldByName("Idx")->GetAsInteger());
    attach.Post();
  }
  attach.Close();
}

// The copy made in BuildName, which must not exist: the new database with
// Source's settings, every table selected into it, "data" indexed and a
// branch renumbered. Raises on every failure.
void BuildCopy(kdr::TKDRDatabase& Source, const std::string& BuildName, const TCopyBranch* Branch) {
  std::vector<std::string> tables;
  Source.GetTablesList(tables);

  kdr::TKDRDatabase copy;
  copy.SetDatabaseName(kCopyDatabaseName);
  copy.SetSessionName(kSessionName);
  copy.SetDatabaseFileName(BuildName);
  // Assigned, even doing nothing, they keep the engine's own wait window away.
  copy.BeforeChangeDatabaseSettings = [](plat::TComponent*) {};
  copy.AfterChangeDatabaseSettings = [](plat::TComponent*) {};
  copy.OnChangeDatabaseSettingsProgress = [](plat::TComponent*, int32_t, bool& Continue) { Continue = true; };
  copy.CreateDatabase();
  std::string log;
  if (!copy.ChangeDatabaseSettings(log, true, Source.GetPassword(), Source.GetCryptoAlgorithm(), Source.GetPageSize(),
                                   Source.GetPageCountInExtent(), Source.GetMaxConnections()))
    throw std::runtime_error("the new base's settings could not be made: " + log);

  {
    kdr::TKDRQuery query;
    query.SetSessionName(kSessionName);
    query.SetDatabaseName(kCopyDatabaseName);
    for (const std::string& table : tables) {
      std::string clause;
      if (Branch && table == "data") clause = DataBranchClause(*Branch);
      if (Branch && table == "attach") clause = AttachBranchClause(*Branch);
      query.SetSQLText(CopyTableStatement(Source.GetDatabaseFileName(), table, clause));
      query.ParamByName("pw").SetAsString(Source.GetPassword());
      query.ExecSQL();
    }
  }

  kdr::TKDRTable data;
  data.SetSessionName(kSessionName);
  data.SetDatabaseName(kCopyDatabaseName);
  data.SetTableName("data");
  data.AddIndex("Primary", "Idx", PrimaryOptions);
  if (Branch) {
    bool hasAttach = false;
    for (const std::string& table : tables) hasAttach = hasAttach || table == "attach";
    RenumberBranch(copy, hasAttach);
  }
  if (!copy.GetConnected()) copy.Open();
  copy.FlushBuffers();
  copy.Close();
}

}  // namespace

TCopyBranch NoteBranch(kdr::TKDRTable& Data, int32_t First, int32_t Last) {
  TCopyBranch branch;
  branch.First = First;
  branch.Last = Last < First ? First : Last;
  TCursorReturn back(Data);
  GoToNote(Data, branch.First);
  // The last record may stand at the end already: the note there is read
  // before any step.
  for (int32_t i = branch.First;; ++i) {
    branch.Tags.push_back(Data.FieldByName("Tag")->GetAsInteger());
    if (i >= branch.Last) break;
    Data.Next();
    if (Data.GetEOF()) break;
  }
  return branch;
}

std::string DataBranchClause(const TCopyBranch& Branch) {
  return " WHERE Idx>=" + std::to_string(Branch.First) + " AND Idx<=" + std::to_string(Branch.Last);
}

std::string AttachBranchClause(const TCopyBranch& Branch) {
  std::string list;
  for (int32_t tag : Branch.Tags) list += (list.empty() ? "" : ",") + std::to_string(tag);
  return " WHERE Owner IN (" + list + ")";
}

std::string CopyTableStatement(const std::string& SourceFile, const std::string& Table, const std::string& Clause) {
  const std::string name = SQLTableName(Table);
  return "SELECT * INTO " + name + " FROM " + plat::QuotedStr(SourceFile) + "." + name + " PASSWORD :pw" + Clause;
}

bool CopyBaseToFile(kdr::TKDRDatabase& Source, const std::string& FileName, const TCopyBranch* Branch) {
  if (!Source.GetConnected()) return false;
  const std::string building = CreationFileName(FileName);
  // Neither the copy nor the name it is built under may be the base itself.
  const std::string& source = Source.GetDatabaseFileName();
  if (SameFile(FileName, source) || SameFile(building, source)) return false;
  RemoveQuietly(building);
  try {
    BuildCopy(Source, building, Branch);
    std::filesystem::rename(building, FileName);
  } catch (const std::exception&) {
    RemoveQuietly(building);
    return false;
  }
  return true;
}

}  // namespace qbx
