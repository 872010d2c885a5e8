// The constraint manager of one open table: the table's NOT NULL, CHECK,
// UNIQUE and PRIMARY KEY constraints, tied to its fields and indexes by object
// id (so a renamed field keeps its constraints), named automatically when they
// came without a name, kept in step with primary and unique indexes, and the
// check of a record against all of them before it is stored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/storage/KDRPage.h"
#include "platform/SysUtils.h"

namespace plat {
class TStream;
}  // namespace plat

namespace kdr {

class TKDRTableData;

class TKDRBaseConstraintManager {
public:
  // aTableData: the owning table, not owned; its field manager and index
  // manager give the field and index definitions.
  explicit TKDRBaseConstraintManager(TKDRTableData* aTableData);
  ~TKDRBaseConstraintManager();
  TKDRBaseConstraintManager(const TKDRBaseConstraintManager&) = delete;
  TKDRBaseConstraintManager& operator=(const TKDRBaseConstraintManager&) = delete;

  // The constraint list's stream form.
  void LoadMetadata(plat::TStream& Stream);
  void SaveMetadata(plat::TStream& Stream);

  // Checks NewRecordBuffer (memory layout) against every constraint in list
  // order; true when all pass. PRIMARY KEY and UNIQUE constraints are checked
  // only with CheckUniqueIndexes; OldRecordBuffer is the stored record of an
  // update, whose own index entry does not count as a duplicate. At the first
  // violation the call raises its error when RaiseException is set, else
  // returns false. Failures that are not violations (a missing field, a
  // constraint type without a check: 30036 "Not implemented yet") raise
  // either way. CurrentRecordID is passed on to the uniqueness test.
  bool CheckConstraints(int32_t SessionID, const uint8_t* NewRecordBuffer, const uint8_t* OldRecordBuffer,
                        bool ToInsert, const TKDRPageItemID& CurrentRecordID, bool RaiseException,
                        bool CheckUniqueIndexes);

  // Ties the constraint to its index (by name) and fields (by name) through
  // their object ids.
  void LinkObjectId(TKDRConstraintDef& ConstraintDef);
  void LinkObjectIds();
  // Names every NOT NULL and CHECK constraint that has no name
  // ("$C_NotNull$<table>$<column>", "$C_Check$<table>$<column>", followed by
  // a random number while the name is taken).
  void FillConstraintAutoNames();
  // The PRIMARY KEY or UNIQUE constraint of a primary or unique index, with a
  // new object id, linked; nothing for another index.
  void AddConstraintFromIndex(const TKDRIndexDef& IndexDef);
  // Removes the first PRIMARY KEY or UNIQUE constraint of that index, if any.
  void DeleteConstraintForIndexID(int32_t IndexObjectID);

  TKDRConstraintDefs* GetConstraintDefs() const { return FConstraintDefs.get(); }
  TKDRTableData* GetTableData() const { return FTableData; }

private:
  // A violation: raised when RaiseException, else reported by a false result.
  bool Violation(bool RaiseException, int32_t Code, const std::string& Text, const plat::FormatArgs& Args);

  std::unique_ptr<TKDRConstraintDefs> FConstraintDefs;
  TKDRTableData* FTableData;  // the owning table, not owned
};

}  // namespace kdr
