// NoteRecordMoves: each change of the order of "data" as one transaction.
#include "app/notebase/NoteRecordMoves.h"

#include <stdexcept>
#include <string>

#include "app/notebase/NoteBaseTables.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRTable.h"
#include "platform/WideText.h"

namespace qbx {

namespace {

// Runs Change inside a transaction of Base's database. On failure the
// transaction is rolled back and the table reads its records again, so its
// cursor shows what is stored; the failure then passes on.
template <typename F>
void InTransaction(const TNoteBaseComponents& Base, F&& Change) {
  kdr::TKDRDatabase& db = *Base.Database;
  kdr::TKDRTable& data = *Base.Data;
  db.StartTransaction();
  try {
    Change(data);
    db.Commit(true);
  } catch (...) {
    try {
      if (data.GetState() != plat::TDataSetState::dsBrowse) data.Cancel();
    } catch (const std::exception&) {
    }
    try {
      db.Rollback();
    } catch (const std::exception&) {
    }
    try {
      data.Refresh();
    } catch (const std::exception&) {
    }
    throw;
  }
}

// Moves Data (open on "Primary") to the record whose "Idx" is Idx.
void GoToIdx(kdr::TKDRTable& Data, int32_t Idx) {
  if (!Data.FindKey({plat::Variant::FromInteger(Idx)}))
    throw std::runtime_error("no record with \"Idx\" " + std::to_string(Idx));
}

void SetIdx(kdr::TKDRTable& Data, int32_t From, int32_t To) {
  GoToIdx(Data, From);
  EditAndPost(Data, [To](kdr::TKDRTable& T) { T.FieldByName("Idx")->SetAsInteger(To); });
}

// Record k gets Levels[k - 1] where its "Level" differs.
void WriteLevels(kdr::TKDRTable& Data, const std::vector<int32_t>& Levels) {
  if (static_cast<int64_t>(Levels.size()) != Data.GetRecordCount())
    throw std::logic_error("the tree and \"data\" hold different numbers of notes");
  Data.First();
  plat::TField* level = Data.FieldByName("Level");
  for (int32_t wanted : Levels) {
    if (Data.GetEOF()) throw std::runtime_error("\"data\" ended before the tree");
    if (level->IsNull() || level->GetAsInteger() != wanted)
      EditAndPost(Data, [wanted](kdr::TKDRTable& T) { T.FieldByName("Level")->SetAsInteger(wanted); });
    Data.Next();
  }
}

void SetOptional(kdr::TKDRTable& Data, const char* Name, int32_t Value) {
  if (plat::TField* f = Data.FindField(Name)) f->SetAsInteger(Value);
}

void SetOptionalFlag(kdr::TKDRTable& Data, const char* Name, bool Value) {
  if (plat::TField* f = Data.FindField(Name)) f->SetAsBoolean(Value);
}

}  // namespace

void InsertNoteRecord(const TNoteBaseComponents& Base, const TNewNoteRecord& Note) {
  InTransaction(Base, [&](kdr::TKDRTable& Data) {
    // From the last record backwards, so that each moves into a free "Idx".
    Data.Last();
    while (!Data.GetBOF() && Data.GetRecordCount() > 0 && Data.GetRecNo() >= Note.Idx) {
      const int32_t recNo = Data.GetRecNo();
      EditAndPost(Data, [](kdr::TKDRTable& T) {
        plat::TField* idx = T.FieldByName("Idx");
        idx->SetAsInteger(idx->GetAsInteger() + 1);
      });
      if (recNo <= 1) break;
      Data.SetRecNo(recNo - 1);
    }
    Data.Insert();
    try {
      Data.FieldByName("Idx")->SetAsInteger(Note.Idx);
      Data.FieldByName("Level")->SetAsInteger(Note.Level);
      SetOptional(Data, "Pic", Note.Pic);
      Data.FieldByName("Name")->SetAsWideString(plat::Utf8ToWide(Note.Name));
      SetOptionalFlag(Data, "Exp", Note.Exp);
      SetOptional(Data, "Type", 1);
      if (plat::TField* t = Data.FindField("Time")) t->SetAsDateTime(Note.Time);
      SetOptional(Data, "CP", 0);
      SetOptional(Data, "SP", 0);
      if (plat::TField* f = Data.FindField("FName")) f->SetAsString(Note.Font.Name);
      SetOptional(Data, "FSize", Note.Font.Size);
      SetOptional(Data, "FStyle", Note.Font.Style);
      SetOptional(Data, "FColor", Note.Font.Color);
      SetOptional(Data, "BColor", clNone);
      SetOptional(Data, "Tag", Note.Tag);
      SetOptionalFlag(Data, "Att", false);
      SetOptionalFlag(Data, "Pwd", false);
      Data.Post();
    } catch (...) {
      Data.Cancel();
      throw;
    }
  });
}

void DeleteNoteRecords(const TNoteBaseComponents& Base, int32_t P, int32_t E) {
  if (P < 1 || E < P)
    throw std::out_of_range("no notes at positions " + std::to_string(P) + " to " + std::to_string(E));
  InTransaction(Base, [&](kdr::TKDRTable& Data) {
    std::vector<int32_t> owners;
    for (int32_t k = P; k <= E; ++k) {
      GoToIdx(Data, k);
      const plat::TField* tag = Data.FindField("Tag");
      const plat::TField* att = Data.FindField("Att");
      if (tag && !tag->IsNull() && att && !att->IsNull() && att->GetAsBoolean()) owners.push_back(tag->GetAsInteger());
      Data.Delete();
    }
    kdr::TKDRTable* attach = Base.Attach;
    if (attach && attach->GetActive()) {
      for (int32_t owner : owners)
        while (attach->Locate("Owner", plat::Variant::FromInteger(owner), 0)) attach->Delete();
    }
    // The records after the gap, from the lowest up, each into a free "Idx".
    const int32_t count = E - P + 1;
    for (bool more = Data.FindKey({plat::Variant::FromInteger(E + 1)}); more;) {
      const int32_t idx = Data.FieldByName("Idx")->GetAsInteger();
      SetIdx(Data, idx, idx - count);
      more = Data.FindKey({plat::Variant::FromInteger(idx + 1)});
    }
  });
}

void MoveNoteRecords(const TNoteBaseComponents& Base, int32_t P, int32_t E, int32_t Q,
                     const std::vector<int32_t>& Levels) {
  InTransaction(Base, [&](kdr::TKDRTable& Data) {
    const int32_t count = E - P + 1;
    // The branch out of the way, then the notes between into its room, then
    // the branch into theirs.
    for (int32_t k = P; k <= E; ++k) SetIdx(Data, k, -k);
    if (Q < P) {
      for (int32_t k = P - 1; k >= Q; --k) SetIdx(Data, k, k + count);
    } else {
      for (int32_t k = E + 1; k <= Q + (E - P); ++k) SetIdx(Data, k, k - count);
    }
    for (int32_t k = P; k <= E; ++k) SetIdx(Data, -k, Q + (k - P));
    WriteLevels(Data, Levels);
  });
}

}  // namespace qbx
