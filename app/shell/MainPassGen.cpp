// MainPassGen: the main window's password commands: the generator dialog
// from the Insert menu and toolbar, and the drop-down of generated
// passwords, each inserted with one click.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>

#include "app/editing/EditorCommands.h"
#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/shell/Main.h"
#include "app/shell/PassgenForm.h"

namespace qbx {

void TVornQuillbox::BuildPasswordCommands() {
  FPassGen = new TPassGen(Settings, FLanguages, this);
  FPassGen->OnInsertText = [this](const QString& Text) { InsertTextAtCaret(Text); };
  QAction* item = Action("InsPasswordItem");
  connect(item, &QAction::triggered, this, &TVornQuillbox::InsPasswordItemClick);
  // The Insert toolbar's button: the command, with the passwords as its drop-down.
  FPassPopupMenu = new QMenu(this);
  FPassPopupMenu->setObjectName("InsPasswordItemPopup");
  connect(FPassPopupMenu, &QMenu::aboutToShow, this, &TVornQuillbox::InsPasswordItemPopup);
  FPassGen->SetPassPopupMenu(FPassPopupMenu, [this](QAction* Item) { InsertPassMenuClick(Item); });
  if (auto* bar = findChild<QToolBar*>("Toolbar7")) {
    auto* button = new QToolButton(bar);
    button->setObjectName("InsPasswordButton");
    button->setDefaultAction(item);
    button->setMenu(FPassPopupMenu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
    bar->addWidget(button);
  }
}

void TVornQuillbox::InsertTextAtCaret(const QString& Text) {
  QTextCursor cursor = FEditor->textCursor();
  cursor.insertText(Text);
  FEditor->setTextCursor(cursor);
}

void TVornQuillbox::InsPasswordItemClick() {
  FFormatControls->UpdatingControls = true;
  FPassGen->exec();
  FFormatControls->UpdatingControls = false;
  FEditorCommands->CaretMove();
}

void TVornQuillbox::InsPasswordItemPopup() {
  if (FPassGen->Passwords().isEmpty()) FPassGen->SpTBXButton1Click();
}

void TVornQuillbox::InsertPassMenuClick(QAction* Item) {
  FFormatControls->UpdatingControls = true;
  // The check mark stays as a sign of use.
  Item->setCheckable(true);
  Item->setChecked(true);
  const QString password = Item->data().toString();
  InsertTextAtCaret(password);
  if (Settings.PassGenToClipboard) QGuiApplication::clipboard()->setText(password);
  FFormatControls->UpdatingControls = false;
  FEditorCommands->CaretMove();
}

}  // namespace qbx
