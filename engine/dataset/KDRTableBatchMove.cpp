// TKDRTable::BatchMove: the records of a source dataset brought into this
// table by one of six rules. A first pass walks the source and looks each
// record up in this table through a key index; the rule decides whether the
// match is overwritten or deleted and whether a record without one is
// inserted. For bmtSynchronize a second pass walks this table and deletes
// the records whose key the source does not have.
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "engine/dataset/KDRFieldCopy.h"
#include "engine/dataset/KDRTable.h"
#include "engine/foundation/KDRExcept.h"

namespace kdr {

namespace {

using plat::TField;

bool Searches(TKDRBatchMoveType Type) { return Type != bmtCopy; }
bool Overwrites(TKDRBatchMoveType Type) {
  return Type == bmtAppendUpdate || Type == bmtUpdate || Type == bmtSynchronize;
}
bool Inserts(TKDRBatchMoveType Type) {
  return Type == bmtAppend || Type == bmtAppendUpdate || Type == bmtCopy || Type == bmtSynchronize;
}

// J of T in percent, rounded to the nearest integer with halves to the even one.
int32_t PercentOf(int64_t J, int64_t T) {
  if (T <= 0) return 100;
  return static_cast<int32_t>(std::nearbyint(static_cast<double>(J) / static_cast<double>(T) * 100.0));
}

// The index columns of Keys take the values of the same-named fields of Values.
void FillKeyFrom(TKDRTable& Keys, const plat::TDataSet& Values) {
  for (int32_t i = 0; i < Keys.GetIndexFieldCount(); ++i) {
    TField* key = Keys.GetIndexField(i);
    KDRCopyTFieldValue(*Values.FieldByName(key->GetFieldName()), *key);
  }
}

// Runs Step and drops what it raises: a cleanup after a failure must not
// hide the failure.
template <class F>
void Quietly(F&& Step) {
  try {
    Step();
  } catch (const std::exception&) {
  }
}

}  // namespace

TKDRBatchMoveResult TKDRTable::BatchMove(TKDRDataSet& Source, TKDRBatchMoveType MoveType,
                                         const std::string& DstTableIndexNameToIdentifyEqualRecords) {
  TKDRBatchMoveResult result;
  Source.DisableControls();
  DisableControls();
  const plat::TBookmark sourceMark = Source.GetBookmark();
  const plat::TBookmark ownMark = GetBookmark();
  const std::string savedFieldNames = GetIndexFieldNames();
  const std::string savedIndexName = GetIndexName();
  plat::TDataSource* savedMaster = GetMasterSource();
  std::vector<std::string> names, ascDesc, cases;
  std::string tempIndex, sourceTempIndex;
  TKDRTable* sourceTable = dynamic_cast<TKDRTable*>(&Source);
  std::string sourceFieldNames, sourceIndexName;
  bool sourceIndexChanged = false;
  bool beforeRan = false;
  int64_t failedInserts = 0;
  std::string firstFailure;

  // The index settings of both tables come back; the temporary indexes go.
  auto restoreIndexes = [&] {
    if (sourceIndexChanged) {
      if (!sourceFieldNames.empty()) sourceTable->SetIndexFieldNames(sourceFieldNames);
      else sourceTable->SetIndexName(sourceIndexName);
      sourceIndexChanged = false;
    }
    if (!savedFieldNames.empty()) SetIndexFieldNames(savedFieldNames);
    else SetIndexName(savedIndexName);
  };
  auto dropTemporaryIndexes = [&] {
    if (!tempIndex.empty()) DeleteIndex(tempIndex);
    if (!sourceTempIndex.empty()) sourceTable->DeleteIndex(sourceTempIndex);
    EnableControls();
    Source.EnableControls();
  };

  try {
    SetMasterSource(nullptr);
    SetIndexFieldNames("");
    Source.Open();
    Source.GetFieldDefs().Update();
    if (!GetExists() || MoveType == bmtCopy) {
      Close();
      GetFieldDefs().Assign(Source.GetFieldDefs());
      Source.GetIndexDefs().Update();
      GetIndexDefs().Assign(Source.GetIndexDefs());
      GetAdvFieldDefs().Clear();
      GetAdvIndexDefs().Clear();
      CreateTable(true);
    }
    Open();
    Source.First();

    // The key index: the one named, else the first primary one, else a
    // temporary one over the fields the source shares with this table.
    if (!DstTableIndexNameToIdentifyEqualRecords.empty()) SetIndexName(DstTableIndexNameToIdentifyEqualRecords);
    if (GetIndexName().empty()) {
      GetIndexDefs().Update();
      for (int32_t i = 0; i < GetIndexDefs().GetCount(); ++i)
        if (plat::HasOption(GetIndexDefs()[i].Options, plat::TIndexOption::ixPrimary)) {
          // A copy: choosing the index fills IndexDefs anew.
          const std::string primary = GetIndexDefs()[i].Name;
          SetIndexName(primary);
          break;
        }
    }
    if (GetIndexName().empty()) {
      for (int32_t i = 0; i < Source.GetFieldCount(); ++i) {
        const std::string& name = Source.GetFields()[i]->GetFieldName();
        if (GetFieldDefs().IndexOf(name) < 0) continue;
        names.push_back(name);
        ascDesc.push_back("ASC");
        cases.push_back("CASE");
      }
      bool created = false;
      const std::string index = FindOrCreateIndex(names, ascDesc, cases, created);
      GetIndexDefs().SetUpdated(false);
      SetIndexName(index);
      if (created) tempIndex = index;
    }

    int64_t total = Source.GetRecordCount() + (MoveType == bmtSynchronize ? GetRecordCount() : 0);
    int64_t j = 1;
    bool goOn = true;
    InternalBeforeBatchMove(&Source);
    beforeRan = true;

    // First pass: every record of the source.
    while (!Source.GetEOF()) {
      InternalOnBatchMoveProgress(&Source, PercentOf(j, total), goOn);
      if (!goOn) break;
      bool found = false;
      if (Searches(MoveType)) {
        SetKey();
        FillKeyFrom(*this, Source);
        found = GotoKey();
      }
      if (found) {
        if (Overwrites(MoveType)) {
          Edit();
          CopyRecordFrom(Source);
          Post();
        } else if (MoveType == bmtDelete) {
          Delete();
        }
      } else if (Inserts(MoveType)) {
        try {
          Insert();
          CopyRecordFrom(Source);
          Post();
        } catch (const std::exception& E) {
          Quietly([this] { Cancel(); });
          if (failedInserts++ == 0) firstFailure = E.what();
        }
      }
      ++result.SourceRecordsDone;
      Source.Next();
      ++j;
    }

    // Second pass: the records of this table that the source lacks go.
    if (MoveType == bmtSynchronize && goOn) {
      total = Source.GetRecordCount() + GetRecordCount();
      First();
      names.clear();
      ascDesc.clear();
      cases.clear();
      GetIndexDefs().SetUpdated(false);
      GetIndexDefs().Update();
      const plat::TIndexDef active = GetIndexDefs().Find(GetIndexName());
      const std::string keyFields = active.Fields;
      for (const std::string& name : plat::SplitFieldNames(keyFields)) {
        names.push_back(name);
        ascDesc.push_back(plat::NameInList(name, active.DescFields) ? "DESC" : "ASC");
        cases.push_back(plat::NameInList(name, active.CaseInsFields) ? "NO_CASE" : "CASE");
      }
      if (sourceTable != nullptr) {
        sourceFieldNames = sourceTable->GetIndexFieldNames();
        sourceIndexName = sourceTable->GetIndexName();
        bool created = false;
        const std::string index = sourceTable->FindOrCreateIndex(names, ascDesc, cases, created);
        if (created) sourceTempIndex = index;
        sourceTable->GetIndexDefs().SetUpdated(false);
        sourceIndexChanged = true;
        sourceTable->SetIndexName(index);
      }
      while (!GetEOF()) {
        InternalOnBatchMoveProgress(&Source, PercentOf(j, total), goOn);
        if (!goOn) break;
        bool found = false;
        if (sourceTable != nullptr) {
          sourceTable->SetKey();
          FillKeyFrom(*sourceTable, *this);
          found = sourceTable->GotoKey();
        } else {
          std::vector<plat::Variant> values;
          for (const std::string& name : names) values.push_back(FieldByName(name)->GetAsVariant());
          const plat::Variant key = values.size() == 1 ? values[0] : plat::Variant::FromArray(values);
          found = Source.Locate(keyFields, key, 0);
        }
        if (found) Next();
        else Delete();
        ++j;
      }
      if (sourceIndexChanged) {
        if (!sourceFieldNames.empty()) sourceTable->SetIndexFieldNames(sourceFieldNames);
        else sourceTable->SetIndexName(sourceIndexName);
        sourceIndexChanged = false;
      }
    }
    result.Stopped = !goOn;
  } catch (...) {
    if (beforeRan) Quietly([&] { InternalAfterBatchMove(&Source); });
    // The index settings come back first, so that no temporary index is
    // dropped while it is the active one.
    Quietly(restoreIndexes);
    Quietly(dropTemporaryIndexes);
    throw;
  }

  try {
    InternalAfterBatchMove(&Source);
    restoreIndexes();
    SetMasterSource(savedMaster);
  } catch (...) {
    Quietly(dropTemporaryIndexes);
    throw;
  }
  dropTemporaryIndexes();
  Source.GotoBookmark(sourceMark);
  if (!ownMark.empty() && BookmarkValid(ownMark)) GotoBookmark(ownMark);

  if (failedInserts > 0)
    throw EKDRException(20066, "%d record(s) could not be inserted into table '%s'; the first failed with: %s",
                        {failedInserts, FTableName, firstFailure});
  return result;
}

void TKDRTable::CopyRecordFrom(plat::TDataSet& Source) {
  for (int32_t i = 0; i < Source.GetFieldCount(); ++i) {
    const TField& from = *Source.GetFields()[i];
    if (GetFieldDefs().IndexOf(from.GetFieldName()) < 0) continue;
    if (TField* to = FindField(from.GetFieldName())) KDRCopyTFieldValue(from, *to);
  }
}

}  // namespace kdr
