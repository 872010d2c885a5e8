// MainObjects: the main window's inserted objects: the date and time items
// of the Insert menu, the Insert toolbar's symbol palette, and the templates.
#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "app/editing/EditorCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/InsertedObjects.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/SymbolPalette.h"
#include "app/shell/Main.h"
#include "app/shell/Templates.h"

namespace qbx {

std::vector<QAction*> TVornQuillbox::BuildObjectCommands() {
  std::vector<QAction*> items;
  for (auto [name, slot] : {std::pair{"InsDateItem", &TVornQuillbox::InsDateItemClick},
                            std::pair{"InsTimeItem", &TVornQuillbox::InsTimeItemClick},
                            std::pair{"InsDateTimeItem", &TVornQuillbox::InsDateTimeItemClick}}) {
    QAction* item = Action(name);
    connect(item, &QAction::triggered, this, slot);
    items.push_back(item);
  }
  // The Insert toolbar's Symbol button drops down the palette of characters.
  auto* palette = new TSymbolPaletteAction(this);
  palette->setObjectName("ToolPalette1Action");
  connect(palette, &TSymbolPaletteAction::CellClick, this, &TVornQuillbox::ToolPalette1CellClick);
  auto* paletteMenu = new QMenu(this);
  paletteMenu->setObjectName("SymbolPaletteMenu");
  paletteMenu->addAction(palette);
  auto* symbol = new QAction(QString::fromUtf8("\u03A9"), this);
  symbol->setObjectName("InsSymbolItem1");
  symbol->setToolTip("Insert Symbol");
  symbol->setMenu(paletteMenu);
  symbol->setEnabled(false);
  if (auto* bar = findChild<QToolBar*>("Toolbar7")) {
    auto* button = new QToolButton(bar);
    button->setObjectName("InsSymbolButton");
    button->setDefaultAction(symbol);
    button->setPopupMode(QToolButton::InstantPopup);
    bar->addWidget(button);
  }
  items.push_back(symbol);
  const TSettingsPlaces& places = FStore.GetPlaces();
  AddTemplatesFolderItem(TemplatesFolder(places.ProgramFolder, places.DocumentsFolder));
  items.push_back(Action("InsTemplateSubmenu"));
  QAction* saveTemplate = Action("TBXItemSaveTemplate");
  connect(saveTemplate, &QAction::triggered, this, &TVornQuillbox::SaveTemplateItemClick);
  items.push_back(saveTemplate);
  return items;
}

void TVornQuillbox::InsertDateTime(TDateTimeKind Kind) {
  FFormatControls->UpdatingControls = true;
  InsertTextAtCaret(DateTimeText(Kind, QDateTime::currentDateTime(), QLocale::system()));
  FFormatControls->UpdatingControls = false;
  FEditorCommands->UpdateEditorUI();
  FEditorCommands->CaretMove();
}

void TVornQuillbox::InsDateItemClick() { InsertDateTime(TDateTimeKind::Date); }
void TVornQuillbox::InsTimeItemClick() { InsertDateTime(TDateTimeKind::Time); }
void TVornQuillbox::InsDateTimeItemClick() { InsertDateTime(TDateTimeKind::DateTime); }

void TVornQuillbox::AddTemplatesFolderItem(const std::string& Folder) {
  QAction* item = Action("InsTemplateSubmenu");
  auto* menu = new QMenu(this);
  menu->setObjectName("InsTemplateFolderItem");
  // Each file of the folder, named without its extension.
  for (const QString& file : TemplateFiles(Folder)) {
    QAction* entry = menu->addAction(QFileInfo(file).completeBaseName().replace('&', "&&"));
    connect(entry, &QAction::triggered, this, [this, file] { TemplateItemClick(file.toStdString()); });
  }
  item->setMenu(menu);
  item->setVisible(!menu->isEmpty());
}

void TVornQuillbox::TemplateItemClick(const std::string& File) {
  FFormatControls->UpdatingControls = true;
  if (InsertTemplateFile(*FEditor, File, TEditorDefaults{}) == TTemplateResult::Failed) ShowInfoMsg(17);
  FFormatControls->UpdatingControls = false;
  FEditorCommands->UpdateEditorUI();
  FEditorCommands->CaretMove();
}

void TVornQuillbox::SaveTemplateItemClick() {
  const TSettingsPlaces& places = FStore.GetPlaces();
  const bool portable = FPortableItem && FPortableItem->isVisibleTo(this);
  QAction* rvf = Action("SpTBXItem52");
  FExport->SaveTemplateItemClick(rvf ? rvf->text().toStdString() : std::string("RichView File"),
                                 SaveTemplateFolder(portable, places.ProgramFolder, places.DocumentsFolder));
}

void TVornQuillbox::InsertStatusBarItemClick() {
  FEditor->setOverwriteMode(!FEditor->overwriteMode());
  UpdateInsertModeCaption();
}

void TVornQuillbox::UpdateInsertModeCaption() {
  if (auto* item = findChild<QLabel*>("InsertStatusBarItem"))
    item->setText(QString::fromStdString(FLanguages.Text(FEditor->overwriteMode() ? 1022 : 1023)));
}

void TVornQuillbox::ToolPalette1CellClick(int Index) {
  const QChar c = SymbolPaletteChar(Index);
  if (c.isNull()) return;
  InsertTextAtCaret(QString(c));
  FEditorCommands->CaretMove();
}

}  // namespace qbx
