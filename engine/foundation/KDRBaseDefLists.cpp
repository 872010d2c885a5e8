// The definition lists: lookups, copying, record layout and the list streams
// (layouts in KDRBaseDefLists.h).
#include "engine/foundation/KDRBaseDefLists.h"

#include <limits>
#include <string>
#include <unordered_set>

#include "engine/foundation/KDRBaseConditions.h"
#include "engine/foundation/KDRBaseStreamIO.h"
#include "engine/foundation/KDRExcept.h"
#include "platform/SysUtils.h"

namespace kdr {

using namespace defio;

// --- TKDRMetaObjectDefs ------------------------------------------------------

TKDRMetaObjectDefs::TKDRMetaObjectDefs() = default;
// Empties the vector directly rather than through Clear: a virtual call made in a base destructor
// no longer reaches a descendant's override.
TKDRMetaObjectDefs::~TKDRMetaObjectDefs() { FDefsList.clear(); }

// Accepts 0 to count - 1, so on an empty list it refuses every index. Insert does its own check
// because it also allows the position just past the end.
void TKDRMetaObjectDefs::CheckIndex(int32_t Index) const {
  if (Index < 0 || Index >= static_cast<int32_t>(FDefsList.size()))
    throw plat::EListError(plat::Format("List index out of bounds (%d)", {Index}));
}

// The virtual AcceptsItem decides. The base accepts anything, nil included, while the typed lists
// refuse nil and foreign classes. Their getters cast with static_cast and no further test, so
// every path that stores a definition has to pass through here first.
void TKDRMetaObjectDefs::CheckItem(const TKDRMetaObjectDef* Item) const {
  if (!AcceptsItem(Item)) throw plat::EInvalidCast(Item ? "Invalid class typecast" : "Nil definition refused");
}

int32_t TKDRMetaObjectDefs::GetCount() const { return static_cast<int32_t>(FDefsList.size()); }

// The check comes before the push, so a refused item leaves the list unchanged and is freed with
// the argument.
int32_t TKDRMetaObjectDefs::InternalAdd(std::unique_ptr<TKDRMetaObjectDef> Item) {
  CheckItem(Item.get());
  FDefsList.push_back(std::move(Item));
  return static_cast<int32_t>(FDefsList.size()) - 1;
}

TKDRMetaObjectDef* TKDRMetaObjectDefs::InternalAddCreated() {
  throw EKDRException(30339, "The method '%s' not overrided in class '%s'", {"InternalAddCreated", ClassName()});
}

// The old contents go first, so a load that fails leaves none of them behind. Descendants loop up
// to FLoadedItemCount, which is why an implausible count has to be stopped here, before any item
// is read.
void TKDRMetaObjectDefs::LoadFromStream(plat::TStream& Stream) {
  Clear();
  FLoadedItemCount = ReadInt32(Stream, 10159);
  // Every stored definition takes at least one byte.
  if (FLoadedItemCount < 0 || FLoadedItemCount > RemainingBytes(Stream))
    throw EKDRException(10159, "Damaged definition list: invalid definition count %d", {FLoadedItemCount});
}

void TKDRMetaObjectDefs::SaveToStream(plat::TStream& Stream) const { WriteInt32(Stream, GetCount(), 10158); }

// Builds the copies through the virtual InternalAddCreated, so the class of this list, not that of
// Source, decides what is created. A failure midway keeps the copies made so far: names A, B, a
// leave A and B in the list and then throw on the third.
void TKDRMetaObjectDefs::Assign(const TKDRMetaObjectDefs& Source) {
  // Without this test, Clear would destroy the very definitions about to be copied.
  if (&Source == this) return;
  Clear();
  // The names taken so far, as GetDefNumberByName compares them, so that
  // each name is looked up once instead of against every name before it.
  std::unordered_set<std::u16string> taken;
  taken.reserve(Source.FDefsList.size());
  for (const auto& def : Source.FDefsList) {
    // Empty positions are skipped, so the copy can be shorter than Source and later definitions
    // can move to lower positions.
    if (!def) continue;
    if (!taken.insert(KDRNameKey(def->GetAnsiName())).second)
      throw EKDRException(10424, "Duplicate field name %s", {def->GetName()});
    // The new definition is already in the list when it is filled; if its Assign throws, it stays
    // there partly filled.
    InternalAddCreated()->Assign(*def);
  }
}

// Later definitions move down by one, so positions remembered by a caller go stale. In a field
// list the offsets also keep their old values until RecalcFieldOffsets runs.
void TKDRMetaObjectDefs::Delete(int32_t Index) {
  CheckIndex(Index);
  FDefsList.erase(FDefsList.begin() + Index);
}

void TKDRMetaObjectDefs::Insert(int32_t Index, std::unique_ptr<TKDRMetaObjectDef> MetaObjectDef) {
  if (Index < 0 || Index > static_cast<int32_t>(FDefsList.size()))
    throw plat::EListError(plat::Format("List index out of bounds (%d)", {Index}));
  CheckItem(MetaObjectDef.get());
  FDefsList.insert(FDefsList.begin() + Index, std::move(MetaObjectDef));
}

// NewIndex is the position the definition has afterwards. Moving 0 to 2 in A B C D first gives B C
// D, then B C A D. Moving to the last position works too, since after the erase that index is the
// end of the vector. Equal positions return before the range checks.
void TKDRMetaObjectDefs::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  CheckIndex(CurIndex);
  CheckIndex(NewIndex);
  // Ownership is taken out first, so the erase below destroys only an empty pointer and not the
  // definition.
  std::unique_ptr<TKDRMetaObjectDef> def = std::move(FDefsList[static_cast<size_t>(CurIndex)]);
  FDefsList.erase(FDefsList.begin() + CurIndex);
  FDefsList.insert(FDefsList.begin() + NewIndex, std::move(def));
}

