// Tests of the update check (offscreen): the reading of an answer, the
// arming by the day of the last check, the tick that waits for the
// downloader, the request to a local server of the test with the answer
// announced once, a failed download, and the proxy of the settings.
#include "app/shell/UpdateCheck.h"

#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <cmath>

#include "app/shell/InfoBar.h"
#include "app/shell/Main.h"
#include "app/shell/Settings.h"
#include "app/shell/MainWindowTestUtil.h"
#include "app/shell/ShellTestUtil.h"
#include "platform/DateTime.h"

namespace qbx {
namespace {

using test::TAppFirst;

// An HTTP server on the loopback that answers every request with Status
// and Body and keeps the requests it saw.
class TLocalServer {
public:
  TLocalServer() {
    // No port is given, so the system picks a free one, and Address and Port report it.
    EXPECT_TRUE(FServer.listen(QHostAddress::LocalHost));
    QObject::connect(&FServer, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* s = FServer.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // A request can arrive in several pieces. They are gathered per socket until the blank
          // line that ends the headers, which is the whole request because a GET has no body.
          FPending[s] += s->readAll();
          if (!FPending[s].contains("\r\n\r\n")) return;
          Requests << FPending[s];
          const QByteArray head = "HTTP/1.1 " + Status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                                  QByteArray::number(Body.size()) + "\r\nConnection: close\r\n\r\n";
          s->write(head + Body);
          // disconnectFromHost closes only after the pending bytes are written, so the answer is
          // not cut off.
          s->disconnectFromHost();
        });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  // The slash at the end is needed, as the check appends "versions.ini" directly to its endpoint.
  std::string Address() const { return "http://127.0.0.1:" + std::to_string(FServer.serverPort()) + "/"; }
  quint16 Port() const { return FServer.serverPort(); }

  QByteArray Status = "200 OK";
  QByteArray Body;
  QList<QByteArray> Requests;

private:
  QTcpServer FServer;
  std::map<QTcpSocket*, QByteArray> FPending;
};

double Today() { return std::floor(plat::Now()); }

class UpdateCheckTest : public ::testing::Test {
protected:
  void SetUp() override {
    Check.Endpoint = Server.Address();
    Check.ShowNewVersion = [this](const std::string& V) { Shown.push_back(V); };
    Check.ShowInfoMsg = [this](int N) { Messages.push_back(N); };
    Check.ApplyProxy();
  }
  // Waits until the download has ended.
  bool WaitForDownload() {
    // DownloadCompleted clears the flag first, but it runs through within one event. When the wait
    // sees 0, the callbacks have already filled Shown and Messages.
    return QTest::qWaitFor([this] { return IsDownloading == 0; }, 5000);
  }

