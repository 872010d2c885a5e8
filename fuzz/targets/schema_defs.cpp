// Fuzz target: the stream forms of the schema definitions (index definition,
// index column, NOT NULL, UNIQUE and PRIMARY KEY constraints) loaded from
// arbitrary bytes. A load either works or raises an engine error; what loads
// must save again byte for byte as it was read, and load once more to the
// same definition.
//
// Input layout:
//   0   1  kind, taken modulo the number of kinds (kKinds below)
//   1   .. the stream form
#include <functional>
#include <memory>

#include "FuzzTarget.h"
#include "engine/codecs/KDRCompressionStreams.h"
#include "engine/foundation/KDRBaseDefs.h"

using namespace kdr;
using qbxfuzz::Bytes;
using qbxfuzz::Check;
using qbxfuzz::EngineAccepts;

namespace {

// One kind of definition: how to make an empty one, load and save it.
struct TKind {
  const char* Name;
  std::function<std::shared_ptr<void>()> Make;
  std::function<void(void*, plat::TStream&)> Load;
  std::function<void(const void*, plat::TStream&)> Save;
};

template <class T>
TKind KindOf(const char* Name) {
  return {Name, [] { return std::static_pointer_cast<void>(std::make_shared<T>()); },
          [](void* d, plat::TStream& s) { static_cast<T*>(d)->LoadFromStream(s); },
          [](const void* d, plat::TStream& s) { static_cast<const T*>(d)->SaveToStream(s); }};
}

const std::vector<TKind>& Kinds() {
  static const std::vector<TKind> kinds = {
      KindOf<TKDRIndexDef>("index"),
      KindOf<TKDRIndexColumn>("index-column"),
      KindOf<TKDRConstraintDefNotNull>("not-null"),
      KindOf<TKDRConstraintDefUnique>("unique"),
      KindOf<TKDRConstraintDefPrimary>("primary-key"),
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
}
