// UpdateCheck: the daily question for a newer version, its download and
// the reading of the answer.
#include "app/shell/UpdateCheck.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <cmath>

#include "app/shell/Settings.h"
#include "platform/DateTime.h"
#include "platform/NumText.h"

namespace qbx {
namespace {

constexpr int kTimer5Interval = 30000;
constexpr int32_t kUpdateDownload = 2;

double Today() { return std::floor(plat::Now()); }

}  // namespace

std::string CommaText(const QStringList& Lines) {
  std::string out;
  for (qsizetype i = 0; i < Lines.size(); ++i) {
    const std::string line = Lines[i].toStdString();
    // An empty line counts as needing quotes from the start, since no character of it could ask
    // for them.
    bool quote = line.empty();
    // The bytes are compared as unsigned: as negative chars, the UTF-8 bytes of non-ASCII letters
    // would pass for control characters and force quotes.
    for (unsigned char c : line) quote |= c <= ' ' || c == ',' || c == '"';
    if (i > 0) out += ',';
    if (!quote) {
      out += line;
      continue;
    }
    out += '"';
    for (char c : line) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string VersionInAnswer(const std::string& Text) {
  const size_t at = Text.find("Quillbox");
  if (at == std::string::npos) return {};
  // The word and the one separating character after it go.
  const size_t start = std::min(Text.size(), at + 8 + 1);
  // The start is held to the text's end because substr throws beyond it: for "Quillbox" alone, 0 +
  // 8 + 1 = 9 becomes 8 and the rest is empty.
  std::string rest = Text.substr(start);
  // Without a bar find gives npos, and the whole rest is kept.
  rest = rest.substr(0, rest.find('|'));
  return rest.substr(0, 5);
}

bool VersionIsNewer(const std::string& Version, const std::string& Own) {
  double found = 0, own = 0;
  // The versions compare as decimal fractions, not part by part: 2.51 is above 2.5, while 2.10 is
  // below it.
  if (!plat::TryStrToFloat(Version, found, '.') || !plat::TryStrToFloat(Own, own, '.')) return false;
  return own < found;
}

TUpdateCheck::TUpdateCheck(TSettings& Settings, int32_t& IsDownloading, QObject* Parent)
    : QObject(Parent),
      FSettings(Settings),
      FIsDownloading(IsDownloading),
      FDownloader(std::make_unique<QNetworkAccessManager>()) {
  FTimer5 = new QTimer(this);
  FTimer5->setObjectName("Timer5");
  FTimer5->setInterval(kTimer5Interval);
  connect(FTimer5, &QTimer::timeout, this, &TUpdateCheck::Timer5Timer);
}

TUpdateCheck::~TUpdateCheck() = default;

void TUpdateCheck::Arm() {
  if (std::floor(FSettings.NewVersionChecked) == Today()) {
    UpdateCheckedToday = true;
    FTimer5->stop();
    return;
  }
  if (FSettings.CheckNewVersion) FTimer5->start();
}

void TUpdateCheck::ApplyProxy() {
  if (FSettings.UseProxyServer && !FSettings.ProxyServer.empty()) {
    FDownloader->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromStdString(FSettings.ProxyServer),
                                        static_cast<quint16>(FSettings.ProxyPort),
                                        QString::fromStdString(FSettings.ProxyUsername),
                                        QString::fromStdString(FSettings.ProxyPassword)));
  } else {
    // NoProxy is set explicitly, because the manager's default would follow a proxy set for the
    // whole application.
    FDownloader->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
  }
}

void TUpdateCheck::Timer5Timer() {
  // The web pictures have the downloader, or the day is done: the next tick tries again.
  if (FIsDownloading != 0 || UpdateCheckedToday) return;
  // The timer stops only past the check above, so a busy downloader leaves it running for another
  // try.
  FTimer5->stop();
  FIsDownloading = kUpdateDownload;
  QNetworkRequest request(QUrl(QString::fromStdString(Endpoint + "versions.ini")));
  request.setHeader(QNetworkRequest::UserAgentHeader, kUpdateUserAgent);
  QNetworkReply* reply = FDownloader->get(request);
  // A longer answer than a few lines is not an answer of the update address.
  connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 Received, qint64) {
    // Aborting ends the reply with an error, so DownloadCompleted takes its failure path.
    if (Received > kMaxUpdateAnswer) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] { DownloadCompleted(reply); });
}

void TUpdateCheck::DownloadCompleted(QNetworkReply* Reply) {
  Reply->deleteLater();
  // The downloader is given back before any return, so that a failure does not block the web
  // pictures.
  FIsDownloading = 0;
  // One byte more than the limit is read, so that an answer of exactly 65536 bytes passes and a
  // longer one shows itself by its size.
  const QByteArray answer = Reply->error() == QNetworkReply::NoError ? Reply->read(kMaxUpdateAnswer + 1) : QByteArray();
  if (Reply->error() != QNetworkReply::NoError || answer.size() > kMaxUpdateAnswer) {
    if (ShowInfoMsg) ShowInfoMsg(19);
    return;
  }
  const QString text = QString::fromUtf8(answer);
  QStringList lines = text.split('\n');
  for (QString& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  // A closing line break leaves an empty last piece, which CommaText would write as a pair of
  // quotes.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  CheckVersionInfo(CommaText(lines));
}

void TUpdateCheck::CheckVersionInfo(const std::string& Text) {
  if (UpdateCheckedToday) return;
  // The day is marked before the version is looked at, so an answer without one counts too; a
  // failed download never gets here and leaves the day open.
  UpdateCheckedToday = true;
  FSettings.NewVersionChecked = Today();
  const std::string version = VersionInAnswer(Text);
  if (version.empty() || !VersionIsNewer(version)) return;
  if (ShowNewVersion) ShowNewVersion(version);
}

}  // namespace qbx