// Removes items one at a time through the virtual Delete, so a descendant that overrides Delete
// sees each removal.
void TKDRMetaObjectDefs::Clear() {
  while (GetCount() > 0) Delete(0);
  FDefsList.clear();
}

// The list keeps ownership. The pointer survives growth and moves within the list, because only
// the owning pointers are shifted, but it dies with Delete, SetDef or Clear on that item.
TKDRMetaObjectDef* TKDRMetaObjectDefs::GetDef(int32_t Index) const {
  CheckIndex(Index);
  return FDefsList[static_cast<size_t>(Index)].get();
}

void TKDRMetaObjectDefs::SetDef(int32_t Index, std::unique_ptr<TKDRMetaObjectDef> Value) {
  CheckIndex(Index);
  CheckItem(Value.get());
  FDefsList[static_cast<size_t>(Index)] = std::move(Value);
}

// A linear search that folds the wanted name once and each stored name as it is reached. Empty
// positions are passed over but still count in the returned index.
int32_t TKDRMetaObjectDefs::GetDefNumberByName(std::string_view Name) const {
  const std::u16string key = KDRNameKey(Name);
  for (size_t i = 0; i < FDefsList.size(); ++i)
    if (FDefsList[i] && KDRNameKey(FDefsList[i]->GetAnsiName()) == key) return static_cast<int32_t>(i);
  return -1;
}

TKDRMetaObjectDef* TKDRMetaObjectDefs::GetDefByName(std::string_view Name) const {
  const int32_t i = GetDefNumberByName(Name);
  return i == -1 ? nullptr : FDefsList[static_cast<size_t>(i)].get();
}

int32_t TKDRMetaObjectDefs::GetDefNumberByObjectId(int32_t id) const {
  for (size_t i = 0; i < FDefsList.size(); ++i)
    if (FDefsList[i] && FDefsList[i]->GetObjectID() == id) return static_cast<int32_t>(i);
  return -1;
}

TKDRMetaObjectDef* TKDRMetaObjectDefs::GetDefByObjectId(int32_t id) const {
  const int32_t i = GetDefNumberByObjectId(id);
  return i == -1 ? nullptr : FDefsList[static_cast<size_t>(i)].get();
}

// --- TKDRFieldDefs -----------------------------------------------------------

namespace {

// Callers add up in 64 bits and narrow here, so a total past the 32-bit limit is caught instead of
// wrapping: 2147483647 passes, 2147483648 throws.
int32_t CheckedRecordSize(int64_t Size) {
  if (Size > std::numeric_limits<int32_t>::max()) throw plat::EIntOverflow("Integer overflow");
  return static_cast<int32_t>(Size);
}

}  // namespace

