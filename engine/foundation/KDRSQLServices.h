// What the dataset layer's query component calls in the SQL layer, declared
// here so that the dataset layer builds before the SQL layer and never reaches
// into it:
//  - TKDRBaseSQLProcessor: the statement of one query component (its SQL text,
//    its parameter values, the run that gives the last command's result
//    cursor, and the count of rows the run changed); the SQL layer's
//    TKDRSQLProcessor implements it;
//  - the factory that makes one, which the SQL layer registers at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kdr {

class TKDRBaseDataSet;
class TKDRCursor;
class TKDRVariant;

class TKDRBaseSQLProcessor {
public:
  virtual ~TKDRBaseSQLProcessor();

  // Keeps the text to run; nothing is parsed yet.
  virtual void PrepareStatement(std::u16string SQLText) = 0;
  // Runs every command of the text and returns the last command's result
  // cursor on its first record, or nil when that command has none. The cursor
  // belongs to the processor: valid until the next run or the processor's end.
  virtual TKDRCursor* OpenQuery() = 0;
  // The same run, for the text's effects.
  virtual void ExecuteQuery() = 0;

  // Frees every parameter value.
  virtual void ClearParams() = 0;
  // Appends a parameter named Name (null, no type) and returns its value for
  // the caller to fill; it belongs to the processor.
  virtual TKDRVariant& AddParam(const std::string& Name) = 0;

  // Settings copied from the query component before a run.
  virtual void SetRequestLive(bool Value) = 0;
  virtual void SetInMemory(bool Value) = 0;
  // Whether the last run's result is read-only.
  virtual bool GetReadOnly() const = 0;
  // The rows changed by the last run, summed over its commands.
  virtual int64_t GetRowsAffected() const = 0;
};

// Makes the processor of one query component (Query: not owned; the
// processor keeps it for the commands it runs).
using TKDRSQLProcessorFactory = std::function<std::unique_ptr<TKDRBaseSQLProcessor>(TKDRBaseDataSet* Query)>;

// Installs the SQL layer's factory; called at start-up, before any query runs.
// Registering again replaces it (tests install stand-ins).
void KDRRegisterSQLProcessorFactory(TKDRSQLProcessorFactory Factory);

// A new processor of the registered SQL layer; plat::Exception when no SQL
// layer has registered one.
std::unique_ptr<TKDRBaseSQLProcessor> KDRCreateSQLProcessor(TKDRBaseDataSet* Query);

}  // namespace kdr
