// The index manager: definitions, open index objects, building, dropping and
// emptying indexes, temporary indexes, and keeping every index in step with
// the table's records.
#include "engine/tables/KDRBaseIndexManager.h"

#include <limits>
#include <utility>

#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRCursorSession.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRStrUtils.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRBaseRecordManager.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRBaseTableScopes.h"
#include "platform/SysUtils.h"
#include "platform/WideText.h"

namespace kdr {

using tablescopes::SessionOf;

namespace {

// Lets callers pass null for a list they leave out. The shared static object outlives every call,
// so the returned reference never dangles.
const std::vector<std::string>& ListOrEmpty(const std::vector<std::string>* List) {
  static const std::vector<std::string> empty;
  return List != nullptr ? *List : empty;
}

// The maker sits inside a function so that it is constructed on the first call. A registration
// that runs during another unit's static initialisation therefore finds it ready.
TKDRIndexMaker& IndexMaker() {
  static TKDRIndexMaker maker;
  return maker;
}

}  // namespace

// Affects only index objects made after the call; those already open stay as they are. Registering
// an empty maker brings back the B-tree default in NewIndexObject.
void KDRRegisterIndexMaker(TKDRIndexMaker Maker) { IndexMaker() = std::move(Maker); }

std::unique_ptr<TKDRIndex> TKDRBaseIndexManager::NewIndexObject() {
  if (IndexMaker()) return IndexMaker()(this);
  return std::make_unique<TKDRBTreeRecordIndex>(this);
}

// Without table data the page manager stays null, while the definition list exists in either case.
TKDRBaseIndexManager::TKDRBaseIndexManager(TKDRTableData* aTableData, TKDRPageManager* TempPageManager)
    : FTableData(aTableData),
      FIndexDefs(std::make_unique<TKDRIndexDefs>()),
      FPageManager(aTableData != nullptr ? aTableData->GetPageManager() : nullptr),
      FTemporaryPageManager(TempPageManager) {}

// The open index objects go one by one in the order they were opened, while the definition list
// and the manager's other members still exist.
TKDRBaseIndexManager::~TKDRBaseIndexManager() {
  while (!FOpenIndexList.empty()) FOpenIndexList.erase(FOpenIndexList.begin());
}

void TKDRBaseIndexManager::LoadMetadata(plat::TStream& Stream) { FIndexDefs->LoadFromStream(Stream); }

void TKDRBaseIndexManager::SaveMetadata(plat::TStream& Stream) { FIndexDefs->SaveToStream(Stream); }

// Copies definitions only and builds no storage; CreateIndexesByIndexDefs does that for the list
// afterwards.
void TKDRBaseIndexManager::CreateIndexDefs(const TKDRIndexDefs& aIndexDefs) { FIndexDefs->Assign(aIndexDefs); }

int32_t TKDRBaseIndexManager::FindIndex(const std::vector<std::string>* FieldNames,
                                        const std::vector<std::string>* AscDescList,
                                        const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                                        const TKDRFieldDefs* FieldDefs) const {
  return FIndexDefs->FindIndex(FieldNames, AscDescList, CaseSensitivityList, SessionID, FieldDefs);
}

bool TKDRBaseIndexManager::IsIndexExists(const std::vector<std::string>* FieldNames,
                                         const std::vector<std::string>* AscDescList,
                                         const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                                         const TKDRFieldDefs* FieldDefs) const {
  return FIndexDefs->IsIndexExists(FieldNames, AscDescList, CaseSensitivityList, SessionID, FieldDefs);
}

// --- building ------------------------------------------------------------------

void TKDRBaseIndexManager::InternalCreateIndex(TKDRCursor* Cursor, TKDRIndexDef& IndexDef) {
  // The object ID is the link between IndexDef and its entry in the list, so it must be set before
  // this call. The index object made here only does the building and goes away at the end; later
  // use attaches through OpenIndex by the stored definition.
  const int32_t indexID = IndexDef.GetObjectID();
  auto index = NewIndexObject();
  try {
    index->CreateIndex(Cursor, IndexDef);
    // The build writes the root page into IndexDef, so the list entry has to take it over or a
    // later OpenIndex would attach to the wrong page. When called from CreateIndexesByIndexDefs,
    // IndexDef is the list entry itself and there is nothing to copy.
    TKDRMetaObjectDef* listDef = FIndexDefs->GetDefByObjectId(indexID);
    if (listDef != nullptr && listDef != &IndexDef) listDef->Assign(IndexDef);
  } catch (...) {
    // A build that got as far as a root page gives its pages back, so that a
    // failed build leaves no pages behind that nothing refers to; a second
    // failure there must not hide the first.
    if (index->GetIndexDef() != nullptr && index->GetIndexDef()->GetRootPageNo() != -1) {
      try {
        index->DropIndex(SessionOf(Cursor));
      } catch (...) {
      }
    }
    // The definition was in the list before the build began, so a failed build takes it out again.
    // When IndexDef is that list entry, it must not be used after this point.
    const int32_t defNo = FIndexDefs->GetDefNumberByObjectId(indexID);
    if (defNo >= 0) FIndexDefs->Delete(defNo);
    throw;
  }
}

// The new ID goes into the caller's definition before the copy is made, so both carry the same one
// and InternalCreateIndex can find the list entry by it. On return the caller's definition also
// holds what the build wrote into it.
int32_t TKDRBaseIndexManager::CreateIndex(TKDRCursor* Cursor, TKDRIndexDef& IndexDef) {
  IndexDef.SetObjectID(FTableData->GetDatabaseData()->GetNewObjectId());
  auto copy = std::make_unique<TKDRIndexDef>();
  copy->Assign(IndexDef);
  FIndexDefs->InternalAdd(std::move(copy));
  InternalCreateIndex(Cursor, IndexDef);
  return IndexDef.GetObjectID();
}

// Builds a non-unique B-tree index over the given columns and returns its object ID. The name is
// drawn again until no definition in the list has it.
int32_t TKDRBaseIndexManager::CreateTemporaryIndex(TKDRCursor* Cursor, const std::vector<std::string>* FieldNamesList,
                                                   const std::vector<std::string>* AscDescList,
                                                   const std::vector<std::string>* CaseSensitivityList) {
  auto def = std::make_unique<TKDRIndexDef>();
  std::string name;
  do {
    name = KDRGetUniqueName("TEMPORARY_INDEX_");
  } while (FIndexDefs->GetDefByName(name) != nullptr);
  def->SetName(name);
  def->SetTemporary(true);
  def->SetIndexType(itBTree);
  def->SetUnique(false);
  def->SetPrimary(false);
  def->AssignByNames(ListOrEmpty(FieldNamesList), ListOrEmpty(AscDescList), ListOrEmpty(CaseSensitivityList));
  def->SetSessionID(SessionOf(Cursor));
  // Stamps the definition with the table state it is built from. SynchronizeTemporaryIndexes
  // compares this number with the table's and rebuilds only when they differ.
  def->SetTableState(FTableData->GetRecordManager()->GetTableState());
  return CreateIndex(Cursor, *def);
}

// Returns the ID of a matching index, or builds a temporary one when FindIndex gives -1. IsCreated
// is set to true only after the build succeeds, so an exception leaves the caller's variable as it
// was.
int32_t TKDRBaseIndexManager::FindOrCreateIndex(TKDRCursor* Cursor, const std::vector<std::string>* FieldNamesList,
                                                const std::vector<std::string>* AscDescList,
                                                const std::vector<std::string>* CaseSensitivityList,
                                                bool& IsCreated) {
  const int32_t found = FindIndex(FieldNamesList, AscDescList, CaseSensitivityList, SessionOf(Cursor),
                                  Cursor != nullptr ? Cursor->GetFieldDefs() : nullptr);
  if (found != -1) {
    IsCreated = false;
    return found;
  }
  const int32_t created = CreateTemporaryIndex(Cursor, FieldNamesList, AscDescList, CaseSensitivityList);
  IsCreated = true;
  return created;
}

// Builds storage for definitions already in the list and keeps their object IDs, unlike
// CreateIndex. A failure removes the failing definition and ends the loop, while the indexes built
// before it stay.
void TKDRBaseIndexManager::CreateIndexesByIndexDefs(TKDRCursor* Cursor) {
  for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) InternalCreateIndex(Cursor, *FIndexDefs->GetIndexDef(i));
}

