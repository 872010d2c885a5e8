// ExportMenu: the items of the Export submenu.
#include "app/export/ExportMenu.h"

#include <QAction>
#include <QMenu>

namespace qbx {
namespace {

// Builds the Export submenu from a fixed table and later replaces the converter items in it. The
// tag kept in an action's data links the functions: building stores it, the lookups compare it,
// and refilling uses it to tell converter items from built-in ones. BuildExportMenu goes first, as
// the lookups read what it stored and converter positions index the actions already present.
struct TItem {
  const char* Name;
  int32_t Tag;  // 0 for a heading, -1 for a separator
  const char* Caption;
};

// Captions can repeat: "Adobe PDF" appears under both etPdf and etBasePdf, so look items up by
// tag, not by caption.
constexpr TItem kItems[] = {
    {"SpTBXItem45", 0, "current document"},
    {"", -1, ""},
    {"SpTBXItem46", etRtf, "RTF File\t.rtf"},
    {"SpTBXItem47", etText, "Text File\t.txt"},
    {"SpTBXItem48", etUnicodeText, "Text File - Unicode\t.txt"},
    {"SpTBXItem144", etDocx, "Microsoft Word 2010\t.docx"},
    {"SpTBXItem52", etRvf, "RichView File\t.rvf"},
    {"SpTBXItem67", etPdf, "Adobe PDF\t.pdf"},
    {"SpTBXItem49", etHtml, "HTML File\t.htm"},
    {"SpTBXItem50", etSimpleHtml, "HTML - Simplified\t.htm"},
    {"SpTBXItem51", etMht, "Web Archive\t.mht"},
    {"SpTBXItem53", etXml, "XML File\t.xml"},
    {"", -1, ""},
    {"SpTBXItem54", 0, "whole database"},
    {"", -1, ""},
    {"SpTBXItem55", etBase, "Vorn Quillbox Database\t.vqx"},
    {"SpTBXItem56", etChm, "Compiled HTML Help File\t.chm"},
    {"ExportBasePdfItem", etBasePdf, "Adobe PDF\t.pdf"},
    {"SpTBXItem57", etRtfFolder, "Set of RTF Files without tree\t.rtf"},
    {"SpTBXItem58", etHtmlSite, "Set of HTML Files with tree\t.htm"},
};

// Headings and separators carry no data and read as 0, which keeps them out of ExportItems and the
// converter cleanup.
int32_t TagOf(const QAction* Action) { return Action->data().isValid() ? Action->data().toInt() : 0; }

}  // namespace

void BuildExportMenu(QMenu& Menu, const std::function<void(QAction*)>& Click) {
  for (const TItem& item : kItems) {
    if (item.Tag < 0) {
      Menu.addSeparator();
      continue;
    }
    QAction* a = Menu.addAction(QString::fromUtf8(item.Caption));
    a->setObjectName(item.Name);
    a->setEnabled(false);
    if (item.Tag == 0) continue;
    a->setData(item.Tag);
    // The lambda holds its own copy of Click, so the caller's function object need not outlive
    // this call.
    QObject::connect(a, &QAction::triggered, &Menu, [a, Click] { Click(a); });
  }
}

QAction* ExportItem(const QMenu& Menu, int32_t Tag) {
  for (QAction* a : Menu.actions())
    if (TagOf(a) == Tag) return a;
  return nullptr;
}

std::vector<QAction*> ExportItems(const QMenu& Menu) {
  std::vector<QAction*> items;
  for (QAction* a : Menu.actions())
    if (TagOf(a) > 0) items.push_back(a);
  return items;
}

void FillConverterMenus(QMenu& Menu, const std::vector<TOfficeConverter>& ExportConverters,
                        const std::function<void(QAction*)>& Click) {
  // actions() returns a list of its own, so taking items out of Menu does not disturb the loop.
  for (QAction* a : Menu.actions())
    if (TagOf(a) >= etFirstConverter) {
      Menu.removeAction(a);
      delete a;
    }
  for (const TConverterItem& item : ConverterMenuItems(ExportConverters)) {
    // Read again for each item because earlier insertions shift the indexes. With 20 actions,
    // position 3 inserts before the fourth and position 20 appends.
    const QList<QAction*> actions = Menu.actions();
    auto* a = new QAction(QString::fromStdString(item.Caption), &Menu);
    a->setData(item.Tag);
    QObject::connect(a, &QAction::triggered, &Menu, [a, Click] { Click(a); });
    if (item.Position < actions.size())
      Menu.insertAction(actions[item.Position], a);
    else
      Menu.addAction(a);
  }
}

}  // namespace qbx
