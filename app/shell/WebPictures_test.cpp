// Tests of the pictures of imported HTML against a local HTTP server started
// by each test: a web picture shows its waiting placeholder and is fetched
// once however often the HTML names it, then shows in every place; the
// temporary file takes the extension of the path or of the content type; an
// address without extension whose type cannot be asked is not queued; Esc
// ends the queue after the download under way; a failed or hanging download
// shows message 19 and the failure placeholder; a picture imported again
// after its arrival shows at once; local pictures are read at once.
#include "app/shell/WebPictures.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteInsert.h"
#include "app/editing/PictureTestUtil.h"
#include "app/shell/EditorPaste.h"
#include "app/shell/HttpTestUtil.h"
#include "app/shell/Main.h"
#include "app/shell/Settings.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/TempFolder.h"

namespace qbx {
namespace {

// The bytes of a one-colour PNG, 3 x 2 unless asked otherwise. Encoding the same image again gives
// the same bytes, so a test may build the picture anew for its expectation instead of keeping what
// it served.
QByteArray Png(QColor Color, int W = 3, int H = 2) {
  QImage image(W, H, QImage::Format_RGB32);
  image.fill(Color);
  return PictureBytes(PngPicture(image));
}

// The expected placeholder in encoded form, so that it compares with the document's pictures by
// format and bytes; a wrong size or a waiting one in place of a failed one makes the bytes differ.
TNotePicture Placeholder(int W, int H, bool Failed) { return PngPicture(WebPicturePlaceholder(W, H, Failed)); }

// The picture of every picture item of the editor's document, in order.
std::vector<TNotePicture> Pictures(const TNoteEditor& Editor) {
  const TNoteDocument doc = Editor.SaveDocument(false);
  std::vector<TNotePicture> out;
  // Tables are passed over, so a test that counts on this list must keep its pictures in plain
  // paragraphs. Two items that share one PictureNo give two entries, one for each place.
  for (const TNoteBlock& b : doc.Blocks)
    if (!b.IsTable())
      for (const TNoteItem& item : std::get<TNoteParagraph>(b.Value).Items)
        if (item.Kind == TNoteItemKind::Picture) out.push_back(doc.Pictures.at(item.PictureNo));
  return out;
}

// The picture expected once the server's bytes are in the document: the very same bytes, with the
// format fixed to PNG. It therefore serves only for answers whose body is a PNG, whatever content
// type they declare.
TNotePicture Served(const QByteArray& Bytes) {
  TNotePicture p;
  p.Format = "PNG";
  p.Bytes.assign(Bytes.begin(), Bytes.end());
  return p;
}

// Joins a real editor, temporary folder, paste and picture queue to the local server. The hooks
// write to Log in the order they are called, so a test compares the whole sequence of busy,
// message and status calls at once.
class WebPicturesTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::App();
    Editor = std::make_unique<TNoteEditor>();
    Temp = std::make_unique<TTempFolder>(FDir.Sub("tmp"));
    TWebPictures::THooks h;
    h.SetBusy = [this](bool On) { Log.push_back(On ? "busy" : "idle"); };
    h.ShowStatus = [this](const QString& Text) { Log.push_back("status '" + Text.toStdString() + "'"); };
    h.ShowInfoMsg = [this](int N) { Log.push_back("msg " + std::to_string(N)); };
    // Esc is read at the time of the call, so a test can set it while a download is under way.
    h.EscWhileDisabled = [this] { return Esc; };
    // The same text is given for any Id; its %d is where the number of remaining pictures goes, as
    // in "Downloading: 1 images...".
    h.Text = [](int32_t) { return QStringLiteral("Downloading: %d images..."); };
    // Downloading is passed by reference: Web->IsDownloading and this field are one variable,
    // which lets a test play the update check by setting it.
    Web = std::make_unique<TWebPictures>(*Editor, *Temp, Downloading, std::move(h));
    TEditorPaste::THooks p;
    p.ClearEscWhileDisabled = [this] { Esc = false; };
    Paste = std::make_unique<TEditorPaste>(*Editor, Settings, *Web, std::move(p));
  }
  // Users go before what they use: Paste refers to Web and Editor, and Web to Editor. Web must
  // also go here because its hooks write to Log, which is declared after it and would otherwise be
  // destroyed first.
  void TearDown() override {
    Paste.reset();
    Web.reset();
    Editor.reset();
  }
  // Runs the event loop while waiting, without which no reply or timer would be handled. After 10
  // seconds it gives false, so callers assert the result.
  bool WaitFor(const std::function<bool()>& Done) { return QTest::qWaitFor(Done, 10000); }
  // True at once when nothing is being fetched yet. Call it after a download has begun; where a
  // content type is asked for first, wait for the pictures before it.
  bool WaitForQueueEnd() {
    return WaitFor([this] { return Web->IsDownloading == 0; });
  }