// --- opening, dropping, emptying ---------------------------------------------------

TKDRIndex* TKDRBaseIndexManager::FindOpenIndex(int32_t IndexID) const {
  for (const auto& index : FOpenIndexList)
    if (index->GetIndexDef()->GetObjectID() == IndexID) return index.get();
  return nullptr;
}

// Opens on first use and hands out the same object from then on. The list owns it: the pointer
// stays good while other indexes are opened, but ends with CloseIndex, and so also with DropIndex
// and EmptyIndex.
TKDRIndex* TKDRBaseIndexManager::OpenIndex(int32_t IndexID) {
  if (TKDRIndex* open = FindOpenIndex(IndexID)) return open;
  auto* def = static_cast<TKDRIndexDef*>(FIndexDefs->GetDefByObjectId(IndexID));
  if (def == nullptr) throw EKDRException(20018, "Index not found");
  auto index = NewIndexObject();
  index->OpenIndex(*def);
  // Added only after opening succeeded, so every object in the list has a definition, which
  // FindOpenIndex and CloseIndex read without a null test.
  FOpenIndexList.push_back(std::move(index));
  return FOpenIndexList.back().get();
}

// Does nothing when the index is not open. The definition and the stored pages stay.
void TKDRBaseIndexManager::CloseIndex(int32_t IndexID) {
  for (auto it = FOpenIndexList.begin(); it != FOpenIndexList.end(); ++it) {
    if ((*it)->GetIndexDef()->GetObjectID() == IndexID) {
      FOpenIndexList.erase(it);
      return;
    }
  }
}

