// The registration point of the SQL layer's processor factory.
#include "engine/foundation/KDRSQLServices.h"

#include "platform/SysUtils.h"

namespace kdr {

namespace {
TKDRSQLProcessorFactory& Registered() {
  static TKDRSQLProcessorFactory factory;
  return factory;
}
}  // namespace

TKDRBaseSQLProcessor::~TKDRBaseSQLProcessor() = default;

void KDRRegisterSQLProcessorFactory(TKDRSQLProcessorFactory Factory) { Registered() = std::move(Factory); }

std::unique_ptr<TKDRBaseSQLProcessor> KDRCreateSQLProcessor(TKDRBaseDataSet* Query) {
  if (!Registered()) throw plat::Exception("No SQL layer is registered");
  return Registered()(Query);
}

}  // namespace kdr
