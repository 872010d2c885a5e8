// Tests of the session list: the default session made at engine start, finding
// sessions by name, the current session, opening a session by name.
#include "engine/dataset/KDRLocalEngineSessionList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dataset/KDRLocalEngineStart.h"
#include "engine/dataset/KDRLocalEngineTestUtil.h"

namespace kdr {
namespace {

// A session component as the list sees it: the default session shares the
// process-wide token, any other has one of its own.
class TTestSessionComponent : public TKDRBaseSessionComponent {
public:
  ~TTestSessionComponent() override { SetActive(false); }
  const std::string& GetSessionName() const override { return FName; }
  void SetSessionName(const std::string& Value) override { FName = Value; }
  void SetActive(bool Value) override {
    if (Value == (FToken != nullptr)) return;
    if (Value) {
      if (FDefault) {
        StartDefaultSessionToken();
        FToken = GetDefaultSessionToken();
      } else {
        FToken = NewSessionToken();
      }
      ++Activations;
    } else {
      if (FDefault) StopDefaultSessionToken();
      else FreeSessionToken(FToken);
      FToken = nullptr;
    }
  }
  TKDRSessionComponentManager* GetSessionToken() const override { return FToken; }

  int Activations = 0;

private:
  std::string FName;
  TKDRSessionComponentManager* FToken = nullptr;
};

struct SessionList : ::testing::Test {
  // The engine starts again with the test's session components.
  void SetUp() override {
    KDRStopEngine();
    KDRRegisterSessionComponentFactory([] { return new TTestSessionComponent(); });
    localtest::StartEngine();
  }
  void TearDown() override {
    KDRStopEngine();
    KDRRegisterSessionComponentFactory(nullptr);
    localtest::StartEngine();
  }
};

TEST_F(SessionList, TheEngineStartsWithTheDefaultSession) {
  ASSERT_NE(KDRSessions, nullptr);
  ASSERT_NE(KDRDefaultSession, nullptr);
  EXPECT_EQ(KDRSessions->GetCount(), 1);
  EXPECT_EQ(KDRDefaultSession->GetSessionName(), "Default");
  EXPECT_TRUE(KDRDefaultSession->GetDefault());
  EXPECT_EQ(KDRSessions->FindSession("default"), KDRDefaultSession);
  EXPECT_EQ(KDRSessions->GetSessionByName(""), KDRDefaultSession);
  EXPECT_EQ(GetDefaultSession(), KDRDefaultSession);
}

TEST_F(SessionList, SessionsAreFoundByNameWithoutLetterCase) {
  auto* second = new TTestSessionComponent();
  second->SetSessionName("Notes_1");
  EXPECT_FALSE(second->GetDefault());
  EXPECT_EQ(KDRSessions->FindSession("NOTES_1"), second);
  EXPECT_EQ(KDRSessions->FindSession("Notes_2"), nullptr);
  EXPECT_EQ(localtest::RaisedCode([] { KDRSessions->GetSessionByName("Notes_2"); }), 20002);
  std::vector<std::string> names{"left over"};
  KDRSessions->GetSessionNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Default", "Notes_1"}));
  delete second;
  EXPECT_EQ(KDRSessions->GetCount(), 1);
}

TEST_F(SessionList, TheCurrentSessionIsTheOneOfTheCurrentToken) {
  EXPECT_EQ(KDRSessions->GetCurrentSession(), nullptr);
  EXPECT_EQ(localtest::RaisedCode([] { GetDefaultSessionToken(); }), 20007);
  // Opening makes the session active; an existing one is the same object.
  TKDRBaseSessionComponent* opened = KDRSessions->OpenSession("default");
  EXPECT_EQ(opened, KDRDefaultSession);
  EXPECT_EQ(static_cast<TTestSessionComponent*>(opened)->Activations, 1);
  EXPECT_EQ(KDRSessions->GetCurrentSession(), KDRDefaultSession);
  TKDRBaseSessionComponent* other = KDRSessions->OpenSession("Other");
  EXPECT_EQ(other->GetSessionName(), "Other");
  EXPECT_EQ(KDRSessions->GetCount(), 2);
  KDRSessions->SetCurrentSession(other);
  EXPECT_EQ(KDRSessions->GetCurrentSession(), other);
  EXPECT_EQ(KDRSessions->OpenSession("OTHER"), other);
  KDRSessions->SetCurrentSession(KDRDefaultSession);
}

}  // namespace
}  // namespace kdr
