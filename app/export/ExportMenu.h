// ExportMenu: the File menu's Export submenu: a heading for the current
// document, one item per format, the Office converters' items, a heading
// for the whole base and its targets. Each format item's caption is a
// description, a TAB and an extension; its Tag is the action's data.
#pragma once

#include <functional>
#include <vector>

#include "app/export/ExportDispatcher.h"

class QAction;
class QMenu;

namespace qbx {

// Fills Menu with the headings, separators and format items; each format
// item runs Click with itself. The items are disabled.
void BuildExportMenu(QMenu& Menu, const std::function<void(QAction*)>& Click);

// The format item with Tag; nullptr when Menu has none.
QAction* ExportItem(const QMenu& Menu, int32_t Tag);
// Every item of Menu with a Tag (the headings and separators have none).
std::vector<QAction*> ExportItems(const QMenu& Menu);

// FillConverterMenus: the items of Tags above 200 removed, then one
// enabled item for each export converter at its position, running Click.
void FillConverterMenus(QMenu& Menu, const std::vector<TOfficeConverter>& ExportConverters,
                        const std::function<void(QAction*)>& Click);

}  // namespace qbx
