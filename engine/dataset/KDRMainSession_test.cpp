// The session component: names, activation and tokens, temporary database
// components with their users, duplicate database names, shared and adopted
// handles.
#include "engine/dataset/KDRMainSession.h"

#include <gtest/gtest.h>

#include "engine/dataset/KDRDBError.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"

namespace kdr {
namespace {

using namespace maintest;

// Checks sessions and their databases against a running engine whose default session the fixture
// supplies. The tests follow one path: name a session, activate it, open databases by name, then
// close them or delete the session and look at what is left. Database counts and connection states
// show which components were freed and which only closed. Sessions made with new are deleted by
// the test itself, and deleting one also frees the database components it owns.
class SessionComponent : public TEngineFixture {};

TEST_F(SessionComponent, TheDefaultSessionIsFoundWithoutLetterCase) {
  ASSERT_NE(DefaultSession(), nullptr);
  EXPECT_EQ(DefaultSession()->GetSessionName(), "Default");
  auto D = Database("mem", "");
  D->SetSessionName("default");
  EXPECT_EQ(D->GetSession(), DefaultSession());
  EXPECT_EQ(KDRSessions->GetSessionByName("DEFAULT"), DefaultSession());
}

TEST_F(SessionComponent, SessionNamesAndActivation) {
  auto* S = new TKDRSession();
  EXPECT_EQ(RaisedMessage([&] { S->SetSessionName("default"); }), "Duplicate session name 'default'");
  // The failed activation leaves the session inactive, so the name can still be set next.
  EXPECT_EQ(RaisedMessage([&] { S->Open(); }), "Session name missing");
  S->SetSessionName("Notes");
  S->SetSessionName("Notes");  // its own name again
  int Startups = 0;
  S->OnStartup = [&](plat::TComponent*) { ++Startups; };
  // GetHandle alone activates the session, which runs OnStartup once.
  TKDRSessionComponentManager* Token = S->GetHandle();
  ASSERT_NE(Token, nullptr);
  EXPECT_EQ(Startups, 1);
  EXPECT_TRUE(DefaultSession()->GetActive());  // activated first
  EXPECT_NE(Token, DefaultSession()->GetSessionToken());
  EXPECT_EQ(KDRSessions->GetCurrentSession(), S);
  EXPECT_EQ(RaisedMessage([&] { S->SetSessionName("Other"); }),
            "Cannot perform this operation on an active session");
  // Closing hands the current token back to the default session.
  S->Close();
  EXPECT_EQ(KDRSessions->GetCurrentSession(), DefaultSession());
  delete S;
  EXPECT_EQ(KDRSessions->GetCount(), 1);
}

// Two tables that name one DatabaseName without a database component reach
// it through OpenDatabase and give it back through CloseDatabase.
TEST_F(SessionComponent, TablesOfOneDatabaseNameShareOneTemporaryComponent) {
  // On comes first: DropConnections empties the list at the end of that pass, so the second pass
  // makes a new component that takes over the setting Off.
  for (bool Keep : {true, false}) {
    SCOPED_TRACE(Keep ? "KeepConnections on" : "KeepConnections off");
    TKDRSession* S = DefaultSession();
    S->SetKeepConnections(Keep);
    TKDRDatabase* First = S->OpenDatabase("MEMORY");
    // Differs from the first name only in case, so it finds the same component and raises its
    // count to 2.
    TKDRDatabase* Second = S->OpenDatabase("memory");
    ASSERT_EQ(First, Second);
    EXPECT_TRUE(First->GetTemporary());
    EXPECT_TRUE(First->GetSilentMode());
    EXPECT_TRUE(First->GetConnected());
    EXPECT_EQ(First->FRefCount, 2);
    EXPECT_EQ(S->GetDatabaseCount(), 1);
    // The count goes from 2 to 1, so the component stays connected for the other user.
    S->CloseDatabase(First);
    EXPECT_EQ(S->GetDatabaseCount(), 1);
    EXPECT_TRUE(First->GetConnected());
    S->CloseDatabase(Second);
    EXPECT_EQ(S->GetDatabaseCount(), Keep ? 1 : 0);  // freed with the last user
    if (Keep) {
      EXPECT_TRUE(First->GetConnected());
      std::vector<std::string> Names;
      S->GetDatabaseNames(Names);
      EXPECT_EQ(Names, (std::vector<std::string>{"MEMORY"}));
      // The component kept its connection with a count of 0, which is what DropConnections looks
      // for.
      S->DropConnections();
      EXPECT_EQ(S->GetDatabaseCount(), 0);
    }
  }
}

TEST_F(SessionComponent, AFailedOpenFreesTheTemporaryComponentItMade) {
  TKDRSession* S = DefaultSession();
  // A name that is no built-in database and has no file.
  EXPECT_THROW(S->OpenDatabase("nowhere"), std::exception);
  // The component was registered before its open failed, so a count of 0 shows that it was deleted
  // again.
  EXPECT_EQ(S->GetDatabaseCount(), 0);
}

TEST_F(SessionComponent, DeactivatingFreesTemporaryComponentsAndClosesTheOthers) {
  const std::string File = Dir / "d.vqx";
  CreateFile(File);
  auto* S = new TKDRSession();
  S->SetSessionName("Work");
  auto* Own = new TKDRDatabase(S);
  Own->SetDatabaseName("own");
  Own->SetDatabaseFileName(File);
  Own->Open();
  TKDRDatabase* Temporary = S->OpenDatabase("MEMORY");
  ASSERT_NE(Temporary, nullptr);
  // Both the component made by hand and the temporary one are in the list.
  EXPECT_EQ(S->GetDatabaseCount(), 2);
  S->Close();
  // Temporary now points to a freed component and must not be used; Own is still listed, only
  // closed.
  EXPECT_EQ(S->GetDatabaseCount(), 1);
  EXPECT_EQ(S->GetDatabase(0), Own);
  EXPECT_FALSE(Own->GetConnected());
  delete S;  // frees the database it owns
}

TEST_F(SessionComponent, DatabasesOutliveTheirSession) {
  auto* S = new TKDRSession();
  S->SetSessionName("Short");
  const std::string File = Dir / "short.vqx";
  CreateFile(File);
  auto D = Database("short", File);
  D->SetSessionName("Short");
  D->Open();
  EXPECT_EQ(D->GetSession(), S);
  // D is not owned by S, so it survives, closed and without a session.
  delete S;
  EXPECT_FALSE(D->GetConnected());
  EXPECT_EQ(D->GetSession(), nullptr);
  EXPECT_EQ(D->GetSessionName(), "");
}

TEST_F(SessionComponent, ADuplicateDatabaseNameFailsUnlessBothShareHandles) {
  const std::string File = Dir / "dup.vqx";
  CreateFile(File);
  auto A = Database("notes", File);
  auto B = Database("", File);
  // The names differ only in case, which is enough for a duplicate.
  EXPECT_EQ(RaisedMessage([&] { B->SetDatabaseName("NOTES"); }), "Duplicate database name 'NOTES'");
  // The refused name is not stored.
  EXPECT_EQ(B->GetDatabaseName(), "");
  A->SetHandleShared(true);
  B->SetHandleShared(true);
  B->SetDatabaseName("NOTES");
  EXPECT_EQ(B->GetDatabaseName(), "NOTES");
  // An unused temporary component of the name gives way.
  TKDRSession* S = DefaultSession();
  TKDRDatabase* Temporary = S->OpenDatabase("MEMORY");
  // Leaves the temporary component without users, which lets the next component take its name.
  S->CloseDatabase(Temporary);
  auto C = Database("MEMORY", "");
  EXPECT_EQ(S->FindDatabase("memory"), C.get());
}

TEST_F(SessionComponent, ClosingABorrowerLeavesTheLenderOpen) {
  const std::string File = Dir / "lend.vqx";
  CreateFile(File);
  auto Lender = Database("shared", File);
  Lender->SetHandleShared(true);
  Lender->Open();
  // Starts nameless because Lender already has the name; sharing must be on before the name is
  // set, or it would raise as a duplicate.
  auto Borrower = Database("", File);
  Borrower->SetHandleShared(true);
  Borrower->SetDatabaseName("shared");
  Borrower->Open();
  EXPECT_TRUE(Borrower->GetAcquiredHandle());
  EXPECT_EQ(Borrower->GetHandle(), Lender->GetHandle());
  Borrower->Close();
  EXPECT_TRUE(Lender->GetConnected());
  // Asks the lender's engine handle itself, so a handle closed along with the borrower would show
  // here.
  EXPECT_FALSE(Lender->TableExists("data"));
  Lender->FlushBuffers();
}

// A handle carries its session's token, so a database of the same session
// adopts it; one of another session is refused. Without the token every
// adoption failed.
TEST_F(SessionComponent, AHandleIsAdoptedOnlyWithinItsSession) {
  const std::string File = Dir / "adopt.vqx";
  CreateFile(File);
  auto Owner = Database("owner", File);
  Owner->Open();
  auto Adopter = Database("adopter", File);
  Adopter->SetHandle(Owner->GetHandle());
  EXPECT_TRUE(Adopter->GetConnected());
  EXPECT_TRUE(Adopter->GetAcquiredHandle());
  // Closing gives up only the adopted handle; the owner stays connected.
  Adopter->Close();
  EXPECT_TRUE(Owner->GetConnected());
  auto* Other = new TKDRSession();
  Other->SetSessionName("Other");
  auto* Stranger = new TKDRDatabase(Other);
  Stranger->SetDatabaseName("stranger");
  // Searches for a part of the message, so text around it does not matter.
  EXPECT_NE(RaisedMessage([&] { Stranger->SetHandle(Owner->GetHandle()); })
                .find("Database handle owned by a different session"),
            std::string::npos);
  EXPECT_FALSE(Stranger->GetConnected());
  // Frees Stranger too, which Other owns.
  delete Other;
}

TEST_F(SessionComponent, TableNamesOpenTheDatabaseOnlyForTheQuestion) {
  // Starts with an entry to show that the list is cleared even when the name is empty.
  std::vector<std::string> List{"left over"};
  DefaultSession()->GetTableNames("", List);
  EXPECT_TRUE(List.empty());
  // With connections kept, the temporary component would remain and the count below would be 1.
  DefaultSession()->SetKeepConnections(false);
  DefaultSession()->GetTableNames("MEMORY", List);
  EXPECT_EQ(DefaultSession()->GetDatabaseCount(), 0);
}

}  // namespace
}  // namespace kdr