  test::TAppFirst FApp;  // before the server's sockets
  test::TTestDir FDir;
  test::THttpTestServer Server;
  TSettings Settings;
  int32_t Downloading = 0;
  std::unique_ptr<TNoteEditor> Editor;
  std::unique_ptr<TTempFolder> Temp;
  std::unique_ptr<TWebPictures> Web;
  std::unique_ptr<TEditorPaste> Paste;
  std::vector<std::string> Log;
  bool Esc = false;
};

TEST_F(WebPicturesTest, APictureNamedTwiceIsFetchedOnceAndThenShowsInBothPlaces) {
  const QByteArray red = Png(Qt::red);
  Server.Answer("/a.png", {200, "image/png", red});
  const QString url = Server.Url("/a.png");
  Paste->PasteHtml("<p><img src=\"" + url + "\"> and <img src=\"" + url + "\"></p>");
  // Both places wait with a placeholder of 50 x 50; one download runs.
  ASSERT_EQ(Pictures(*Editor), (std::vector<TNotePicture>{Placeholder(50, 50, false), Placeholder(50, 50, false)}));
  EXPECT_EQ(Web->IsDownloading, 1);
  // The second naming of the address found the first one's placeholder in the cache, so it added
  // no entry.
  ASSERT_EQ(Web->DownloadedImageInfo().size(), 1u);
  EXPECT_EQ(Log, (std::vector<std::string>{"busy"}));

  ASSERT_TRUE(WaitForQueueEnd());
  EXPECT_EQ(Server.Requests(), (std::vector<std::string>{"GET /a.png"}));
  EXPECT_EQ(Pictures(*Editor), (std::vector<TNotePicture>{Served(red), Served(red)}));
  // The normal status text comes back before the tree is enabled. With a single picture nothing
  // remains after it, so no "Downloading" text appears.
  EXPECT_EQ(Log, (std::vector<std::string>{"busy", "status ''", "idle"}));
  // The queue and the cache are emptied with its end.
  EXPECT_TRUE(Web->DownloadedImageInfo().empty());
  EXPECT_EQ(Web->CachedPictures(), 0u);
  EXPECT_TRUE(Editor->Modified());
}

TEST_F(WebPicturesTest, TheFileTakesThePathsExtensionOrTheContentTypes) {
  const QByteArray red = Png(Qt::red), blue = Png(Qt::blue);
  // The query is part of the request, though the extension is taken from the path before it.
  Server.Answer("/pic.png?size=2", {200, "image/png", red});
  Server.Answer("/noext", {200, "image/gif; charset=binary", blue});
  Paste->PasteHtml("<img src=\"" + Server.Url("/pic.png?size=2") + "\"><img src=\"" + Server.Url("/noext") + "\">");
  // The paste returns before the answer about /noext can be handled, so the queue holds just the
  // first picture here.
  ASSERT_EQ(Web->DownloadedImageInfo().size(), 1u);
  const std::string first = Web->DownloadedImageInfo()[0].FileName;
  EXPECT_EQ(first.substr(first.size() - 4), ".png");
  // A search from the end limited to position 0 tests the beginning: the file lies in the
  // temporary folder and its name starts with "im".
  EXPECT_EQ(first.rfind(Temp->Path() + "im", 0), 0u) << first;
  // The address without extension is asked for its type, then queued.
  ASSERT_TRUE(WaitFor([this] { return Web->DownloadedImageInfo().size() == 2 || Web->IsDownloading == 0; }));
  // If the first download ended before the type was known, the queue was emptied and entry 1 may
  // never have existed. While it still runs, the wait above ended because there are two entries.
  if (Web->IsDownloading == 1) {
    const std::string second = Web->DownloadedImageInfo()[1].FileName;
    EXPECT_EQ(second.substr(second.size() - 4), ".gif");
  }
  // The pictures are awaited first, since IsDownloading can be 0 between the first picture's end
  // and the second's start. The second was declared a GIF but holds PNG bytes, and is expected as
  // PNG: the format follows the content.
  ASSERT_TRUE(WaitFor([&] { return Pictures(*Editor) == std::vector<TNotePicture>{Served(red), Served(blue)}; }));
  ASSERT_TRUE(WaitForQueueEnd());
  std::vector<std::string> requests = Server.Requests();
  // The HEAD request overlaps the first GET, so their order of arrival is not fixed; sorting makes
  // the comparison independent of it.
  std::sort(requests.begin(), requests.end());
  EXPECT_EQ(requests, (std::vector<std::string>{"GET /noext", "GET /pic.png?size=2", "HEAD /noext"}));
  EXPECT_TRUE(std::filesystem::exists(first));
}

