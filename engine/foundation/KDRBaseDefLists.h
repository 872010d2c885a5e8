// The owning lists of a table's field, index and constraint definitions:
// lookup by position, by name (case-insensitive) and by object id, copying a
// whole schema, the schema streams of the table's metadata, and the record
// buffer layout that the field list fixes.
//
// Stream forms (little-endian):
//   field list:       4 bytes count (int32), then each field definition
//   index list:       4 bytes count of the stored (not temporary) indexes,
//                     then each of them
//   constraint list:  4 bytes count, then per constraint 1 byte constraint
//                     type (0 PRIMARY KEY, 2 UNIQUE, 3 NOT NULL, 4 CHECK)
//                     followed by the definition in the form of its class
// The forms of the definitions are in KDRBaseDefs.h.
//
// Record layout of a field list of N fields:
//   ceil(N / 8) bytes  null flags: field i is bit (i mod 8) of byte (i div 8),
//                      bit 0 the least significant; a set bit means null
//   then the fields in list order, packed without gaps: in a memory record
//   buffer field i lies at MemoryOffset with MemoryDataSize bytes, in a disk
//   record slot at DiskOffset with DiskDataSize bytes. The two differ only for
//   BLOB fields: 6 bytes on disk (the BLOB's record ID: PageNo int32, then
//   PageItemNo uint16), 14 in memory (the same 6 bytes, then an 8-byte
//   reference to the BLOB manager's cached copy, zero when there is none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/KDRBaseDefs.h"
#include "platform/Streams.h"

namespace kdr {

// Bytes of null flags in a record of FieldCount fields.
constexpr int32_t KDRNullFlagsSize(int32_t FieldCount) { return FieldCount / 8 + (FieldCount % 8 != 0 ? 1 : 0); }

// Base of the definition lists; the list owns its definitions.
class TKDRMetaObjectDefs {
public:
  TKDRMetaObjectDefs();
  virtual ~TKDRMetaObjectDefs();
  TKDRMetaObjectDefs(const TKDRMetaObjectDefs&) = delete;
  TKDRMetaObjectDefs& operator=(const TKDRMetaObjectDefs&) = delete;

  // Number of definitions.
  virtual int32_t GetCount() const;
  // Appends Item (the list takes it over) and returns its position.
  virtual int32_t InternalAdd(std::unique_ptr<TKDRMetaObjectDef> Item);
  // Appends a new definition of the list's item class and returns it; the
  // base fails with 30339 "The method '%s' not overrided in class '%s'".
  virtual TKDRMetaObjectDef* InternalAddCreated();
  // Clear, then read the count into LoadedItemCount (code 10159); a negative
  // count, or one beyond the bytes left, is a damaged stream (10159).
  // Descendants read the items.
  virtual void LoadFromStream(plat::TStream& Stream);
  // Writes the count (code 10158); descendants write the items.
  virtual void SaveToStream(plat::TStream& Stream) const;
  // Replaces the contents by copies of Source's definitions; a name that is
  // already in the list fails with 10424 "Duplicate field name %s".
  virtual void Assign(const TKDRMetaObjectDefs& Source);
  // Frees the definition at Index and removes the position.
  virtual void Delete(int32_t Index);
  // Inserts the definition at Index (0 to Count); the list takes it over.
  virtual void Insert(int32_t Index, std::unique_ptr<TKDRMetaObjectDef> MetaObjectDef);
  // Moves a definition to another position.
  virtual void Move(int32_t CurIndex, int32_t NewIndex);
  // Frees every definition.
  virtual void Clear();

  // Positions outside the list fail with plat::EListError.
  TKDRMetaObjectDef* GetDef(int32_t Index) const;
  // Frees the definition held at Index and stores Value there.
  void SetDef(int32_t Index, std::unique_ptr<TKDRMetaObjectDef> Value);
  // The first definition whose name equals Name, case-insensitive; -1 / nil when none.
  int32_t GetDefNumberByName(std::string_view Name) const;
  TKDRMetaObjectDef* GetDefByName(std::string_view Name) const;
  // The first definition with that ObjectID; -1 / nil when none.
  int32_t GetDefNumberByObjectId(int32_t id) const;
  TKDRMetaObjectDef* GetDefByObjectId(int32_t id) const;

  int32_t GetLoadedItemCount() const { return FLoadedItemCount; }
  // The list's class name, for messages.
  virtual const char* ClassName() const { return "TKDRMetaObjectDefs"; }

protected:
  // Whether a definition may be held by this list: the typed lists hold only
  // definitions of their item class, never nil; others are refused with
  // plat::EInvalidCast.
  virtual bool AcceptsItem(const TKDRMetaObjectDef* Item) const { return true; }
  void CheckIndex(int32_t Index) const;
  void CheckItem(const TKDRMetaObjectDef* Item) const;

  std::vector<std::unique_ptr<TKDRMetaObjectDef>> FDefsList;
  int32_t FLoadedItemCount = 0;
};

// The fields of a table, in record order.
class TKDRFieldDefs : public TKDRMetaObjectDefs {
public:
  TKDRMetaObjectDef* InternalAddCreated() override;
  void LoadFromStream(plat::TStream& Stream) override;
  void SaveToStream(plat::TStream& Stream) const override;
  const char* ClassName() const override { return "TKDRFieldDefs"; }

