// MainPrint: the main window's printing of the current note: Print, the
// print preview and Page Setup on the window's printer.
#include <QAction>
#include <QApplication>
#include <QPageSetupDialog>
#include <QPrinter>

#include "app/editing/NoteEditor.h"
#include "app/export/NotePrint.h"
#include "app/export/PrintCommand.h"
#include "app/export/PrintPreview.h"
#include "app/shell/Main.h"

namespace qbx {
namespace {

// The preview's place: this far right of and below the window's corner,
// and this much smaller than the window.
constexpr int kPreviewInset = 20;

}  // namespace

// The three actions must exist already, as they are used without a null check. They are returned
// in the order preview, page setup, print.
std::vector<QAction*> TVornQuillbox::BuildPrintCommands() {
  QAction* preview = Action("TBXItemPreview");
  QAction* setup = Action("TBXItemPageSetup");
  QAction* print = Action("TBXItemPrint");
  print->setShortcut(QKeySequence("Ctrl+P"));
  connect(preview, &QAction::triggered, this, &TVornQuillbox::TBXItem39Click);
  connect(setup, &QAction::triggered, this, [this] { PageSetupClick(); });
  connect(print, &QAction::triggered, this, &TVornQuillbox::TBXItem40Click);
  return {preview, setup, print};
}

// Makes the printer and the FPrint layout object on first use. Callers that use *FPrint call this
// first, or it could still be null. The units are applied after FPrinter is set because
// ApplyPageSetupUnits works on it.
QPrinter& TVornQuillbox::Printer() {
  if (!FPrinter) {
    FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    ApplyPageSetupUnits();
  }
  if (!FPrint) FPrint = std::make_unique<TNotePrint>();
  return *FPrinter;
}

// Works on the window's one printer, so a layout accepted here also holds for later prints and
// previews.
bool TVornQuillbox::PageSetupClick() {
  QPrinter& printer = Printer();
  if (OnPageSetup) return OnPageSetup(printer);
  QPageSetupDialog dialog(&printer, this);
  return dialog.exec() == QDialog::Accepted;
}

// Called once pages are laid out, when FPrint holds their starts. With the flag off the editor's
// present marks are left untouched.
void TVornQuillbox::ShowSoftPageBreaks() {
  if (SoftPageBreaksShown) FEditor->AssignSoftPageBreaks(FPrint->PageStarts());
}

void TVornQuillbox::TBXItem40Click() {
  QPrinter& printer = Printer();
  TPrintCommand command(*FPrint, printer, this);
  // Hooks are handed over only when set, so the command otherwise keeps its own dialog and beep.
  if (OnExecutePrintDialog) command.OnExecuteDialog = OnExecutePrintDialog;
  if (OnBeep) command.OnBeep = OnBeep;
  command.OnPagesLaid = [this] { ShowSoftPageBreaks(); };
  // Without a selection both ends are equal, namely the caret's position.
  const QTextCursor selection = FEditor->textCursor();
  try {
    command.Run(*FEditor->document(), selection.selectionStart(), selection.selectionEnd());
  } catch (const std::exception& e) {
    OnUserMessage(QString::fromUtf8(e.what()));
  }
}

void TVornQuillbox::TBXItem39Click() {
  QPrinter& printer = Printer();
  TPreview preview(*FPrint, printer, FLanguages, this);
  preview.Source = [this] { return FEditor->document(); };
  // Prints through the same FPrint and printer as the preview, so a page setup made there holds
  // for both.
  preview.OnPrint = [this] { TBXItem40Click(); };
  preview.OnPageSetup = [this] { return PageSetupClick(); };
  preview.OnPagesLaid = [this] { ShowSoftPageBreaks(); };
  const QRect frame = geometry();
  // A window at x 100 and 900 wide gives a preview at 120, 880 wide, so their right edges meet at
  // 1000. In a small window the preview's minimum size wins and it may reach past the edge.
  preview.setGeometry(frame.x() + kPreviewInset, frame.y() + kPreviewInset,
                      std::max(preview.minimumWidth(), frame.width() - kPreviewInset),
                      std::max(preview.minimumHeight(), frame.height() - kPreviewInset));
  if (OnShowPreview)
    OnShowPreview(preview);
  else
    preview.exec();
}

}  // namespace qbx
