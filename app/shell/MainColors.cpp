// MainColors: the main window's colour commands: the Colors toolbar's split
// buttons, the Font and Paragraph menus' colour submenus, all showing the
// one colour menu, and what a picked colour does to the note and the tree;
// the editor's background picture chosen from that menu.
#include "app/shell/Main.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "app/editing/BackgroundPicture.h"
#include "app/editing/ColorMenu.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteFormatting.h"
#include "app/editing/NoteTextDocument.h"
#include "app/shell/ColorsForm.h"
#include "app/shell/NodeOpts.h"
#include "engine/foundation/KDRBaseUtils.h"

namespace qbx {

std::vector<QAction*> TVornQuillbox::BuildColorCommands() {
  FColorMenu = new TColorMenu(this);
  TColorMenu& m = *FColorMenu;
  // The colours the preferences keep; the dialogs' own colours live in the menu.
  m.Targets[5] = &Settings.TreeColor;
  m.Targets[6] = &Settings.EditorDefColor;
  m.Targets[7] = &Settings.TreeFontColor;
  m.Targets[8] = &Settings.TreeTrackColor;
  m.Targets[9] = &Settings.TreeSelColor;
  m.Targets[10] = &Settings.TreeSelFntColor;
  m.Targets[18] = &Settings.DefTextColor;
  m.CaretColor = [this](int Mode) -> int32_t {
    TNoteStyles& styles = FEditor->Styles();
    if (Mode == 3) {
      int32_t n = ParaStyleNoOf(FEditor->textCursor().blockFormat(), styles);
      if (n < 0 || static_cast<size_t>(n) >= styles.ParaStyles.size()) return clNone;
      return styles.ParaStyles[static_cast<size_t>(n)].BackColor;
    }
    int32_t n = CurrentTextStyleNo(*FEditor);
    if (n < 0 || static_cast<size_t>(n) >= styles.TextStyles.size()) return clNone;
    const TTextStyle& s = styles.TextStyles[static_cast<size_t>(n)];
    return Mode == 1 ? s.Color : s.BackColor;
  };
  m.OnApply = [this](int Mode, int32_t Color) {
    switch (Mode) {
      case 1: case 2:
        FFormatControls->Inputs.SelectedColor = Color;
        FFormatControls->ApplyConversion(Mode == 1 ? cvTextColor : cvTextBgColor);
        break;
      case 3:
        FFormatControls->Inputs.SelectedColor = Color;
        FFormatControls->ApplyParaConversion(cvParaBackColor);
        break;
      case 4: SetBackgroundColor(*FEditor, Color); break;
      case 5: case 7: case 9: case 10: ApplyTreeColors(); break;
      case 11: case 19:
        if (FNodeOpt) FNodeOpt->ColorsChanged();
        break;
      default: break;
    }
  };
  m.SetModified = [this] { FEditor->SetModified(true); };
  m.FillCustomColorPalette(Settings.Palette);
  // "More Colors...": the colour dialog, on top as the window is; it writes
  // the setting Palette, which the custom palette then shows.
  m.OnRunDialog = [this](int32_t Start) {
    TColorsDlg dialog(Settings.Palette, FLanguages, this);
    return dialog.Run(Start);
  };
  m.PaletteSetting = [this] { return Settings.Palette; };
  m.HasBackgroundPicture = [this] { return FEditor->HasBackgroundPicture(); };
  m.OnChooseBackground = [this] { BackgroundItem1Click(); };
  // The menu starts from the background of the note shown, whether a
  // command or a loaded note set it.
  connect(FEditor, &TNoteEditor::BackgroundChanged, this, [this] { FColorMenu->EditorBackColor = FEditor->BackColor(); });

  std::vector<QAction*> items;
  auto submenu = [&](QAction* Item, int Tag) {
    auto* sub = new QMenu(this);
    sub->setObjectName(Item->objectName() + "Menu");
    m.Attach(sub, Tag);
    Item->setMenu(sub);
    items.push_back(Item);
  };
  // The toolbar's split buttons: the button part applies the colour last
  // applied in its mode, the arrow opens the colour menu.
  QToolBar* bar = findChild<QToolBar*>("Toolbar4");
  struct TButton {
    const char* Name;
    const char* Caption;
    int Tag;
  };
  for (TButton b : {TButton{"TBXSubmenuItem1", "Text Color", 1}, TButton{"TBXSubmenuItem3", "Text Background Color", 2},
                    TButton{"TBXSubmenuItem2", "Paragraph Background Color", 3},
                    TButton{"TBXSubmenuItem21", "Document Background Color", 4}}) {
    auto* a = new QAction(b.Caption, this);
    a->setObjectName(b.Name);
    a->setEnabled(false);
    submenu(a, b.Tag);
    if (b.Tag <= 3) {
      connect(a, &QAction::triggered, this, [this, Tag = b.Tag] { FColorMenu->ButtonClick(Tag); });
      a->setIcon(ColorButtonIcon(b.Tag, clNone, QIcon(), palette()));
    }
    if (bar) {
      bar->addAction(a);
      if (auto* w = qobject_cast<QToolButton*>(bar->widgetForAction(a)))
        w->setPopupMode(b.Tag <= 3 ? QToolButton::MenuButtonPopup : QToolButton::InstantPopup);
    }
  }
  connect(&m, &TColorMenu::ButtonColorChanged, this, [this](int Mode) {
    const char* name = Mode == 1 ? "TBXSubmenuItem1" : Mode == 2 ? "TBXSubmenuItem3" : "TBXSubmenuItem2";
    int32_t c = Mode == 1 ? FColorMenu->LastTextColor : Mode == 2 ? FColorMenu->LastHighlightColor : FColorMenu->LastParaColor;
    if (QAction* a = Action(name)) a->setIcon(ColorButtonIcon(Mode, c, QIcon(), palette()));
  });
  // The menus' items open the same colour menu.
  submenu(Action("TBXSubmenuItem10"), 1);
  if (auto* font = findChild<QMenu*>("FontMenu")) {
    QAction* textBack = AddItem(font, "FontBgColorSubmenu", "Text &Background", false);
    submenu(textBack, 2);
  }
  if (auto* para = findChild<QMenu*>("ParagraphMenu")) {
    para->addSeparator();
    submenu(AddItem(para, "TBXSubmenuItem11", "Background Color", false), 3);
    submenu(AddItem(para, "TBXSubmenuItem22", "Document Background Color", false), 4);
  }
  return items;
}

void TVornQuillbox::BackgroundItem1Click() {
  if (!FEditor->NoteShown() || FEditor->isReadOnly()) return;
  const TSettingsPlaces& places = FStore.GetPlaces();
  const bool portable = FPortableItem && FPortableItem->isVisibleTo(this);
  const QString title = QString::fromStdString(FLanguages.Text(1107));
  const QString folder = BackgroundsFolder(portable, places.ProgramFolder, places.DocumentsFolder);
  QString file;
  if (OnChooseBackgroundFile) {
    file = OnChooseBackgroundFile(title, folder, BackgroundPictureFilter());
  } else {
    kdr::TFlagGuard dialog(InFileDialog, true);
    QFileDialog picker(this, title, folder, BackgroundPictureFilter());
    picker.setFileMode(QFileDialog::ExistingFile);
    if (picker.exec() == QDialog::Accepted && !picker.selectedFiles().isEmpty()) file = picker.selectedFiles().front();
  }
  if (file.isEmpty()) return;
  // A picture that does not load leaves the background as it was.
  if (std::optional<TNotePicture> picture = LoadBackgroundPicture(file))
    SetBackgroundPicture(*FEditor, std::move(*picture));
  else
    ShowInfoMsg(17);
  FEditor->SetModified(true);
}

void TVornQuillbox::ApplyTreeColors() {
  const TSettings& s = Settings;
  QPalette pal = FTree1->palette();
  auto color = [&pal](int32_t c, QPalette::ColorRole systemRole) {
    if (c < 0) return pal.color(systemRole);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);  // blue-green-red order
  };
  pal.setColor(QPalette::Base, color(s.TreeColor, QPalette::Base));
  pal.setColor(QPalette::Text, color(s.TreeFontColor, QPalette::Text));
  pal.setColor(QPalette::Highlight, color(s.TreeSelColor, QPalette::Highlight));
  pal.setColor(QPalette::HighlightedText, color(s.TreeSelFntColor, QPalette::HighlightedText));
  FTree1->setPalette(pal);
}

}  // namespace qbx
