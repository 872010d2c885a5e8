// WebPictures: the pictures that imported HTML names. Local pictures are
// read at once; a web picture shows a waiting placeholder and is queued for
// the main window's one downloader (clDownloader1), which fetches the queue
// one picture after another into the temporary folder. As each arrives,
// every place of its address in the editor's document shows it (or the
// failure placeholder when it cannot be read). Meanwhile the tree is
// disabled, so that no other note opens. The pictures met since the queue
// began are cached by location.
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace qbx {

class TNoteEditor;
class TTempFolder;

// One queued web picture.
struct TDownloadedImageInfo {
  int32_t Idx = 0;                 // its position in the queue
  int32_t Width = 0, Height = 0;   // the size the HTML asked for; 0 or less for none
  std::string FileName;            // the local file it is fetched into
  std::string URL;
};

// The placeholder of a web picture of Width x Height (50 for 0 or less): a
// grey border with "..." while it is waited for, a red "X" when it failed.
QImage WebPicturePlaceholder(int32_t Width, int32_t Height, bool Failed);
// Text before its first "?"; all of it when it has none.
QString UrlWithoutQuery(const QString& Text);
// The extension of a path with its dot ("" when its last part has none).
QString ExtractFileExt(const QString& Path);
// The extension for a picture's content type ("image/png" ".png" ...); "" for another type.
QString ExtensionOfContentType(const QString& ContentType);

class TWebPictures : public QObject {
  Q_OBJECT
public:
  struct THooks {
    // On: a download began (the tree disabled, the waiting cursor, the busy
    // item shown); off: the queue ended.
    std::function<void(bool On)> SetBusy;
    // The status bar's label; an empty text is its normal text.
    std::function<void(const QString&)> ShowStatus;
    std::function<void(int)> ShowInfoMsg;
    // Esc was pressed while the window was disabled: the queue ends.
    std::function<bool()> EscWhileDisabled;
    // The text of language key Id.
    std::function<QString(int32_t Id)> Text;
  };
  // Editor: the document the downloaded pictures go into; Temp: where they
  // are fetched to; IsDownloading: the main window's field, which the
  // update check shares (all not owned; they outlive this object).
  TWebPictures(TNoteEditor& Editor, TTempFolder& Temp, int32_t& IsDownloading, THooks Hooks, QObject* Parent = nullptr);
  ~TWebPictures() override;

  // The picture for Location, the size the HTML asked for (0 for none); a
  // relative local path is taken in BaseFolder. Always gives a picture: a
  // copy of the cached one, the local file's, the waiting placeholder (the
  // address queued) or the failure placeholder.
  TNotePicture RichViewEdit1ImportPicture(const QString& Location, int32_t Width, int32_t Height,
                                          const QString& BaseFolder = QString());
  // Appends a web picture to the queue and starts the downloader when it is
  // idle. An address whose path has no extension is first asked for its
  // content type; when that fails it is not queued.
  void QueueWebPicture(const QString& URL, int32_t Width, int32_t Height);
  // Empties the cache and the queue; DownloadedImageIdx := 0.
  void ClearWebPictures();
  int32_t RemainingWebPictures() const;

  // 0 idle, 1 fetching web pictures, 2 fetching the update check's answer.
  int32_t& IsDownloading;
  const std::vector<TDownloadedImageInfo>& DownloadedImageInfo() const { return FQueue; }
  int32_t DownloadedImageIdx() const { return FIdx; }
  size_t CachedPictures() const { return FCache.size(); }
  // A download that moves nothing for this long fails (tests shorten it).
  int TransferTimeoutMs = 60000;

signals:
  // The last download of the queue ended (or the queue was cancelled).
  void QueueEnded();

private:
  void Append(TDownloadedImageInfo Info);
  // Starts the downloader on the queue when it is idle; while the update
  // check has it, tries again shortly.
  void StartQueue();
  void StartDownload();
  void DownloadFinished();
  void ProcessCompleted();
  void EndQueue();
  void Cache(const QString& Location, const TNotePicture& Picture);
  void Reformat();

  TNoteEditor& FEditor;
  TTempFolder& FTemp;
  THooks FHooks;
  QNetworkAccessManager* FNet = nullptr;  // a child
  QPointer<QNetworkReply> FReply;         // the download under way
  std::unique_ptr<QFile> FFile;           // its local file
  std::vector<TDownloadedImageInfo> FQueue;
  int32_t FIdx = 0;
  // Location (case folded) -> picture.
  std::map<QString, TNotePicture> FCache;
};

}  // namespace qbx
