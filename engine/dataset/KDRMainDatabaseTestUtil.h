// Test utilities of the database and session components: the engine started
// with the session component as its default session, a database file made
// through the component, the header bytes that mark a file as not closed
// cleanly or of an old format, and a table made unreadable even for a repair.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/dataset/KDRLocalEngineStart.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/dataset/KDRMainDatabase.h"
#include "engine/dataset/KDRMainSession.h"
#include "engine/dataset/KDRUIHooks.h"
#include "engine/foundation/KDRTestUtil.h"
#include "engine/tables/KDRDiskDatabase.h"
#include "platform/AnsiText.h"

namespace kdr::maintest {

// Each test starts the engine again with TKDRSession as its sessions and
// leaves it as the other suites expect it.
class TEngineFixture : public ::testing::Test {
protected:
  void SetUp() override {
    KDRStopEngine();
    KDRRegisterSessionComponents();
    localtest::StartEngine();
  }
  void TearDown() override {
    KDRSetUIHooks({});
    KDRRegisterRepairDatabase(nullptr);
    KDRStopEngine();
    KDRRegisterSessionComponentFactory(nullptr);
    localtest::StartEngine();
  }
  TKDRSession* DefaultSession() const { return dynamic_cast<TKDRSession*>(KDRDefaultSession); }

  // A closed database component on FileName in the default session.
  std::unique_ptr<TKDRDatabase> Database(const std::string& Name, const std::string& FileName,
                                         const std::string& Password = "") {
    auto D = std::make_unique<TKDRDatabase>();
    D->SetDatabaseName(Name);
    D->SetDatabaseFileName(FileName);
    D->SetPassword(Password);
    return D;
  }
  // Makes a database file through a component of its own.
  void CreateFile(const std::string& FileName, const std::string& Password = "",
                  TKDRCryptoAlgorithm Algorithm = TKDRCryptoAlgorithm::craRijndael_128, int32_t PageSize = 4096,
                  int32_t MaxConnections = 500) {
    auto D = Database("maker", FileName, Password);
    D->SetCryptoAlgorithm(Algorithm);
    D->SetPageSize(PageSize);
    D->SetMaxConnections(MaxConnections);
    D->CreateDatabase();
  }

  testutil::TempDir Dir{"qbxmaindb"};
};

// The header's Version (offset 18, a double) and WriteChangesState (offset
// 42: 2 clean, 1 while a commit writes).
inline void PatchHeader(const std::string& FileName, double Version, uint8_t WriteChangesState) {
  std::vector<uint8_t> Bytes = testutil::ReadFileBytes(FileName);
  ASSERT_GT(Bytes.size(), 43u);
  std::memcpy(&Bytes[18], &Version, 8);
  Bytes[42] = WriteChangesState;
  testutil::WriteFileBytes(FileName, Bytes);
}

// The message of the plat::Exception that Call raises; empty when none.
template <class F>
std::string RaisedMessage(F&& Call) {
  try {
    Call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Makes table TableName of the closed file unreadable even for a repair:
// the first page of its metadata names another object (the owner id at
// byte 22 of the page header).
inline void DamageTableMetadata(const std::string& FileName, const std::string& TableName) {
  int64_t pageOffset = 0;
  {
    localtest::TFileSession session(FileName);
    session.SetConnected(true);
    int32_t id = 0, metadata = -1, mostUpdated = -1, locks = -1;
    session.GetDiskDatabaseData()->GetTableFilePages(plat::Utf8ToAnsi(TableName), id, metadata, mostUpdated, locks);
    const TKDRDiskPageManager* pages = session.GetDiskDatabaseData()->GetDiskPageManager();
    pageOffset = pages->GetOffsetToFirstPage() + static_cast<int64_t>(metadata) * pages->GetPageSize();
  }
  std::vector<uint8_t> bytes = testutil::ReadFileBytes(FileName);
  ASSERT_LT(size_t(pageOffset + 4096), bytes.size());
  for (size_t i = 40; i < 4096; ++i) bytes[size_t(pageOffset) + i] = 0xA5;
  testutil::WriteFileBytes(FileName, bytes);
}

}  // namespace kdr::maintest