// The dynamic_cast accepts descendants of TKDRFieldDef as well, and yields null for nil, which is
// thereby refused.
bool TKDRFieldDefs::AcceptsItem(const TKDRMetaObjectDef* Item) const {
  return dynamic_cast<const TKDRFieldDef*>(Item) != nullptr;
}

TKDRMetaObjectDef* TKDRFieldDefs::InternalAddCreated() {
  auto def = std::make_unique<TKDRFieldDef>();
  // The raw pointer is taken before the move, since def is empty once the list owns the object.
  TKDRFieldDef* result = def.get();
  InternalAdd(std::move(def));
  return result;
}

// Must run again after the list or a data size changes, as the list operations here don't call it.
// Take fields of 4 bytes, a BLOB and 4 bytes: one flag byte, then memory offsets 1, 5, 19 and disk
// offsets 1, 5, 11. A ninth field makes the flags 2 bytes and so shifts every field by one.
void TKDRFieldDefs::RecalcFieldOffsets() {
  const int64_t flags = KDRNullFlagsSize(GetCount());
  int64_t memoryOffset = flags;
  int64_t diskOffset = flags;
  for (int32_t i = 0; i < GetCount(); ++i) {
    TKDRFieldDef* def = GetDef(i);
    def->FMemoryOffset = CheckedRecordSize(memoryOffset);
    def->FDiskOffset = CheckedRecordSize(diskOffset);
    memoryOffset += def->FMemoryDataSize;
    diskOffset += def->FDiskDataSize;
  }
  // The loop checks only where each field starts. These calls check where the last one ends; their
  // results aren't needed, just the exception.
  CheckedRecordSize(memoryOffset);
  CheckedRecordSize(diskOffset);
}

// Sums the sizes rather than reading offsets, so the result is right even before
// RecalcFieldOffsets has run.
int32_t TKDRFieldDefs::GetMemoryRecordBufferSize() const {
  int64_t size = KDRNullFlagsSize(GetCount());
  for (int32_t i = 0; i < GetCount(); ++i) size += GetDef(i)->FMemoryDataSize;
  return CheckedRecordSize(size);
}

int32_t TKDRFieldDefs::GetDiskRecordBufferSize() const {
  int64_t size = KDRNullFlagsSize(GetCount());
  for (int32_t i = 0; i < GetCount(); ++i) size += GetDef(i)->FDiskDataSize;
  return CheckedRecordSize(size);
}

void TKDRFieldDefs::LoadFromStream(plat::TStream& Stream) {
  TKDRMetaObjectDefs::LoadFromStream(Stream);
  for (int32_t i = 0; i < FLoadedItemCount; ++i) {
    // Each definition is read completely before it is added, so a failed read leaves only whole
    // definitions in the list.
    auto def = std::make_unique<TKDRFieldDef>();
    def->LoadFromStream(Stream);
    InternalAdd(std::move(def));
  }
}

void TKDRFieldDefs::SaveToStream(plat::TStream& Stream) const {
  TKDRMetaObjectDefs::SaveToStream(Stream);
  for (int32_t i = 0; i < GetCount(); ++i) GetDef(i)->SaveToStream(Stream);
}

// --- TKDRIndexDefs -----------------------------------------------------------

bool TKDRIndexDefs::AcceptsItem(const TKDRMetaObjectDef* Item) const {
  return dynamic_cast<const TKDRIndexDef*>(Item) != nullptr;
}

TKDRMetaObjectDef* TKDRIndexDefs::InternalAddCreated() {
  auto def = std::make_unique<TKDRIndexDef>();
  TKDRIndexDef* result = def.get();
  InternalAdd(std::move(def));
  return result;
}

TKDRIndexDef* TKDRIndexDefs::GetIndexDef(int32_t Index) const {
  return static_cast<TKDRIndexDef*>(GetDef(Index));
}

void TKDRIndexDefs::SetIndexDef(int32_t Index, std::unique_ptr<TKDRIndexDef> Value) { SetDef(Index, std::move(Value)); }

void TKDRIndexDefs::LoadFromStream(plat::TStream& Stream) {
  TKDRMetaObjectDefs::LoadFromStream(Stream);
  for (int32_t i = 0; i < FLoadedItemCount; ++i) {
    auto def = std::make_unique<TKDRIndexDef>();
    def->LoadFromStream(Stream);
    InternalAdd(std::move(def));
  }
}

