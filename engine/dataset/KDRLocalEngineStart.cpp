// KDRStartEngine and KDRStopEngine.
#include "engine/dataset/KDRLocalEngineStart.h"

#include <memory>

#include "engine/dataset/KDRDefinitionConverters.h"
#include "engine/dataset/KDRLocalEngineBLOBStream.h"
#include "engine/dataset/KDRLocalEngineCursor.h"
#include "engine/dataset/KDRLocalEngineSessionList.h"
#include "engine/foundation/KDRSessionServices.h"
#include "engine/query/KDRExpressionObject.h"
#include "engine/query/KDRSQLProcessor.h"
#include "engine/tables/KDRBTreeRecordIndex.h"
#include "engine/tables/KDRBaseDatabase.h"
#include "engine/tables/KDRBaseTable.h"
#include "engine/tables/KDRMemEngine.h"
#include "engine/tables/KDRTempEngine.h"

namespace kdr {

// Brings up and tears down the process-wide engine state: the routines handed to the lower layers,
// the two built-in database cores, the session list and its default session. KDRMemoryDatabase
// doubles as the started flag, so both start and stop test it first and a repeated call returns at
// once. Starting makes the cores before the sessions, and stopping frees the sessions before the
// cores.
void KDRRegisterLocalEngineServices() {
  TKDRDatasetServices services;
  services.CreateLocalCursor = [] { return std::unique_ptr<TKDRBaseLocalCursor>(new TKDRLocalCursor()); };
  services.CreateLocalBLOBStream = [](std::unique_ptr<TKDRCompressedBLOBStream> TemporaryStream, TKDRCursor* Cursor,
                                      TKDRBLOBOpenMode OpenMode,
                                      int32_t FieldNo) -> std::unique_ptr<TKDRBaseLocalBLOBStream> {
    return std::make_unique<TKDRLocalBLOBStream>(std::move(TemporaryStream), Cursor, OpenMode, FieldNo);
  };
  services.AddConstraintDefFromIndexDef = KDRAddConstraintDefFromIndexDef;
  KDRRegisterDatasetServices(std::move(services));
  KDRRegisterBTreeRecordIndex();
  KDRRegisterExpressionLayer();
  KDRRegisterSQLProcessor();
}

bool KDREngineStarted() { return KDRMemoryDatabase != nullptr; }

void KDRStartEngine() {
  if (KDREngineStarted()) return;
  KDRRegisterLocalEngineServices();
  KDRSharedDatabaseDataList->Lock();
  // Each core is held by a unique_ptr until it is listed; after release() the globals are plain
  // pointers and the list is the owner.
  auto memory = std::make_unique<TKDRMemoryDatabaseData>();
  auto temporary = std::make_unique<TKDRTemporaryDatabaseData>();
  KDRSharedDatabaseDataList->Add(memory.get());
  KDRSharedDatabaseDataList->Add(temporary.get());
  KDRMemoryDatabase = memory.release();
  KDRTemporaryDatabase = temporary.release();
  KDRSharedDatabaseDataList->Unlock();
  KDRDesignMode = false;
  KDRSessions = new TKDRSessionList();
  // The first session the list takes is the default session.
  KDRDefaultSession = KDRCreateSessionComponent();
  if (KDRDefaultSession != nullptr) KDRDefaultSession->SetSessionName("Default");
}

void KDRStopEngine() {
  if (!KDREngineStarted()) return;
  // The session components first (the default one among them), then the cores.
  TKDRSessionList* sessions = KDRSessions;
  delete sessions;
  // Cleared only after the delete, so destructors run by it still see a list:
  // TKDRDatabase::LeaveSession unregisters only while KDRSessions is set.
  KDRSessions = nullptr;
  KDRDefaultSession = nullptr;
  KDRSharedDatabaseDataList->Lock();
  // Each core leaves the list as it is freed.
  for (std::vector<TKDRDatabaseData*> items = KDRSharedDatabaseDataList->GetItems(); !items.empty();
       items = KDRSharedDatabaseDataList->GetItems())
    delete items.front();
  // From here KDREngineStarted is false, and a new start builds everything again.
  KDRMemoryDatabase = nullptr;
  KDRTemporaryDatabase = nullptr;
  KDRSharedDatabaseDataList->Unlock();
}

}  // namespace kdr
