// TempFolder: the program's temporary folder "$VQXTMP$" in the system's
// temporary path. It is the user's own: named with the user's id, made with
// owner-only rights, and taken only when it is a real folder (not a link) of
// this user with no rights for others; otherwise a fresh uniquely named one
// is made. Wiping renames and removes what is inside, and the folder itself,
// without following links.
#pragma once

#include <string>

namespace qbx {

class TTempFolder {
public:
  // Base: the system's temporary path.
  explicit TTempFolder(std::string Base);

  // The folder with a trailing separator, made when missing; empty when none can be made.
  const std::string& Path();
  // A file name in the folder that no file has yet: Prefix, a number from a
  // random start and Ext as given (with its dot or without); an Ext holding
  // any of ? / \ * : < > | " ' is dropped. Raises when the folder cannot be made.
  std::string MakeTempFileName(const std::string& Prefix, const std::string& Ext);
  // Removes the folder and all it holds; links inside are removed, never followed.
  bool Wipe();

private:
  std::string FBase;
  std::string FPath;
};

// Whether Path is a folder (not a link) owned by this user that no one else may use.
bool IsPrivateFolder(const std::string& Path);

}  // namespace qbx
