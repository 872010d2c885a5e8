// BusyScope: the status bar's busy item and the waiting cursor for the
// length of a long operation on the base (a copy, a backup, an export).
#pragma once

#include <QApplication>
#include <QLabel>

namespace qbx {

class TBusyScope {
public:
  // BusyItem: the status bar's (not owned); may be null.
  explicit TBusyScope(QLabel* BusyItem) : FBusyItem(BusyItem) {
    if (FBusyItem) FBusyItem->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TBusyScope() {
    QApplication::restoreOverrideCursor();
    if (FBusyItem) FBusyItem->hide();
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

private:
  QLabel* FBusyItem;  // owned by the status bar
};

}  // namespace qbx