TEST_F(WebPicturesTest, SvgAndTiffPicturesByTheirContentTypesKeepTheirBytes) {
  const std::vector<uint8_t> svg = test::RedBlueSvgBytes(), tiff = test::SmallTiff();
  const QByteArray svgBytes(reinterpret_cast<const char*>(svg.data()), static_cast<qsizetype>(svg.size()));
  const QByteArray tiffBytes(reinterpret_cast<const char*>(tiff.data()), static_cast<qsizetype>(tiff.size()));
  Server.Answer("/drawing", {200, "image/svg+xml", svgBytes});
  Server.Answer("/scan", {200, "image/tiff", tiffBytes});
  Paste->PasteHtml("<img src=\"" + Server.Url("/drawing") + "\"><img src=\"" + Server.Url("/scan") + "\">");
  // Both addresses lack an extension, so nothing is queued until a type is known and a wait for
  // the queue's end would succeed at once. The bytes must equal the served ones: neither format is
  // converted to PNG.
  ASSERT_TRUE(WaitFor([&] {
    return Pictures(*Editor) == std::vector<TNotePicture>{TNotePicture{"SVG", svg}, TNotePicture{"TIF", tiff}};
  }));
  ASSERT_TRUE(WaitForQueueEnd());
}

TEST_F(WebPicturesTest, AnAddressWithoutExtensionWhoseTypeCannotBeAskedIsNotQueued) {
  Paste->PasteHtml("<img src=\"" + Server.Url("/gone") + "\" width=\"30\" height=\"20\">");
  ASSERT_TRUE(WaitFor([this] { return !Server.Requests().empty(); }));
  // The request has reached the server, but its answer still has to come back; the pause also
  // gives an unwanted GET the time to show up.
  QTest::qWait(100);
  EXPECT_EQ(Server.Requests(), (std::vector<std::string>{"HEAD /gone"}));
  EXPECT_EQ(Web->IsDownloading, 0);
  EXPECT_TRUE(Web->DownloadedImageInfo().empty());
  EXPECT_TRUE(Log.empty());
  // The waiting placeholder of the asked size stays.
  EXPECT_EQ(Pictures(*Editor), (std::vector<TNotePicture>{Placeholder(30, 20, false)}));
}

TEST_F(WebPicturesTest, EscEndsTheQueueAfterTheDownloadUnderWay) {
  Server.Answer("/a.png", {200, "image/png", Png(Qt::red)});
  Server.Answer("/b.png", {200, "image/png", Png(Qt::blue)});
  Paste->PasteHtml("<img src=\"" + Server.Url("/a.png") + "\"><img src=\"" + Server.Url("/b.png") + "\">");
  ASSERT_EQ(Web->DownloadedImageInfo().size(), 2u);
  // Set after the paste, because a paste clears the flag; by now the first download has been
  // started.
  Esc = true;
  ASSERT_TRUE(WaitForQueueEnd());
  EXPECT_EQ(Server.Requests(), (std::vector<std::string>{"GET /a.png"}));
  // The first picture was fetched, yet it is not placed either: the queue ends before the arrived
  // file is put into the document.
  EXPECT_EQ(Pictures(*Editor), (std::vector<TNotePicture>{Placeholder(50, 50, false), Placeholder(50, 50, false)}));
  EXPECT_EQ(Log, (std::vector<std::string>{"busy", "status ''", "idle"}));
  EXPECT_EQ(Web->DownloadedImageIdx(), 0);
  // The next paste clears the flag.
  Paste->PasteHtml("<p>x</p>");
  EXPECT_FALSE(Esc);
}

