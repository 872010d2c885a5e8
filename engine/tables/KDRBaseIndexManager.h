// The index manager of one open table: it keeps the table's index
// definitions (stored and temporary), opens index objects on demand, creates,
// drops and empties indexes, finds an index that fits a list of columns or
// makes a temporary one, keeps every index in step when a record is inserted,
// updated or deleted, and rebuilds temporary indexes that fell behind the
// table. Indexes are addressed by their ObjectID (IndexID), never by position.
// Session ID -2 stands for work outside any session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/tables/KDRBaseIndex.h"

namespace plat {
class TStream;
}  // namespace plat

namespace kdr {

class TKDRTableData;
class TKDRBaseIndexManager;

// Makes a new index object for a manager. The manager makes B-tree record
// indexes, the engine's one index kind; an installed maker is asked instead
// (the B-tree unit installs its own at start-up).
using TKDRIndexMaker = std::function<std::unique_ptr<TKDRIndex>(TKDRBaseIndexManager* IndexManager)>;
void KDRRegisterIndexMaker(TKDRIndexMaker Maker);

class TKDRBaseIndexManager {
public:
  // aTableData: the owning table, not owned; its page manager becomes the
  // manager's. TempPageManager: the page manager of temporary indexes, not owned.
  TKDRBaseIndexManager(TKDRTableData* aTableData, TKDRPageManager* TempPageManager);
  // Closes every open index, then frees the definitions.
  virtual ~TKDRBaseIndexManager();
  TKDRBaseIndexManager(const TKDRBaseIndexManager&) = delete;
  TKDRBaseIndexManager& operator=(const TKDRBaseIndexManager&) = delete;

  // The index list's stream form (temporary indexes are never stored).
  virtual void LoadMetadata(plat::TStream& Stream);
  virtual void SaveMetadata(plat::TStream& Stream);
  // Replaces the definitions by copies of aIndexDefs.
  virtual void CreateIndexDefs(const TKDRIndexDefs& aIndexDefs);

  // The temporary page manager for an index whose definition is temporary,
  // else the table's.
  TKDRPageManager* GetPageManager(const TKDRIndex* Index) const {
    return Index->GetIndexDef() != nullptr && Index->GetIndexDef()->GetTemporary() ? FTemporaryPageManager
                                                                                   : FPageManager;
  }

  // ObjectID of an index whose leading columns fit the lists and that the
  // session may use; -1 when none.
  int32_t FindIndex(const std::vector<std::string>* FieldNames, const std::vector<std::string>* AscDescList,
                    const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                    const TKDRFieldDefs* FieldDefs) const;
  bool IsIndexExists(const std::vector<std::string>* FieldNames, const std::vector<std::string>* AscDescList,
                     const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                     const TKDRFieldDefs* FieldDefs) const;

  // Gives IndexDef a new object id of the database, appends a copy to the
  // definitions and builds the index (filled from the cursor's table when a
  // cursor is given); IndexDef receives the root page. Returns the id. A
  // failed build removes the new definition and passes the failure on.
  int32_t CreateIndex(TKDRCursor* Cursor, TKDRIndexDef& IndexDef);
  // A new temporary B-tree index over the columns, for the cursor's session;
  // returns its id.
  int32_t CreateTemporaryIndex(TKDRCursor* Cursor, const std::vector<std::string>* FieldNamesList,
                               const std::vector<std::string>* AscDescList,
                               const std::vector<std::string>* CaseSensitivityList);
  // FindIndex for the cursor's session and fields; none found: a new
  // temporary index and IsCreated true.
  int32_t FindOrCreateIndex(TKDRCursor* Cursor, const std::vector<std::string>* FieldNamesList,
                            const std::vector<std::string>* AscDescList,
                            const std::vector<std::string>* CaseSensitivityList, bool& IsCreated);
  // Builds every index already in the definitions, in order (a new table).
  void CreateIndexesByIndexDefs(TKDRCursor* Cursor);

