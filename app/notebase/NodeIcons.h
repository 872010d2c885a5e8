// NodeIcons: the custom node icons of the open note base, kept in its table
// "icons" (Idx, the icon's number; Img, its bitmap, NodeIconImage.h) and in
// the icon list after the built-in icons. A custom icon is made from a
// picture file, scaled into 16 x 16 pixels.
#pragma once

#include <functional>

#include <QIODevice>
#include <QString>

#include "app/notebase/NodeIconImage.h"
#include "app/notebase/NodeIconList.h"

namespace kdr {
class TKDRTable;
}

namespace qbx {

// The largest picture file an icon is made from.
inline constexpr int64_t kNodeIconMaxFileSize = 64LL * 1024 * 1024;

// A PNG image into Dst with its transparency in the alpha channel: fully
// opaque without transparency; alpha 0 for the transparent colour of a PNG
// with one; the PNG's own alpha for an image with an alpha channel (colour
// types 4 and 6). AlphaChannelUsed is set for the last two and cleared for
// the first; a palette with partial transparency leaves every pixel opaque
// and it unchanged. False when the bytes are no readable PNG (or one larger
// than kNodeIconMaxSourcePixels).
bool LoadPNGintoBitmap32(TIconPixels& Dst, QIODevice& Src, bool& AlphaChannelUsed);
bool LoadPNGFileintoBitmap32(TIconPixels& Dst, const QString& FileName, bool& AlphaChannelUsed);
// Any picture file the platform reads (".png" through LoadPNGFileintoBitmap32);
// false when it cannot be read or is too large.
bool LoadPictureFile(TIconPixels& Dst, const QString& FileName);

// What the icons ask of the main window.
struct TNodeIconsHooks {
  std::function<void(int)> ShowInfoMsg;
  std::function<void()> FlushBuffers;
  // The custom icons of the list changed (added, removed, loaded): the node
  // properties dialog rebuilds its palette of them.
  std::function<void()> UserIconsChanged;
  // Removing icons failed in the database.
  std::function<void()> DatabaseFailed;
};

class TNodeIcons {
public:
  // Icons ("icons", Table4) and List: not owned; they outlive this.
  TNodeIcons(kdr::TKDRTable& Icons, TNodeIconList& List, TNodeIconsHooks Hooks)
      : FIcons(Icons), FList(List), FHooks(std::move(Hooks)) {}

  // Adds a custom icon made from the picture file FileName. A picture that
  // cannot be read shows info message 24 and changes nothing; a failed
  // store shows 24 too, and the icon is still in the list until the base is
  // loaded again. Nothing while "icons" is closed or read-only.
  void LoadIconFromFile(const QString& FileName);
  // Puts the custom icons of "icons" into the list after the built-in ones
  // (those of a previous base removed first). A record whose bitmap cannot
  // be read takes the default icon's place, so that the numbers of the
  // icons after it stay right, and shows info message 24 once.
  void LoadUserIcons();
  // Removes the last custom icon, or with All every one of them, from the
  // table and the list. Nothing while "icons" is closed or read-only.
  void DeleteUserIcon(bool All);
  // The base closes: the list keeps only the built-in icons.
  void ClearUserIcons();

private:
  bool Writable() const;
  void Show(int N) const {
    if (FHooks.ShowInfoMsg) FHooks.ShowInfoMsg(N);
  }
  void Changed() const {
    if (FHooks.UserIconsChanged) FHooks.UserIconsChanged();
  }
  void Flush() const;

  kdr::TKDRTable& FIcons;
  TNodeIconList& FList;
  TNodeIconsHooks FHooks;
};

}  // namespace qbx
