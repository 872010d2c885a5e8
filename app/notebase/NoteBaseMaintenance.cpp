// NoteBaseMaintenance: the repair with its attachment bookkeeping, and the
// compaction, of the open note base.
#include "app/notebase/NoteBaseMaintenance.h"

#include <exception>
#include <set>

#include "app/shell/Languages.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"

namespace qbx {
namespace {

// The file settings a repair rebuilds the base with.
constexpr int32_t RepairPageSize = 4096;
constexpr int32_t RepairPagesPerExtent = 8;

bool HasField(kdr::TKDRTable& Table, const char* Name) { return Table.FindField(Name) != nullptr; }

void CloseQuietly(kdr::TKDRTable& Table) noexcept {
  try {
    Table.Close();
  } catch (const std::exception&) {
  }
}

// Every note's "Att" set to whether an attachment names its "Tag" as
// "Owner", then every attachment whose "Owner" no note has deleted. Each
// attachment is looked at once: a deletion makes the next one current, so
// the walk moves on only past one that stays.
void KeepAttachmentsInLine(const TNoteBaseComponents& Base) {
  kdr::TKDRTable& data = *Base.Data;
  kdr::TKDRTable& attach = *Base.Attach;
  data.Open();
  attach.Open();
  if (!HasField(data, "Tag") || !HasField(data, "Att") || !HasField(attach, "Owner")) return;
  std::set<int32_t> owners;
  for (attach.First(); !attach.GetEOF(); attach.Next()) owners.insert(attach.FieldByName("Owner")->GetAsInteger());
  std::set<int32_t> tags;
  for (data.First(); !data.GetEOF(); data.Next()) {
    const int32_t tag = data.FieldByName("Tag")->GetAsInteger();
    tags.insert(tag);
    const bool attached = owners.count(tag) != 0;
    plat::TField* att = data.FieldByName("Att");
    if (!att->IsNull() && att->GetAsBoolean() == attached) continue;
    data.Edit();
    att->SetAsBoolean(attached);
    data.Post();
  }
  attach.First();
  while (!attach.GetEOF()) {
    if (tags.count(attach.FieldByName("Owner")->GetAsInteger()) == 0)
      attach.Delete();
    else
      attach.Next();
  }
}

// Runs Step and keeps its failure in First unless an earlier one is kept.
template <typename F>
void Attempt(std::exception_ptr& First, F Step) {
  try {
    Step();
  } catch (...) {
    if (!First) First = std::current_exception();
  }
}

}  // namespace

TRepairLogs RepairBase(const TNoteBaseComponents& Base, const TBaseMaintenanceHooks& Hooks) {
  kdr::TKDRDatabase& db = *Base.Database;
  TRepairLogs logs;
  if (Hooks.ShowProgress) Hooks.ShowProgress(TxtRepairing);
  db.Close();
  std::exception_ptr repairFailure;
  try {
    // The component holds the file's own settings since it was last open.
    logs.SettingsFailed = !db.ChangeDatabaseSettings(logs.Settings, true, db.GetPassword(), db.GetCryptoAlgorithm(),
                                                     RepairPageSize, RepairPagesPerExtent, db.GetMaxConnections());
  } catch (const std::exception& e) {
    logs.SettingsFailed = true;
    if (!logs.Settings.empty()) logs.Settings += "\r\n";
    logs.Settings += e.what();
  }
  if (logs.SettingsFailed && Hooks.ShowError) Hooks.ShowError(logs.Settings);
  try {
    logs.Repair = db.RepairDatabase();
  } catch (...) {
    repairFailure = std::current_exception();
  }
  if (Hooks.RepairRan) Hooks.RepairRan();
  if (Hooks.CloseProgress) Hooks.CloseProgress();
  db.Open();
  // A repair that failed reports no errors fixed: its failure passes on.
  if (repairFailure) std::rethrow_exception(repairFailure);

  const bool logged = !logs.Settings.empty() || !logs.Repair.empty();
  try {
    if (db.TableExists(Base.Attach->GetTableName())) KeepAttachmentsInLine(Base);
  } catch (...) {
    CloseQuietly(*Base.Data);
    CloseQuietly(*Base.Attach);
    if (logged && Hooks.ShowInfoMsg) Hooks.ShowInfoMsg(18);
    throw;
  }
  Base.Data->Close();
  Base.Attach->Close();
  if (logged && Hooks.ShowInfoMsg) Hooks.ShowInfoMsg(18);
  return logs;
}

void CompactBase(const TNoteBaseComponents& Base, const TBaseMaintenanceHooks& Hooks) {
  kdr::TKDRDatabase& db = *Base.Database;
  if (Hooks.ShowProgress) Hooks.ShowProgress(TxtCompacting);
  kdr::TKDRTable& data = *Base.Data;
  int32_t recNo = 0;
  try {
    if (data.GetActive()) recNo = data.GetRecNo();
  } catch (const std::exception&) {
  }
  std::exception_ptr failure;
  Attempt(failure, [&] {
    if (db.GetConnected()) db.FlushBuffers();
    db.Close();
    db.CompactDatabase();
    db.Open();
  });
  // The tables come back whether or not the file was compacted.
  Attempt(failure, [&] {
    data.Open();
    if (recNo > 0 && recNo <= data.GetRecordCount()) data.SetRecNo(recNo);
  });
  for (kdr::TKDRTable* t : {Base.Config, Base.Attach, Base.Icons})
    Attempt(failure, [&] {
      if (db.TableExists(t->GetTableName())) t->Open();
    });
  if (Hooks.CloseProgress) Hooks.CloseProgress();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace qbx
