// MainWipe: the main window's secure wipe of a file and of a folder tree,
// used when a base is erased after too many failed passwords and for the
// program's temporary files.
#include "app/shell/Main.h"

#include "app/notebase/SecureWipe.h"

namespace qbx {

bool TVornQuillbox::WipeFile(const std::string& FileName, uint8_t Passes) {
  return TSecureWipe().WipeFile(FileName, Passes);
}

bool TVornQuillbox::WipeFolder(const std::string& Folder, bool RemoveFolder, uint8_t Passes) {
  return TSecureWipe().WipeFolder(Folder, RemoveFolder, Passes);
}

}  // namespace qbx