  // Sets both offsets of every field (the layout of the header comment); a
  // record that does not fit in 32 bits fails with plat::EIntOverflow.
  virtual void RecalcFieldOffsets();

  TKDRFieldDef* GetDef(int32_t Index) const { return static_cast<TKDRFieldDef*>(TKDRMetaObjectDefs::GetDef(Index)); }
  void SetDef(int32_t Index, std::unique_ptr<TKDRFieldDef> Value) { TKDRMetaObjectDefs::SetDef(Index, std::move(Value)); }
  TKDRFieldDef* AddCreated() { return static_cast<TKDRFieldDef*>(InternalAddCreated()); }
  // Nil when none.
  TKDRFieldDef* GetFieldDefByName(std::string_view Name) const {
    return static_cast<TKDRFieldDef*>(GetDefByName(Name));
  }
  // Null flags plus the sum of the memory / disk data sizes (plat::EIntOverflow
  // when it does not fit in 32 bits).
  int32_t GetMemoryRecordBufferSize() const;
  int32_t GetDiskRecordBufferSize() const;

protected:
  bool AcceptsItem(const TKDRMetaObjectDef* Item) const override;
};

class TKDRIndexDefs : public TKDRMetaObjectDefs {
public:
  TKDRMetaObjectDef* InternalAddCreated() override;
  // Temporary indexes are never stored: the count is that of the others
  // (code 10343).
  void LoadFromStream(plat::TStream& Stream) override;
  void SaveToStream(plat::TStream& Stream) const override;
  const char* ClassName() const override { return "TKDRIndexDefs"; }

  virtual TKDRIndexDef* GetIndexDef(int32_t Index) const;
  virtual void SetIndexDef(int32_t Index, std::unique_ptr<TKDRIndexDef> Value);
  TKDRIndexDef* AddCreated() { return static_cast<TKDRIndexDef*>(InternalAddCreated()); }
  // Nil when none.
  TKDRIndexDef* GetIndexDefByName(std::string_view Name) const {
    return static_cast<TKDRIndexDef*>(GetDefByName(Name));
  }

  // The ObjectID of the first index whose leading columns are the given
  // fields (names case-insensitive), in the order "ASC" / "DESC" asks for and
  // with the case sensitivity "CASE" (string fields only) / "NO_CASE" asks
  // for (any other text accepts either), and that the session may use (a
  // temporary index only by its own session); -1 when none. Nil lists fail
  // with 10389, 10390, 10391 "Nil pointer occured"; lists of other lengths
  // with 10276, 10277 "Error - different list lengths. L1 = %d, L2 = %d". A
  // field missing from FieldDefs (or nil FieldDefs) counts as not a string.
  int32_t FindIndex(const std::vector<std::string>* FieldNames, const std::vector<std::string>* AscDescList,
                    const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                    const TKDRFieldDefs* FieldDefs) const;
  bool IsIndexExists(const std::vector<std::string>* FieldNames, const std::vector<std::string>* AscDescList,
                     const std::vector<std::string>* CaseSensitivityList, int32_t SessionID,
                     const TKDRFieldDefs* FieldDefs) const;

protected:
  bool AcceptsItem(const TKDRMetaObjectDef* Item) const override;
};

// The constraints of a table, of the four constraint classes.
class TKDRConstraintDefs : public TKDRMetaObjectDefs {
public:
  // Each creates a new definition of its class, appends it and returns it.
  TKDRConstraintDefNotNull* AddNotNull();
  TKDRConstraintDefCheck* AddCheck();
  TKDRConstraintDefPrimary* AddPK();
  TKDRConstraintDefUnique* AddUnique();

  // A type byte other than 0, 2, 3 and 4 fails with 30316 "Unknown
  // Constraint Type: '%d'". Each definition is appended before it is loaded,
  // so a half-read one stays in the list.
  void LoadFromStream(plat::TStream& Stream) override;
  void SaveToStream(plat::TStream& Stream) const override;
  // Copies by constraint type (a type without a class fails with 30035 "Not
  // implemented yet"); names are not checked for duplicates.
  void Assign(const TKDRMetaObjectDefs& Source) override;
  const char* ClassName() const override { return "TKDRConstraintDefs"; }

  TKDRConstraintDef* GetDef(int32_t Index) const {
    return static_cast<TKDRConstraintDef*>(TKDRMetaObjectDefs::GetDef(Index));
  }
  void SetDef(int32_t Index, std::unique_ptr<TKDRConstraintDef> Value) {
    TKDRMetaObjectDefs::SetDef(Index, std::move(Value));
  }

protected:
  bool AcceptsItem(const TKDRMetaObjectDef* Item) const override;
};

// Installs the routines through which the scan conditions look into index
// definitions (done at start-up; tests that replace them call it again).
void KDRRegisterSchemaIndexDefsAccess();

}  // namespace kdr
