// The constraint manager: record checks, links to fields and indexes by
// object id, automatic names, and the constraints of primary and unique indexes.
#include "engine/tables/KDRBaseConstraintManager.h"

#include <string>

#include "engine/foundation/KDRBaseUtils.h"
#include "engine/foundation/KDRExcept.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/foundation/KDRVariant.h"
#include "engine/foundation/KDRVariantCompare.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRBaseFieldManager.h"
#include "engine/tables/KDRBaseIndexManager.h"
#include "engine/tables/KDRBaseTable.h"
#include "platform/AnsiText.h"
#include "platform/Random.h"

namespace kdr {

namespace {

// The number put in here is the object ID of the wanted column, not a position in the field list.
constexpr const char* FieldNoText = "Field #%d not found";
constexpr const char* FieldNameText = "Field '%s' not found";
constexpr const char* NotImplementedText = "Not implemented yet";

// The number drawn for an automatic name that is taken: 0 to 65,534.
int32_t RandomNameSuffix() { return plat::Random(65535); }

}  // namespace

// The manager owns its constraint definitions but only borrows aTableData, which must outlive it.
// The field and index managers are fetched from the table data on each call, so they need not
// exist yet at construction.
TKDRBaseConstraintManager::TKDRBaseConstraintManager(TKDRTableData* aTableData)
    : FConstraintDefs(std::make_unique<TKDRConstraintDefs>()), FTableData(aTableData) {}

TKDRBaseConstraintManager::~TKDRBaseConstraintManager() = default;

// Loading reads the definitions only. Names are resolved to object IDs separately, by
// LinkObjectIds.
void TKDRBaseConstraintManager::LoadMetadata(plat::TStream& Stream) { FConstraintDefs->LoadFromStream(Stream); }

void TKDRBaseConstraintManager::SaveMetadata(plat::TStream& Stream) { FConstraintDefs->SaveToStream(Stream); }

// --- checking a record ----------------------------------------------------------

bool TKDRBaseConstraintManager::Violation(bool RaiseException, int32_t Code, const std::string& Text,
                                          const plat::FormatArgs& Args) {
  // With RaiseException off, the code and text are dropped and the caller learns only that some
  // constraint failed. The false result lets CheckConstraints return this call directly.
  if (RaiseException) throw EKDRException(Code, Text, Args);
  return false;
}

// Tests the constraints in definition order and stops at the first one violated, so a record that
// breaks several reports just that one. RaiseException governs violations alone: a column ID
// without a field or an unsupported constraint type throws even when it is false. OldRecordBuffer,
// ToInsert and CurrentRecordID serve only the uniqueness test.
bool TKDRBaseConstraintManager::CheckConstraints(int32_t SessionID, const uint8_t* NewRecordBuffer,
                                                 const uint8_t* OldRecordBuffer, bool ToInsert,
                                                 const TKDRPageItemID& CurrentRecordID, bool RaiseException,
                                                 bool CheckUniqueIndexes) {
  const TKDRFieldDefs& fields = *FTableData->GetFieldManager()->GetFieldDefs();
  for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) {
    TKDRConstraintDef* constraint = FConstraintDefs->GetDef(i);
    switch (constraint->GetConstraintType()) {
      case ctPK: {
        // This skips the null test of the key as well as the search for duplicates.
        if (!CheckUniqueIndexes) break;
        const auto& pk = static_cast<const TKDRConstraintDefUnique&>(*constraint);
        // The key counts as null only if all its columns are null. For columns A and B, (null, 5)
        // clears the flag at B and goes on to the duplicate test, while (null, null) fails with
        // the field names "A,B".
        bool keyIsNull = true;
        std::string fieldNames;
        for (const TKDRConstraintColumn& column : pk.Columns) {
          const int32_t fieldNo = fields.GetDefNumberByObjectId(column.ColumnObjectID);
          if (fieldNo < 0) throw EKDRException(30329, FieldNoText, {column.ColumnObjectID});
          // A set bit means null, and the bits are indexed by field number, hence the lookup by
          // object ID first. The break below leaves the column loop, not the switch.
          if (!KDRGetBit(fieldNo, NewRecordBuffer)) {
            keyIsNull = false;
            break;
          }
          if (!fieldNames.empty()) fieldNames += ",";
          fieldNames += fields.GetDef(fieldNo)->GetName();
        }
        if (keyIsNull)
          return Violation(RaiseException, 30330, "Constraint '%s' violated. Value in field '%s' cannot be null",
                           {pk.GetName(), fieldNames});
        // The index is named by the object ID that LinkObjectId stored, so the constraint must be
        // linked before records are checked.
        if (FTableData->IsUniqueConstraintFailed(SessionID, pk.FIndexObjectID, NewRecordBuffer, OldRecordBuffer,
                                                 ToInsert, CurrentRecordID))
          return Violation(RaiseException, 30319, "Primary Key constraint '%s' violated. Duplicate found.",
                           {pk.GetName()});
        break;
      }
      case ctUnique: {
        if (!CheckUniqueIndexes) break;
        const auto& unique = static_cast<const TKDRConstraintDefUnique&>(*constraint);
        // Unlike the primary key case, no null test comes first; the outcome rests entirely on the
        // table's uniqueness test.
        if (FTableData->IsUniqueConstraintFailed(SessionID, unique.FIndexObjectID, NewRecordBuffer, OldRecordBuffer,
                                                 ToInsert, CurrentRecordID))
          return Violation(RaiseException, 30320, "Constraint unique '%s' violated. Duplicate found.",
                           {unique.GetName()});
        break;
      }
      case ctNotNull: {
        const auto& notNull = static_cast<const TKDRConstraintDefNotNull&>(*constraint);
        const int32_t fieldNo = fields.GetDefNumberByObjectId(notNull.FColumnObjectID);
        if (fieldNo < 0) throw EKDRException(30024, FieldNoText, {notNull.FColumnObjectID});
        if (KDRGetBit(fieldNo, NewRecordBuffer))
          return Violation(RaiseException, 30026, "Constraint '%s' violated. Value in field '%s' cannot be null",
                           {notNull.GetName(), fields.GetDef(fieldNo)->GetName()});
        break;
      }
      case ctCheck: {
        const auto& check = static_cast<const TKDRConstraintDefCheck&>(*constraint);
        const int32_t fieldNo = fields.GetDefNumberByObjectId(check.FColumnObjectID);
        if (fieldNo < 0) throw EKDRException(30028, FieldNoText, {check.FColumnObjectID});
        if (KDRGetBit(fieldNo, NewRecordBuffer)) break;  // a null value passes
        const TKDRFieldDef& field = *fields.GetDef(fieldNo);
        // The value is compared in place in the record buffer, and only once the null bit has
        // shown that the field holds one.
        const uint8_t* value = NewRecordBuffer + field.GetMemoryOffset();
        const TKDRVariant* minValue = check.GetMinValue();
        // The bound is the first operand, so cmprGreater means the value lies below the minimum.
        // With a minimum of 10, 9 fails and 10 passes. A missing or null bound sets no limit. Both
        // data types are passed because the bound carries its own type, separate from the field's.
        if (minValue != nullptr && !minValue->GetIsNull() &&
            CompareValues(minValue->GetPData(), value, minValue->GetDataType(), field.GetBaseFieldType(), false,
                          false, -1, false) == cmprGreater)
          return Violation(RaiseException, 30029,
                           "Constraint '%s' violated. Value in field '%s' cannot be lower than '%s'",
                           {check.GetName(), field.GetName(), plat::AnsiToUtf8(minValue->GetAsAnsiString())});
        const TKDRVariant* maxValue = check.GetMaxValue();
        // The mirror of the minimum test: with a maximum of 20, 21 makes the bound compare lower
        // and fails, while 20 passes.
        if (maxValue != nullptr && !maxValue->GetIsNull() &&
            CompareValues(maxValue->GetPData(), value, maxValue->GetDataType(), field.GetBaseFieldType(), false,
                          false, -1, false) == cmprLower)
          return Violation(RaiseException, 30030,
                           "Constraint '%s' violated. Value in field '%s' cannot be greater than '%s'",
                           {check.GetName(), field.GetName(), plat::AnsiToUtf8(maxValue->GetAsAnsiString())});
        break;
      }
      default:
        throw EKDRException(30036, NotImplementedText);
    }
  }
  return true;
}

