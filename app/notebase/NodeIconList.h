// NodeIconList: the node-icon image list (ImageList2) that the tree draws
// its items' icons from. It starts with the built-in icons and holds after
// them the custom icons of the open note base, in the order of the records
// of "icons"; a note's "Pic" is an index into it. An index the list does not
// hold (a removed or unreadable custom icon) shows the default icon, the
// first built-in one.
#pragma once

#include <cstdint>

#include <QImage>
#include <QList>
#include <QStyledItemDelegate>

#include "app/notebase/NodeIconImage.h"

namespace qbx {

inline constexpr int32_t BuiltInIconCount = 361;

class TNodeIconList {
public:
  // The built-in icons.
  TNodeIconList();

  int32_t Count() const { return static_cast<int32_t>(FImages.size()); }
  int32_t UserIconCount() const { return Count() - BuiltInIconCount; }
  // The icon of index I; the default icon for an index the list does not hold.
  const QImage& Image(int32_t I) const;
  void Append(const QImage& Image) { FImages.append(Image); }
  // Removes the last custom icon; nothing when there is none.
  void RemoveLast();
  // Removes every custom icon.
  void RemoveUserIcons();

private:
  QList<QImage> FImages;
};

// The built-in icon of index I (0 .. BuiltInIconCount - 1): 19 shapes in 19
// colours, the default icon (a sheet of paper) first.
QImage BuiltInIcon(int32_t I);

QImage ToImage(const TIconPixels& Pixels);
TIconPixels FromImage(const QImage& Image);

// Draws each tree item with the icon its style names (kImageRole).
class TNodeIconDelegate : public QStyledItemDelegate {
public:
  // Icons: not owned; it outlives the delegate's use.
  TNodeIconDelegate(const TNodeIconList& Icons, QObject* Parent) : QStyledItemDelegate(Parent), FIcons(Icons) {}

  void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;

private:
  const TNodeIconList& FIcons;
};

}  // namespace qbx