// The order matters: OpenIndex needs the definition to reach the storage, so the definition goes
// last. If freeing the storage throws, the definition is still there.
void TKDRBaseIndexManager::DropIndex(int32_t SessionID, int32_t IndexID) {
  OpenIndex(IndexID)->DropIndex(SessionID);
  CloseIndex(IndexID);
  const int32_t defNo = FIndexDefs->GetDefNumberByObjectId(IndexID);
  if (defNo >= 0) FIndexDefs->Delete(defNo);
}

// Each DropIndex deletes its definition, so the next one moves to position 0 and the loop ends
// with an empty list.
void TKDRBaseIndexManager::DropAllIndexes(int32_t SessionID) {
  while (FIndexDefs->GetCount() > 0) DropIndex(SessionID, FIndexDefs->GetIndexDef(0)->GetObjectID());
}

// Closing afterwards discards the object, so the next use attaches afresh from the definition in
// the list.
void TKDRBaseIndexManager::EmptyIndex(int32_t SessionID, int32_t IndexID) {
  OpenIndex(IndexID)->EmptyIndex(SessionID);
  CloseIndex(IndexID);
}

void TKDRBaseIndexManager::EmptyAllIndexes(int32_t SessionID) {
  for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) EmptyIndex(SessionID, FIndexDefs->GetIndexDef(i)->GetObjectID());
}

// --- navigation --------------------------------------------------------------------

void TKDRBaseIndexManager::GetRecordBuffer(int32_t SessionID, TKDRNavigationInfo& NavigationInfo,
                                           TKDRIndexPositionCache* IndexPositionCache, int32_t TableState) {
  // The probe is a copy, so changing its mode and flags leaves the caller's request intact for the
  // index call below.
  TKDRNavigationInfo probe = NavigationInfo;
  // A request for the first or last position skips the probe read, and this preset sends it down
  // the ordinary path.
  probe.GetRecordResult = grrOK;
  if (!NavigationInfo.FirstPosition && !NavigationInfo.LastPosition) {
    // Re-read the record the request stands on: its key is where the step
    // starts, and a record that is gone starts from where its key would be.
    probe.GetRecordMode = grmCurrent;
    probe.FirstPosition = false;
    probe.LastPosition = false;
    FTableData->GetRecordManager()->GetRecordBuffer(SessionID, probe);
  }
  TKDRIndex* index = OpenIndex(NavigationInfo.IndexID);
  // The closest-record path is for a starting record that could not be read, since the index then
  // has no entry to step from.
  if (probe.GetRecordResult == grrError)
    index->GetClosestRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
  else
    index->GetRecordBuffer(SessionID, NavigationInfo, IndexPositionCache, TableState);
}

// --- keeping indexes in step ----------------------------------------------------

namespace {

// The definition names the root page its open index has now.
void TakeRootPage(TKDRIndexDef& Def, const TKDRIndex& Index) {
  // Inserting or deleting can give a tree another root page. The index changes its own copy of the
  // definition, and the list's copy must follow because later opens start from it.
  if (Index.GetIndexDef()->GetRootPageNo() != Def.GetRootPageNo()) Def.SetRootPageNo(Index.GetIndexDef()->GetRootPageNo());
}

// Takes back one step of the table state for an undone change; the smallest value stays put
// instead of wrapping.
void LowerTableState(TKDRIndexDef& Def) {
  if (Def.GetTableState() != std::numeric_limits<int32_t>::min()) Def.SetTableState(Def.GetTableState() - 1);
}

// Swaps the cursor's current and edit buffers for its lifetime, so that an
// update step runs the other way round.
class TSwappedBuffers {
public:
  explicit TSwappedBuffers(TKDRCursor* Cursor) : FCursor(Cursor) { Swap(); }
  // Swapping a second time restores the order, also when an exception leaves the scope.
  ~TSwappedBuffers() { Swap(); }
  TSwappedBuffers(const TSwappedBuffers&) = delete;
  TSwappedBuffers& operator=(const TSwappedBuffers&) = delete;

private:
  void Swap() { std::swap(FCursor->FCurrentRecordBuffer, FCursor->FEditRecordBuffer); }
  TKDRCursor* FCursor;
};

}  // namespace

