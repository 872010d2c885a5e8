// MainNodeOpts: the main window's node properties command. The dialog is
// made the first time it is shown, on the open base's icon list, and shows
// the focused note; its Apply stores the note through the base's
// UpdateBase, its Add and Remove go to the base's custom icons; its colour
// buttons open the window's colour menu.
#include <QAction>
#include <QFileDialog>
#include <QTreeWidget>

#include "app/editing/ColorMenu.h"
#include "app/notebase/NodeIcons.h"
#include "app/notebase/NoteTreeWidget.h"
#include "app/shell/Main.h"
#include "app/shell/NodeOpts.h"

namespace qbx {

namespace {

QStringList ChoosePictureFiles(QWidget* Parent, const QString& Title) {
  const QString all = "*.gif *.png *.jpg *.jpeg *.bmp *.tif *.tiff *.ico *.emf *.wmf";
  const QString filter = "All pictures (" + all + ");;GIF (*.gif);;PNG (*.png);;JPEG (*.jpg *.jpeg);;BMP (*.bmp);;" +
                         "TIFF (*.tif *.tiff);;ICO (*.ico);;EMF (*.emf);;WMF (*.wmf)";
  return QFileDialog::getOpenFileNames(Parent, Title, QString(), filter);
}

}  // namespace

void TVornQuillbox::TBXItemNodePropsClick() {
  if (!FNoteBase || !FNoteBase->IsOpen() || !FNoteBase->IconList()) return;
  QTreeWidgetItem* item = FTree1->currentItem();
  if (!item || !item->parent()) return;
  if (!FNodeOpt) {
    TNodeOptHooks hooks;
    hooks.UpdateBase = [this] {
      if (FNoteBase) FNoteBase->UpdateBase();
    };
    hooks.LoadIconFromFile = [this](const QString& File) {
      if (FNoteBase && FNoteBase->CustomIcons()) FNoteBase->CustomIcons()->LoadIconFromFile(File);
    };
    hooks.DeleteUserIcon = [this](bool All) {
      if (FNoteBase && FNoteBase->CustomIcons()) FNoteBase->CustomIcons()->DeleteUserIcon(All);
    };
    hooks.ChoosePictures = [this](const QString& Title) {
      return OnChoosePictures ? OnChoosePictures(Title) : ChoosePictureFiles(this, Title);
    };
    hooks.AttachColorMenu = [this](QMenu* Menu, int Mode) { FColorMenu->Attach(Menu, Mode); };
    FNodeOpt = new TNodeOpt(*FNoteBase->IconList(), FLanguages, hooks, this);
    // The caption colours the colour menu's modes 11 and 19 write are the dialog's.
    FColorMenu->Targets[11] = &FNodeOpt->NodeFontColor;
    FColorMenu->Targets[19] = &FNodeOpt->NodeBkColor;
    FNodeOpt->UserIconsChanged();
  }
  FNodeOpt->Prepare(*item, TagOf(*item), FNoteBase->IconsTableOpen(), FNoteBase->IconsTableReadOnly());
  FNodeOpt->exec();
}

void TVornQuillbox::NodeIconsChanged() {
  if (FNodeOpt) FNodeOpt->UserIconsChanged();
}

void TVornQuillbox::CloseNodeOpt() {
  if (FNodeOpt && FNodeOpt->isVisible()) FNodeOpt->reject();
}

}  // namespace qbx
