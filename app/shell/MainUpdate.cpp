// MainUpdate: the main window's update check: armed at creation with the
// downloader's proxy, and a newer version shown on the info bar.
#include "app/shell/InfoBar.h"
#include "app/shell/Main.h"
#include "app/shell/UpdateCheck.h"

namespace qbx {

void TVornQuillbox::BuildUpdateCheck() {
  FUpdateCheck = std::make_unique<TUpdateCheck>(Settings, IsDownloading);
  FUpdateCheck->ShowNewVersion = [this](const std::string& Version) {
    FInfobar->NewVersionText = Version;
    ShowInfoMsg(21);
  };
  FUpdateCheck->ShowInfoMsg = [this](int N) { ShowInfoMsg(N); };
  FUpdateCheck->ApplyProxy();
  FUpdateCheck->Arm();
}

}  // namespace qbx
