// The dataset base: states, the window of record buffers, navigation, the
// edit protocol, events and links to data sources.
#include "engine/dataset/KDRDBDataSet.h"

#include <algorithm>

#include "engine/dataset/KDRDBDataSource.h"
#include "engine/dataset/KDRDBVariantConvert.h"
#include "engine/dataset/KDRUIHooks.h"

namespace plat {

namespace {

// The states in which UpdateRecord is accepted. dsSetKey is among them, so Post can call
// UpdateRecord before it sorts out the states.
bool IsWriteState(TDataSetState s) {
  return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert || s == TDataSetState::dsSetKey ||
         s == TDataSetState::dsCalcFields || s == TDataSetState::dsFilter || s == TDataSetState::dsNewValue ||
         s == TDataSetState::dsInternalCalc;
}

}  // namespace

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner), FFields(this), FFieldDefs(this), FIndexDefs(this) {}

// The loop walks a copy of FDataSources because unlinking a source can shorten the list itself
// through RemoveDataSource.
TDataSet::~TDataSet() {
  Destroying();
  // A derived dataset closes itself in its own destructor; here only the
  // links are told that the dataset goes.
  for (TDataSource* s : std::vector<TDataSource*>(FDataSources)) s->SetDataSet(nullptr);
}

// ---------------------------------------------------------------- opening and closing

void TDataSet::SetActive(bool Value) {
  // A request made while loading is dropped, not kept for later: nothing here stores Value.
  if (IsLoading()) return;
  if (GetActive() == Value) return;
  if (Value) {
    Fire(BeforeOpen);
    try {
      OpenCursor(false);
    } catch (...) {
      // If InternalOpen threw, FInternalOpenComplete is still false, so OpenCursorComplete sets
      // the dataset inactive and closes the cursor before the exception goes on.
      if (FState != TDataSetState::dsOpening) OpenCursorComplete();
      throw;
    }
    if (FState != TDataSetState::dsOpening) OpenCursorComplete();
  } else {
    if (!IsDestroying()) Fire(BeforeClose);
    // The state changes while the buffers still exist. Sources hear of it with the dataset already
    // inactive, when GetActiveRecBuf gives null, and only then does CloseCursor free the memory.
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    if (!IsDestroying()) Fire(AfterClose);
  }
}

// With InfoQuery only the field definitions are read: no buffers are made and the state stays as
// it is.
void TDataSet::OpenCursor(bool InfoQuery) {
  if (InfoQuery) InternalInitFieldDefs();
  else if (FState != TDataSetState::dsOpening) DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Taken before InternalOpen, because any fields added during the open would hide whether some
  // existed beforehand.
  FDefaultFields = FFields.GetCount() == 0;
  InternalOpen();
  // From here on OpenCursorComplete goes to dsBrowse instead of closing the cursor.
  FInternalOpenComplete = true;
  AllocateBuffers();
  ClearBuffers();
  CursorPosChanged();
  GetNextRecords();
  // Reading the first record cleared both flags in ActivateBuffers. The dataset opens on its first
  // record, so BOF is set again; EOF joins it only when nothing was read.
  FBOF = true;
  FEOF = FRecordCount == 0;
}

void TDataSet::OpenCursorComplete() {
  if (FInternalOpenComplete) {
    SetState(TDataSetState::dsBrowse);
    Fire(AfterOpen);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    SetState(TDataSetState::dsInactive);
    CloseCursor();
  }
}

// Also runs after a failed open and after an info query, so InternalClose must cope with a store
// that was not fully opened.
void TDataSet::CloseCursor() {
  FInternalOpenComplete = false;
  FreeBuffers();
  InternalClose();
}

// An open dataset reads its definitions in place. A closed one is opened for information only and
// closed again whether or not that raised.
void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  try {
    OpenCursor(true);
  } catch (...) {
    CloseCursor();
    throw;
  }
  CloseCursor();
}

void TDataSet::CreateFields() {
  for (int32_t i = 0; i < FFieldDefs.GetCount(); ++i) {
    const TFieldDef& d = FFieldDefs[i];
    if (!HasFieldClass(d.DataType)) continue;  // columns of types without field class stay unseen
    FFields.Add(d.CreateField());
  }
}

