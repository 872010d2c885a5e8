// UpdateCheck: once a day, when CheckNewVersion allows it, asks the update
// address which version is current and, when it is newer than the
// program's own, announces it with info message 21. The check runs 30
// seconds after start over the main window's downloader, which it shares
// with the web pictures (IsDownloading tells who has it: 2 for this check),
// through the proxy of the [Proxy] settings.
//
// The answer is a short text; the version is what follows the word
// "Quillbox" and one separating character, up to a "|", at most 5 characters.
#pragma once

#include <QObject>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace qbx {

struct TSettings;

// The program's own version, and where the update check asks (the file
// "versions.ini" below it); configuration of the build.
inline constexpr const char* kOwnVersion = "2.5";
inline constexpr const char* kUpdateEndpoint = "https://quillbox.vorn.example/update/";
inline constexpr const char* kUpdateUserAgent = "Mozilla/4.0 (compatible; Vorn Quillbox)";
// The most of an answer that is read; the answer is a few lines.
inline constexpr int64_t kMaxUpdateAnswer = 64 * 1024;

// Lines joined by commas; a line holding blanks, control characters,
// commas or double quotes is enclosed in double quotes (its double quotes
// doubled), as is an empty line.
std::string CommaText(const QStringList& Lines);
// The version the answer names; empty when the word "Quillbox" (with its
// case) is not in it.
std::string VersionInAnswer(const std::string& Text);
// Whether Version reads as a decimal number (with ".") greater than Own's;
// false when either is no number.
bool VersionIsNewer(const std::string& Version, const std::string& Own = kOwnVersion);

class TUpdateCheck : public QObject {
  Q_OBJECT
public:
  // Settings and IsDownloading (the main window's): not owned; they
  // outlive this object.
  TUpdateCheck(TSettings& Settings, int32_t& IsDownloading, QObject* Parent = nullptr);
  ~TUpdateCheck() override;

  // At the main window's creation: checked today already, or the timer
  // runs when CheckNewVersion is on.
  void Arm();
  // The downloader's proxy from the [Proxy] settings; at start and after
  // the Preferences apply theirs.
  void ApplyProxy();
  // The timer's tick; the Preferences call it for a check at once.
  void Timer5Timer();
  // The answer's text: the day counted as checked, and a newer version announced.
  void CheckVersionInfo(const std::string& Text);

  // A newer version was found (NewVersionText); a message to show (19:
  // the download failed).
  std::function<void(const std::string&)> ShowNewVersion;
  std::function<void(int)> ShowInfoMsg;

  // The address asked is Endpoint + "versions.ini"; tests point it at a
  // server of their own.
  std::string Endpoint = kUpdateEndpoint;
  bool UpdateCheckedToday = false;
  QTimer* Timer5() const { return FTimer5; }
  QNetworkAccessManager& Downloader() { return *FDownloader; }

private:
  void DownloadCompleted(QNetworkReply* Reply);

  TSettings& FSettings;      // not owned
  int32_t& FIsDownloading;   // not owned: the main window's field
  QTimer* FTimer5 = nullptr; // owned as a child
  std::unique_ptr<QNetworkAccessManager> FDownloader;
};

}  // namespace qbx
