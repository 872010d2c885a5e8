// WebPictures: the pictures of imported HTML and the download queue.
#include "app/shell/WebPictures.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <exception>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteInsert.h"
#include "app/shell/TempFolder.h"

namespace qbx {

// Each side falls back to 50 by itself: 0 by 120 gives a picture of 50 by 120.
QImage WebPicturePlaceholder(int32_t Width, int32_t Height, bool Failed) {
  const int w = Width > 0 ? Width : 50, h = Height > 0 ? Height : 50;
  QImage image(w, h, QImage::Format_RGB32);
  // A new QImage has undefined pixels until it is filled.
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setPen(Qt::gray);
  painter.drawRect(0, 0, w - 1, h - 1);
  painter.setFont(QFont(QStringLiteral("Comic Sans MS")));
  painter.setPen(Failed ? Qt::red : Qt::black);
  painter.drawText(QRect(5, 5, w, h), Qt::AlignLeft | Qt::AlignTop, Failed ? QStringLiteral("X") : QStringLiteral("..."));
  return image;
}

QString UrlWithoutQuery(const QString& Text) {
  const qsizetype q = Text.indexOf('?');
  return q < 0 ? Text : Text.left(q);
}

QString ExtractFileExt(const QString& Path) {
  for (qsizetype i = Path.size() - 1; i >= 0; --i) {
    const QChar c = Path[i];
    if (c == '.') return Path.mid(i);
    if (c == '/' || c == '\\' || c == ':') break;
  }
  return QString();
}

QString ExtensionOfContentType(const QString& ContentType) {
  // Parameters and case do not matter: "Image/PNG; q=1" is matched as "image/png".
  const QString type = ContentType.section(';', 0, 0).trimmed().toLower();
  if (type == "image/png") return ".png";
  if (type == "image/jpeg" || type == "image/pjpeg") return ".jpg";
  if (type == "image/gif") return ".gif";
  if (type == "image/tiff") return ".tif";
  if (type == "image/svg" || type == "image/svg+xml") return ".svg";
  if (type == "vnd.microsoft.icon" || type == "image/vnd.microsoft.icon") return ".ico";
  return QString();
}

TWebPictures::TWebPictures(TNoteEditor& Editor, TTempFolder& Temp, int32_t& IsDownloading, THooks Hooks,
                           QObject* Parent)
    : QObject(Parent),
      IsDownloading(IsDownloading),
      FEditor(Editor),
      FTemp(Temp),
      FHooks(std::move(Hooks)),
      FNet(new QNetworkAccessManager(this)) {}

TWebPictures::~TWebPictures() {
  if (FReply) {
    // The signals are cut first, because abort emits finished at once and would run
    // DownloadFinished on an object being destroyed.
    FReply->disconnect(this);
    FReply->abort();
  }
}

void TWebPictures::Cache(const QString& Location, const TNotePicture& Picture) {
  // emplace leaves an existing entry alone, so replacing a placeholder takes the assignment in
  // ProcessCompleted. The folded key makes lookups ignore case.
  FCache.emplace(Location.toCaseFolded(), Picture);
}

TNotePicture TWebPictures::RichViewEdit1ImportPicture(const QString& Location, int32_t Width, int32_t Height,
                                                      const QString& BaseFolder) {
  auto cached = FCache.find(Location.toCaseFolded());
  // An address met again is served from here, which also keeps it from being queued twice. Failed
  // pictures are cached as well, so a missing file is not tried again until ClearWebPictures.
  if (cached != FCache.end()) return cached->second;
  std::optional<TNotePicture> picture;
  try {
    const QString lower = Location.toLower();
    if (!lower.startsWith("http:") && !lower.startsWith("https:")) {
      // A failed open leaves picture empty, which is what allows the second try with the decoded
      // name. BaseFolder is put only before relative paths.
      auto readFile = [&](const QString& Name) {
        const QUrl url(Name);
        QString path = url.isLocalFile() ? url.toLocalFile() : Name;
        if (QFileInfo(path).isRelative() && !BaseFolder.isEmpty()) path = QDir(BaseFolder).filePath(path);
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) picture = PictureFromBytes(file.readAll());
      };
      readFile(Location);
      // A relative address in a page is percent-encoded ("my%20note_files/image1.png"
      // for a folder with a blank, as the HTML export writes it); the file is
      // found by the decoded name when none has the name as written.
      if (!picture && Location.contains('%')) {
        const QString decoded = QUrl::fromPercentEncoding(Location.toUtf8());
        if (decoded != Location) readFile(decoded);
      }
    } else {
      picture = PngPicture(WebPicturePlaceholder(Width, Height, false));
      // The caller gets the placeholder without waiting. Replies arrive through the event loop, so
      // Cache below has stored the placeholder before ProcessCompleted puts the real picture in
      // its place.
      QueueWebPicture(Location, Width, Height);
    }
  } catch (const std::exception&) {
    picture.reset();
  }
  // Unreadable files and exceptions both end here, so the import always gets a picture to place.
  if (!picture) picture = PngPicture(WebPicturePlaceholder(Width, Height, true));
  Cache(Location, *picture);
  return *picture;
}