TEST_F(WebPicturesTest, AFailedDownloadShowsMessage19AndTheFailurePlaceholderAndTheQueueGoesOn) {
  Server.Answer("/b.png", {200, "image/png", Png(Qt::blue)});
  Paste->PasteHtml("<img src=\"" + Server.Url("/missing.png") + "\" width=\"30\" height=\"20\"><img src=\"" +
                   Server.Url("/b.png") + "\">");
  ASSERT_TRUE(WaitForQueueEnd());
  EXPECT_EQ(Pictures(*Editor), (std::vector<TNotePicture>{Placeholder(30, 20, true), Served(Png(Qt::blue))}));
  // The message comes before the count. One of two pictures is done, so the text says 1; after the
  // second, 0 remain and the normal text returns.
  EXPECT_EQ(Log, (std::vector<std::string>{"busy", "msg 19", "status 'Downloading: 1 images...'", "status ''", "idle"}));
}

TEST_F(WebPicturesTest, ADownloadThatHangsFailsAfterTheTransferTimeout) {
  Server.Answer("/slow.png", {200, "image/png", {}, true});
  // Must precede the paste, which starts the download. 300 ms is far below the 10 seconds the
  // tests wait.
  Web->TransferTimeoutMs = 300;
  Paste->PasteHtml("<img src=\"" + Server.Url("/slow.png") + "\">");
  ASSERT_TRUE(WaitForQueueEnd());
  EXPECT_EQ(Pictures(*Editor), (std::vector<TNotePicture>{Placeholder(50, 50, true)}));
  EXPECT_EQ(Log, (std::vector<std::string>{"busy", "msg 19", "status ''", "idle"}));
}

TEST_F(WebPicturesTest, APictureImportedAgainAfterItArrivedShowsAtOnce) {
  const QByteArray red = Png(Qt::red);
  Server.Answer("/a.png", {200, "image/png", red});
  // The unfinished second download keeps the queue alive; if it ended, the cache would be emptied
  // and the repeated address fetched again.
  Server.Answer("/slow.png", {200, "image/png", {}, true});
  Web->TransferTimeoutMs = 500;
  Paste->PasteHtml("<img src=\"" + Server.Url("/a.png") + "\"><img src=\"" + Server.Url("/slow.png") + "\">");
  ASSERT_TRUE(WaitFor([&] { return Pictures(*Editor).at(0) == Served(red); }));
  ASSERT_EQ(Web->IsDownloading, 1);  // the second still under way
  Paste->PasteHtml("<img src=\"" + Server.Url("/a.png") + "\">");
  // The third picture, after the two of the first paste.
  EXPECT_EQ(Pictures(*Editor).at(2), Served(red));
  ASSERT_TRUE(WaitForQueueEnd());
  EXPECT_EQ(Server.Requests(), (std::vector<std::string>{"GET /a.png", "GET /slow.png"}));
}

TEST_F(WebPicturesTest, WhileTheUpdateCheckHasTheDownloaderThePicturesWait) {
  Server.Answer("/a.png", {200, "image/png", Png(Qt::red)});
  // Takes the downloader as the update check does, before the paste tries to start the queue.
  Downloading = 2;
  Paste->PasteHtml("<img src=\"" + Server.Url("/a.png") + "\">");
  QTest::qWait(200);
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_EQ(Downloading, 2);
  Downloading = 0;  // the check is done
  ASSERT_TRUE(WaitFor([&] { return Pictures(*Editor) == std::vector<TNotePicture>{Served(Png(Qt::red))}; }));
  ASSERT_TRUE(WaitForQueueEnd());
  // Attempts made while the downloader was taken leave no trace: busy is reported once, when the
  // download really begins.
  EXPECT_EQ(Log, (std::vector<std::string>{"busy", "status ''", "idle"}));
}