// --- linking ----------------------------------------------------------------------

void TKDRBaseConstraintManager::LinkObjectId(TKDRConstraintDef& ConstraintDef) {
  // Names are resolved against the definitions as they stand now, so the fields, and for key
  // constraints the index, must already be defined. CheckConstraints later relies on the stored
  // IDs alone.
  const TKDRFieldDefs& fields = *FTableData->GetFieldManager()->GetFieldDefs();
  switch (ConstraintDef.GetConstraintType()) {
    case ctPK:
    case ctUnique: {
      // Both kinds link alike; the flag only selects which error code is raised.
      const bool primary = ConstraintDef.GetConstraintType() == ctPK;
      auto& unique = static_cast<TKDRConstraintDefUnique&>(ConstraintDef);
      const TKDRMetaObjectDef* index = FTableData->GetIndexManager()->GetIndexDefs()->GetDefByName(unique.GetIndexName());
      if (index == nullptr) throw EKDRException(primary ? 30325 : 30326, "Index '%s' not found", {unique.GetIndexName()});
      // Stored before the columns are resolved, so a column name that is not found throws with the
      // constraint partly linked.
      unique.FIndexObjectID = index->GetObjectID();
      for (TKDRConstraintColumn& column : unique.Columns) {
        const std::string name = plat::AnsiToUtf8(column.ColumnName);
        const TKDRFieldDef* field = fields.GetFieldDefByName(name);
        if (field == nullptr) throw EKDRException(primary ? 30331 : 30332, FieldNameText, {name});
        column.ColumnObjectID = field->GetObjectID();
      }
      break;
    }
    case ctNotNull:
    case ctCheck: {
      auto& column = static_cast<TKDRColumnConstraintDef&>(ConstraintDef);
      const TKDRFieldDef* field = fields.GetFieldDefByName(column.GetColumnName());
      if (field == nullptr) throw EKDRException(30027, FieldNameText, {column.GetColumnName()});
      column.FColumnObjectID = field->GetObjectID();
      break;
    }
    default:
      throw EKDRException(30037, NotImplementedText);
  }
}

