// NoteBaseImport: appending another note base to the open one, record by
// record, through a short-lived database component of its own on the
// imported file (single-user, no temporary files, never asking for a
// password).
#include "app/notebase/NoteBaseImport.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "app/notebase/AttachmentStore.h"
#include "app/notebase/NoteBaseTables.h"
#include "app/notebase/NoteRecordMoves.h"
#include "engine/dataset/KDRFieldCopy.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "platform/WideText.h"

namespace qbx {
namespace {

// The fields of "data" a note's record takes over from the imported one,
// besides "Idx", "Level" and "Tag", which an import gives anew.
const char* const kCopiedDataFields[] = {"Pic", "Name", "Exp", "Type", "CP", "SP", "FName", "FSize", "FStyle",
                                         "FColor", "Time", "BColor", "Att", "Pwd", "Data"};
const char* const kAttachFields[] = {"Idx", "Owner", "FName", "Size", "Attrib", "Date", "DateAdd", "Note", "Data"};
const char* const kIconsFields[] = {"Idx", "Img"};

bool SameFile(const std::string& A, const std::string& B) {
  std::error_code error;
  return std::filesystem::equivalent(A, B, error) && !error;
}

void SetIfPresent(kdr::TKDRTable& Table, const char* Name, int32_t Value) {
  if (plat::TField* f = Table.FindField(Name)) f->SetAsInteger(Value);
}

void SetIfPresent(kdr::TKDRTable& Table, const char* Name, bool Value) {
  if (plat::TField* f = Table.FindField(Name)) f->SetAsBoolean(Value);
}

// Copies each field of Names that both tables have from Source's current
// record into the record Dest is inserting.
template <size_t N>
void CopyFields(kdr::TKDRTable& Source, kdr::TKDRTable& Dest, const char* const (&Names)[N]) {
  for (const char* name : Names) {
    plat::TField* from = Source.FindField(name);
    plat::TField* to = Dest.FindField(name);
    if (from && to) kdr::KDRCopyTFieldValue(*from, *to);
  }
}

// The import database on one file and a table component on it, closed
// again however the import ends.
class TImportSource {
public:
  explicit TImportSource(const std::string& FileName) {
    FDatabase.SetDatabaseName(ImportDatabaseName);
    FDatabase.SetSessionName("Default");
    FDatabase.SetDatabaseFileName(FileName);
    FDatabase.SetDisableTempFiles(true);
    FDatabase.SetMultiUser(false);
    FDatabase.SetSilentMode(true);
    // A protected base is never opened: no password is asked for.
    FDatabase.OnPassword = [this](plat::TComponent*, std::string&, bool& Continue) {
      FPasswordAsked = true;
      Continue = false;
    };
    FTable.SetSessionName("Default");
    FTable.SetDatabaseName(ImportDatabaseName);
  }
  ~TImportSource() {
    try {
      FTable.Close();
      FDatabase.Close();
    } catch (const std::exception&) {
    }
  }
  TImportSource(const TImportSource&) = delete;
  TImportSource& operator=(const TImportSource&) = delete;

  // Opens the database and "data" on "Primary"; false when that fails or
  // the file asked for a password.
  bool OpenData() {
    try {
      FDatabase.Open();
      if (FPasswordAsked) return false;
      FTable.SetTableName("data");
      FTable.SetIndexName("Primary");
      FTable.Open();
    } catch (const std::exception&) {
      return false;
    }
    return !FPasswordAsked && FTable.GetActive();
  }

  // Reopens the table component on Name in index "Primary"; false when the
  // imported base has no such table or it cannot be opened.
  bool OpenTable(const char* Name) {
    FTable.Close();
    if (!FDatabase.TableExists(Name)) return false;
    FTable.SetTableName(Name);
    FTable.SetIndexName("Primary");
    FTable.Open();
    return FTable.GetActive();
  }

