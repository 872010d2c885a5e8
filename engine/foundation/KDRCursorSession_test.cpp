// The session's named objects: replacement by name or id, lookups, deletion.
#include "engine/foundation/KDRCursorSession.h"

#include <gtest/gtest.h>

namespace kdr {
namespace {

// A session whose database operations are not used here.
class StandInSession : public TKDRBaseSession {
public:
  // The connection is just the flag below; connecting opens nothing.
  bool GetConnected() override { return FConnected; }
  void SetConnected(bool Value) override { FConnected = Value; }
  bool GetSuppressDBHeaderErrors() override { return false; }
  void SetSuppressDBHeaderErrors(bool) override {}
  void CreateDatabase() override {}
  void DeleteDatabase() override {}
  void RenameDatabase(const std::string&) override {}
  void GetTablesList(std::vector<std::string>& List) override { List.clear(); }
  bool TableExists(const std::string&) override { return false; }
  // The three transaction calls only move the inherited flag, so GetInTransaction follows them
  // without a database file.
  void StartTransaction() override { FInTransaction = true; }
  void Commit(bool) override { FInTransaction = false; }
  void Rollback() override { FInTransaction = false; }
  void FlushBuffers() override {}

  bool FConnected = false;
};

TEST(KDRBaseSession, NewSession) {
  StandInSession session;
  EXPECT_EQ(session.GetSessionID(), -1);
  EXPECT_FALSE(session.GetInTransaction());
  EXPECT_TRUE(session.GetSessionNamedObjectList().empty());
  // -1 is the id that objects known by name carry, and the empty name is what objects known by id
  // carry. Both lookups give null here only because the list is empty.
  EXPECT_EQ(session.GetObjectByID(-1), nullptr);
  EXPECT_EQ(session.GetObjectByName(""), nullptr);
}

TEST(KDRBaseSession, NamedObjectConstructors) {
  // 300 characters go in and 255 are kept, the limit of a short string.
  TKDRSessionNamedObject byName(std::string(300, 'n'));
  EXPECT_EQ(byName.GetObjectID(), -1);
  EXPECT_EQ(byName.GetName(), std::string(255, 'n'));
  TKDRSessionNamedObject byId(12);
  EXPECT_EQ(byId.GetObjectID(), 12);
  EXPECT_EQ(byId.GetName(), "");
  // The value needs more than 32 bits, so a narrowing anywhere between constructor and getter
  // would show.
  TKDRSessionNamedObjectSequenceValue sequence(7, 1234567890123);
  EXPECT_EQ(sequence.GetObjectID(), 7);
  EXPECT_EQ(sequence.GetValue(), 1234567890123);
}

TEST(KDRBaseSession, SetObjectReplacesBySameId) {
  StandInSession session;
  session.SetObject(std::make_unique<TKDRSessionNamedObjectSequenceValue>(7, 1));
  session.SetObject(std::make_unique<TKDRSessionNamedObjectSequenceValue>(8, 2));
  // The list goes from 7:1, 8:2 to 8:2, 7:3, as the old 7 is erased before the new one is
  // appended.
  session.SetObject(std::make_unique<TKDRSessionNamedObjectSequenceValue>(7, 3));
  ASSERT_EQ(session.GetSessionNamedObjectList().size(), 2u);
  // Lookups return the base type, so a caller after the value has to cast down.
  auto* found = dynamic_cast<TKDRSessionNamedObjectSequenceValue*>(session.GetObjectByID(7));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetValue(), 3);
  EXPECT_EQ(session.GetSessionNamedObjectList().back().get(), found);  // appended after the other
}

TEST(KDRBaseSession, SetObjectReplacesBySameNameIgnoringCase) {
  StandInSession session;
  session.SetObject(std::make_unique<TKDRSessionNamedObject>("Größe"));
  session.SetObject(std::make_unique<TKDRSessionNamedObject>("other"));
  session.SetObject(std::make_unique<TKDRSessionNamedObject>("GRÖSSE"));  // not the same name: ß has no one-letter upper case
  EXPECT_EQ(session.GetSessionNamedObjectList().size(), 3u);
  // Matches the first entry, since Ö and ö fold together and ß stays itself. The count stays at 3
  // and the new spelling is what the lookup then returns.
  session.SetObject(std::make_unique<TKDRSessionNamedObject>("GRößE"));
  ASSERT_EQ(session.GetSessionNamedObjectList().size(), 3u);
  EXPECT_EQ(session.GetObjectByName("größe")->GetName(), "GRößE");
  // An object with an id is matched by id only.
  session.SetObject(std::make_unique<TKDRSessionNamedObjectSequenceValue>(-5, 0));
  // Only -1 means a match by name; -5 is an ordinary id. No object has it yet, so this one is
  // appended.
  EXPECT_EQ(session.GetSessionNamedObjectList().size(), 4u);
}

TEST(KDRBaseSession, DeleteObject) {
  StandInSession session;
  session.SetObject(std::make_unique<TKDRSessionNamedObjectSequenceValue>(1, 10));
  session.SetObject(std::make_unique<TKDRSessionNamedObjectSequenceValue>(2, 20));
  // No object has id 3, so both entries stay.
  session.DeleteObject(3);
  EXPECT_EQ(session.GetSessionNamedObjectList().size(), 2u);
  session.DeleteObject(1);
  EXPECT_EQ(session.GetObjectByID(1), nullptr);
  EXPECT_NE(session.GetObjectByID(2), nullptr);
  // A null pointer is ignored: nothing is stored and the remaining object is kept.
  session.SetObject(nullptr);
  EXPECT_EQ(session.GetSessionNamedObjectList().size(), 1u);
}

}  // namespace
}  // namespace kdr
