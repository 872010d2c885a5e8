// ShellOpen: the desktop's opener and program starts behind links.
#include "app/shell/ShellOpen.h"

#include <QDesktopServices>
#include <QProcess>

namespace qbx {

TShellOpen::TShellOpen() {
  OnOpenUrl = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
  OnStartProgram = [](const QString& Program, const QStringList& Arguments) {
    QProcess::startDetached(Program, Arguments);
  };
}

QUrl TShellOpen::UrlOf(const QString& Target, bool LocalFile) {
  // A path skips URL parsing, so a "#" or "?" in a file name stays part of the name.
  if (LocalFile) return QUrl::fromLocalFile(Target);
  const QUrl url(Target, QUrl::TolerantMode);
  if (url.isValid() && !url.scheme().isEmpty()) return url;
  return QUrl::fromUserInput(Target);
}

void TShellOpen::Open(const QString& Target, bool LocalFile) {
  if (Target.isEmpty() || !OnOpenUrl) return;
  OnOpenUrl(UrlOf(Target, LocalFile));
}

void TShellOpen::Start(const QString& Program, const QString& Target) {
  if (Program.isEmpty() || !OnStartProgram) return;
  QStringList arguments;
  // A target left out does not stop the start: the program then runs without arguments.
  if (!Target.isEmpty() && !Target.startsWith('-')) arguments << Target;
  OnStartProgram(Program, arguments);
}

}  // namespace qbx