// Called before an index is touched, so that a counter at 2147483647 stops the change while there
// is nothing to undo in that index.
void TKDRBaseIndexManager::CheckTableStateRoom(const TKDRIndexDef& IndexDef) {
  if (IndexDef.GetTableState() == std::numeric_limits<int32_t>::max()) throw plat::EIntOverflow("Integer overflow");
}

// Adds the record to every index or to none. With three indexes, if the second refuses, done is 1:
// the entry in index 0 is removed again and the exception goes on to the caller.
void TKDRBaseIndexManager::InsertRecord(TKDRCursor* Cursor) {
  int32_t done = 0;
  try {
    for (; done < FIndexDefs->GetCount(); ++done) {
      TKDRIndexDef& def = *FIndexDefs->GetIndexDef(done);
      CheckTableStateRoom(def);
      TKDRIndex* index = OpenIndex(def.GetObjectID());
      index->InsertRecord(Cursor);
      def.SetTableState(def.GetTableState() + 1);
      TakeRootPage(def, *index);
    }
  } catch (...) {
    UndoInsertRecord(Cursor, done);
    throw;
  }
}

// Runs twice for one record change, before and after the new record is stored. The table state
// moves only in the second run, so the change counts once.
void TKDRBaseIndexManager::UpdateRecord(TKDRCursor* Cursor, bool BeforeNewRecordIsStored) {
  int32_t done = 0;
  try {
    for (; done < FIndexDefs->GetCount(); ++done) {
      TKDRIndexDef& def = *FIndexDefs->GetIndexDef(done);
      if (!BeforeNewRecordIsStored) CheckTableStateRoom(def);
      TKDRIndex* index = OpenIndex(def.GetObjectID());
      index->UpdateRecord(Cursor, BeforeNewRecordIsStored);
      if (!BeforeNewRecordIsStored) def.SetTableState(def.GetTableState() + 1);
      TakeRootPage(def, *index);
    }
  } catch (...) {
    UndoUpdateRecord(Cursor, done, BeforeNewRecordIsStored);
    throw;
  }
}

void TKDRBaseIndexManager::DeleteRecord(TKDRCursor* Cursor) { DeleteRecordEntries(Cursor); }

// Returns false, with no index touched, when the record no longer exists. Otherwise it removes the
// entries from every index, and puts back those already removed if one index fails.
bool TKDRBaseIndexManager::DeleteRecordEntries(TKDRCursor* Cursor) {
  TKDRNavigationInfo probe;
  probe.GetRecordMode = grmCurrent;
  probe.RecordID = Cursor->CurrentRecordID;
  // The probe reads into the cursor's own current buffer, the one the indexes work from when they
  // remove the entry.
  probe.RecordBuffer = Cursor->FCurrentRecordBuffer;
  FTableData->GetRecordManager()->GetRecordBuffer(SessionOf(Cursor), probe);
  if (probe.GetRecordResult == grrError) return false;  // already gone, e.g. deleted by another session
  int32_t done = 0;
  try {
    for (; done < FIndexDefs->GetCount(); ++done) {
      TKDRIndexDef& def = *FIndexDefs->GetIndexDef(done);
      CheckTableStateRoom(def);
      TKDRIndex* index = OpenIndex(def.GetObjectID());
      index->DeleteRecord(Cursor);
      def.SetTableState(def.GetTableState() + 1);
      TakeRootPage(def, *index);
    }
  } catch (...) {
    UndoDeleteRecord(Cursor, done);
    throw;
  }
  return true;
}

// Reverses the first Count indexes, the ones that finished. A failure is noted on the table data
// and the loop goes on, so the remaining indexes are still undone and the caller's original
// exception survives.
void TKDRBaseIndexManager::UndoInsertRecord(TKDRCursor* Cursor, int32_t Count) {
  for (int32_t i = 0; i < Count && i < FIndexDefs->GetCount(); ++i) {
    TKDRIndexDef& def = *FIndexDefs->GetIndexDef(i);
    try {
      TKDRIndex* index = OpenIndex(def.GetObjectID());
      index->DeleteRecord(Cursor);
      TakeRootPage(def, *index);
    } catch (...) {
      FTableData->NoteFailedUndo();
    }
    // Outside the try block, so the state steps back even when removing the entry failed.
    LowerTableState(def);
  }
}

