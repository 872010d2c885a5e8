// The fixture of tests over one new database file: a fresh folder, the file
// made with 1,024-byte pages and a single-user local session connected to it;
// also the damage of a table's first record page.
#pragma once

#include <gtest/gtest.h>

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
  // Closes the session, damages the first record page of TableName
  // (DamageFirstRecordPage) and connects again.
  void DamageFirstRecordPage(const std::string& TableName) {
    session.reset();
    localtest::DamageFirstRecordPage(file, TableName);
    Connect();
  }
};

}  // namespace kdr::localtest