void TDataSet::DestroyFields() { FFields.Clear(); }

void TDataSet::BindFields(bool Binding) {
  // Counted anew at each call, so binding twice does not make the calculated area grow.
  FCalcFieldsSize = 0;
  for (int32_t i = 0; i < FFields.GetCount(); ++i) {
    TField* f = FFields[i];
    if (!Binding) {
      if (f->GetFieldKind() == TFieldKind::fkData) f->SetFieldNo(0);
      continue;
    }
    if (f->IsCalculated()) {
      f->SetFieldNo(-1);
      f->SetOffset(FCalcFieldsSize);
      // Two calculated fields of 4 and 8 data bytes get offsets 0 and 5, and the area becomes 14
      // bytes long.
      FCalcFieldsSize += f->GetDataSize() + 1;  // one flag byte, then the value
    } else if (f->GetFieldKind() == TFieldKind::fkData) {
      const TFieldDef* d = FFieldDefs.FindDef(f->GetFieldName());
      if (!d) DatabaseErrorFmt("Field '%s' not found", {f->GetDisplayName()}, this);
      f->SetFieldNo(d->FieldNo);
    }
  }
}

TField* TDataSet::AddField(std::unique_ptr<TField> Field) {
  // BindFields gives each field its number or offset, so a field added while the dataset is open
  // would have neither.
  CheckInactive();
  return FFields.Add(std::move(Field));
}

TField* TDataSet::AddCalculatedField(const std::string& Name, TFieldType DataType, int32_t Size) {
  std::unique_ptr<TField> f = CreateFieldOfType(DataType);
  // BLOB types are refused along with types that have no field class.
  if (!f || f->IsBlob()) DatabaseErrorFmt("Field '%s' is of an unknown type", {Name}, this);
  f->SetFieldName(Name);
  // Size 0 keeps the size the field class starts with.
  if (Size) f->SetSize(Size);
  f->SetFieldKind(TFieldKind::fkCalculated);
  return AddField(std::move(f));
}

// ---------------------------------------------------------------- record buffers

void TDataSet::SetBufferCount(int32_t Value) {
  if (Value < 1) Value = 1;
  if (Value == FBufferCount) return;
  FBufferCount = Value;
  if (!GetActive()) return;
  // Reallocate the window around the current record.
  const bool HadRecords = FRecordCount > 0;
  // The store must stand on the active record before the buffers go, since Resync reads again from
  // the store's position. HadRecords was saved because FreeBuffers sets the count to 0.
  UpdateCursorPos();
  FreeBuffers();
  AllocateBuffers();
  ClearBuffers();
  if (HadRecords) Resync(0);
}

void TDataSet::AllocateBuffers() {
  // One buffer more than the window holds. FBuffers[FRecordCount] is the spare that the next read
  // goes into. The slots start null so that FreeBuffers can skip those left unfilled when an
  // allocation throws.
  FBuffers.assign(size_t(FBufferCount) + 1, nullptr);
  for (TRecordBuffer& b : FBuffers) b = AllocRecordBuffer();
}

void TDataSet::FreeBuffers() {
  for (TRecordBuffer& b : FBuffers)
    if (b) FreeRecordBuffer(b);
  FBuffers.clear();
  FCalcBuffer = nullptr;
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
}

// Only the counters and flags are reset; the buffers stay allocated for the next read. BOF and EOF
// both true stand for an empty window.
void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Moves pointers, not record contents, and keeps the order of the others. With A B C S, moving 0
// to 3 gives B C S A, and moving 3 to 0 gives S A B C.
void TDataSet::MoveBuffer(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  TRecordBuffer b = FBuffers[size_t(CurIndex)];
  if (CurIndex < NewIndex) {
    std::move(FBuffers.begin() + CurIndex + 1, FBuffers.begin() + NewIndex + 1, FBuffers.begin() + CurIndex);
  } else {
    std::move_backward(FBuffers.begin() + NewIndex, FBuffers.begin() + CurIndex, FBuffers.begin() + CurIndex + 1);
  }
  FBuffers[size_t(NewIndex)] = b;
}