void TKDRBaseConstraintManager::LinkObjectIds() {
  // The first name that cannot be resolved throws, leaving the definitions after it unlinked.
  for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) LinkObjectId(*FConstraintDefs->GetDef(i));
}

// --- automatic names ------------------------------------------------------------------

void TKDRBaseConstraintManager::FillConstraintAutoNames() {
  for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) {
    TKDRConstraintDef* constraint = FConstraintDefs->GetDef(i);
    // Existing names are kept. Each new name is set before the next definition is handled, so
    // later ones see it as taken: two unnamed not-null constraints on column A of table T become
    // "$C_NotNull$T$A" and the same text followed by a number.
    if (!constraint->GetAnsiName().empty()) continue;
    plat::AnsiString base;
    switch (constraint->GetConstraintType()) {
      case ctNotNull:
      case ctCheck: {
        const auto& column = static_cast<const TKDRColumnConstraintDef&>(*constraint);
        base = plat::Utf8ToAnsi(constraint->GetConstraintType() == ctNotNull ? "$C_NotNull$" : "$C_Check$");
        base += column.FTableName;
        base += plat::Utf8ToAnsi("$");
        base += column.FColumnName;
        break;
      }
      default:
        // Only column constraints get automatic names; a primary or unique constraint must have
        // its name before this runs.
        throw EKDRException(30038, NotImplementedText);
    }
    // The name is stored cut to 255 characters, so a taken name is tested in
    // that form, and a drawn number replaces the end of a base name too long
    // to carry it; otherwise a long base name would never become free.
    plat::AnsiString candidate = base.substr(0, KDRShortStringMaxLength);
    while (FConstraintDefs->GetDefByName(plat::AnsiToUtf8(candidate)) != nullptr) {
      const plat::AnsiString suffix = plat::Utf8ToAnsi(std::to_string(RandomNameSuffix()));
      // Built from the base each time, so numbers of failed tries do not pile up. A five-digit
      // number leaves room for 250 characters of the base.
      candidate = base.substr(0, KDRShortStringMaxLength - suffix.size()) + suffix;
    }
    constraint->SetAnsiName(candidate);
  }
}

// --- constraints of indexes ---------------------------------------------------------------

void TKDRBaseConstraintManager::AddConstraintFromIndex(const TKDRIndexDef& IndexDef) {
  TKDRConstraintDef* constraint = AddConstraintDefFromIndexDef(IndexDef, *FConstraintDefs);
  // No definition came from this index, so there is nothing to number or link.
  if (constraint == nullptr) return;
  constraint->SetObjectID(FTableData->GetDatabaseData()->GetNewObjectId());
  // Linking finds the index by name in the index manager, so the index definition must be
  // registered there before this call.
  LinkObjectId(*constraint);
}

void TKDRBaseConstraintManager::DeleteConstraintForIndexID(int32_t IndexObjectID) {
  for (int32_t i = 0; i < FConstraintDefs->GetCount(); ++i) {
    const TKDRConstraintDef* constraint = FConstraintDefs->GetDef(i);
    // Only these two types carry an index ID, so this test must precede the cast below.
    if (constraint->GetConstraintType() != ctPK && constraint->GetConstraintType() != ctUnique) continue;
    if (static_cast<const TKDRConstraintDefUnique*>(constraint)->FIndexObjectID != IndexObjectID) continue;
    FConstraintDefs->Delete(i);
    // Returning at once removes at most one constraint and avoids continuing the loop over a list
    // that has just changed. If nothing matches, the call has no effect.
    return;
  }
}

}  // namespace kdr