// Doesn't call the base, whose count would include temporary indexes. Both passes must apply the
// same test, or the count would disagree with what follows. If the middle one of three is
// temporary, 2 is written and the third index comes back at position 1.
void TKDRIndexDefs::SaveToStream(plat::TStream& Stream) const {
  int32_t stored = 0;
  for (int32_t i = 0; i < GetCount(); ++i)
    if (!GetIndexDef(i)->GetTemporary()) ++stored;
  WriteInt32(Stream, stored, 10343);
  for (int32_t i = 0; i < GetCount(); ++i)
    if (!GetIndexDef(i)->GetTemporary()) GetIndexDef(i)->SaveToStream(Stream);
}

// The request must match the leading columns in order: an index on (A, B, C) serves (A, B) but not
// (B). List order decides between several matches, not closeness of fit. Empty request lists match
// the first index the session may use.
int32_t TKDRIndexDefs::FindIndex(const std::vector<std::string>* FieldNames,
                                 const std::vector<std::string>* AscDescList,
                                 const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                                 const TKDRFieldDefs* FieldDefs) const {
  if (FieldNames == nullptr) throw EKDRException(10389, "Nil pointer occured");
  if (AscDescList == nullptr) throw EKDRException(10390, "Nil pointer occured");
  if (CaseSensitivityList == nullptr) throw EKDRException(10391, "Nil pointer occured");
  const auto count = static_cast<int64_t>(FieldNames->size());
  if (AscDescList->size() != FieldNames->size())
    throw EKDRException(10276, "Error - different list lengths. L1 = %d, L2 = %d",
                        {count, static_cast<int64_t>(AscDescList->size())});
  if (CaseSensitivityList->size() != FieldNames->size())
    throw EKDRException(10277, "Error - different list lengths. L1 = %d, L2 = %d",
                        {count, static_cast<int64_t>(CaseSensitivityList->size())});

  // Worked out once per requested field and kept parallel to FieldNames, so the index loop needn't
  // repeat the lookups.
  std::vector<std::u16string> keys;
  std::vector<bool> isString;
  for (const std::string& name : *FieldNames) {
    keys.push_back(KDRNameKey(name));
    const TKDRFieldDef* field = FieldDefs ? FieldDefs->GetFieldDefByName(name) : nullptr;
    isString.push_back(field != nullptr &&
                       (IsStringFieldType(field->FBaseFieldType) || IsWideStringFieldType(field->FBaseFieldType)));
  }

  for (int32_t i = 0; i < GetCount(); ++i) {
    const TKDRIndexDef* index = GetIndexDef(i);
    // The column count test also keeps the indexing of FIndexColumns below within bounds.
    if (index == nullptr || index->GetColumnCount() < count) continue;
    if (index->GetTemporary() && index->FSessionID != SessionID) continue;
    bool matches = true;
    for (size_t j = 0; matches && j < keys.size(); ++j) {
      const TKDRIndexColumn& column = *index->FIndexColumns[j];
      const std::string& order = (*AscDescList)[j];
      const std::string& sensitivity = (*CaseSensitivityList)[j];
      // Each term rejects one contradiction, so a text such as an empty string rejects nothing.
      // "CASE" is ignored for a non-string field, whereas "NO_CASE" demands a case-insensitive
      // column whatever the field type.
      matches = KDRNameKey(column.FFieldName) == keys[j] && !(order == "ASC" && column.GetDescending()) &&
                !(order == "DESC" && !column.GetDescending()) &&
                !(isString[j] && sensitivity == "CASE" && column.GetCaseInsensitive()) &&
                !(sensitivity == "NO_CASE" && !column.GetCaseInsensitive());
    }
    if (matches) return index->GetObjectID();
  }
  return -1;
}

bool TKDRIndexDefs::IsIndexExists(const std::vector<std::string>* FieldNames,
                                  const std::vector<std::string>* AscDescList,
                                  const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                                  const TKDRFieldDefs* FieldDefs) const {
  return FindIndex(FieldNames, AscDescList, CaseSensitivityList, SessionID, FieldDefs) != -1;
}

