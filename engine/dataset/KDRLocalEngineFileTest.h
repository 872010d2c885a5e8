// The fixture of tests over one new database file: a fresh folder, the file
// made with 1,024-byte pages and a single-user local session connected to it;
// also the damage of a table's first record page.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "engine/dataset/KDRLocalEngineTestUtil.h"
#include "engine/foundation/KDRTestUtil.h"

namespace kdr::localtest {

struct TLocalFileTest : ::testing::Test {
  testutil::TempDir dir;
  std::string file = dir / "notes.qbx";
  std::unique_ptr<TFileSession> session;

  void SetUp() override {
    StartEngine();
    TFileSession(file, false, {}, 1024).CreateDatabase();
    Connect();
  }
  // A new session on the file in place of the one before.
  void Connect() {
    session = std::make_unique<TFileSession>(file);
    session->SetConnected(true);
  }
  // Closes the session and makes the first record page of TableName name
  // another object than its table (the owner id at byte 22 of the page
  // header), then connects again.
  void DamageFirstRecordPage(const std::string& TableName) {
    int32_t firstPage = -1;
    int64_t firstPageOffset = 0;
    {
      TTableCursor c(session.get(), TableName);
      c.Open();
      ASSERT_TRUE(c.Table()->GetDiskRecordManager()->GetRecordPageIndex()->GetFirstRecordPage(c.Session(), firstPage));
      firstPageOffset = c.Database()->GetDiskPageManager()->GetOffsetToFirstPage();
    }
    session.reset();
    {
      std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(firstPageOffset + static_cast<std::streamoff>(firstPage) * 1024 + 22);
      const char other[4] = {0x7f, 0, 0, 0};
      f.write(other, 4);
    }
    Connect();
  }
};

}  // namespace kdr::localtest