  // The open index with that id, nil when it is not open.
  TKDRIndex* FindOpenIndex(int32_t IndexID) const;
  // The open index with that id, opened first when needed; an id without a
  // definition fails with 20018 "Index not found".
  TKDRIndex* OpenIndex(int32_t IndexID);
  // Frees the open index with that id, when there is one.
  void CloseIndex(int32_t IndexID);
  // Frees the index's storage and removes its definition.
  void DropIndex(int32_t SessionID, int32_t IndexID);
  void DropAllIndexes(int32_t SessionID);
  // Removes every entry of the index and keeps it.
  void EmptyIndex(int32_t SessionID, int32_t IndexID);
  void EmptyAllIndexes(int32_t SessionID);

  // One step in the order of the index NavigationInfo.IndexID. When the
  // request stands on a record that no longer exists, the step starts from
  // the place its key would have.
  void GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo,
                       TKDRIndexPositionCache* IndexPositionCache, int32_t TableState);

  // Keep every index, temporary ones of every session included, in step with
  // the cursor's current record; each index definition's TableState goes up
  // by one per insert, update and delete.
  void InsertRecord(TKDRCursor* Cursor);
  void DeleteRecord(TKDRCursor* Cursor);
  // Called once before and once after the new record is stored.
  void UpdateRecord(TKDRCursor* Cursor, bool BeforeNewRecordIsStored);

  // Every open index forgets what it keeps in memory about its pages.
  void DropCachedCounts();
  // Rebuilds every temporary index whose TableState differs from the table's;
  // IsChanged tells whether any was rebuilt.
  void SynchronizeTemporaryIndexes(TKDRCursor* Cursor, bool& IsChanged);
  // Every index column on FieldName (case-insensitive) gets NewFieldName.
  void RenameField(const std::string& FieldName, const std::string& NewFieldName);

  TKDRTableData* GetTableData() const { return FTableData; }
  TKDRIndexDefs* GetIndexDefs() const { return FIndexDefs.get(); }
  TKDRPageManager* GetPageManager() const { return FPageManager; }
  TKDRPageManager* GetTemporaryPageManager() const { return FTemporaryPageManager; }

private:
  friend class TKDRTableData;  // undoes index changes of a record change that failed

  // A new index object for this manager.
  std::unique_ptr<TKDRIndex> NewIndexObject();
  // Builds the index of IndexDef with an index object made for the build
  // only; the list's definition of the same id takes the root page.
  void InternalCreateIndex(TKDRCursor* Cursor, TKDRIndexDef& IndexDef);
  // Fails with plat::EIntOverflow when a definition's TableState cannot go
  // up by one more.
  static void CheckTableStateRoom(const TKDRIndexDef& IndexDef);
  // DeleteRecord's work; false when the record was already gone and nothing
  // changed.
  bool DeleteRecordEntries(TKDRCursor* Cursor);
  // Undo steps for a record change that failed part of the way: the first
  // Count indexes (in list order) lose the entry InsertRecord gave them, get
  // back the entry DeleteRecord took, or have one phase of UpdateRecord
  // reversed (the phase before the store puts the old entries back, the
  // phase after it takes the new ones out). Each definition's TableState
  // goes back to what it was. Failures of single steps are passed over, so
  // that the failure that started the undo is the one reported.
  void UndoInsertRecord(TKDRCursor* Cursor, int32_t Count);
  void UndoDeleteRecord(TKDRCursor* Cursor, int32_t Count);
  void UndoUpdateRecord(TKDRCursor* Cursor, int32_t Count, bool BeforeNewRecordIsStored);

  TKDRTableData* FTableData;  // the owning table, not owned
  std::unique_ptr<TKDRIndexDefs> FIndexDefs;
  std::vector<std::unique_ptr<TKDRIndex>> FOpenIndexList;
  TKDRPageManager* FPageManager;           // the table's, not owned
  TKDRPageManager* FTemporaryPageManager;  // not owned
  bool FSynchronizingTemporaryIndexes = false;
};

}  // namespace kdr