void TWebPictures::QueueWebPicture(const QString& URL, int32_t Width, int32_t Height) {
  TDownloadedImageInfo info;
  info.URL = URL.toStdString();
  info.Width = Width;
  info.Height = Height;
  const QString ext = ExtractFileExt(UrlWithoutQuery(URL));
  info.FileName = FTemp.MakeTempFileName("im", ext.toStdString());
  if (!ext.isEmpty()) {
    Append(std::move(info));
    return;
  }
  // No extension in the path: the content type names it. The answer comes
  // later; the picture is queued then, or not at all when there is none.
  QNetworkRequest request{QUrl(URL)};
  request.setTransferTimeout(TransferTimeoutMs);
  QNetworkReply* head = FNet->head(request);
  // The lambda owns a copy of info because this call returns before the answer comes, and it is
  // mutable so that it can complete the file name and move the copy on. With this as context, it
  // is not run once the object is gone.
  connect(head, &QNetworkReply::finished, this, [this, head, info]() mutable {
    head->deleteLater();
    if (head->error() != QNetworkReply::NoError) return;
    info.FileName += ExtensionOfContentType(head->header(QNetworkRequest::ContentTypeHeader).toString()).toStdString();
    Append(std::move(info));
  });
}

void TWebPictures::Append(TDownloadedImageInfo Info) {
  // The index is taken before the push, so the first entry gets 0.
  Info.Idx = static_cast<int32_t>(FQueue.size());
  FQueue.push_back(std::move(Info));
  // During a run this returns at once, and the entry is still fetched because ProcessCompleted
  // looks at the queue's current size.
  StartQueue();
}

void TWebPictures::StartQueue() {
  if (IsDownloading == 1 || FQueue.empty()) return;
  if (IsDownloading != 0) {
    // Another user, such as the update check with its 2, has the downloader, so the start is tried
    // again in half a second. Several entries may leave several timers waiting; the first to
    // succeed sets 1 and the others return.
    QTimer::singleShot(500, this, &TWebPictures::StartQueue);
    return;
  }
  IsDownloading = 1;
  if (FHooks.SetBusy) FHooks.SetBusy(true);
  FIdx = 0;
  StartDownload();
}

void TWebPictures::StartDownload() {
  const TDownloadedImageInfo& info = FQueue[static_cast<size_t>(FIdx)];
  FFile = std::make_unique<QFile>(QString::fromStdString(info.FileName));
  // The name is new in the program's own folder; an existing file is not ours.
  if (!FFile->open(QIODevice::WriteOnly | QIODevice::NewOnly)) FFile.reset();
  // The request goes out even without a file; DownloadFinished then counts the download as failed
  // and the queue moves on.
  QNetworkRequest request{QUrl(QString::fromStdString(info.URL))};
  request.setTransferTimeout(TransferTimeoutMs);
  FReply = FNet->get(request);
  connect(FReply, &QNetworkReply::readyRead, this, [this] {
    // The bytes are taken from the reply even when there is no file, so they do not pile up. A
    // short write drops the file, so that later bytes are not added after a gap.
    const QByteArray bytes = FReply->readAll();
    if (FFile && FFile->write(bytes) != bytes.size()) FFile.reset();
  });
  connect(FReply, &QNetworkReply::finished, this, &TWebPictures::DownloadFinished);
}

