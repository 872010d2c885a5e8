// Skins: the program's looks. "Default" is the platform's own look; every
// file "*.skn" in the folder "Skins" beside the program is one more skin,
// named by its file name without the extension: a style sheet of the
// widget toolkit, in UTF-8, at most 1 MB. The skinned title bar is the
// widget named "TitleBar1" (its caption "TitleBar1Caption", its buttons
// "TitleBar1Minimize", "TitleBar1Maximize" and "TitleBar1Close"); the
// background colour a skin gives it is the skin's header colour.
#pragma once

#include <QColor>

#include <cstddef>
#include <string>
#include <vector>

namespace qbx {

inline constexpr const char* kDefaultSkin = "Default";

class TSkins {
public:
  TSkins() : FNames{kDefaultSkin}, FFiles{std::string()} {}

  // Adds the skins of Folder, in name order; a missing folder adds none.
  void LoadSkins(const std::string& Folder);
  const std::vector<std::string>& Names() const { return FNames; }
  // Puts skin Name on the application; a name that is no skin, or a skin
  // file that cannot be read, leaves the default look. Returns the name of
  // the skin in use.
  const std::string& SetSkin(const std::string& Name);
  const std::string& Current() const { return FCurrent; }
  // The background colour of the title bar under the skin in use.
  static QColor HeaderColor();

  static constexpr size_t MaxSkinSize = 1 << 20;

private:
  std::vector<std::string> FNames;  // "Default" first
  std::vector<std::string> FFiles;  // the file of each name; empty for Default
  std::string FCurrent = kDefaultSkin;
};

}  // namespace qbx
