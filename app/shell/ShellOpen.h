// ShellOpen: how the program hands a link's target to the desktop: an
// address or a file opened by the desktop's handler for it, or a program
// (a chosen browser) started with the target as its one argument. Both go
// through replaceable functions, so that tests see what would be opened and
// nothing real is started.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace qbx {

class TShellOpen {
public:
  TShellOpen();

  // Opens Target as it stands: a web address, "mailto:" and the like, or
  // (LocalFile) a path of this system. An address without a scheme
  // ("www.example.org") is taken as the web address it names.
  void Open(const QString& Target, bool LocalFile);
  // Starts Program with Target as its one argument, never through a command
  // interpreter. A target that begins with "-" is not passed: the program
  // would read it as one of its options.
  void Start(const QString& Program, const QString& Target);

  // The URL Open hands over for Target.
  static QUrl UrlOf(const QString& Target, bool LocalFile);

  // The desktop's opener and the program start; failures are not reported.
  std::function<void(const QUrl&)> OnOpenUrl;
  std::function<void(const QString& Program, const QStringList& Arguments)> OnStartProgram;
};

}  // namespace qbx