TEST_F(WebPicturesTest, LocalPicturesAreReadAtOnceAndCached) {
  const std::string folder = FDir.Sub("html");
  QFile file(QString::fromStdString(folder + "/p.png"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(Png(Qt::green));
  // Closing writes out the buffered bytes before the picture is read.
  file.close();
  const QString path = QString::fromStdString(folder + "/p.png");
  EXPECT_EQ(Web->RichViewEdit1ImportPicture(path, 0, 0), Served(Png(Qt::green)));
  EXPECT_EQ(Web->RichViewEdit1ImportPicture("p.png", 0, 0, QString::fromStdString(folder)), Served(Png(Qt::green)));
  EXPECT_EQ(Web->RichViewEdit1ImportPicture("file://" + path, 0, 0), Served(Png(Qt::green)));
  // Cached by location, in any letter case: the file is not read again.
  std::filesystem::remove(folder + "/p.png");
  EXPECT_EQ(Web->RichViewEdit1ImportPicture(path.toUpper(), 0, 0), Served(Png(Qt::green)));
  EXPECT_EQ(Web->RichViewEdit1ImportPicture(path, 0, 0), Served(Png(Qt::green)));
  // What cannot be read is the failure placeholder, cached as well.
  EXPECT_EQ(Web->RichViewEdit1ImportPicture(QString::fromStdString(folder + "/none.png"), 40, 0), Placeholder(40, 50, true));
  EXPECT_EQ(Web->CachedPictures(), 4u);
  EXPECT_TRUE(Server.Requests().empty());
  EXPECT_EQ(Web->IsDownloading, 0);
}

TEST_F(WebPicturesTest, PercentEncodedRelativeAddressesFindTheirFiles) {
  // As an exported page names the pictures of "my note.htm": by the encoded
  // folder name; a file whose name holds a percent sign keeps it.
  const std::string folder = FDir.Sub("html");
  const std::filesystem::path pictures = std::filesystem::path(folder) / "my note #1_files";
  std::filesystem::create_directories(pictures);
  auto write = [](const std::filesystem::path& Path, const QByteArray& Bytes) {
    QFile file(QString::fromStdString(Path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Bytes);
  };
  write(pictures / "image1.png", Png(Qt::green));
  write(std::filesystem::path(folder) / "a%20b.png", Png(Qt::blue));
  write(std::filesystem::path(folder) / "a b.png", Png(Qt::red));
  const QString base = QString::fromStdString(folder);
  EXPECT_EQ(Web->RichViewEdit1ImportPicture("my%20note%20%231_files/image1.png", 0, 0, base), Served(Png(Qt::green)));
  // Both "a%20b.png" (blue) and the decoded "a b.png" (red) exist, so blue proves that the name as
  // written is preferred to the decoded one.
  EXPECT_EQ(Web->RichViewEdit1ImportPicture("a%20b.png", 0, 0, base), Served(Png(Qt::blue)));
  // Neither "a%2Fb.png" nor, with the slash decoded, "a/b.png" exists, so the failure placeholder
  // is given: 30 as asked, and 50 for the height of 0.
  EXPECT_EQ(Web->RichViewEdit1ImportPicture("a%2Fb.png", 30, 0, base), Placeholder(30, 50, true));
  EXPECT_TRUE(Server.Requests().empty());
}

TEST(WebPictureNames, UrlWithoutQueryExtensionsAndContentTypes) {
  EXPECT_EQ(UrlWithoutQuery("http://h/pic.png?size=2?x"), "http://h/pic.png");
  EXPECT_EQ(UrlWithoutQuery("http://h/pic.png"), "http://h/pic.png");
  EXPECT_EQ(ExtractFileExt(UrlWithoutQuery("http://h/pic.png?size=2")), ".png");
  // The dots of the host and of "dir.x" do not count, as the last part is "pic".
  EXPECT_EQ(ExtractFileExt("http://h.org/dir.x/pic"), "");
  EXPECT_EQ(ExtractFileExt("http://h/"), "");
  // Letter case and whatever follows a ";" are ignored, so "IMAGE/PNG; q=1" still gives ".png".
  for (auto [type, ext] : {std::pair{"image/png", ".png"}, std::pair{"image/jpeg", ".jpg"}, std::pair{"image/pjpeg", ".jpg"},
                           std::pair{"image/gif", ".gif"}, std::pair{"image/tiff", ".tif"}, std::pair{"image/svg", ".svg"},
                           std::pair{"image/svg+xml", ".svg"}, std::pair{"image/vnd.microsoft.icon", ".ico"},
                           std::pair{"IMAGE/PNG; q=1", ".png"}, std::pair{"text/html", ""}, std::pair{"", ""}})
    EXPECT_EQ(ExtensionOfContentType(type), ext) << type;
}

TEST(WebPictureNames, PlaceholdersHaveTheAskedSizeOr50) {
  test::App();
  EXPECT_EQ(WebPicturePlaceholder(0, -3, false).size(), QSize(50, 50));
  EXPECT_EQ(WebPicturePlaceholder(30, 20, true).size(), QSize(30, 20));
  const QImage failed = WebPicturePlaceholder(30, 20, true);
  bool red = false;
  // Looks for one clearly red pixel. Grey has equal channels and cannot be above 200 in red and
  // below 80 in green, so the border does not pass for the X.
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) red = red || (qRed(failed.pixel(x, y)) > 200 && qGreen(failed.pixel(x, y)) < 80);
  EXPECT_TRUE(red);
  EXPECT_NE(WebPicturePlaceholder(30, 20, false), failed);
}

}  // namespace
}  // namespace qbx
