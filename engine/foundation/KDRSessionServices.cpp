// The registry of the dataset layer's routines.
#include "engine/foundation/KDRSessionServices.h"

#include "engine/codecs/KDRCompressedBLOB.h"
#include "platform/SysUtils.h"

namespace kdr {

namespace {
// Keeps one process-wide set of dataset layer routines and forwards calls to it. The set is a
// function-local static, built on first use, so registration does not depend on the initialization
// order of source files. KDRRegisterDatasetServices fills it, and the functions below fetch a
// routine, check it through Registered and call it. Nothing locks the set, so registration must
// finish before other threads call.
TKDRDatasetServices& Services() {
  static TKDRDatasetServices services;
  return services;
}

template <class F>
const F& Registered(const F& Routine, const char* Name) {
  // An empty std::function tests false, so a missing routine is reported by name instead of as
  // std::bad_function_call.
  if (!Routine) throw plat::Exception(std::string("No dataset layer is registered for ") + Name);
  return Routine;
}
}  // namespace

TKDRBaseDataSet::~TKDRBaseDataSet() = default;

void KDRRegisterDatasetServices(TKDRDatasetServices Services_) { Services() = std::move(Services_); }

std::unique_ptr<TKDRBaseLocalCursor> KDRCreateLocalCursor() {
  return Registered(Services().CreateLocalCursor, "CreateLocalCursor")();
}

std::unique_ptr<TKDRBaseLocalBLOBStream> KDRCreateLocalBLOBStream(
    std::unique_ptr<TKDRCompressedBLOBStream> TemporaryStream, TKDRCursor* Cursor, TKDRBLOBOpenMode OpenMode,
    int32_t FieldNo) {
  return Registered(Services().CreateLocalBLOBStream, "CreateLocalBLOBStream")(std::move(TemporaryStream), Cursor,
                                                                               OpenMode, FieldNo);
}

TKDRConstraintDef* AddConstraintDefFromIndexDef(const TKDRIndexDef& IndexDef, TKDRConstraintDefs& ConstraintDefs) {
  return Registered(Services().AddConstraintDefFromIndexDef, "AddConstraintDefFromIndexDef")(IndexDef, ConstraintDefs);
}

}  // namespace kdr
