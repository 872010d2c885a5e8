// ExportSaveDialog: the main window's save dialog (SaveDialog1) on Qt's
// file dialog.
#pragma once

#include <string>

#include "app/export/ExportDispatcher.h"

class QWidget;

namespace qbx {

// Runs the save dialog as State says: it asks before overwriting a file,
// offers only existing folders, gives a name without an extension the
// default one and refuses a read-only file. The chosen file (empty when
// cancelled or refused); State keeps the chosen name and filter index.
std::string RunSaveDialog(QWidget* Parent, TSaveDialogState& State);

}  // namespace qbx
