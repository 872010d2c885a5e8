// The key constraint of a primary or unique index.
#include "engine/dataset/KDRDefinitionConverters.h"

#include "engine/foundation/KDRBaseDefs.h"

namespace kdr {

namespace {
// Engine names are short strings.
std::string CutName(std::string Name) {
  if (Name.size() > 255) Name.resize(255);
  return Name;
}
}  // namespace

TKDRConstraintDef* KDRAddConstraintDefFromIndexDef(const TKDRIndexDef& IndexDef, TKDRConstraintDefs& ConstraintDefs) {
  TKDRConstraintDefUnique* constraint = nullptr;
  std::string name;
  if (IndexDef.GetPrimary()) {
    constraint = ConstraintDefs.AddPK();
    name = "C_PK";
  } else if (IndexDef.GetUnique()) {
    constraint = ConstraintDefs.AddUnique();
    name = "C_Unique";
  } else {
    return nullptr;
  }
  constraint->SetIndexName(IndexDef.GetName());
  constraint->FIndexObjectID = IndexDef.GetObjectID();
  for (int32_t i = 0; i < IndexDef.GetColumnCount(); ++i) {
    const std::string& field = IndexDef.GetIndexColumn(i)->GetFieldName();
    TKDRConstraintColumn column;
    column.ColumnName = KDRToShortString(field);
    constraint->Columns.push_back(column);
    name = CutName(name + "$" + field);
  }
  constraint->SetName(name);
  return constraint;
}

}  // namespace kdr
