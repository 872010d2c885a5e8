// NoteBaseUpgrade: the upgrades of "data", "config" and "attach" from older
// layouts.
#include "app/notebase/NoteBaseUpgrade.h"
#include "app/notebase/NoteBaseMaintenance.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/shell/Languages.h"
#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "platform/DateTime.h"

namespace qbx {
namespace {

bool HasField(kdr::TKDRTable& Table, const char* Name) { return Table.FindField(Name) != nullptr; }

// The base file copied beside itself before its first upgrade; an earlier
// copy (of an upgrade that stopped) is kept, as it holds the older state.
void CopyBeforeUpgrade(const TNoteBaseComponents& Base) {
  const std::string file = Base.Database->GetDatabaseFileName();
  Base.Database->FlushBuffers();
  std::error_code error;
  std::filesystem::copy_file(file, UpgradeCopyFileName(file), std::filesystem::copy_options::skip_existing, error);
  if (error) throw std::runtime_error("Cannot copy " + file + " before upgrading it: " + error.message());
}

// Closes Table, lets Change alter the restructure definitions (current
// after a fresh open and close) and restructures; raises with the engine's
// reason when the restructure fails.
template <typename F>
void Restructure(kdr::TKDRTable& Table, F Change) {
  Table.Close();
  Table.Open();
  Table.Close();
  Change(Table.GetRestructureFieldDefs());
  std::string log;
  if (!Table.RestructureTable(log))
    throw std::runtime_error("Cannot restructure table " + Table.GetTableName() + ": " + log);
}

void OpenOnPrimary(kdr::TKDRTable& Table) {
  Table.Open();
  Table.SetIndexName("Primary");
  Table.First();
}

// "Name" from a single-byte or short string to a wide string of 200
// characters. A "Name1" left by an upgrade that stopped is taken up again:
// the captions still are in it.
void UpgradeNameField(const TNoteBaseComponents& Base, const TBaseMaintenanceHooks& Hooks) {
  kdr::TKDRTable& data = *Base.Data;
  if (Hooks.ShowProgress) Hooks.ShowProgress(TxtUpdatingFormat);
  const bool resuming = HasField(data, "Name1");
  const bool typeMissing = !HasField(data, "Type");
  data.Close();
  if (!resuming) data.RenameField("Name", "Name1");
  data.Open();
  const bool nameMissing = !HasField(data, "Name");
  if (nameMissing || typeMissing) {
    Restructure(data, [&](kdr::TKDRAdvFieldDefs& Defs) {
      if (nameMissing) Defs.Add("Name", kdr::aftWideString, 200);
      if (typeMissing) Defs.Add("Type", kdr::aftByte);
    });
  }
  OpenOnPrimary(data);
  while (!data.GetEOF()) {
    data.Edit();
    data.FieldByName("Name")->SetAsWideString(data.FieldByName("Name1")->GetAsWideString());
    if (typeMissing) data.FieldByName("Type")->SetAsInteger(1);
    data.Post();
    data.Next();
  }
  if (Hooks.ShowProgress) Hooks.ShowProgress(TxtRefreshing);
  Restructure(data, [](kdr::TKDRAdvFieldDefs& Defs) { Defs.DeleteFieldDef("Name1"); });
  OpenOnPrimary(data);
  Base.Database->FlushBuffers();
}

// The fields later versions added, in their historical order: each missing
// one and every later one are added. The base is repaired first, since
// every record is rewritten, and compacted at the end, which gives back the
// pages of the table as it was.
void UpgradeDataFields(const TNoteBaseComponents& Base, const TBaseMaintenanceHooks& Hooks) {
  kdr::TKDRTable& data = *Base.Data;
  RepairBase(Base, Hooks);
  if (Hooks.ShowProgress) Hooks.ShowProgress(TxtUpdatingFormat);
  data.Open();
  const bool tag = !HasField(data, "Tag");
  const bool bColor = tag || !HasField(data, "BColor");
  const bool att = bColor || !HasField(data, "Att");
  const bool pwd = att || !HasField(data, "Pwd");
  const bool time = pwd || !HasField(data, "Time");
  Restructure(data, [&](kdr::TKDRAdvFieldDefs& Defs) {
    if (tag) Defs.Add("Tag", kdr::aftInteger);
    if (bColor) Defs.Add("BColor", kdr::aftInteger);
    if (att) Defs.Add("Att", kdr::aftBoolean);
    if (pwd) Defs.Add("Pwd", kdr::aftBoolean);
    if (time) Defs.Add("Time", kdr::aftDateTime);
  });
  OpenOnPrimary(data);
  // Bodies stay as they are stored: a note of an older editor's format is
  // kept byte for byte, never rewritten.
  const double now = plat::Now();
  while (!data.GetEOF()) {
    data.Edit();
    if (tag) data.FieldByName("Tag")->SetAsInteger(data.FieldByName("Idx")->GetAsInteger());
    if (bColor) data.FieldByName("BColor")->SetAsInteger(0x1FFFFFFF);
    if (att) data.FieldByName("Att")->SetAsBoolean(false);
    if (pwd) data.FieldByName("Pwd")->SetAsBoolean(false);
    if (time) data.FieldByName("Time")->SetAsDateTime(now);
    data.Post();
    data.Next();
  }
  CompactBase(Base, Hooks);
  data.First();
}

bool Writable(const TNoteBaseComponents& Base, kdr::TKDRTable& Table) {
  return Table.GetActive() && !Table.GetReadOnly() && !Base.Database->GetReadOnly();
}

}  // namespace

std::string UpgradeCopyFileName(const std::string& FileName) { return FileName + ".before-upgrade"; }

bool UpgradeDataTableLayout(const TNoteBaseComponents& Base, const TBaseMaintenanceHooks& Hooks) {
  kdr::TKDRTable& data = *Base.Data;
  if (!Writable(Base, data)) return false;
  const kdr::TKDRAdvFieldDef* name = data.GetAdvFieldDefs().Find("Name");
  const bool nameOld = HasField(data, "Name1") || name == nullptr || name->GetDataType() == kdr::aftString ||
                       name->GetSize() < 200;
  const bool fieldsOld = !HasField(data, "Pwd") || !HasField(data, "Time");
  if (!nameOld && !fieldsOld) return false;
  CopyBeforeUpgrade(Base);
  // The progress window shows for the whole upgrade, whatever its end.
  struct TCloseProgress {
    const TBaseMaintenanceHooks& Hooks;
    ~TCloseProgress() {
      if (Hooks.CloseProgress) Hooks.CloseProgress();
    }
  } closeProgress{Hooks};
  try {
    if (nameOld) UpgradeNameField(Base, Hooks);
    if (!HasField(data, "Pwd") || !HasField(data, "Time")) UpgradeDataFields(Base, Hooks);
  } catch (...) {
    data.Close();
    throw;
  }
  return true;
}

bool UpgradeConfigTable(const TNoteBaseComponents& Base) {
  kdr::TKDRTable& config = *Base.Config;
  if (!Writable(Base, config) || HasField(config, "Version")) return false;
  CopyBeforeUpgrade(Base);
  const bool splitterMissing = !HasField(config, "Splitter");
  Restructure(config, [&](kdr::TKDRAdvFieldDefs& Defs) {
    if (splitterMissing) {
      Defs.Add("Modified", kdr::aftDateTime);
      Defs.Add("ReadOnly", kdr::aftBoolean);
      Defs.Add("Splitter", kdr::aftInteger);
    }
    Defs.Add("Version", kdr::aftDouble);
    Defs.Add("CryptData", kdr::aftString, 255);
  });
  config.Open();
  config.First();
  if (config.GetEOF()) {
    config.Append();
    config.FieldByName("RecNo")->SetAsInteger(0);
  } else {
    config.Edit();
  }
  config.FieldByName("Modified")->SetAsDateTime(plat::Now());
  config.FieldByName("ReadOnly")->SetAsBoolean(false);
  config.FieldByName("Splitter")->SetAsInteger(0);
  config.FieldByName("Version")->SetAsFloat(NoteBaseVersion);
  config.FieldByName("CryptData")->SetAsString("");
  config.Post();
  return true;
}

void UpgradeAttachTable(const TNoteBaseComponents& Base) {
  kdr::TKDRTable& attach = *Base.Attach;
  try {
    if (!Writable(Base, attach) || HasField(attach, "Note")) return;
    CopyBeforeUpgrade(Base);
    Restructure(attach, [](kdr::TKDRAdvFieldDefs& Defs) { Defs.Add("Note", kdr::aftWideString, 250); });
    attach.Open();
  } catch (const std::exception&) {
    try {
      if (!attach.GetActive()) attach.Open();
    } catch (const std::exception&) {
    }
  }
}

}  // namespace qbx
