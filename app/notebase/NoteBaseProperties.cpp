// NoteBaseProperties: the steps of a change of the note base's properties.
#include "app/notebase/NoteBaseProperties.h"

#include <exception>

#include "app/notebase/NoteBaseMaintenance.h"
#include "app/shell/Languages.h"
#include "engine/dataset/KDRAdvDefs.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"

namespace qbx {
namespace {

// The file settings a rebuild for another connection limit uses.
constexpr int32_t RebuildPageSize = 4096;
constexpr int32_t RebuildPagesPerExtent = 8;
// A switch to several users gives 30 connections. A base whose limit is already above 1, say 5,
// counts as multi-user and keeps its limit, because ChangeConnections only asks whether the limit
// is 1.
constexpr int32_t MultiUserConnections = 30;

// Level 0 covers a missing field and the algorithm caNone alike; otherwise the compression mode is
// the level, so a table fresh from CreateDataTable gives 7.
int32_t CompressionLevelOf(kdr::TKDRTable& Data) {
  const kdr::TKDRAdvFieldDef* data = Data.GetAdvFieldDefs().Find("Data");
  if (!data || data->GetBLOBCompressionAlgorithm() == kdr::caNone) return 0;
  return data->GetBLOBCompressionMode();
}

// The database connected, "data" on "Primary", "config" and "attach" when
// the base has them.
void OpenTables(const TNoteBaseComponents& Base) {
  kdr::TKDRDatabase& db = *Base.Database;
  db.Open();
  Base.Data->SetIndexName("Primary");
  Base.Data->Open();
  for (kdr::TKDRTable* t : {Base.Config, Base.Attach})
    if (db.TableExists(t->GetTableName())) t->Open();
}

void ShowBar(const TBasePropertiesHooks& Hooks) {
  if (Hooks.ShowBar) Hooks.ShowBar();
}

// Runs Step, then opens the tables again whatever it did; the first
// failure passes on.
template <typename F>
void ThenReopen(const TNoteBaseComponents& Base, F Step) {
  // Step's failure is held back until the tables have been opened again, so the caller gets the
  // exception with a usable base where that is possible. If OpenTables fails too, Step's exception
  // wins, as it is the cause.
  std::exception_ptr failure;
  try {
    Step();
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    OpenTables(Base);
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) std::rethrow_exception(failure);
}

bool ChangeCipher(const TNoteBaseComponents& Base, const TBasePropertiesRequest& R, const TBasePropertiesHooks& Hooks) {
  kdr::TKDRDatabase& db = *Base.Database;
  const bool samePassword = R.Password == db.GetPassword();
  // A base without a password has no cipher to compare. A request with an empty password and
  // cipher 4 on such a base therefore changes nothing, while a new password always leads to a
  // rewrite.
  const bool sameCipher = R.Cipher == static_cast<int32_t>(db.GetCryptoAlgorithm()) || db.GetPassword().empty();
  if (samePassword && sameCipher) return false;
  ShowBar(Hooks);
  ThenReopen(Base, [&] {
    db.Close();
    // A negative cipher asks for no encryption; R.Password is not used then.
    if (R.Cipher >= 0)
      db.ChangePassword(R.Password, static_cast<kdr::TKDRCryptoAlgorithm>(R.Cipher));
    else
      db.ChangePassword("");
  });
  return true;
}

// False when the compression was already so; raises nothing: a failed
// restructure is reported through Closed.
bool ChangeCompression(const TNoteBaseComponents& Base, const TBasePropertiesRequest& R,
                       const TBasePropertiesHooks& Hooks, bool& Closed) {
  kdr::TKDRTable& data = *Base.Data;
  if (!data.GetActive()) data.Open();
  // Compared before the table is closed, so a request for level 7 on a base at 7 leaves everything
  // open and untouched.
  if (CompressionLevelOf(data) == R.CompressionLevel) return false;
  std::string log;
  bool restructured = false;
  try {
    data.Close();
    // Open and closed again, the restructure definitions are the table's own.
    data.Open();
    data.Close();
    kdr::TKDRAdvFieldDef* field = data.GetRestructureFieldDefs().Find("Data");
    if (field) {
      // Algorithm and mode are set together to match what CompressionLevelOf reads back: 2 gives
      // caBZIP with mode 2, 0 gives caNone with mode 0.
      field->SetBLOBCompressionAlgorithm(R.CompressionLevel > 0 ? kdr::caBZIP : kdr::caNone);
      field->SetBLOBCompressionMode(static_cast<uint8_t>(R.CompressionLevel));
      ShowBar(Hooks);
      restructured = data.RestructureTable(log);
    }
  } catch (const std::exception&) {
    restructured = false;
  }
  // A missing field, a false result and an exception all leave restructured false and share the
  // closing path below.
  if (restructured) {
    data.SetIndexName("Primary");
    data.Open();
    return true;
  }
  if (Hooks.ShowInfoMsg) Hooks.ShowInfoMsg(22);
  kdr::TKDRDatabase& db = *Base.Database;
  // A failure while closing is swallowed so that the file name and password are cleared in any
  // case.
  try {
    if (db.GetConnected()) {
      db.CloseDataSets();
      db.Close();
    }
  } catch (const std::exception&) {
  }
  db.SetDatabaseFileName("");
  db.SetPassword("");
  // The return value alone would read as "already so"; Closed is what makes ApplyBaseProperties
  // stop before the later steps use a database without a file name.
  Closed = true;
  return false;
}

bool ChangeConnections(const TNoteBaseComponents& Base, const TBasePropertiesRequest& R,
                       const TBasePropertiesHooks& Hooks) {
  kdr::TKDRDatabase& db = *Base.Database;
  const int32_t connections = db.GetMaxConnections();
  // Both sides say "for one user". Limit 30 with MultiUser false compares false with true and goes
  // on to a limit of 1; limit 30 with MultiUser true compares false with false and returns.
  if ((connections == 1) == !R.MultiUser) return false;
  const int32_t wanted = R.MultiUser ? MultiUserConnections : 1;
  ThenReopen(Base, [&] {
    db.FlushBuffers();
    db.Close();
    if (connections == wanted) return;
    ShowBar(Hooks);
    std::string log;
    // The current password and cipher are passed on, so the rebuilt file stays enciphered as
    // ChangeCipher left it.
    db.ChangeDatabaseSettings(log, true, db.GetPassword(), db.GetCryptoAlgorithm(), RebuildPageSize,
                              RebuildPagesPerExtent, wanted);
  });
  return true;
}

// Exclusive use is set on the closed database component without rewriting the file. It is
// therefore not reported as a change, and alone it brings no compaction.
void ChangeExclusive(const TNoteBaseComponents& Base, const TBasePropertiesRequest& R) {
  kdr::TKDRDatabase& db = *Base.Database;
  if (R.Exclusive == db.GetExclusive()) return;
  ThenReopen(Base, [&] {
    db.FlushBuffers();
    db.Close();
    db.SetExclusive(R.Exclusive);
  });
}

}  // namespace

TBaseProperties ReadBaseProperties(const TNoteBaseComponents& Base) {
  kdr::TKDRDatabase& db = *Base.Database;
  TBaseProperties p;
  p.Connected = db.GetConnected();
  p.Password = db.GetPassword();
  // Without a password the cipher keeps its default, which the tests expect to be -1.
  if (p.Connected && !p.Password.empty()) p.Cipher = static_cast<int32_t>(db.GetCryptoAlgorithm());
  if (p.Connected && Base.Data->GetActive()) p.CompressionLevel = CompressionLevelOf(*Base.Data);
  p.Exclusive = db.GetExclusive();
  p.MaxConnections = db.GetMaxConnections();
  return p;
}

TPropertiesResult ApplyBaseProperties(const TNoteBaseComponents& Base, const TBasePropertiesRequest& Request,
                                      const TBasePropertiesHooks& Hooks) {
  kdr::TKDRDatabase& db = *Base.Database;
  if (!db.GetConnected()) return TPropertiesResult::prUnchanged;
  if (Hooks.SetText) Hooks.SetText(TxtUpdatingFormat);
  bool changed = ChangeCipher(Base, Request, Hooks);
  bool closed = false;
  if (ChangeCompression(Base, Request, Hooks, closed)) changed = true;
  // This outranks an earlier cipher change, which stays in the file although the result is
  // prBaseClosed.
  if (closed) return TPropertiesResult::prBaseClosed;
  if (ChangeConnections(Base, Request, Hooks)) changed = true;
  ChangeExclusive(Base, Request);
  if (!changed) return TPropertiesResult::prUnchanged;
  if (Hooks.SetText) Hooks.SetText(TxtCompacting);
  CompactBase(Base);
  return TPropertiesResult::prChanged;
}

}  // namespace qbx