TGetResult TDataSet::ReadRecord(TRecordBuffer Buffer, TGetMode Mode, bool DoCheck) {
  ++FRecordReads;
  return GetRecord(Buffer, Mode, DoCheck);
}

// Puts the store on the record of the given window buffer and skips the work when it is already
// there. A buffer flagged bfBOF or bfEOF has no stored record to go to, so the store goes to that
// end instead.
void TDataSet::SetCurrentRecord(int32_t Index) {
  if (FCurrentRecord == Index) return;
  TRecordBuffer b = FBuffers[size_t(Index)];
  switch (GetBookmarkFlag(b)) {
    case TBookmarkFlag::bfCurrent:
    case TBookmarkFlag::bfInserted: InternalSetToRecord(b); break;
    case TBookmarkFlag::bfBOF: InternalFirst(); break;
    case TBookmarkFlag::bfEOF: InternalLast(); break;
  }
  FCurrentRecord = Index;
}

// With an empty window the store's position is left alone.
void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

// Continues from the last record of the window and reads into the spare. In a full window every
// record moves down one place while FActiveRecord keeps its number, so that number now means the
// following record; MoveBy relies on this.
bool TDataSet::GetNextRecord() {
  if (FRecordCount > 0) SetCurrentRecord(FRecordCount - 1);
  const TGetResult r = ReadRecord(FBuffers[size_t(FRecordCount)], TGetMode::gmNext, true);
  if (r != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();  // the record was read into buffer 0
  } else if (FRecordCount < FBufferCount) {
    ++FRecordCount;
  } else {
    MoveBuffer(0, FRecordCount);  // the oldest buffer becomes the spare
  }
  FCurrentRecord = FRecordCount - 1;
  return true;
}

// The mirror of GetNextRecord: it continues from the first record of the window, reads into the
// spare and puts that buffer in front.
bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  const TGetResult r = ReadRecord(FBuffers[size_t(FRecordCount)], TGetMode::gmPrior, true);
  if (r != TGetResult::grOK) {
    CursorPosChanged();
    return false;
  }
  if (FRecordCount == 0) {
    ActivateBuffers();  // the record was read into buffer 0
  } else {
    // The new record goes in front; in a full window the last buffer falls
    // out and becomes the spare, else the window grows and the active record
    // keeps its record.
    MoveBuffer(FRecordCount, 0);
    if (FRecordCount < FBufferCount) {
      ++FRecordCount;
      ++FActiveRecord;
    }
  }
  FCurrentRecord = 0;
  return true;
}

// Stops when the window is full or a read fails, so filling never pushes a record out.
int32_t TDataSet::GetNextRecords() {
  int32_t n = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++n;
  return n;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t n = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++n;
  return n;
}

// The buffer that field access works on. The two calculating states use FCalcBuffer, so a record
// can be computed or tested without being the active one. Null means there is no record to read.
TRecordBuffer TDataSet::GetActiveRecBuf() const {
  switch (FState) {
    case TDataSetState::dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert: return ActiveBuffer();
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsInternalCalc: return FCalcBuffer;
    default: return nullptr;
  }
}

void TDataSet::InitRecord(TRecordBuffer Buffer) {
  InternalInitRecord(Buffer);
  ClearCalcFields(Buffer);
  // The flag marks the record as not yet stored, so BookmarkAvailable refuses it. Append replaces
  // the flag with bfEOF.
  SetBookmarkFlag(Buffer, TBookmarkFlag::bfInserted);
}

// ---------------------------------------------------------------- navigation

