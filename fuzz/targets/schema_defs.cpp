// Fuzz target: the stream forms of the schema definitions (field, index,
// index column, NOT NULL, CHECK, UNIQUE and PRIMARY KEY) and of the three
// definition lists loaded from arbitrary bytes. A load either works or raises
// an engine error; what loads must save byte for byte as it was read, and
// load again to a definition that saves the same. A loaded list copied with
// Assign saves a form of the same length (a copied value's null byte becomes
// 255 whatever non-zero byte it was), whose own copy saves the same again.
//
// Input layout:
//   0   1  kind, taken modulo the number of kinds (kKinds below)
//   1   .. the stream form
#include <functional>
#include <memory>

#include "FuzzTarget.h"
#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRBaseDefLists.h"
#include "engine/foundation/KDRBaseDefs.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::Check;
using qbxfuzz::EngineAccepts;

namespace {

// One kind of definition: how to make an empty one, load, save and copy it.
struct TKind {
  const char* Name;
  std::function<std::shared_ptr<void>()> Make;
  std::function<void(void*, plat::TStream&)> Load;
  std::function<void(const void*, plat::TStream&)> Save;
  std::function<void(void*, const void*)> Assign;  // empty when the kind has none to check
};

template <class T>
TKind KindOf(const char* Name) {
  return {Name, [] { return std::static_pointer_cast<void>(std::make_shared<T>()); },
          [](void* d, plat::TStream& s) { static_cast<T*>(d)->LoadFromStream(s); },
          [](const void* d, plat::TStream& s) { static_cast<const T*>(d)->SaveToStream(s); }, nullptr};
}

template <class T>
TKind ListKindOf(const char* Name) {
  TKind kind = KindOf<T>(Name);
  kind.Assign = [](void* d, const void* s) { static_cast<T*>(d)->Assign(*static_cast<const T*>(s)); };
  return kind;
}

// The kinds by number (the input's first byte); new kinds go at the end, so
// that the committed inputs keep their meaning.
const std::vector<TKind>& Kinds() {
  static const std::vector<TKind> kinds = {
      KindOf<TKDRIndexDef>("index"),
      KindOf<TKDRIndexColumn>("index-column"),
      KindOf<TKDRConstraintDefNotNull>("not-null"),
      KindOf<TKDRConstraintDefUnique>("unique"),
      KindOf<TKDRConstraintDefPrimary>("primary-key"),
      KindOf<TKDRFieldDef>("field"),
      KindOf<TKDRConstraintDefCheck>("check"),
      ListKindOf<TKDRFieldDefs>("field-list"),
      ListKindOf<TKDRIndexDefs>("index-list"),
      ListKindOf<TKDRConstraintDefs>("constraint-list"),
  };
  return kinds;
}

Bytes StreamBytes(TKDRMemoryStream& s) {
  Bytes b(static_cast<size_t>(s.GetSize()));
  s.SetPosition(0);
  if (!b.empty()) Check(s.Read(b.data(), static_cast<int32_t>(b.size())) == static_cast<int32_t>(b.size()), "read");
  return b;
}

Bytes Saved(const TKind& Kind, const void* Def) {
  TKDRMemoryStream out;
  Check(EngineAccepts([&] { Kind.Save(Def, out); }), "a loaded definition saves");
  return StreamBytes(out);
}

}  // namespace

QBX_FUZZ_TARGET() {
  if (Size == 0) return 0;
  const TKind& kind = Kinds()[Data[0] % Kinds().size()];
  TKDRMemoryStream in;
  if (Size > 1) in.Write(Data + 1, static_cast<int32_t>(Size - 1));
  in.SetPosition(0);
  std::shared_ptr<void> def = kind.Make();
  if (!EngineAccepts([&] { kind.Load(def.get(), in); })) return 0;
  const int64_t consumed = in.GetPosition();
  Check(consumed >= 0 && consumed <= static_cast<int64_t>(Size - 1), "a load stays within the stream");

  const Bytes first = Saved(kind, def.get());
  Check(first == Bytes(Data + 1, Data + 1 + consumed), "a loaded definition saves as it was read");
  TKDRMemoryStream again;
  again.Write(first.data(), static_cast<int32_t>(first.size()));
  again.SetPosition(0);
  std::shared_ptr<void> copy = kind.Make();
  Check(EngineAccepts([&] { kind.Load(copy.get(), again); }), "a saved definition loads");
  Check(again.GetPosition() == static_cast<int64_t>(first.size()), "a load takes the whole saved form");
  Check(Saved(kind, copy.get()) == first, "loaded again, the definition saves the same");
  if (kind.Assign) {
    std::shared_ptr<void> assigned = kind.Make();
    if (EngineAccepts([&] { kind.Assign(assigned.get(), def.get()); })) {
      const Bytes copied = Saved(kind, assigned.get());
      Check(copied.size() == first.size(), "a copied list saves a form of the same length");
      std::shared_ptr<void> again = kind.Make();
      Check(EngineAccepts([&] { kind.Assign(again.get(), assigned.get()); }), "a copy copies again");
      Check(Saved(kind, again.get()) == copied, "the copy of a copy saves the same");
    }
  }
  return 0;
}