  // Members are built in this order and destroyed in reverse: Check holds references to Settings
  // and IsDownloading, so both must exist before it and outlast it.
  TAppFirst FApp;  // before the server and the downloader
  TSettings Settings;
  int32_t IsDownloading = 0;
  TLocalServer Server;
  TUpdateCheck Check{Settings, IsDownloading};
  std::vector<std::string> Shown;
  std::vector<int> Messages;
};

TEST(UpdateAnswer, VersionAfterTheWordUpToTheBar) {
  struct TCase {
    const char* Text;
    const char* Version;
    bool Newer;
  };
  // The edge cases: another entry may precede the word, the word's case must match, "2.5.1" is
  // extracted but is no number and so never newer, "2.512345" is cut to five characters, and a
  // text that ends with the word gives an empty version.
  for (const TCase& c : {TCase{"Quillbox=2.5|x", "2.5", false}, TCase{"Quillbox=2.51|x", "2.51", true},
                         TCase{"Other=9,Quillbox=2.6|site", "2.6", true}, TCase{"Quillbox 2.4|", "2.4", false},
                         TCase{"quillbox=3.0|", "", false}, TCase{"Quillbox=2.5.1|", "2.5.1", false},
                         TCase{"Quillbox=2.512345|", "2.512", true}, TCase{"Quillbox", "", false},
                         TCase{"Quillbox=abc|", "abc", false}}) {
    const std::string v = VersionInAnswer(c.Text);
    EXPECT_EQ(v, c.Version) << c.Text;
    EXPECT_EQ(VersionIsNewer(v), c.Newer) << c.Text;
  }
}

TEST(UpdateAnswer, CommaTextQuotesWhatNeedsIt) {
  EXPECT_EQ(CommaText({"a=1", "b c", "d,e", "say \"x\"", ""}), "a=1,\"b c\",\"d,e\",\"say \"\"x\"\"\",\"\"");
  // The blank puts the second line in quotes, but the word is found inside them and the bar ends
  // the version before the closing quote.
  EXPECT_EQ(VersionInAnswer(CommaText({"[Versions]", "Quillbox 2.6|https://site"})), "2.6");
}

TEST_F(UpdateCheckTest, ArmedByTheDayOfTheLastCheckAndTheSetting) {
  Settings.CheckNewVersion = true;
  Settings.NewVersionChecked = Today();
  Check.Arm();
  EXPECT_TRUE(Check.UpdateCheckedToday);
  EXPECT_FALSE(Check.Timer5()->isActive());
  // No request is sent in this run, not even when asked at once.
  Check.Timer5Timer();
  // The tick returns on UpdateCheckedToday before it claims the downloader, so the flag stays 0.
  EXPECT_EQ(IsDownloading, 0);
  // The event loop gets a moment in which a request sent by mistake would reach the server.
  QTest::qWait(50);
  EXPECT_TRUE(Server.Requests.isEmpty());
  // A fresh object is needed, since Check has already marked its day as done.
  TUpdateCheck other(Settings, IsDownloading);
  // This is 18:00 yesterday. It can be less than 24 hours ago, yet it rounds down to another day,
  // so the check is due.
  Settings.NewVersionChecked = Today() - 1 + 0.75;
  other.Arm();
  EXPECT_FALSE(other.UpdateCheckedToday);
  EXPECT_TRUE(other.Timer5()->isActive());
  EXPECT_EQ(other.Timer5()->interval(), 30000);
  // The stored day is still yesterday's, so only the setting keeps this timer from starting.
  TUpdateCheck off(Settings, IsDownloading);
  Settings.CheckNewVersion = false;
  off.Arm();
  EXPECT_FALSE(off.Timer5()->isActive());
}

TEST_F(UpdateCheckTest, NewerVersionIsAnnouncedOnceAndTheDayCounts) {
  Server.Body = "[Versions]\r\nQuillbox 2.6|https://site\r\n";
  Settings.CheckNewVersion = true;
  Settings.NewVersionChecked = Today() - 3;
  Check.Arm();
  // The web pictures have the downloader: the tick waits.
  IsDownloading = 1;
  Check.Timer5Timer();
  // A tick that finds the downloader taken returns before it stops the timer, which is what makes
  // the later try possible.
  EXPECT_TRUE(Check.Timer5()->isActive());
  EXPECT_TRUE(Server.Requests.isEmpty());
  IsDownloading = 0;
  Check.Timer5Timer();
  // The request is under way but its answer needs the event loop, so the claim can still be seen
  // here.
  EXPECT_EQ(IsDownloading, 2);
  EXPECT_FALSE(Check.Timer5()->isActive());
  ASSERT_TRUE(WaitForDownload());
  ASSERT_EQ(Server.Requests.size(), 1);
  EXPECT_TRUE(Server.Requests[0].startsWith("GET /versions.ini HTTP/1.1\r\n"));
  EXPECT_TRUE(Server.Requests[0].contains("User-Agent: Mozilla/4.0 (compatible; Vorn Quillbox)\r\n"));
  EXPECT_EQ(Shown, std::vector<std::string>{"2.6"});
  EXPECT_TRUE(Check.UpdateCheckedToday);
  // Both sides are whole days, so comparing the doubles for equality is exact.
  EXPECT_EQ(Settings.NewVersionChecked, Today());
  // Not again in this run.
  Check.Timer5Timer();
  EXPECT_EQ(IsDownloading, 0);
  EXPECT_EQ(Server.Requests.size(), 1);
}

TEST_F(UpdateCheckTest, SameVersionOrNoWordShowsNothing) {
  for (const char* body : {"Quillbox=2.5|x", "nothing here"}) {
    // Each body needs its own object, because the first answer ends the day for the object that
    // received it.
    TUpdateCheck check(Settings, IsDownloading);
    check.Endpoint = Server.Address();
    check.ApplyProxy();
    std::vector<std::string> shown;
    check.ShowNewVersion = [&](const std::string& V) { shown.push_back(V); };
    Server.Body = body;
    check.Timer5Timer();
    // The new object shares the fixture's IsDownloading by reference, so the fixture's wait works
    // for it too.
    ASSERT_TRUE(WaitForDownload());
    EXPECT_TRUE(shown.empty()) << body;
    // An answer that names no newer version, or none at all, still uses up the day's check.
    EXPECT_TRUE(check.UpdateCheckedToday) << body;
  }
}

TEST_F(UpdateCheckTest, FailedDownloadShowsMessage19AndFreesTheDownloader) {
  Server.Status = "404 Not Found";
  // The body names a newer version on purpose: if the error status were ignored, 9.9 would be
  // announced.
  Server.Body = "Quillbox=9.9|";
  Check.Timer5Timer();
  ASSERT_TRUE(WaitForDownload());
  EXPECT_EQ(Messages, std::vector<int>{19});
  EXPECT_TRUE(Shown.empty());
  EXPECT_FALSE(Check.Timer5()->isActive());
}

TEST_F(UpdateCheckTest, AnswerLongerThanAFewLinesIsRefused) {
  // The answer is 4096 bytes over the limit before the word even begins. Whether the progress
  // handler aborts it or the size test refuses it, the outcome is one message 19.
  Server.Body = QByteArray(kMaxUpdateAnswer + 4096, 'x') + "Quillbox=9.9|";
  Check.Timer5Timer();
  ASSERT_TRUE(WaitForDownload());
  EXPECT_EQ(Messages, std::vector<int>{19});
  EXPECT_TRUE(Shown.empty());
}

TEST_F(UpdateCheckTest, ProxyOfTheSettingsCarriesTheFirstRequest) {
  // This second server plays the proxy. It needs no forwarding, since it answers every request
  // itself.
  TLocalServer proxy;
  proxy.Body = "Quillbox=2.7|";
  Settings.UseProxyServer = true;
  Settings.ProxyServer = "127.0.0.1";
  Settings.ProxyPort = proxy.Port();
  // The top-level name "test" is reserved and does not resolve in public DNS, so an answer can
  // only come by way of the proxy.
  Check.Endpoint = "http://update.quillbox.test/";
  Check.ApplyProxy();
  Check.Timer5Timer();
  ASSERT_TRUE(WaitForDownload());
  ASSERT_EQ(proxy.Requests.size(), 1);
  // A plain HTTP request to a proxy carries the full address in its first line, where a direct one
  // has only the path.
  EXPECT_TRUE(proxy.Requests[0].startsWith("GET http://update.quillbox.test/versions.ini HTTP/1.1\r\n"));
  EXPECT_TRUE(Server.Requests.isEmpty());
  EXPECT_EQ(Shown, std::vector<std::string>{"2.7"});
  // Off again: the downloader goes direct.
  Settings.UseProxyServer = false;
  Check.ApplyProxy();
  EXPECT_EQ(Check.Downloader().proxy().type(), QNetworkProxy::NoProxy);
}

class UpdateCheckWindow : public test::TMainWindowFixture {};

TEST_F(UpdateCheckWindow, NewerVersionShowsMessage21WhoseClickOpensTheSite) {
  const auto window = NewWindow(test::NoBaseFlags(), test::TWindowMessages::Dropped);
  TVornQuillbox& w = *window;
  ASSERT_NE(w.UpdateCheck(), nullptr);
  // CheckNewVersion is off by default: nothing is armed.
  EXPECT_FALSE(w.UpdateCheck()->Timer5()->isActive());
  TLocalServer server;
  server.Body = "Quillbox=2.51|";
  w.UpdateCheck()->Endpoint = server.Address();
  // The tick is called directly, which skips the setting: CheckNewVersion decides only whether Arm
  // starts the timer.
  w.UpdateCheck()->Timer5Timer();
  // The window's own field is the flag that its update check claims and frees.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.IsDownloading == 0; }, 5000));
  EXPECT_EQ(w.Infobar()->InfoMsgNo, 21);
  EXPECT_TRUE(w.InfoText().contains("2.51"));
  int opened = 0;
  // A counter stands in as the handler, so the test can tell that the click arrived exactly once.
  w.Infobar()->OnOpenMakerPage = [&] { ++opened; };
  QTest::mouseClick(w.Infobar(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace qbx
