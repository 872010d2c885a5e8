// SecureWipe: destroys files so that their contents cannot be read back from
// the disk. A file is overwritten with pseudo-random bytes in 32,000-byte
// blocks, pass by pass, cut to zero length, moved to a neutral name
// ("vsfile.tmp", "vsfile2.tmp", ...) in its folder and deleted. A folder tree
// is wiped file by file, and each folder emptied completely is moved to a
// neutral name ("tmpDIR", "tmpDIR1", ...) in its parent and removed.
//
// A wipe never reaches outside what it was given: the folder named is
// followed as the caller wrote it, but a symbolic link met below it is
// removed itself and never followed, and only regular files are ever
// opened for overwriting (a fifo, socket or device below it is just renamed
// and removed). A file is overwritten only through a handle that shares it
// with nobody: a file another handle holds open keeps its contents and its
// name. Renames never replace an existing name.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qbx {

class TSecureWipe {
public:
  // Bytes overwritten per write; the last write of a pass takes the rest.
  static constexpr size_t BlockSize = 32000;

  TSecureWipe();

  // Overwrites FileName Passes times (a symbolic link named here is
  // followed), cuts it, renames it to the neutral name and deletes it. True
  // when the delete succeeded. With Passes 0 the file is only renamed and
  // deleted.
  bool WipeFile(const std::string& FileName, uint8_t Passes);
  // Wipes every file below Folder, removes every subfolder and, with
  // RemoveFolder, Folder itself. False when Folder is not a folder or any
  // file or folder below it (or, with RemoveFolder, Folder itself) could not
  // be wiped and removed; a folder is kept whenever anything in it stayed.
  bool WipeFolder(const std::string& Folder, bool RemoveFolder, uint8_t Passes);

  // The neutral names a file and a folder would be moved to now.
  static std::string NeutralFileName(const std::string& FileName);
  static std::string NeutralFolderName(const std::string& Folder);

  // Called where a long wipe lets the window catch up: after each block
  // written, after each pass and at the start of each folder.
  std::function<void()> OnProcessMessages;
  // Called after each successful rename to a neutral name.
  std::function<void(const std::string& From, const std::string& To)> OnRenamed;

private:
  // Listed: what a folder listing found under FileName (not following a
  // link); null when FileName was named by the caller.
  bool WipeEntry(const std::string& FileName, uint8_t Passes, const struct stat* Listed);
  bool WipeTree(const std::string& Folder, bool RemoveFolder, uint8_t Passes, const struct stat* Listed);
  void OverwritePass(const std::string& FileName, const struct stat* Listed);
  void CutToZero(const std::string& FileName, const struct stat* Listed);
  // Moves From to the first free name that MakeName gives for First,
  // First + 1, ...; the name taken, empty when the rename failed.
  std::string MoveToNeutral(const std::string& From, const std::function<std::string(int)>& MakeName, int First);
  void FillBuffer();
  void ProcessMessages() {
    if (OnProcessMessages) OnProcessMessages();
  }

  std::vector<uint8_t> FBuffer;  // the one block buffer, refilled for every write
};

}  // namespace qbx
