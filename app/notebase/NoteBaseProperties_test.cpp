// Tests of the change of a note base's properties on the window's
// components: no change touches nothing; a new cipher and password, no
// encryption, a new compression level and the move between one and thirty
// connections each rewrite the file, keep every note and end with one
// compaction; a restructure that cannot run closes the base and loses
// nothing.
#include "app/notebase/NoteBaseProperties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/notebase/NoteBaseTestUtil.h"
#include "engine/dataset/KDRDataSetTestUtil.h"
#include "engine/dataset/KDRMainDatabaseTestUtil.h"
#include "engine/dataset/KDRTable.h"
#include "engine/storage/KDRDiskCatalogTestUtil.h"

namespace qbx {
namespace {

using namespace kdr;

// Each text ends in the single character '0' + n, so the count has to stay below 10.
constexpr int32_t kNotes = 5;

// Each test makes a file with MakeBase, opens it with Open as the window would, and applies a
// request. The hooks and the BeforeCompact event add to the counters at the end, and Notes then
// reads the file through separate components.
struct NoteBaseProperties : maintest::TEngineFixture {
  std::string File = Dir / "props.vqx";
  // A base made by New, enciphered with Password and for Connections.
  void MakeBase(const std::string& Password = "", int32_t Connections = 1) {
    // CreateBaseFile makes a base without password and for one connection, so any other kind needs
    // its file created beforehand.
    if (!Password.empty() || Connections != 1)
      CreateFile(File, Password, TKDRCryptoAlgorithm::craRijndael_128, 4096, Connections);
    test::TComponents c("Maker", File);
    c.Database.SetPassword(Password);
    if (Password.empty() && Connections == 1) {
      CreateBaseFile(c.Base(), File);
    } else {
      // The file has no tables yet. "data" comes first on the opened database; the other three
      // creators do nothing unless the database is connected.
      c.Database.Open();
      CreateDataTable(c.Data);
      for (auto create : {CreateConfigTable, CreateAttachTable, CreateIconsTable}) create(c.Base(), false);
    }
    for (int32_t n = 1; n <= kNotes; ++n) test::AddNote(c.Data, n, 1, n, u"note " + std::u16string(1, u'0' + n));
  }
  // The components as the window has them, opened with Password.
  std::unique_ptr<test::TComponents> Open(const std::string& Password = "") {
    auto c = std::make_unique<test::TComponents>("Quillbox", File);
    c->Database.SetPassword(Password);
    // Counts the compactions the database component itself announces, not the calls of a hook.
    c->Database.BeforeCompact = [this](plat::TComponent*) { ++Compactions; };
    c->Data.SetIndexName("Primary");
    c->Data.Open();
    c->Config.Open();
    c->Attach.Open();
    return c;
  }
  TBasePropertiesHooks Hooks() {
    TBasePropertiesHooks h;
    h.ShowBar = [this] { ++Bars; };
    h.SetText = [this](int32_t TextId) { Texts.push_back(TextId); };
    h.ShowInfoMsg = [this](int N) { Messages.push_back(N); };
    return h;
  }
  // Repeats the base's own properties, so a test alters just the fields it is about. A limit of 30
  // becomes MultiUser true, a limit of 1 false.
  TBasePropertiesRequest Same(const TBaseProperties& P) {
    return {P.Password, P.Cipher, P.CompressionLevel, P.MaxConnections > 1, P.Exclusive};
  }
  // Every note's text, read anew with Password.
  std::vector<std::u16string> Notes(const std::string& Password) {
    test::TComponents r("Reader", File);
    r.Database.SetPassword(Password);
    r.Data.SetIndexName("Primary");
    // With a wrong password this open raises, which the test of enciphered files relies on.
    r.Data.Open();
    std::vector<std::u16string> out;
    for (r.Data.First(); !r.Data.GetEOF(); r.Data.Next()) {
      const std::string body = datasettest::ReadBlob(r.Data, "Data");
      out.push_back(test::TextOf(std::vector<uint8_t>(body.begin(), body.end())));
    }
    return out;
  }
  // Has to follow the texts MakeBase writes, in the order of "Primary": "note 1" to "note 5".
  std::vector<std::u16string> Expected() {
    std::vector<std::u16string> out;
    for (int32_t n = 1; n <= kNotes; ++n) out.push_back(u"note " + std::u16string(1, u'0' + n));
    return out;
  }
  int Compactions = 0, Bars = 0;
  std::vector<int32_t> Texts;
  std::vector<int> Messages;
};

TEST_F(NoteBaseProperties, TheBasesOwnPropertiesChangeNothing) {
  MakeBase("pw");
  auto c = Open("pw");
  const TBaseProperties p = ReadBaseProperties(c->Base());
  EXPECT_TRUE(p.Connected);
  // The cipher is the number of the engine's algorithm; craRijndael_128, used by MakeBase, is
  // expected as 0.
  EXPECT_EQ(p.Cipher, 0);
  EXPECT_EQ(p.Password, "pw");
  // The level DefineDataFields gives the field "Data" of a new table.
  EXPECT_EQ(p.CompressionLevel, 7);
  EXPECT_EQ(p.MaxConnections, 1);
  // The whole file is compared byte for byte afterwards, so even a rewrite that keeps all notes
  // would be noticed.
  const std::vector<uint8_t> before = testutil::ReadFileBytes(File);
  EXPECT_EQ(ApplyBaseProperties(c->Base(), Same(p), Hooks()), TPropertiesResult::prUnchanged);
  EXPECT_EQ(Compactions, 0);
  EXPECT_EQ(Bars, 0);
  EXPECT_TRUE(c->Data.GetActive());
  EXPECT_EQ(testutil::ReadFileBytes(File), before);
}

TEST_F(NoteBaseProperties, EachChangeRewritesTheFileKeepsTheNotesAndEndsWithOneCompaction) {
  // The first fields describe the base to make, change turns its own properties into the request,
  // and the last four are the properties expected afterwards. The lambdas capture nothing, so they
  // convert to the plain function pointer.
  struct Case {
    const char* name;
    std::string password;  // the base's
    int32_t connections;
    TBasePropertiesRequest (*change)(TBasePropertiesRequest);
    std::string newPassword;
    int32_t cipher, level, maxConnections;
  };
  const Case cases[] = {
      {"another cipher and password", "", 1,
       [](TBasePropertiesRequest r) {
         r.Password = "n\u00e9w";
         r.Cipher = 4;
         return r;
       },
       "n\u00e9w", 4, 7, 1},
      {"no encryption on an enciphered base", "pw", 1,
       [](TBasePropertiesRequest r) {
         // The cleared password differs from "pw", which starts the rewrite, and cipher -1 then
         // selects the one without encryption.
         r.Password.clear();
         r.Cipher = -1;
         return r;
       },
       "", -1, 7, 1},
      {"only the compression level", "", 1,
       [](TBasePropertiesRequest r) {
         r.CompressionLevel = 0;
         return r;
       },
       "", -1, 0, 1},
      {"several users on a base for one", "", 1,
       [](TBasePropertiesRequest r) {
         r.MultiUser = true;
         return r;
       },
       "", -1, 7, 30},
      {"one user on a base for thirty", "pw", 30,
       [](TBasePropertiesRequest r) {
         // The base has a password here, so this case also shows that the rebuild for another
         // limit keeps password and cipher.
         r.MultiUser = false;
         return r;
       },
       "pw", 0, 7, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // All cases use the same path; each has to start from a new file, not from the result of the
    // one before.
    std::filesystem::remove(File);
    MakeBase(k.password, k.connections);
    Compactions = Bars = 0;
    Texts.clear();
    {
      // The block destroys these components before Notes opens the file again, so the texts are
      // read from what was stored.
      auto c = Open(k.password);
      const TBasePropertiesRequest request = k.change(Same(ReadBaseProperties(c->Base())));
      EXPECT_EQ(ApplyBaseProperties(c->Base(), request, Hooks()), TPropertiesResult::prChanged);
      EXPECT_EQ(Compactions, 1);
      EXPECT_GE(Bars, 1);
      // The two texts in order: TxtUpdatingFormat before the first step and TxtCompacting before
      // the compaction.
      EXPECT_EQ(Texts, (std::vector<int32_t>{1036, 1038}));
      for (TKDRTable* t : {&c->Data, &c->Config, &c->Attach}) EXPECT_TRUE(t->GetActive()) << t->GetTableName();
      EXPECT_EQ(c->Data.GetIndexName(), "Primary");
      const TBaseProperties after = ReadBaseProperties(c->Base());
      EXPECT_EQ(after.Password, k.newPassword);
      EXPECT_EQ(after.Cipher, k.cipher);
      EXPECT_EQ(after.CompressionLevel, k.level);
      EXPECT_EQ(after.MaxConnections, k.maxConnections);
    }
    EXPECT_EQ(Notes(k.newPassword), Expected());
    if (!k.newPassword.empty()) {
      EXPECT_THROW(Notes(""), std::exception) << "the file is enciphered";
    }
    EXPECT_FALSE(std::filesystem::exists(File + ".tmp"));
  }
}

TEST_F(NoteBaseProperties, ARestructureThatCannotRunClosesTheBaseAndLosesNothing) {
  // The limit of 30 lets the second process and the test have the file open at the same time.
  MakeBase("", 30);
  // Another process holds "data" open: it cannot be restructured.
  testutil::TChildProcess other([this](testutil::TChildProcess::Channel& Channel) {
    // The child keeps its table open while it waits in Receive, until the test sends "done".
    test::TComponents c("Other", File);
    c.Data.Open();
    Channel.Send("open");
    Channel.Receive();
    return 0;
  });
  // Without this wait the restructure could run before the child has opened the table, and would
  // then succeed.
  ASSERT_EQ(other.Receive(), "open");
  auto c = Open();
  // The exclusive lock the restructure wants is tried a few times only.
  struct TShortWaits {
    // The waits are shared settings, so the destructor puts the defaults back however the test
    // ends.
    TShortWaits() { kdr::KDRTableWaits.ExclusiveTries = 3, kdr::KDRTableWaits.ExclusiveDelay = 1; }
    ~TShortWaits() { kdr::KDRTableWaits = {}; }
  } shortWaits;
  TBasePropertiesRequest request = Same(ReadBaseProperties(c->Base()));
  // Any level other than the present 7 would do to reach the restructure.
  request.CompressionLevel = 2;
  EXPECT_EQ(ApplyBaseProperties(c->Base(), request, Hooks()), TPropertiesResult::prBaseClosed);
  EXPECT_EQ(Messages, std::vector<int>{22});
  EXPECT_FALSE(c->Database.GetConnected());
  EXPECT_EQ(c->Database.GetDatabaseFileName(), "");
  EXPECT_EQ(Compactions, 0);
  // The child is let go and waited for before the file is read again.
  other.Send("done");
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(Notes(""), Expected());
  test::TComponents r("Reader", File);
  // ReadBaseProperties reports the compression only while "data" is open. Level 7 shows that the
  // failed restructure left the field as it was.
  r.Data.Open();
  EXPECT_EQ(ReadBaseProperties(r.Base()).CompressionLevel, 7);
}

}  // namespace
}  // namespace qbx