void KDRRegisterSchemaIndexDefsAccess() {
  KDRRegisterIndexDefsAccess({
      [](const TKDRIndexDefs* IndexDefs, int32_t IndexID) -> const TKDRIndexDef* {
        // The downcast relies on AcceptsItem having kept other classes out. A nil list or an
        // unknown ID gives nil, which the second routine turns into a column count of 0.
        return IndexDefs ? static_cast<const TKDRIndexDef*>(IndexDefs->GetDefByObjectId(IndexID)) : nullptr;
      },
      [](const TKDRIndexDef* IndexDef) { return IndexDef ? IndexDef->GetColumnCount() : 0; },
  });
}

namespace {
// Initialising this constant performs the registration at start-up; the comma operator discards
// the void result and supplies the value.
const bool SchemaIndexDefsAccessRegistered = (KDRRegisterSchemaIndexDefsAccess(), true);
}  // namespace

// --- TKDRConstraintDefs ------------------------------------------------------

bool TKDRConstraintDefs::AcceptsItem(const TKDRMetaObjectDef* Item) const {
  return dynamic_cast<const TKDRConstraintDef*>(Item) != nullptr;
}

namespace {
// Returns the concrete class, so callers can fill in its own members without a cast, while the
// list holds the ownership.
template <class Def>
Def* AddConstraint(TKDRConstraintDefs& List) {
  auto def = std::make_unique<Def>();
  Def* result = def.get();
  List.InternalAdd(std::move(def));
  return result;
}
}  // namespace

TKDRConstraintDefNotNull* TKDRConstraintDefs::AddNotNull() { return AddConstraint<TKDRConstraintDefNotNull>(*this); }
TKDRConstraintDefCheck* TKDRConstraintDefs::AddCheck() { return AddConstraint<TKDRConstraintDefCheck>(*this); }
TKDRConstraintDefPrimary* TKDRConstraintDefs::AddPK() { return AddConstraint<TKDRConstraintDefPrimary>(*this); }
TKDRConstraintDefUnique* TKDRConstraintDefs::AddUnique() { return AddConstraint<TKDRConstraintDefUnique>(*this); }

namespace {
// A new constraint of the stored type code; nullptr for a code of no known type.
TKDRConstraintDef* AddOfType(TKDRConstraintDefs& List, int Type) {
  switch (Type) {
    case ctPK: return List.AddPK();
    case ctUnique: return List.AddUnique();
    case ctNotNull: return List.AddNotNull();
    case ctCheck: return List.AddCheck();
    default: return nullptr;
  }
}
}  // namespace

void TKDRConstraintDefs::LoadFromStream(plat::TStream& Stream) {
  TKDRMetaObjectDefs::LoadFromStream(Stream);
  for (int32_t i = 0; i < FLoadedItemCount; ++i) {
    // The type byte is read here and not by the definition, because the class must be known before
    // an object can be created. An unknown code throws before anything is appended for it.
    const uint8_t type = ReadUInt8(Stream, 10220);
    TKDRConstraintDef* def = AddOfType(*this, type);
    if (def == nullptr) throw EKDRException(30316, "Unknown Constraint Type: '%d'", {static_cast<int32_t>(type)});
    def->LoadFromStream(Stream);
  }
}

void TKDRConstraintDefs::SaveToStream(plat::TStream& Stream) const {
  TKDRMetaObjectDefs::SaveToStream(Stream);
  for (int32_t i = 0; i < GetCount(); ++i) {
    const TKDRConstraintDef* def = GetDef(i);
    // Written ahead of the definition to mirror the loader, which reads this byte first.
    WriteUInt8(Stream, def->FConstraintType, 10219);
    def->SaveToStream(Stream);
  }
}

// Replaces the base version because this list doesn't override InternalAddCreated, which would
// throw: the class to create depends on each source item.
void TKDRConstraintDefs::Assign(const TKDRMetaObjectDefs& Source) {
  if (&Source == this) return;
  Clear();
  for (int32_t i = 0; i < Source.GetCount(); ++i) {
    const auto* source = dynamic_cast<const TKDRConstraintDef*>(Source.GetDef(i));
    // Empty positions and definitions of other classes are skipped, so assigning from a field list
    // yields an empty list.
    if (source == nullptr) continue;
    TKDRConstraintDef* def = AddOfType(*this, source->FConstraintType);
    // By now the old contents are cleared, and the constraints copied before this one remain.
    if (def == nullptr) throw EKDRException(30035, "Not implemented yet");
    def->Assign(*source);
  }
}

}  // namespace kdr
