// TKDRQuery: the dataset component that runs SQL text against a database. The
// text goes to an SQL processor of the SQL layer (reached through
// KDRSQLServices.h), which parses and runs every command of it; Open shows the
// result cursor of the last command as the dataset's records, ExecSQL runs the
// text for its effects only. Colon references (":name") in the text are the
// query's parameters; their values are copied into the processor before each
// run, and a master data source (TKDRQueryDataLink) fills those the client
// left unbound.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/KDRDBDataSource.h"
#include "engine/dataset/KDRDBParams.h"
#include "engine/dataset/KDRDataSet.h"
#include "engine/foundation/KDRSQLServices.h"

namespace kdr {

class TKDRQuery;

// Use flags of a query (TKDRDataSet::SetDatabaseUseFlag), beside dbfOpened.
inline constexpr int32_t dbfPrepared = 1;  // the statement is prepared
inline constexpr int32_t dbfExecute = 2;   // ExecSQL runs

// The link of a query to its master data source: a new master record, or the
// master opening or closing, runs the query again with the master's values.
class TKDRQueryDataLink : public plat::TDetailDataLink {
public:
  explicit TKDRQueryDataLink(TKDRQuery* AQuery) : FQuery(AQuery) {}
  plat::TDataSet* GetDetailDataSet() override;

protected:
  void ActiveChanged() override;
  // A change of the whole record (Field nil); a change of one field does nothing.
  void RecordChanged(plat::TField* Field) override;
  void CheckBrowseMode() override;

private:
  TKDRQuery* FQuery;  // back-pointer: the query that owns this link
};

class TKDRQuery : public TKDRDataSet {
public:
  explicit TKDRQuery(plat::TComponent* AOwner = nullptr);
  // Closes and unprepares the query first.
  ~TKDRQuery() override;

  // --- the SQL text -------------------------------------------------------------------

  const std::vector<std::string>& GetSQL() const { return FSQL; }
  // The same lines change nothing; other lines close and unprepare the query
  // and, with ParamCheck, rebuild Params, keeping the values of the
  // parameters whose names remain.
  void SetSQL(const std::vector<std::string>& Lines);
  // The lines joined, each followed by a line break (CR LF).
  std::string GetSQLText() const;
  // SetSQL with Text cut into lines at its line breaks.
  void SetSQLText(const std::string& Text);
  // The text as the parameter scan returns it (every reference "?"); never run.
  const std::string& GetText() const { return FText; }

  // --- parameters ---------------------------------------------------------------------

  plat::TParams& GetParams() { return FParams; }
  // Each parameter takes the value of Value's parameter of the same name.
  void SetParams(const plat::TParams& Value) { FParams.AssignValues(Value); }
  // The parameter of that name; "Parameter '%s' not found" when there is none.
  plat::TParam& ParamByName(const std::string& Value) { return FParams.ParamByName(Value); }
  uint16_t GetParamCount() const { return static_cast<uint16_t>(FParams.GetCount()); }
  bool GetParamCheck() const { return FParamCheck; }
  void SetParamCheck(bool Value) { FParamCheck = Value; }

  // --- running ------------------------------------------------------------------------

  bool GetRequestLive() const { return FRequestLive; }
  void SetRequestLive(bool Value) { FRequestLive = Value; }
  // Makes the processor for the current text (use flag dbfPrepared held).
  // 30141 on an open query, 30142 for a text shorter than 2 characters.
  void Prepare();
  // Closes the query when it is open, then frees the processor (keeping its
  // count of changed rows) and lets go of dbfPrepared.
  void UnPrepare();
  bool GetPrepared() const { return FPrepared; }
  void SetPrepared(bool Value) {
    if (Value) Prepare();
    else UnPrepare();
  }
  // Runs the text for its effects; the query must be closed. 20034 without a
  // line of SQL. Without an explicit Prepare the statement is unprepared again.
  void ExecSQL();
  // While prepared, the processor's count of the last run (low 32 bits);
  // otherwise the count kept from the last released statement, -1 when none.
  int32_t GetRowsAffected() const;
  // The processor while prepared; nil otherwise.
  TKDRBaseSQLProcessor* GetStmtHandle() const { return FStmtHandle.get(); }

  // --- master link --------------------------------------------------------------------

  plat::TDataSource* GetDataSource() override { return FDataLink.GetDataSource(); }
  // "Circular datalinks are not allowed" when Value already reaches this query.
  void SetDataSource(plat::TDataSource* Value);
  // For each parameter in order whose name is a field of the master: that
  // field in MasterFields and, when the query has a field of the name, that
  // one in DetailFields.
  void GetDetailLinkFields(std::vector<plat::TField*>& MasterFields, std::vector<plat::TField*>& DetailFields);
  // Closes and opens the query again when its master is open and not editing a key.
  void RefreshFromMaster();

  // --- dataset base overrides -----------------------------------------------------------

  // Close, then UnPrepare.
  void CloseDataSet() override;
  // Clearing the last flag unprepares the statement first.
  void SetDatabaseUseFlag(int32_t Flag, bool Value) override;

protected:
  // The processor's result cursor, the database component silent meanwhile.
  TKDRCursor* CreateCursorHandle() override;
  // A read-only result is a copy: the query runs again. A live one refreshes
  // as the dataset base does.
  void InternalRefresh() override;

private:
  void SQLChanged();
  void ChangePrepared(bool Value);
  void CreateStatement(const std::string& SQLText);
  void ReleaseStatement() { FStmtHandle.reset(); }
  TKDRCursor* RunQuery(bool OpenResult);
  // Copies Params into the processor and runs it.
  TKDRCursor* BindAndRun(bool OpenResult);
  void SetParamsFromMaster();

  std::unique_ptr<TKDRBaseSQLProcessor> FStmtHandle;  // the prepared statement; nil while unprepared
  std::vector<std::string> FSQL;
  plat::TParams FParams;
  std::string FText;
  TKDRQueryDataLink FDataLink{this};
  int32_t FRowsAffected = -1;
  bool FPrepared = false;
  bool FRequestLive = false;
  bool FParamCheck = true;
  bool FExecSQL = false;            // RunQuery prepares for a run without a result
  bool FCheckRowsAffected = false;  // the last run gave no cursor: its count is kept
};

}  // namespace kdr
