// Data sources and data links of our data-access framework. A data source
// joins one dataset to any number of links; the dataset's data events reach
// every link of every source that shows it. A detail link names the dataset it
// drives; the master link of a detail dataset holds the master's key fields
// and tells the detail when the master moves or goes away.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/dataset/KDRDBComponent.h"
#include "engine/dataset/KDRDBDataSet.h"

namespace plat {

class TDataLink;

class TDataSource : public TComponent {
public:
  explicit TDataSource(TComponent* AOwner = nullptr);
  ~TDataSource() override;

  TDataSet* GetDataSet() const { return FDataSet; }
  // A dataset that already feeds this source through a chain of links raises
  // "Circular datalinks are not allowed".
  void SetDataSet(TDataSet* Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetAutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool Value) { FAutoEdit = Value; }
  // The dataset's state while enabled, else inactive.
  TDataSetState GetState() const { return FState; }
  // True when DataSet already reaches this source through its own data sources.
  bool IsLinkedTo(TDataSet* DataSet) const;
  // Puts the dataset into the edit state when AutoEdit allows it.
  void Edit();

  std::function<void(TDataSource*)> OnStateChange;
  std::function<void(TDataSource*, TField*)> OnDataChange;
  std::function<void(TDataSource*)> OnUpdateData;

  // Called by the dataset.
  void DataEvent(TDataEvent Event, intptr_t Info);
  // Called by the links.
  void AddDataLink(TDataLink* Link);
  void RemoveDataLink(TDataLink* Link);
  int32_t GetDataLinkCount() const { return int32_t(FDataLinks.size()); }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void NotifyLinks(TDataEvent Event, intptr_t Info);
  void UpdateState();

  TDataSet* FDataSet = nullptr;         // not owned
  std::vector<TDataLink*> FDataLinks;  // not owned: each link removes itself
  TDataSetState FState = TDataSetState::dsInactive;
  bool FEnabled = true;
  bool FAutoEdit = true;
};

// A link from an object (a control, a detail dataset) to a data source. It is
// active while its source shows an open dataset, and it hears the dataset's
// data events through its virtual handlers.
class TDataLink {
public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* GetDataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* Value);
  TDataSet* GetDataSet() const { return FDataSource ? FDataSource->GetDataSet() : nullptr; }
  bool GetActive() const { return FActive; }
  bool GetEditing() const { return FEditing; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value) { FReadOnly = Value; }
  // The dataset this link drives, if any (detail links), for the circular-link test.
  virtual TDataSet* GetDetailDataSet() { return nullptr; }
  bool Edit();

  // Called by the data source.
  void DataEvent(TDataEvent Event, intptr_t Info);
  void UpdateState();

protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int32_t) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField*) {}
  virtual void UpdateData() {}

private:
  void SetActive(bool Value);
  void SetEditing(bool Value);

  TDataSource* FDataSource = nullptr;  // not owned: the source keeps a raw list of its links
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};

class TDetailDataLink : public TDataLink {
public:
  TDataSet* GetDetailDataSet() override { return nullptr; }
};

// The master side of a master-detail pair, owned by the detail dataset: it
// keeps the master's fields named in FieldNames and calls OnMasterChange when
// the master moves or its key fields change, OnMasterDisable when the master
// closes or the link is cut.
class TMasterDataLink : public TDetailDataLink {
public:
  explicit TMasterDataLink(TDataSet* DataSet) : FDataSet(DataSet) {}

  TDataSet* GetDetailDataSet() override { return FDataSet; }
  const std::string& GetFieldNames() const { return FFieldNames; }
  void SetFieldNames(const std::string& Value);
  const std::vector<TField*>& GetFields() const { return FFields; }

  std::function<void(TMasterDataLink*)> OnMasterChange;
  std::function<void(TMasterDataLink*)> OnMasterDisable;

protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* Field) override;

private:
  TDataSet* FDataSet;  // back-pointer: the detail dataset that owns this link
  std::string FFieldNames;
  std::vector<TField*> FFields;  // not owned: fields of the master dataset
};

}  // namespace plat
