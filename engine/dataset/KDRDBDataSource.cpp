// Data sources, data links and the master link.
#include "engine/dataset/KDRDBDataSource.h"

#include <algorithm>

#include "engine/dataset/KDRDBError.h"

namespace plat {

// ---------------------------------------------------------------- TDataSource

TDataSource::TDataSource(TComponent* AOwner) : TComponent(AOwner) {}

TDataSource::~TDataSource() {
  // Each SetDataSource(nullptr) below takes its link off FDataLinks through RemoveDataLink, which
  // is what ends the loop. The links go first, so they don't hear the state change that dropping
  // the dataset causes.
  Destroying();
  while (!FDataLinks.empty()) FDataLinks.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

// Climbs from DataSet through the source that feeds it to that source's dataset, and so on,
// looking for this source. It ends with false at a null dataset or one without a source.
bool TDataSource::IsLinkedTo(TDataSet* DataSet) const {
  while (DataSet) {
    TDataSource* Source = DataSet->GetDataSource();
    if (!Source) break;
    if (Source == this) return true;
    DataSet = Source->GetDataSet();
  }
  return false;
}

void TDataSource::SetDataSet(TDataSet* Value) {
  if (Value == FDataSet) return;
  // The check comes before any change, so a refused dataset leaves the existing connection as it
  // was.
  if (IsLinkedTo(Value)) DatabaseError("Circular datalinks are not allowed", this);
  if (FDataSet) {
    FDataSet->RemoveDataSource(this);
    RemoveFreeNotification(FDataSet);
  }
  FDataSet = Value;
  if (FDataSet) {
    FDataSet->AddDataSource(this);
    // The free notification makes Notification run when the dataset is destroyed, so FDataSet does
    // not dangle.
    FreeNotification(FDataSet);
  }
  UpdateState();
}

void TDataSource::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove && AComponent == FDataSet) {
    FDataSet->RemoveDataSource(this);
    // FDataSet must be null before UpdateState, which then settles on dsInactive without asking
    // the departing dataset for its state.
    FDataSet = nullptr;
    UpdateState();
  }
}

void TDataSource::SetEnabled(bool Value) {
  FEnabled = Value;
  UpdateState();
}

void TDataSource::Edit() {
  if (FAutoEdit && FState == TDataSetState::dsBrowse && FDataSet) FDataSet->Edit();
}