  kdr::TKDRTable& Table() { return FTable; }

private:
  kdr::TKDRDatabase FDatabase;
  kdr::TKDRTable FTable;
  bool FPasswordAsked = false;
};

// Appends the imported notes after the new top note (Notes.Rows[0]).
void AppendNotes(kdr::TKDRTable& Source, kdr::TKDRTable& Data, int32_t N, int32_t T, double Time, int32_t& MaxTag,
                 TImportedNotes& Notes) {
  plat::TField* tag = Source.FindField("Tag");
  // The last note appended at each level of the new branch: the parent of
  // a note of level L is the last one of level L - 1, else the new note.
  std::vector<int32_t> path{-1, 0};
  for (Source.First(); !Source.GetEOF(); Source.Next()) {
    const int32_t level = std::max(2, Source.FieldByName("Level")->GetAsInteger() + 1);
    const int32_t position = Source.FieldByName("Idx")->GetAsInteger() + N + 1;
    // A base without stable numbers, or a note that has none, gets the
    // next free one: the imported number 0 would be the new note's own.
    int32_t stable = 0;
    if (tag && !tag->IsNull() && tag->GetAsInteger() > 0) {
      stable = tag->GetAsInteger() + T;
      MaxTag = std::max(MaxTag, stable);
    } else {
      stable = ++MaxTag;
    }
    Data.Append();
    PostOrCancel(Data, [&](kdr::TKDRTable& D) {
      CopyFields(Source, D, kCopiedDataFields);
      D.FieldByName("Idx")->SetAsInteger(position);
      D.FieldByName("Level")->SetAsInteger(level);
      SetIfPresent(D, "Tag", stable);
      if (!Source.FindField("Time"))
        if (plat::TField* t = D.FindField("Time")) t->SetAsDateTime(Time);
      if (!Source.FindField("BColor")) SetIfPresent(D, "BColor", clNone);
      if (!Source.FindField("Att")) SetIfPresent(D, "Att", false);
      if (!Source.FindField("Pwd")) SetIfPresent(D, "Pwd", false);
    });
    TNoteRow row = ReadNoteRow(Data);
    row.Idx = position;
    row.Level = level;
    row.Tag = stable;
    const size_t depth = static_cast<size_t>(level);
    const int32_t parent = depth - 1 < path.size() ? path[depth - 1] : 0;
    const int32_t self = static_cast<int32_t>(Notes.Rows.size());
    Notes.Rows.push_back(std::move(row));
    Notes.Parents.push_back(parent);
    path.resize(std::min(path.size(), depth));
    path.resize(depth + 1, 0);
    path[depth] = self;
  }
}

// Appends the records of the imported table Name to Dest, their "Idx"
// raised past Dest's largest and, with OwnerShift, "Owner" raised by it.
template <size_t N>
void AppendSupportRecords(TImportSource& Source, const char* Name, kdr::TKDRTable& Dest,
                          const char* const (&Fields)[N], const int32_t* OwnerShift) {
  if (!Source.OpenTable(Name)) return;
  kdr::TKDRTable& from = Source.Table();
  const int32_t shift = MaxFieldValue(Dest, "Idx");
  TCursorReturn back(Dest);
  for (from.First(); !from.GetEOF(); from.Next()) {
    Dest.Append();
    PostOrCancel(Dest, [&](kdr::TKDRTable& D) {
      CopyFields(from, D, Fields);
      D.FieldByName("Idx")->SetAsInteger(from.FieldByName("Idx")->GetAsInteger() + shift);
      if (OwnerShift) D.FieldByName("Owner")->SetAsInteger(from.FieldByName("Owner")->GetAsInteger() + *OwnerShift);
    });
  }
}

}  // namespace

bool ImportNoteBase(const TNoteBaseComponents& Base, const std::string& FileName, const TImportTopNote& Top,
                    int32_t& MaxTag, TImportedNotes& Notes) {
  Notes = {};
  // Reading the open base while appending to it would never end.
  if (SameFile(FileName, Base.Database->GetDatabaseFileName())) return false;
  TImportSource source(FileName);
  if (!source.OpenData()) return false;

  kdr::TKDRTable& data = *Base.Data;
  const int32_t n = data.GetRecordCount();
  TCursorReturn back(data);

  TNoteRow top;
  top.Idx = n + 1;
  top.Level = 1;
  top.Pic = 0;
  top.Name = Top.Caption;
  top.Exp = true;
  top.FName = Top.Font.Name;
  top.FSize = Top.Font.Size;
  top.FStyle = Top.Font.Style;
  top.FColor = Top.Font.Color;
  top.BColor = clNone;
  const int32_t t = MaxTag + 1;
  top.Tag = t;
  TNewNoteRecord record;
  record.Idx = top.Idx;
  record.Level = top.Level;
  record.Pic = top.Pic;
  record.Name = top.Name;
  record.Time = Top.Time;
  record.Font = Top.Font;
  record.Tag = top.Tag;
  record.Exp = true;
  InsertNoteRecord(Base, record);
  MaxTag = t;
  Notes.Rows.push_back(top);
  Notes.Parents.push_back(-1);

  AppendNotes(source.Table(), data, n, t, Top.Time, MaxTag, Notes);

  // The notes stay imported whatever becomes of their attachments and icons.
  try {
    if (Base.Attach) {
      if (!Base.Database->TableExists("attach")) CreateAttachTable(Base, false);
      if (Base.Attach->GetActive()) AppendSupportRecords(source, "attach", *Base.Attach, kAttachFields, &t);
    }
  } catch (const std::exception&) {
  }
  try {
    if (Base.Icons) {
      if (!Base.Database->TableExists("icons")) CreateIconsTable(Base, false);
      if (Base.Icons->GetActive()) AppendSupportRecords(source, "icons", *Base.Icons, kIconsFields, nullptr);
    }
  } catch (const std::exception&) {
  }
  return true;
}

}  // namespace qbx