void TDataSet::First() {
  // A pending edit is posted or cancelled here, before ClearBuffers gives up the window that holds
  // it.
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalFirst();
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    // The window is already cleared, so the sources must hear of the change although the move
    // failed.
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  // Set after the reads, because ActivateBuffers clears both flags with the first record.
  FBOF = true;
  FEOF = FRecordCount == 0;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    // The last record lands in buffer 0. Each further read goes in front and raises FActiveRecord,
    // so in a window of three it runs 0, 1, 2 and the last record stays active.
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  FEOF = true;
  FBOF = FRecordCount == 0;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

// Returns the signed number of records really moved, which is smaller than asked when an end is
// reached. The store is read only when the active record is at the edge of the window. Full window
// of three, active index 2, Distance 2: two reads, ScrollCount -2, the index stays 2, the result
// is 2.
int32_t TDataSet::MoveBy(int32_t Distance) {
  CheckBrowseMode();
  int32_t Result = 0;
  // Asking to go past an end already reached returns 0 without scroll events, though
  // CheckBrowseMode has run by then.
  if (!((Distance > 0 && !FEOF) || (Distance < 0 && !FBOF))) return 0;
  DoBeforeScroll();
  FBOF = false;
  FEOF = false;
  const int32_t OldRecordCount = FRecordCount;
  int32_t ScrollCount = 0;
  try {
    while (Distance > 0) {
      if (FActiveRecord < FRecordCount - 1) {
        ++FActiveRecord;
      } else {
        // Must be worked out before the read, which can itself change FRecordCount. It is 1 when
        // the window is full and its contents will shift.
        const int32_t Shift = FRecordCount < FBufferCount ? 0 : 1;
        if (GetNextRecord()) {
          ScrollCount -= Shift;
          // In a growing window the new record is the last one and has to be made active. In a
          // full one the unchanged index already points at it.
          if (Shift == 0) FActiveRecord = FRecordCount - 1;
        } else {
          FEOF = true;
          break;
        }
      }
      --Distance;
      ++Result;
    }
    while (Distance < 0) {
      if (FActiveRecord > 0) {
        --FActiveRecord;
      } else {
        const int32_t Shift = FRecordCount < FBufferCount ? 0 : 1;
        if (GetPriorRecord()) {
          ScrollCount += Shift;
          // GetPriorRecord raised the index in a growing window to keep the old record active;
          // going back to 0 selects the new one.
          FActiveRecord = 0;
        } else {
          FBOF = true;
          break;
        }
      }
      ++Distance;
      --Result;
    }
  } catch (...) {
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  // A window of another length is announced as a full change. Otherwise the sources get the shift,
  // which is 0 when just the active index moved.
  if (FRecordCount != OldRecordCount) DataEvent(TDataEvent::deDataSetChange, 0);
  else DataEvent(TDataEvent::deDataSetScroll, ScrollCount);
  DoAfterScroll();
  return Result;
}

// Rebuilds the window around the record at the store's position, so callers must place the store
// first. With rmExact a missing record raises; otherwise the next and then the prior record take
// its place, and if neither can be read the window is left empty.
void TDataSet::Resync(TResyncMode Mode) {
  if (FBuffers.empty()) return;
  // Read into the spare, so the old window is intact if an exact read raises.
  TRecordBuffer Spare = FBuffers[size_t(FRecordCount)];
  if (Mode & rmExact) {
    CursorPosChanged();
    if (ReadRecord(Spare, TGetMode::gmCurrent, true) != TGetResult::grOK) DatabaseError("Record not found", this);
  } else if (ReadRecord(Spare, TGetMode::gmCurrent, false) != TGetResult::grOK &&
             ReadRecord(Spare, TGetMode::gmNext, false) != TGetResult::grOK &&
             ReadRecord(Spare, TGetMode::gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange, 0);
    return;
  }
  // The number of records wanted in front of the current one. Centred in a window of 10 that is
  // (10 - 1) / 2 = 4; otherwise the record keeps its present row.
  int32_t Count = (Mode & rmCenter) ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  try {
    while (Count > 0 && GetPriorRecord()) --Count;
    GetNextRecords();
    // Near the end of the data the following records may not fill the window; the rest is taken
    // from in front.
    GetPriorRecords();
  } catch (...) {
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  DataEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  // InternalRefresh and Resync start from the store's position, which may be that of another
  // record in the window.
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Fire(AfterRefresh);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  switch (FState) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      // Comes before the test of FModified, because the sources may write their pending values now
      // and so set the flag. A record that is still unmodified is cancelled, not posted.
      UpdateRecord();
      if (FModified) Post();
      else Cancel();
      break;
    // For dsSetKey the Post of this class goes no further than UpdateRecord and leaves the state
    // as it is.
    case TDataSetState::dsSetKey: Post(); break;
    default: break;
  }
}

void TDataSet::CheckActive() const {
  if (FState == TDataSetState::dsInactive) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const {
  if (GetActive()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

// ---------------------------------------------------------------- bookmarks

bool TDataSet::BookmarkAvailable() {
  return (FState == TDataSetState::dsBrowse || FState == TDataSetState::dsEdit ||
          FState == TDataSetState::dsInsert) &&
         !IsEmpty() && GetBookmarkFlag(ActiveBuffer()) == TBookmarkFlag::bfCurrent;
}

// The result is empty when there is no stored active record, and GotoBookmark ignores an empty
// bookmark.
TBookmark TDataSet::GetBookmark() {
  TBookmark b;
  if (BookmarkAvailable()) GetBookmarkData(ActiveBuffer(), b);
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& Bookmark) {
  if (Bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(Bookmark);
  // Exact, so a record that is gone raises instead of a neighbour being shown.
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

int32_t TDataSet::CompareBookmarks(const TBookmark& Bookmark1, const TBookmark& Bookmark2) {
  // An empty bookmark sorts after a filled one: 1 when only the first is empty, -1 when only the
  // second is, 0 when both are.
  if (Bookmark1.empty() || Bookmark2.empty()) return Bookmark1.empty() == Bookmark2.empty() ? 0 : (Bookmark1.empty() ? 1 : -1);
  return Bookmark1 == Bookmark2 ? 0 : (Bookmark1 < Bookmark2 ? -1 : 1);
}

// ---------------------------------------------------------------- editing

void TDataSet::CheckOperation(const std::function<void()>& Operation, const TDataSetErrorEvent& ErrorEvent) {
  // Leaves by success or by an exception; only daRetry goes round again. Exceptions other than
  // EDatabaseError pass straight through without asking ErrorEvent.
  for (;;) {
    try {
      // Repeated for each try, as a failed operation or the error handler may have moved the
      // store.
      UpdateCursorPos();
      Operation();
      return;
    } catch (EDatabaseError& E) {
      TDataAction Action = TDataAction::daFail;
      // Without a handler Action stays daFail and the same exception goes on to the caller.
      if (ErrorEvent) ErrorEvent(this, E, Action);
      if (Action == TDataAction::daFail) throw;
      if (Action == TDataAction::daAbort) throw EAbort();
      // daRetry: run the operation again.
    }
  }
}

void TDataSet::Edit() {
  if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) return;
  // An empty dataset has no record to edit, so a new one is started.
  if (FRecordCount == 0) return Insert();
  CheckBrowseMode();
  if (!GetCanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  Fire(BeforeEdit);
  CheckOperation([this] { InternalEdit(); }, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange, 0);
  Fire(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  if (!GetCanModify()) DatabaseError("Cannot modify a read-only dataset", this);
  Fire(BeforeInsert);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    // A failing new-record handler takes the insert back: the state returns to browsing and Resync
    // rebuilds the window from the store, without the new buffer.
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync(0);
    throw;
  }
  // Cleared after the new-record event, so defaults set there do not count as changes.
  // CheckBrowseMode then cancels a new record that nobody touched.
  FModified = false;
  DataEvent(TDataEvent::deDataSetChange, 0);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  UpdateCursorPos();  // the store stands on the record the new one goes before
  // The spare goes to the active place and later records move down. With records A B, spare S and
  // B active the order becomes A S B. In a full window the last buffer falls out and is the new
  // spare.
  MoveBuffer(FRecordCount, FActiveRecord);
  TRecordBuffer b = ActiveBuffer();
  InitRecord(b);
  if (FRecordCount < FBufferCount) ++FRecordCount;
  // The inserted buffer sits at the active place; the store's position is
  // still the record it was inserted before.
  FCurrentRecord = -1;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer b = FBuffers[0];
  InitRecord(b);
  // With this flag SetCurrentRecord sends the store to its end, so GetPriorRecords fills the
  // window with the last records in front of the new one. FEOF remains true from ClearBuffers.
  SetBookmarkFlag(b, TBookmarkFlag::bfEOF);
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }

void TDataSet::UpdateRecord() {
  if (!IsWriteState(FState)) DatabaseError("Dataset not in edit or insert mode", this);
  DataEvent(TDataEvent::deUpdateRecord, 0);
}

void TDataSet::CheckRequiredFields() {
  for (int32_t i = 0; i < FFields.GetCount(); ++i) {
    TField* f = FFields[i];
    // Read-only and calculated fields are passed over, since the user could not fill them in.
    if (f->GetRequired() && !f->GetReadOnly() && f->GetFieldKind() == TFieldKind::fkData && f->IsNull())
      DatabaseErrorFmt("Field '%s' must have a value", {f->GetDisplayName()}, this);
  }
}

void TDataSet::InternalPost() { CheckRequiredFields(); }

void TDataSet::Post() {
  UpdateRecord();
  // UpdateRecord has already raised for a dataset that is only browsing; the other write states
  // end here without posting.
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  Fire(BeforePost);
  // If this raises, the state is not changed, so the record stays in edit or insert and can be
  // corrected.
  CheckOperation([this] { InternalPost(); }, OnPostError);
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (FState != TDataSetState::dsEdit && FState != TDataSetState::dsInsert) return;
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  Fire(BeforeCancel);
  // Remembered before the state changes. Giving up an insert makes another record active, giving
  // up an edit does not, so only the insert fires scroll events.
  const bool ScrollEvents = FState == TDataSetState::dsInsert;
  if (ScrollEvents) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync(0);
  Fire(AfterCancel);
  if (ScrollEvents) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // A new record is not in the store yet, so deleting it means dropping it.
  if (FState == TDataSetState::dsInsert || FState == TDataSetState::dsSetKey) return Cancel();
  if (FRecordCount == 0) DatabaseError("Cannot perform this operation on an empty dataset", this);
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  Fire(BeforeDelete);
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  // When the deleted record can no longer be read, Resync moves on to the next one, or to the
  // prior one at the end.
  Resync(0);
  Fire(AfterDelete);
  DoAfterScroll();
}

// Adds a record in one step, without a visible insert state. The spare is lent to the active place
// while FRecordCount stays the same, and both ways out put it back. FState is assigned directly,
// so sources get no state event.
void TDataSet::AddRecordValues(const std::vector<Variant>& Values, bool Append) {
  BeginInsertAppend();
  if (!Append) UpdateCursorPos();
  DisableControls();
  MoveBuffer(FRecordCount, FActiveRecord);
  try {
    TRecordBuffer b = ActiveBuffer();
    InitRecord(b);
    FState = TDataSetState::dsInsert;
    DoOnNewRecord();
    // Surplus values are ignored, and an empty one leaves the field as the new-record event set
    // it.
    for (size_t i = 0; i < Values.size() && int32_t(i) < FFields.GetCount(); ++i)
      if (!Values[i].IsEmpty()) FFields[int32_t(i)]->SetAsVariant(Values[i]);
    Fire(BeforePost);
    InternalAddRecord(b, Append);
  } catch (...) {
    FState = TDataSetState::dsBrowse;
    FModified = false;
    // Must come before Resync, which takes FBuffers[FRecordCount] for the spare.
    MoveBuffer(FActiveRecord, FRecordCount);
    EnableControls();
    Resync(0);
    throw;
  }
  FState = TDataSetState::dsBrowse;
  FModified = false;
  MoveBuffer(FActiveRecord, FRecordCount);
  EnableControls();
  Resync(0);
  Fire(AfterPost);
}

std::unique_ptr<TStream> TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

void TDataSet::InternalHandleException(const std::exception& E) { kdr::KDRHandleException(E, this); }

// An exception derived from std::exception ends in InternalHandleException; the caller carries on
// unless that raises itself.
void TDataSet::CallHandled(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& E) {
    InternalHandleException(E);
  }
}

// ---------------------------------------------------------------- states and calculated fields

void TDataSet::SetState(TDataSetState Value) {
  // Setting the present state again does nothing, so FModified survives it. A real change always
  // clears the flag.
  if (FState == Value) return;
  FState = Value;
  FModified = false;
  DataEvent(TDataEvent::deUpdateState, 0);
}

// Changes the state unseen: the raised count keeps data events from the sources. Each call needs a
// RestoreState with the value returned here, or the sources stay cut off.
TDataSetState TDataSet::SetTempState(TDataSetState Value) {
  const TDataSetState Old = FState;
  FState = Value;
  ++FDisableCount;
  return Old;
}

void TDataSet::RestoreState(TDataSetState Value) {
  FState = Value;
  --FDisableCount;
}

void TDataSet::GetCalcFields(TRecordBuffer Buffer) {
  if (FCalcFieldsSize <= 0) return;
  TCalcView View(*this, Buffer);
  CalculateFields(Buffer);
}

void TDataSet::CalculateFields(TRecordBuffer Buffer) {
  // Cleared first, so a lookup field whose key is null or finds no open dataset does not keep the
  // value of an earlier calculation.
  ClearCalcFields(Buffer);
  for (int32_t i = 0; i < FFields.GetCount(); ++i) {
    TField* f = FFields[i];
    if (f->GetFieldKind() != TFieldKind::fkLookup || !f->LookupDataSet) continue;
    if (!f->LookupDataSet->GetActive()) continue;
    const Variant Key = GetFieldValues(f->KeyFields);
    // A key of several fields counts only when all its parts have a value.
    bool HasKey = !Key.IsNull();
    if (Key.IsArray())
      for (const Variant& v : Key.GetArray()) HasKey = HasKey && !v.IsNull();
    if (HasKey) f->SetAsVariant(f->LookupDataSet->Lookup(f->LookupKeyFields, Key, f->LookupResultField));
  }
  // Runs after the lookups, so the handler can use their results.
  if (FAutoCalcFields && OnCalcFields) OnCalcFields(this);
}

// ---------------------------------------------------------------- fields by name

void TDataSet::GetFieldList(std::vector<TField*>& List, const std::string& FieldNames) const {
  List.clear();
  for (const std::string& Name : SplitFieldNames(FieldNames)) List.push_back(FieldByName(Name));
}

Variant TDataSet::GetFieldValues(const std::string& FieldNames) const {
  std::vector<TField*> List;
  GetFieldList(List, FieldNames);
  // One name gives the plain value, several give an array in the order of the names.
  if (List.size() == 1) return List[0]->GetAsVariant();
  std::vector<Variant> Values;
  for (TField* f : List) Values.push_back(f->GetAsVariant());
  return VarArrayOf(std::move(Values));
}

void TDataSet::SetFieldValues(const std::string& FieldNames, const Variant& Value) {
  std::vector<TField*> List;
  GetFieldList(List, FieldNames);
  if (List.size() == 1 && !Value.IsArray()) return List[0]->SetAsVariant(Value);
  // The bounds are inclusive: 0 to 2 means three values. The check comes before any assignment, so
  // a wrong count changes no field.
  if (!Value.IsArray() || int32_t(List.size()) != Value.GetArrayHighBound() - Value.GetArrayLowBound() + 1)
    DatabaseError("Wrong number of values for the fields", this);
  for (size_t i = 0; i < List.size(); ++i) List[i]->SetAsVariant(Value.GetArray()[i]);
}

// ---------------------------------------------------------------- filters and search

void TDataSet::SetFilterText(const std::string& Value) { FFilterText = Value; }
void TDataSet::SetFilterOptions(TFilterOptions Value) { FFilterOptions = Value; }
void TDataSet::SetFiltered(bool Value) { FFiltered = Value; }
void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& Value) { FOnFilterRecord = Value; }

bool TDataSet::FindRecord(bool, bool) { return false; }

bool TDataSet::ScanForRecord(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  // The generic search: read the records from the first into the spare buffer
  // until the key fields equal the values; the store's own Locate usually does
  // better. The window is left as it is.
  CheckBrowseMode();
  std::vector<TField*> Keys;
  GetFieldList(Keys, KeyFields);
  const bool OneValue = Keys.size() == 1 && !KeyValues.IsArray();
  if (!OneValue && int32_t(Keys.size()) != KeyValues.GetArrayHighBound() - KeyValues.GetArrayLowBound() + 1)
    DatabaseError("Wrong number of values for the fields", this);
  UpdateCursorPos();
  CursorPosChanged();
  TRecordBuffer Spare = SpareBuffer();
  InternalFirst();
  bool Found = false;
  while (!Found && ReadRecord(Spare, TGetMode::gmNext, false) == TGetResult::grOK) {
    // For the length of this round the fields read from Spare, so the keys compare against the
    // record just fetched.
    TCalcView View(*this, Spare);
    Found = true;
    for (size_t i = 0; i < Keys.size() && Found; ++i)
      Found = VariantsEqual(Keys[i]->GetAsVariant(), OneValue ? KeyValues : KeyValues.GetArray()[i],
                            (Options & loCaseInsensitive) != 0, (Options & loPartialKey) != 0);
  }
  // After a hit the store stands on the record and the spare holds it. Locate uses the first,
  // Lookup the second.
  return Found;
}

bool TDataSet::Locate(const std::string& KeyFields, const Variant& KeyValues, TLocateOptions Options) {
  DoBeforeScroll();
  const bool Found = ScanForRecord(KeyFields, KeyValues, Options);
  if (Found) {
    // Rebuilds the window around the record the scan stopped on, placing it in the middle where
    // enough records precede it.
    Resync(rmExact | rmCenter);
    DoAfterScroll();
  }
  return Found;
}

// Reads the result from the spare buffer and leaves the active record alone. The scan still calls
// CheckBrowseMode, so a pending edit is posted or cancelled by a lookup too.
Variant TDataSet::Lookup(const std::string& KeyFields, const Variant& KeyValues, const std::string& ResultFields) {
  if (!ScanForRecord(KeyFields, KeyValues, 0)) return Variant::Null();
  TCalcView View(*this, SpareBuffer());
  return GetFieldValues(ResultFields);
}

// ---------------------------------------------------------------- data sources

void TDataSet::AddDataSource(TDataSource* Source) {
  // A source is entered once at most, so it hears each event a single time.
  if (std::find(FDataSources.begin(), FDataSources.end(), Source) == FDataSources.end())
    FDataSources.push_back(Source);
}

void TDataSet::RemoveDataSource(TDataSource* Source) {
  auto It = std::find(FDataSources.begin(), FDataSources.end(), Source);
  if (It != FDataSources.end()) FDataSources.erase(It);
}

// Follows the chain from source to dataset to that dataset's own source, and is true when it leads
// back to this dataset.
bool TDataSet::IsLinkedTo(TDataSource* DataSource) const {
  while (DataSource) {
    TDataSet* ds = DataSource->GetDataSet();
    if (!ds) break;
    if (ds == this) return true;
    DataSource = ds->GetDataSource();
  }
  return false;
}

void TDataSet::DisableControls() {
  // Only the outermost call notes the state and resets the pending event; nested calls just count.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEvent = TDataEvent::deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  // A surplus call is ignored, so the count cannot go below zero here.
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  if (FDisableState != FState) DataEvent(TDataEvent::deUpdateState, 0);
  // The events held back are replaced by one, sent only if the dataset was open at the start and
  // is open now.
  if (FDisableState != TDataSetState::dsInactive && FState != TDataSetState::dsInactive) DataEvent(FEnableEvent, 0);
}

void TDataSet::DataEvent(TDataEvent Event, intptr_t Info) {
  if (Event == TDataEvent::deFieldChange) {
    TField* f = reinterpret_cast<TField*>(Info);
    // Changes to calculated and lookup fields are left out, so they neither mark the record as
    // modified nor start another calculation from here.
    if (f->GetFieldKind() == TFieldKind::fkData || f->GetFieldKind() == TFieldKind::fkInternalCalc) {
      if (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert) FModified = true;
      if (FAutoCalcFields && FCalcFieldsSize > 0 &&
          (FState == TDataSetState::dsEdit || FState == TDataSetState::dsInsert))
        GetCalcFields(ActiveBuffer());
    }
    if (FState != TDataSetState::dsSetKey) f->Change();
  }
  // A copy is walked because a source may link or unlink while it handles the event. While
  // controls are disabled events are dropped; closing or a layout change only raises the one sent
  // later to deLayoutChange.
  if (FDisableCount == 0) {
    for (TDataSource* s : std::vector<TDataSource*>(FDataSources)) s->DataEvent(Event, Info);
  } else if ((Event == TDataEvent::deUpdateState && FState == TDataSetState::dsInactive) ||
             Event == TDataEvent::deLayoutChange) {
    FEnableEvent = TDataEvent::deLayoutChange;
  }
}

}  // namespace plat
