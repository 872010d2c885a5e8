// MainObjects: the main window's inserted objects: the date and time items
// of the Insert menu, symbols (the character map and the Insert toolbar's
// palette), pictures (the picture dialog and the palette of built-in
// pictures), Object Properties, the video dialog, and the templates.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "app/editing/EditorCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/InsertedObjects.h"
#include "app/editing/LineProps.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteFormatting.h"
#include "app/editing/NoteInsert.h"
#include "app/editing/PictureProps.h"
#include "app/editing/SaveImage.h"
#include "app/editing/SymbolPalette.h"
#include "app/editing/VideoUrl.h"
#include "app/shell/ColorsForm.h"
#include "app/shell/DroppedFiles.h"
#include "app/shell/LinePropsForm.h"
#include "app/shell/Main.h"
#include "app/shell/ObjectProperties.h"
#include "app/shell/PicturePropsForm.h"
#include "app/shell/PicturesPalette.h"
#include "app/shell/SymbolForm.h"
#include "app/shell/Templates.h"
#include "app/shell/VideoForm.h"
#include "engine/foundation/KDRBaseUtils.h"

namespace qbx {

// Builds the main window's insert and object commands and carries them out on the open note.
// BuildObjectCommands makes the actions, palettes and dialogs the handlers below depend on, so it
// has to run before them. A handler takes its input from a palette cell, a dialog or a template,
// then edits the note through FEditor. Several edits raise FFormatControls->UpdatingControls while
// the note changes, lower it, and then call UpdateEditorUI and CaretMove in that order. Hooks such
// as OnOpenPictures and OnExecObjectDialog can stand in for the modal dialogs.
std::vector<QAction*> TVornQuillbox::BuildObjectCommands() {
  std::vector<QAction*> items;
  for (auto [name, slot] : {std::pair{"InsDateItem", &TVornQuillbox::InsDateItemClick},
                            std::pair{"InsTimeItem", &TVornQuillbox::InsTimeItemClick},
                            std::pair{"InsDateTimeItem", &TVornQuillbox::InsDateTimeItemClick}}) {
    QAction* item = Action(name);
    connect(item, &QAction::triggered, this, slot);
    items.push_back(item);
  }
  // The Insert toolbar's Symbol button: its button part is Symbol..., its
  // drop-down the palette of characters.
  auto* symbols = new TSymbolPaletteAction(this);
  // The name has to be set before PaletteButton runs, which derives the drop-down menu's name from
  // it: ToolPalette1ActionMenu.
  symbols->setObjectName("ToolPalette1Action");
  connect(symbols, &TCellPaletteAction::CellClick, this, &TVornQuillbox::ToolPalette1CellClick);
  QAction* symbol = PaletteButton("InsSymbolItem1", "InsSymbolButton", symbols, QIcon());
  // The command has no icon, so the button shows this text, the Greek capital omega, instead.
  symbol->setText(QString::fromUtf8("\u03A9"));
  symbol->setToolTip("Insert Symbol");
  items.push_back(symbol);
  FSymbolForm = new TInsertSymbolForm(FLanguages, this);
  FSymbolForm->OnInsert = [this](const QString& Char, const QString& Family) { InsertSymbol(Char, Family); };
  // Both commands open the same dialog. The toolbar's is already in items, so only the menu's is
  // added after the loop.
  for (QAction* item : {symbol, Action("InsSymbolItem")})
    connect(item, &QAction::triggered, this, &TVornQuillbox::InsSymbolItemClick);
  items.push_back(Action("InsSymbolItem"));
  // Insert > Picture... and the Insert toolbar's Picture button, whose
  // drop-down part is the palette of built-in pictures.
  QAction* picture = Action("InsPictureItem");
  connect(picture, &QAction::triggered, this, &TVornQuillbox::InsPictureItemClick);
  items.push_back(picture);
  auto* pictures = new TPicturesPaletteAction(this);
  pictures->setObjectName("PicturesPaletteAction");
  // The palette reports a running cell number, counted along the rows. With 19 columns, cell 21 is
  // column 21 % 19 = 2 of row 21 / 19 = 1.
  connect(pictures, &TCellPaletteAction::CellClick, this, [this](int Index) {
    PicturesPaletteCellClick(Index % kPicturesPaletteColumns, Index / kPicturesPaletteColumns);
  });
  QAction* picture1 =
      PaletteButton("InsPictureItem1", "InsPictureButton", pictures, style()->standardIcon(QStyle::SP_DesktopIcon));
  picture1->setText("Insert Picture");
  connect(picture1, &QAction::triggered, this, &TVornQuillbox::InsPictureItemClick);
  items.push_back(picture1);
  // Object Properties... by the kind of the item at the caret.
  FObjectProperties = std::make_unique<TObjectProperties>();
  FPicturePropsForm = new TPicturePropsForm(FLanguages, this);
  // Register ties a kind of item to its dialog, and ObjPropertiesItemClick later picks by the kind
  // at the caret. A kind that is not registered, such as plain text, shows nothing.
  FObjectProperties->Register(TItemKind::Picture, [this] { PicturePropertiesClick(); });
  FObjectProperties->Register(TItemKind::Table, [this] { TBXItem130Click(); });
  FLinePropsForm = new TLinePropsForm(FLanguages, this);
  // The colour dialog is made anew for each choice, so it starts from the palette the settings
  // hold at that moment.
  FLinePropsForm->SetChooseColor([this](int32_t Start) {
    TColorsDlg dialog(Settings.Palette, FLanguages, this);
    return dialog.Run(Start);
  });
  FObjectProperties->Register(TItemKind::Break, [this] { LinePropertiesClick(); });
  connect(Action("ObjPropertiesItem"), &QAction::triggered, this, &TVornQuillbox::ObjPropertiesItemClick);
  // The video dialog exists from the start; both Video commands stay
  // hidden and disabled.
  FVideoForm = new TVideoForm(FLanguages, this);
  FVideoForm->OnInsert = [this](const QString& Text) { InsertFlashVideo(Text); };
  // Neither action goes into items, so the caller is not handed them with the other insert
  // commands. A name without an action is skipped.
  for (const char* name : {"InsVideoItem", "InsVideoItem1"})
    if (QAction* video = Action(name)) {
      video->setVisible(false);
      video->setEnabled(false);
      connect(video, &QAction::triggered, this, &TVornQuillbox::InsVideoItemClick);
    }
  const TSettingsPlaces& places = FStore.GetPlaces();
  AddTemplatesFolderItem(TemplatesFolder(places.ProgramFolder, places.DocumentsFolder));
  items.push_back(Action("InsTemplateSubmenu"));
  QAction* saveTemplate = Action("TBXItemSaveTemplate");
  connect(saveTemplate, &QAction::triggered, this, &TVornQuillbox::SaveTemplateItemClick);
  items.push_back(saveTemplate);
  return items;
}

// Makes a command with a palette as its drop-down and returns it for the caller to label and
// connect. The command exists even when Toolbar7 is not found; only the button is then left out.
// Menu and command belong to the window, since setMenu takes no ownership.
QAction* TVornQuillbox::PaletteButton(const char* Name, const char* ButtonName, QAction* Palette, const QIcon& Icon) {
  auto* menu = new QMenu(this);
  menu->setObjectName(Palette->objectName() + "Menu");
  menu->addAction(Palette);
  auto* command = new QAction(Icon, QString(), this);
  command->setObjectName(Name);
  command->setMenu(menu);
  // It starts disabled because no note is shown yet.
  command->setEnabled(false);
  if (auto* bar = findChild<QToolBar*>("Toolbar7")) {
    auto* button = new QToolButton(bar);
    button->setObjectName(ButtonName);
    // The button follows its default action, so the text and tooltip the caller sets afterwards,
    // and later enabling, reach the button too.
    button->setDefaultAction(command);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    bar->addWidget(button);
  }
  return command;
}

// The time is read at the click and written in the system's locale, not in the language chosen for
// the program.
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

// Fills the templates submenu from the files found at this moment; files put into the folder later
// do not appear until it runs again.
void TVornQuillbox::AddTemplatesFolderItem(const std::string& Folder) {
  QAction* item = Action("InsTemplateSubmenu");
  auto* menu = new QMenu(this);
  menu->setObjectName("InsTemplateFolderItem");
  // Each file of the folder, named without its extension.
  for (const QString& file : TemplateFiles(Folder)) {
    // Only the last extension goes, so "a.b.rvf" reads "a.b". An ampersand is doubled because a
    // menu takes a single one as a shortcut mark: "R&D" is passed as "R&&D" and shown as "R&D".
    QAction* entry = menu->addAction(QFileInfo(file).completeBaseName().replace('&', "&&"));
    // The path is captured by value, since the click comes long after the loop's list is gone.
    connect(entry, &QAction::triggered, this, [this, file] { TemplateItemClick(file.toStdString()); });
  }
  item->setMenu(menu);
  // Without templates the submenu is hidden rather than shown empty.
  item->setVisible(!menu->isEmpty());
}

// A failed insertion gives message 17, and the controls are still refreshed afterwards.
void TVornQuillbox::TemplateItemClick(const std::string& File) {
  FFormatControls->UpdatingControls = true;
  if (InsertTemplateFile(*FEditor, File, TEditorDefaults{}) == TTemplateResult::Failed) ShowInfoMsg(17);
  FFormatControls->UpdatingControls = false;
  FEditorCommands->UpdateEditorUI();
  FEditorCommands->CaretMove();
}

void TVornQuillbox::SaveTemplateItemClick() {
  const TSettingsPlaces& places = FStore.GetPlaces();
  // isVisibleTo asks whether the item would show if the window did, so the answer holds while the
  // window itself is hidden.
  const bool portable = FPortableItem && FPortableItem->isVisibleTo(this);
  // The file kind is named by this command's current caption, with fixed English words when the
  // action does not exist.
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
  // A cell without a character yields a null one, and the note is left alone.
  if (c.isNull()) return;
  InsertTextAtCaret(QString(c));
  FEditorCommands->CaretMove();
}

void TVornQuillbox::InsPictureItemClick() {
  const QString title = QString::fromStdString(FLanguages.Text(1077));
  const QString filter = QString::fromLatin1(kInsertPictureFilter);
  QStringList files;
  // The hook gets the filter in its stored form, with names and patterns parted by bars. Qt's
  // dialog does not read that form, so DialogFilter converts it first.
  if (OnOpenPictures) {
    files = OnOpenPictures(title, filter);
  } else {
    // The flag covers only the time the dialog is open; the block ends before any picture is
    // inserted.
    kdr::TFlagGuard dialog(InFileDialog, true);
    files = QFileDialog::getOpenFileNames(this, title, QString(), DialogFilter(filter));
  }
  // Files go in one by one, so one that is no picture does not stop those after it. A cancelled
  // dialog gives an empty list.
  for (const QString& file : files) FDroppedFiles->InsertPictureFile(file);
}

void TVornQuillbox::PicturesPaletteCellClick(int ACol, int ARow) {
  const std::optional<TNotePicture> picture = PicturesPalettePicture(ACol, ARow);
  if (!picture) return;
  FFormatControls->UpdatingControls = true;
  // The file name is empty because a built-in picture comes from no file.
  InsertPicture(*FEditor, *picture, QTextCharFormat::AlignBottom, QString());
  FFormatControls->UpdatingControls = false;
  FEditorCommands->UpdateEditorUI();
  FEditorCommands->CaretMove();
}

void TVornQuillbox::InsSymbolItemClick() {
  FSymbolForm->SetFontFamily(FEditor->currentFont().family());
  FSymbolForm->exec();
}

void TVornQuillbox::InsertSymbol(const QString& Char, const QString& Family) {
  if (FEditor->isReadOnly() || Char.isEmpty()) return;
  // The look and the font comparison are both taken before the insertion, because the selecting
  // and converting below change the current format.
  const QTextCharFormat typing = FEditor->currentCharFormat();
  const bool otherFont = FEditor->currentFont().family() != Family;
  InsertTextAtCaret(Char);
  if (otherFont) {
    // The character just inserted takes the chosen font as a text style of
    // the note; what is typed next keeps the look the caret had.
    QTextCursor c = FEditor->textCursor();
    const int end = c.position();
    // Selects just the new symbol, for example 1 to 2 when it ends at position 2. Char.size()
    // counts UTF-16 units, as cursor positions do, so a symbol made of two units is selected
    // whole.
    c.setPosition(end - static_cast<int>(Char.size()), QTextCursor::KeepAnchor);
    FEditor->setTextCursor(c);
    FFormatControls->Inputs.FontName = Family.toStdString();
    FFormatControls->ApplyConversion(cvFontName);
    c = FEditor->textCursor();
    // The font change leaves the text's length alone, so end still lies just behind the symbol;
    // moving there also drops the selection.
    c.setPosition(end);
    FEditor->setTextCursor(c);
    // This comes last, because setting the cursor makes the editor take its format from the text
    // there, which is the symbol's font.
    FEditor->setCurrentCharFormat(typing);
  }
  FEditorCommands->UpdateEditorUI();
  FEditorCommands->CaretMove();
}

void TVornQuillbox::ObjPropertiesItemClick() {
  if (FEditor->isReadOnly()) return;
  FObjectProperties->Show(CurrentItemKind(*FEditor));
}

// Compares the dialog's choice with what the picture had and writes only what differs, so
// accepting it unchanged edits nothing.
void TVornQuillbox::PicturePropertiesClick() {
  const std::optional<int> at = PicturePositionAtCaret(*FEditor);
  const std::optional<TPictureProps> was = at ? ReadPictureProps(*FEditor, *at) : std::nullopt;
  if (!was) return;
  FPicturePropsForm->Fill(*was, DisplayUnit());
  const int result = OnExecObjectDialog ? OnExecObjectDialog(*FPicturePropsForm) : FPicturePropsForm->exec();
  if (result != QDialog::Accepted) return;
  const TPictureProps now = FPicturePropsForm->Choice();
  if (now.Width != was->Width || now.Height != was->Height) {
    FFormatControls->UpdatingControls = true;
    SetPictureSize(*FEditor, *at, now.Width, now.Height);
    FFormatControls->UpdatingControls = false;
  }
  if (now.Align != was->Align) {
    // The caret stands in the picture's paragraph, which takes the alignment.
    static constexpr int32_t kCodes[] = {cvAlignLeft, cvAlignRight, cvAlignCenter, cvAlignJustify};
    // The table is indexed by the alignment's numeric value, so its order must match that
    // enumeration: value 2 picks cvAlignCenter.
    FFormatControls->ApplyParaConversion(kCodes[static_cast<uint8_t>(now.Align)]);
  }
  FEditorCommands->UpdateEditorUI();
  FEditorCommands->CaretMove();
}

void TVornQuillbox::LinePropertiesClick() {
  // The check is repeated here because this method can also be called without going through
  // ObjPropertiesItemClick.
  if (FEditor->isReadOnly()) return;
  const std::optional<int> at = LinePositionAtCaret(*FEditor);
  const std::optional<TLineProps> was = at ? ReadLineProps(*FEditor, *at) : std::nullopt;
  if (!was) return;
  FLinePropsForm->Fill(*was, DisplayUnit());
  const int result = OnExecObjectDialog ? OnExecObjectDialog(*FLinePropsForm) : FLinePropsForm->exec();
  if (result != QDialog::Accepted) return;
  const TLineProps now = FLinePropsForm->Choice();
  // Leaving here keeps an unchanged OK from adding an undo step.
  if (now == *was) return;
  FFormatControls->UpdatingControls = true;
  SetLineProps(*FEditor, *at, now);
  FFormatControls->UpdatingControls = false;
  FEditorCommands->UpdateEditorUI();
  FEditorCommands->CaretMove();
}

void TVornQuillbox::InsVideoItemClick() { FVideoForm->exec(); }

// Text that yields no player address gives a beep, or a call of OnBeep where it is set. Recognised
// text gives message 23. The note is changed in neither case.
void TVornQuillbox::InsertFlashVideo(const QString& Text) {
  if (VideoUrlToPlayerUrl(Text.toStdString()).empty()) {
    if (OnBeep)
      OnBeep();
    else
      QApplication::beep();
    return;
  }
  // The player is a Flash control, and there is none to be made here.
  ShowInfoMsg(23);
}

}  // namespace qbx