void TDataSource::UpdateState() {
  // A disabled source looks exactly like one without a dataset: both report dsInactive to their
  // links.
  const TDataSetState NewState = FEnabled && FDataSet ? FDataSet->GetState() : TDataSetState::dsInactive;
  if (NewState == FState) return;
  FState = NewState;
  // The loop runs over a copy because a link's handler may attach or detach links, which would
  // invalidate iterators into FDataLinks. FState is already set, since the links read it back
  // through GetState.
  for (TDataLink* Link : std::vector<TDataLink*>(FDataLinks)) Link->UpdateState();
  if (OnStateChange) OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent Event, intptr_t Info) {
  // State updates are handled before the inactive test below, because they are the way out of
  // dsInactive; other events are dropped in that state.
  if (Event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (FState == TDataSetState::dsInactive) return;
  // OnUpdateData runs before the links write their pending values, while OnDataChange further down
  // runs after the links have been told.
  if (Event == TDataEvent::deUpdateRecord && OnUpdateData) OnUpdateData(this);
  NotifyLinks(Event, Info);
  if ((Event == TDataEvent::deFieldChange || Event == TDataEvent::deRecordChange ||
       Event == TDataEvent::deDataSetChange || Event == TDataEvent::deDataSetScroll ||
       Event == TDataEvent::deLayoutChange) &&
      OnDataChange)
    OnDataChange(this, Event == TDataEvent::deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
}

void TDataSource::NotifyLinks(TDataEvent Event, intptr_t Info) {
  for (TDataLink* Link : std::vector<TDataLink*>(FDataLinks)) Link->DataEvent(Event, Info);
}

void TDataSource::AddDataLink(TDataLink* Link) {
  if (std::find(FDataLinks.begin(), FDataLinks.end(), Link) == FDataLinks.end()) FDataLinks.push_back(Link);
}

void TDataSource::RemoveDataLink(TDataLink* Link) {
  auto It = std::find(FDataLinks.begin(), FDataLinks.end(), Link);
  if (It != FDataLinks.end()) FDataLinks.erase(It);
}

// ---------------------------------------------------------------- TDataLink

TDataLink::~TDataLink() {
  // The link only unregisters here. Going through SetDataSource(nullptr) would call virtual hooks
  // when the derived part is already destroyed.
  if (FDataSource) FDataSource->RemoveDataLink(this);
}

void TDataLink::SetDataSource(TDataSource* Value) {
  if (Value == FDataSource) return;
  if (FDataSource) FDataSource->RemoveDataLink(this);
  FDataSource = Value;
  if (FDataSource) FDataSource->AddDataLink(this);
  UpdateState();
}

void TDataLink::UpdateState() {
  // A null source makes Active false, and the && below then stops before FDataSource is
  // dereferenced.
  const bool Active = FDataSource && FDataSource->GetState() != TDataSetState::dsInactive;
  SetActive(Active);
  SetEditing(Active && (FDataSource->GetState() == TDataSetState::dsEdit ||
                        FDataSource->GetState() == TDataSetState::dsInsert ||
                        FDataSource->GetState() == TDataSetState::dsSetKey) &&
             !FReadOnly);
}

void TDataLink::SetActive(bool Value) {
  if (FActive == Value) return;
  // The flag is stored before the hook runs, so an override that calls GetActive sees the new
  // value.
  FActive = Value;
  ActiveChanged();
}

void TDataLink::SetEditing(bool Value) {
  if (FEditing == Value) return;
  FEditing = Value;
  EditingChanged();
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  // The result is the link's state after the request, so it is false when auto-edit is off or the
  // link is read-only.
  return FEditing;
}

void TDataLink::DataEvent(TDataEvent Event, intptr_t Info) {
  switch (Event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      // While UpdateData writes values into fields, the resulting change events are ignored;
      // otherwise the link would reload itself from a half-updated record.
      if (!FUpdating) RecordChanged(Event == TDataEvent::deFieldChange ? reinterpret_cast<TField*>(Info) : nullptr);
      break;
    case TDataEvent::deDataSetChange: DataSetChanged(); break;
    case TDataEvent::deDataSetScroll: DataSetScrolled(int32_t(Info)); break;
    case TDataEvent::deLayoutChange: LayoutChanged(); break;
    case TDataEvent::deUpdateRecord:
      FUpdating = true;
      try {
        UpdateData();
      } catch (...) {
        // FUpdating is cleared on an exception too, or the link would ignore every later record
        // change.
        FUpdating = false;
        throw;
      }
      FUpdating = false;
      break;
    case TDataEvent::deCheckBrowseMode: CheckBrowseMode(); break;
    default: break;
  }
}

// ---------------------------------------------------------------- TMasterDataLink

void TMasterDataLink::SetFieldNames(const std::string& Value) {
  if (Value == FFieldNames) return;
  FFieldNames = Value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  // The list holds pointers to the master's fields, so it is rebuilt at every change of activity
  // and is empty while the master is inactive. A bad field name also leaves it empty before the
  // exception goes on.
  FFields.clear();
  if (GetActive()) {
    try {
      GetDataSet()->GetFieldList(FFields, FFieldNames);
    } catch (...) {
      FFields.clear();
      throw;
    }
  }
  // FDataSet is the detail, while GetDataSet() is the master. A closed or dying detail is not
  // told; an open one either follows the master or, with no master or no fields, drops the
  // restriction.
  if (FDataSet->GetActive() && !FDataSet->IsDestroying()) {
    if (GetActive() && !FFields.empty()) {
      if (OnMasterChange) OnMasterChange(this);
    } else if (OnMasterDisable) {
      OnMasterDisable(this);
    }
  }
}

void TMasterDataLink::CheckBrowseMode() {
  // The detail's pending edit is settled before the master moves, while its row still belongs to
  // the current master record.
  if (FDataSet->GetActive()) FDataSet->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* Field) {
  // A null Field means the whole record changed and always counts. A single field counts only when
  // it is one of the link fields, so editing another master column does not requery the detail.
  if (GetDataSource()->GetState() != TDataSetState::dsSetKey && FDataSet->GetActive() && !FFields.empty() &&
      (!Field || std::find(FFields.begin(), FFields.end(), Field) != FFields.end()) && OnMasterChange)
    OnMasterChange(this);
}

}  // namespace plat
