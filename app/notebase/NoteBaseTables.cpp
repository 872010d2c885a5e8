// NoteBaseTables: reading the tree's records and the base state through the
// table component.
#include "app/notebase/NoteBaseTables.h"

#include <memory>

#include "engine/dataset/KDRTable.h"
#include "platform/WideText.h"

namespace qbx {

namespace {

// The fields of "data" the tree reads, looked up once.
struct TDataFields {
  explicit TDataFields(kdr::TKDRTable& Data)
      : Idx(Data.FieldByName("Idx")), Level(Data.FieldByName("Level")), Pic(Data.FindField("Pic")),
        Name(Data.FindField("Name")), Exp(Data.FindField("Exp")), FName(Data.FindField("FName")),
        FSize(Data.FindField("FSize")), FStyle(Data.FindField("FStyle")), FColor(Data.FindField("FColor")),
        BColor(Data.FindField("BColor")), Tag(Data.FindField("Tag")) {}

  static int32_t Int(const plat::TField* F, int32_t Otherwise) {
    return F && !F->IsNull() ? F->GetAsInteger() : Otherwise;
  }

  TNoteRow Row() const {
    TNoteRow r;
    r.Idx = Int(Idx, 0);
    r.Level = Int(Level, 1);
    r.Pic = Int(Pic, 0);
    if (Name) r.Name = plat::WideToUtf8(Name->GetAsWideString());
    r.Exp = Exp && !Exp->IsNull() && Exp->GetAsBoolean();
    if (FName && !FName->IsNull()) r.FName = FName->GetAsString();
    r.FSize = Int(FSize, r.FSize);
    r.FStyle = Int(FStyle, 0);
    r.FColor = Int(FColor, 0);
    r.BColor = Int(BColor, clNone);
    r.Tag = Int(Tag, 0);
    return r;
  }

  plat::TField *Idx, *Level, *Pic, *Name, *Exp, *FName, *FSize, *FStyle, *FColor, *BColor, *Tag;
};

}  // namespace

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
    if (Data.GetEOF()) return false;
    Row = fields->Row();
    return true;
  };
}

TBaseState ReadBaseState(kdr::TKDRTable& Config) {
  TBaseState state;
  Config.First();
  if (Config.GetEOF()) return state;
  state.RecNo = TDataFields::Int(Config.FindField("RecNo"), 0);
  state.Splitter = TDataFields::Int(Config.FindField("Splitter"), 0);
  const plat::TField* readOnly = Config.FindField("ReadOnly");
  state.ReadOnly = readOnly && !readOnly->IsNull() && readOnly->GetAsBoolean();
  return state;
}

int32_t FindTagPosition(kdr::TKDRTable& Data, int32_t Tag) {
  if (Tag == 0 || !Data.FindField("Tag")) return 0;
  const int32_t back = Data.GetRecNo();
  // Back to the record the table stood on, however the search ends.
  struct TReturn {
    kdr::TKDRTable& Data;
    int32_t RecNo;
    ~TReturn() {
      try {
        if (RecNo > 0 && Data.GetRecNo() != RecNo) Data.SetRecNo(RecNo);
      } catch (const std::exception&) {
      }
    }
  } restore{Data, back};
  if (!Data.Locate("Tag", plat::Variant::FromInteger(Tag), 0)) return 0;
  return Data.GetRecNo();
}

}  // namespace qbx
