// NoteBaseTables: reading the tree's records and the base state through the
// table component, and the note switch's reads and writes of a note's record.
#include "app/notebase/NoteBaseTables.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "app/notebase/DurableWrite.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "platform/DateTime.h"
#include "platform/WideText.h"

namespace qbx {

namespace {

// The fields of "data" the tree reads, looked up once.
struct TDataFields {
  // Only Idx and Level are looked up with FieldByName; the others use FindField and may be null,
  // so every read of them has to allow for that.
  explicit TDataFields(kdr::TKDRTable& Data)
      : Idx(Data.FieldByName("Idx")), Level(Data.FieldByName("Level")), Pic(Data.FindField("Pic")),
        Name(Data.FindField("Name")), Exp(Data.FindField("Exp")), FName(Data.FindField("FName")),
        FSize(Data.FindField("FSize")), FStyle(Data.FindField("FStyle")), FColor(Data.FindField("FColor")),
        BColor(Data.FindField("BColor")), Tag(Data.FindField("Tag")) {}

  // A missing field and a null value both give Otherwise, so callers cannot tell them apart. Being
  // static, it also serves ReadBaseState and the tag check, which need no full lookup.
  static int32_t Int(const plat::TField* F, int32_t Otherwise) {
    return F && !F->IsNull() ? F->GetAsInteger() : Otherwise;
  }

  // The field pointers stay the same while the table moves, so each call reads whichever record is
  // current at that moment.
  TNoteRow Row() const {
    TNoteRow r;
    r.Idx = Int(Idx, 0);
    r.Level = Int(Level, 1);
    r.Pic = Int(Pic, 0);
    if (Name) r.Name = plat::WideToUtf8(Name->GetAsWideString());
    r.Exp = Exp && !Exp->IsNull() && Exp->GetAsBoolean();
    if (FName && !FName->IsNull()) r.FName = FName->GetAsString();
    // The row's own initial size is the fallback, so the default font size is kept in TNoteRow
    // alone.
    r.FSize = Int(FSize, r.FSize);
    r.FStyle = Int(FStyle, 0);
    r.FColor = Int(FColor, 0);
    // The fallback is clNone, not 0, because 0 is itself a colour value; a base without the field
    // must show no cell background.
    r.BColor = Int(BColor, clNone);
    r.Tag = Int(Tag, 0);
    return r;
  }