// Puts the entries back from the cursor's current record, so its buffer and ID must still be those
// the deletion used.
void TKDRBaseIndexManager::UndoDeleteRecord(TKDRCursor* Cursor, int32_t Count) {
  for (int32_t i = 0; i < Count && i < FIndexDefs->GetCount(); ++i) {
    TKDRIndexDef& def = *FIndexDefs->GetIndexDef(i);
    try {
      TKDRIndex* index = OpenIndex(def.GetObjectID());
      index->InsertRecord(Cursor);
      TakeRootPage(def, *index);
    } catch (...) {
      FTableData->NoteFailedUndo();
    }
    LowerTableState(def);
  }
}

// Undoes an update by running the opposite phase with old and new buffers exchanged: a failure
// after storing calls UpdateRecord with true, moving entries from the new key towards the old.
void TKDRBaseIndexManager::UndoUpdateRecord(TKDRCursor* Cursor, int32_t Count, bool BeforeNewRecordIsStored) {
  TSwappedBuffers swapped(Cursor);
  for (int32_t i = 0; i < Count && i < FIndexDefs->GetCount(); ++i) {
    TKDRIndexDef& def = *FIndexDefs->GetIndexDef(i);
    try {
      TKDRIndex* index = OpenIndex(def.GetObjectID());
      index->UpdateRecord(Cursor, !BeforeNewRecordIsStored);
      TakeRootPage(def, *index);
    } catch (...) {
      FTableData->NoteFailedUndo();
    }
    // Only the phase after storing raised the state, so only its undo lowers it.
    if (!BeforeNewRecordIsStored) LowerTableState(def);
  }
}

// Indexes that are not open have no object and so nothing in memory to forget.
void TKDRBaseIndexManager::DropCachedCounts() {
  for (const auto& index : FOpenIndexList) index->DropCachedCounts();
}

// Rebuilds each temporary index whose recorded table state differs from the table's; with the
// definition at 7 and the table at 9 it is refilled and then marked 9. IsChanged tells the caller
// that at least one was rebuilt.
void TKDRBaseIndexManager::SynchronizeTemporaryIndexes(TKDRCursor* Cursor, bool& IsChanged) {
  IsChanged = false;
  // A rebuild reads the table through the cursor and may come back here. The flag makes such a
  // nested call return at once with IsChanged false.
  if (FSynchronizingTemporaryIndexes) return;
  for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) {
    TKDRIndexDef& def = *FIndexDefs->GetIndexDef(i);
    const int32_t tableState = FTableData->GetRecordManager()->GetTableState();
    if (!def.GetTemporary() || def.GetTableState() == tableState) continue;
    {
      TFlagGuard guard(FSynchronizingTemporaryIndexes, true);
      TKDRIndex* index = OpenIndex(def.GetObjectID());
      index->RebuildTemporaryIndex(Cursor);
      // The rebuilt tree has a root page of its own; the definition must name
      // it, or a later open would attach to the freed tree.
      def.SetRootPageNo(index->GetIndexDef()->GetRootPageNo());
      def.SetTableState(FTableData->GetRecordManager()->GetTableState());
    }
    IsChanged = true;
  }
}

// Changes the name in every index column that refers to the field, ignoring case: renaming "Name"
// also catches a column stored as "NAME". Keys and pages are not touched.
void TKDRBaseIndexManager::RenameField(const std::string& FieldName, const std::string& NewFieldName) {
  const std::u16string key = KDRWideLowerCase(plat::Utf8ToWide(FieldName));
  auto rename = [&](TKDRIndexDef& Def) {
    for (int32_t c = 0; c < Def.GetColumnCount(); ++c) {
      TKDRIndexColumn* column = Def.GetIndexColumn(c);
      if (KDRWideLowerCase(plat::Utf8ToWide(column->GetFieldName())) == key) column->SetFieldName(NewFieldName);
    }
  };
  for (int32_t i = 0; i < FIndexDefs->GetCount(); ++i) rename(*FIndexDefs->GetIndexDef(i));
  // Open indexes keep copies of their definitions, from which a rebuild lays
  // out its keys again: they must name the field as the table does now.
  for (const auto& index : FOpenIndexList) rename(*index->GetIndexDef());
}

}  // namespace kdr