void TWebPictures::DownloadFinished() {
  QNetworkReply* reply = FReply;
  // The member is cleared before the reply is scheduled for deletion, so that the destructor
  // cannot touch a reply that is gone.
  FReply = nullptr;
  if (!reply) return;
  reply->deleteLater();
  // This takes whatever bytes were not yet read when the reply finished.
  if (FFile) FFile->write(reply->readAll());
  const bool failed = reply->error() != QNetworkReply::NoError || !FFile;
  // Destroying the file object flushes and closes the file, which must happen before
  // ProcessCompleted opens it for reading.
  FFile.reset();
  if (failed && FHooks.ShowInfoMsg) FHooks.ShowInfoMsg(19);
  ProcessCompleted();
}

void TWebPictures::ProcessCompleted() {
  if (IsDownloading != 1) return;
  // Esc ends the whole run: neither the picture just fetched nor the ones still queued are placed,
  // and their placeholders stay in the note.
  if (FHooks.EscWhileDisabled && FHooks.EscWhileDisabled()) {
    FIdx = static_cast<int32_t>(FQueue.size()) - 1;
    EndQueue();
    return;
  }
  const TDownloadedImageInfo& info = FQueue[static_cast<size_t>(FIdx)];
  const QString url = QString::fromStdString(info.URL);
  std::optional<TNotePicture> picture;
  QFile file(QString::fromStdString(info.FileName));
  // What counts is whether the file reads as a picture, not how the download ended: a web page
  // sent in place of a picture gets the red X.
  if (file.open(QIODevice::ReadOnly)) picture = PictureFromBytes(file.readAll());
  if (picture) {
    // The arrived picture takes the place of the waiting placeholder in
    // the cache, so that the address imported again shows it.
    FCache[url.toCaseFolded()] = *picture;
    ReplaceWebPicture(FEditor, url, *picture);
  } else {
    ReplaceWebPicture(FEditor, url, PngPicture(WebPicturePlaceholder(info.Width, info.Height, true)));
  }
  Reformat();
  // The size is read anew each time, so pictures added during the run are included. With three
  // entries, index 2 gives 3 < 3 and the run ends.
  if (static_cast<size_t>(FIdx) + 1 < FQueue.size()) {
    ++FIdx;
    StartDownload();
    if (FHooks.ShowStatus && FHooks.Text)
      FHooks.ShowStatus(FHooks.Text(1079).replace("%d", QString::number(RemainingWebPictures())));
    return;
  }
  EndQueue();
}

void TWebPictures::EndQueue() {
  // The downloader is freed and the lists are emptied before the signal, so that a receiver may
  // import again at once without its new entries being wiped.
  IsDownloading = 0;
  if (FHooks.ShowStatus) FHooks.ShowStatus(QString());
  if (FHooks.SetBusy) FHooks.SetBusy(false);
  ClearWebPictures();
  emit QueueEnded();
}

void TWebPictures::Reformat() {
  QTextDocument* doc = FEditor.document();
  // The new picture may differ in size from its placeholder, so the whole document is laid out
  // again, not just repainted.
  doc->markContentsDirty(0, doc->characterCount());
  FEditor.viewport()->update();
}

void TWebPictures::ClearWebPictures() {
  FCache.clear();
  FQueue.clear();
  // The index goes back together with the queue, since StartDownload uses it to address an entry.
  FIdx = 0;
}

int32_t TWebPictures::RemainingWebPictures() const { return static_cast<int32_t>(FCache.size()) - FIdx; }

}  // namespace qbx