  plat::TField *Idx, *Level, *Pic, *Name, *Exp, *FName, *FSize, *FStyle, *FColor, *BColor, *Tag;
};

}  // namespace

// The position is taken here, so the object has to be made before the first move it is meant to
// undo.
TCursorReturn::TCursorReturn(kdr::TKDRTable& Table) : FTable(Table), FRecNo(Table.GetRecNo()) {}

TCursorReturn::~TCursorReturn() {
  try {
    // A position of 0 or less names no record to return to. Exceptions stop here because one
    // leaving a destructor would end the program, and this often runs while another is unwinding.
    if (FRecNo > 0 && FTable.GetRecNo() != FRecNo) FTable.SetRecNo(FRecNo);
  } catch (const std::exception&) {
  }
}

// Positions count from 1. With three notes, 0 and 4 both raise before the cursor has moved.
void GoToNote(kdr::TKDRTable& Data, int32_t Position) {
  if (Position < 1 || Position > Data.GetRecordCount())
    throw std::out_of_range("no note at position " + std::to_string(Position));
  if (Data.GetRecNo() != Position) Data.SetRecNo(Position);
  // The position is read back because the callers go on to read or edit the current record;
  // landing elsewhere would touch another note.
  if (Data.GetRecNo() != Position) throw std::out_of_range("no note at position " + std::to_string(Position));
}

// The lambda's call operator is const, so the started flag lives behind a pointer; copies of the
// reader therefore share one pass. Nothing moves until the first call.
TNoteRowReader DataTableRows(kdr::TKDRTable& Data) {
  auto fields = std::make_shared<TDataFields>(Data);
  auto started = std::make_shared<bool>(false);
  return [&Data, fields, started](TNoteRow& Row) {
    if (!*started) {
      *started = true;
      Data.First();
    } else {
      Data.Next();
    }
    // The end is tested after the move: over three records, calls one to three return true and the
    // fourth returns false, leaving Row as it was.
    if (Data.GetEOF()) return false;
    Row = fields->Row();
    return true;
  };
}

// Looks up all the fields for a single record; a pass over many records goes through
// DataTableRows, which does so once.
TNoteRow ReadNoteRow(kdr::TKDRTable& Data) { return TDataFields(Data).Row(); }

TBaseState ReadBaseState(kdr::TKDRTable& Config) {
  TBaseState state;
  Config.First();
  // Config is left on its first record, or at the end when empty, since no TCursorReturn is used
  // here.
  if (Config.GetEOF()) return state;
  state.RecNo = TDataFields::Int(Config.FindField("RecNo"), 0);
  state.Splitter = TDataFields::Int(Config.FindField("Splitter"), 0);
  const plat::TField* readOnly = Config.FindField("ReadOnly");
  state.ReadOnly = readOnly && !readOnly->IsNull() && readOnly->GetAsBoolean();
  return state;
}

int32_t FindTagPosition(kdr::TKDRTable& Data, int32_t Tag) {
  // 0 is also what a missing or null "Tag" reads as, so it can identify no note.
  if (Tag == 0 || !Data.FindField("Tag")) return 0;
  // Back to the record the table stood on, however the search ends.
  TCursorReturn restore(Data);
  if (!Data.Locate("Tag", plat::Variant::FromInteger(Tag), 0)) return 0;
  // The result is evaluated before restore is destroyed, so the found position is returned even
  // though the cursor then moves back.
  return Data.GetRecNo();
}

namespace {

// Moves Data to the record at Position and checks that it is the note of
// stable number Tag.
void GoToOwnNote(kdr::TKDRTable& Data, int32_t Position, int32_t Tag) {
  GoToNote(Data, Position);
  // In a base without "Tag" each record reads as 0 here, so any other expected number is refused.
  if (TDataFields::Int(Data.FindField("Tag"), 0) != Tag)
    throw std::runtime_error("the record at position " + std::to_string(Position) + " is another note's");
}

}  // namespace

void WriteNoteStyle(kdr::TKDRTable& Data, int32_t Position, int32_t Tag, const TNoteItemStyle& Style) {
  // Made before the tag check, so a refusal returns the cursor too. When the edit fails,
  // EditAndPost cancels it first and only then does this move the table.
  TCursorReturn restore(Data);
  GoToOwnNote(Data, Position, Tag);
  EditAndPost(Data, [&](kdr::TKDRTable& T) {
    T.FieldByName("Name")->SetAsWideString(plat::Utf8ToWide(Style.Caption));
    T.FieldByName("Pic")->SetAsInteger(Style.Image);
    T.FieldByName("FColor")->SetAsInteger(Style.TextColor);
    // The only field here that may be absent; without it the background colour is not stored and
    // the rest still is.
    if (plat::TField* back = T.FindField("BColor")) back->SetAsInteger(Style.CellBackColor);
    T.FieldByName("FName")->SetAsString(Style.FontName);
    T.FieldByName("FSize")->SetAsInteger(Style.FontSize);
    // Keeps the low four bits and drops the others: 0x13 is stored as 0x3.
    T.FieldByName("FStyle")->SetAsInteger(static_cast<int32_t>(Style.FontStyle & 0xF));
  });
}

void WriteNoteFont(kdr::TKDRTable& Data, int32_t Position, int32_t Tag, const TTreeFont& Font) {
  TCursorReturn restore(Data);
  GoToOwnNote(Data, Position, Tag);
  EditAndPost(Data, [&](kdr::TKDRTable& T) {
    T.FieldByName("FColor")->SetAsInteger(Font.Color);
    T.FieldByName("FName")->SetAsString(Font.Name);
    T.FieldByName("FSize")->SetAsInteger(Font.Size);
    T.FieldByName("FStyle")->SetAsInteger(Font.Style & 0xF);
  });
}

std::string ReadNoteName(kdr::TKDRTable& Data, int32_t Position) {
  TCursorReturn restore(Data);
  GoToNote(Data, Position);
  return plat::WideToUtf8(Data.FieldByName("Name")->GetAsWideString());
}

std::vector<uint8_t> ReadNoteBody(kdr::TKDRTable& Data) {
  auto stream = Data.CreateBlobStream(Data.FieldByName("Data"), plat::TBlobStreamMode::bmRead);
  const int64_t size = stream->GetSize();
  // Checked before the buffer is allocated, and because Read takes its count as an int32_t.
  if (size < 0 || size > INT32_MAX) throw std::length_error("note body too large");
  std::vector<uint8_t> body(static_cast<size_t>(size));
  // An empty body skips the read, as data() of an empty vector may be null; 0 then equals size and
  // the check below passes.
  const int32_t read = size > 0 ? stream->Read(body.data(), static_cast<int32_t>(size)) : 0;
  if (read != size) throw std::runtime_error("note body read short");
  return body;
}

TNoteRow ReadNoteRowAndBody(kdr::TKDRTable& Data, int32_t Position, std::vector<uint8_t>& Body) {
  TCursorReturn restore(Data);
  GoToNote(Data, Position);
  TNoteRow row = TDataFields(Data).Row();
  // If the read raises, the assignment never happens and the caller's Body keeps its old content.
  Body = ReadNoteBody(Data);
  return row;
}

bool TTableNoteRecords::BaseFileExists() const {
  std::error_code ec;
  // With an error code the call does not throw; a path that cannot be queried counts as not
  // existing.
  return std::filesystem::exists(FBase.Database->GetDatabaseFileName(), ec);
}

TNoteRecords::TNote TTableNoteRecords::ReadNote(int32_t Position) {
  kdr::TKDRTable& data = *FBase.Data;
  // No TCursorReturn here: the note read is meant to stay current.
  GoToNote(data, Position);
  TNote note;
  note.Tag = TDataFields::Int(data.FindField("Tag"), 0);
  note.CP = TDataFields::Int(data.FindField("CP"), 0);
  note.SP = TDataFields::Int(data.FindField("SP"), 0);
  const plat::TField* att = data.FindField("Att");
  note.Att = att && !att->IsNull() && att->GetAsBoolean();
  note.Data = ReadNoteBody(data);
  return note;
}

template <typename F>
void TTableNoteRecords::EditNote(int32_t Position, int32_t Tag, F&& Change) {
  kdr::TKDRTable& data = *FBase.Data;
  TCursorReturn restore(data);
  GoToOwnNote(data, Position, Tag);
  EditAndPost(data, std::forward<F>(Change));
}

void TTableNoteRecords::WriteCaret(int32_t Position, int32_t Tag, int32_t CP, int32_t SP) {
  // Both values go into one edit, so they are posted or cancelled together.
  EditNote(Position, Tag, [&](kdr::TKDRTable& Data) {
    Data.FieldByName("CP")->SetAsInteger(CP);
    Data.FieldByName("SP")->SetAsInteger(SP);
  });
}

void TTableNoteRecords::WriteData(int32_t Position, int32_t Tag, const std::vector<uint8_t>& Body) {
  // Checked before EditNote, so an oversized body starts no edit.
  if (Body.size() > INT32_MAX) throw std::length_error("note body too large");
  EditNote(Position, Tag, [&](kdr::TKDRTable& Data) {
    // The stream is destroyed when the lambda returns, before PostOrCancel calls Post. A short
    // write raises instead, which cancels the edit.
    auto stream = Data.CreateBlobStream(Data.FieldByName("Data"), plat::TBlobStreamMode::bmWrite);
    const auto size = static_cast<int32_t>(Body.size());
    if (size > 0 && stream->Write(Body.data(), size) != size) throw std::runtime_error("note body written short");
  });
}

// The qualification is needed: inside the class the plain name finds this one-parameter member and
// hides the free function.
void TTableNoteRecords::WriteDurably(const std::function<void()>& Writes) { qbx::WriteDurably(*FBase.Database, Writes); }

int32_t TTableNoteRecords::FindTag(int32_t Tag) { return FindTagPosition(*FBase.Data, Tag); }

void TTableNoteRecords::WriteExpanded(int32_t Position, int32_t Tag, bool Expanded) {
  EditNote(Position, Tag, [&](kdr::TKDRTable& Data) { Data.FieldByName("Exp")->SetAsBoolean(Expanded); });
}

void TTableNoteRecords::WriteBaseState(int32_t RecNo, int32_t Splitter) {
  kdr::TKDRTable& config = *FBase.Config;
  config.First();
  // Unlike ReadBaseState, which answers an empty table with defaults, the write has no record to
  // edit and raises.
  if (config.GetEOF()) throw std::runtime_error("\"config\" has no record");
  EditAndPost(config, [&](kdr::TKDRTable& Config) {
    Config.FieldByName("RecNo")->SetAsInteger(RecNo);
    Config.FieldByName("Modified")->SetAsDateTime(plat::Now());
    Config.FieldByName("Splitter")->SetAsInteger(Splitter);
  });
}

}  // namespace qbx