QBX_FUZZ_SEEDS(schema_defs) {
  auto add = [&](const char* Name, uint8_t KindNo, const std::function<void(plat::TStream&)>& Save) {
    TKDRMemoryStream s;
    Save(s);
    qbxfuzz::TFuzzWriter w;
    w.U8(KindNo).Append(StreamBytes(s));
    Seeds.Add(Name, w.Result());
  };
  TKDRIndexDef index;
  index.SetName("IX_NOTES_TITLE");
  index.SetObjectID(17);
  index.SetUnique(true);
  index.SetRootPageNo(42);
  index.AssignByNames({"TITLE", "CREATED", "Größe"}, {"ASC", "DESC", "ASC"}, {"NO_CASE", "", ""});
  index.GetIndexColumn(0)->SetMaxIndexedSize(64);
  add("index-three-columns", 0, [&](plat::TStream& s) { index.SaveToStream(s); });
  TKDRIndexDef empty;
  add("index-empty", 0, [&](plat::TStream& s) { empty.SaveToStream(s); });
  add("index-column", 1, [&](plat::TStream& s) { index.GetIndexColumn(1)->SaveToStream(s); });

  TKDRConstraintDefNotNull notNull;
  notNull.SetName("NN_TITLE");
  notNull.SetObjectID(5);
  notNull.SetNames("TITLE", "NOTES", "MAIN");
  notNull.SetTableSchemaName("MAIN");
  notNull.FTableObjectID = 3;
  notNull.FColumnObjectID = 4;
  add("not-null", 2, [&](plat::TStream& s) { notNull.SaveToStream(s); });

  for (const bool primary : {false, true}) {
    std::unique_ptr<TKDRConstraintDefUnique> unique =
        primary ? std::make_unique<TKDRConstraintDefPrimary>() : std::make_unique<TKDRConstraintDefUnique>();
    unique->SetName(primary ? "PK_NOTES" : "UQ_NOTES_TITLE");
    unique->SetObjectID(primary ? 8 : 9);
    unique->SetTableSchemaName("MAIN");
    unique->SetTableName("NOTES");
    unique->SetIndexName(primary ? "IX_PK" : "IX_NOTES_TITLE");
    unique->FIndexObjectID = 17;
    unique->Columns.push_back({plat::Utf8ToAnsi("ID"), 1});
    if (!primary) unique->Columns.push_back({plat::Utf8ToAnsi("TITLE"), 2});
    add(primary ? "primary-key" : "unique-two-columns", primary ? 4 : 3,
        [&](plat::TStream& s) { unique->SaveToStream(s); });
  }

  // A small schema: three fields (one with a default, one BLOB), its two
  // indexes (one temporary, never stored) and three constraints.
  TKDRFieldDefs fields;
  TKDRFieldDef* id = fields.AddCreated();
  id->SetName("ID");
  id->SetObjectID(1);
  id->SetFieldDefDataType(aftAutoIncInteger, 0);
  TKDRFieldDef* title = fields.AddCreated();
  title->SetName("TITLE");
  title->SetObjectID(2);
  title->SetFieldDefDataType(aftWideString, 40);
  title->GetDefaultValue()->SetAsWideString(u"untitled");
  TKDRFieldDef* body = fields.AddCreated();
  body->SetName("BODY");
  body->SetObjectID(3);
  body->SetFieldDefDataType(aftMemo, 0);
  body->SetBLOBCompressionAlgorithm(acaZLIB);
  body->SetBLOBCompressionMode(6);
  fields.RecalcFieldOffsets();
  add("field-with-default", 5, [&](plat::TStream& s) { title->SaveToStream(s); });
  add("field-blob", 5, [&](plat::TStream& s) { body->SaveToStream(s); });
  add("field-list", 7, [&](plat::TStream& s) { fields.SaveToStream(s); });

  TKDRIndexDefs indexes;
  TKDRIndexDef* key = indexes.AddCreated();
  key->SetName("PK_ID");
  key->SetObjectID(10);
  key->SetPrimary(true);
  key->SetUnique(true);
  key->SetRootPageNo(5);
  key->AssignByNames({"ID"}, {"ASC"}, {""});
  TKDRIndexDef* temporary = indexes.AddCreated();
  temporary->SetName("TMP_TITLE");
  temporary->SetTemporary(true);
  temporary->AssignByNames({"TITLE"}, {""}, {"NO_CASE"});
  add("index-list", 8, [&](plat::TStream& s) { indexes.SaveToStream(s); });

  TKDRConstraintDefs constraints;
  TKDRConstraintDefPrimary* primary = constraints.AddPK();
  primary->SetName("C_PK$ID");
  primary->SetTableName("NOTES");
  primary->SetIndexName("PK_ID");
  primary->FIndexObjectID = 10;
  primary->Columns.push_back({plat::Utf8ToAnsi("ID"), 1});
  constraints.AddNotNull()->SetNames("TITLE", "NOTES", "");
  TKDRConstraintDefCheck* check = constraints.AddCheck();
  check->SetName("CK_ID");
  check->SetNames("ID", "NOTES", "");
  check->GetMinValue()->SetAsInteger(0);
  check->GetMaxValue()->SetAsInteger(1000000);
  add("check", 6, [&](plat::TStream& s) { check->SaveToStream(s); });
  add("constraint-list", 9, [&](plat::TStream& s) { constraints.SaveToStream(s); });
}
