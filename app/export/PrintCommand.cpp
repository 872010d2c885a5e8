// PrintCommand: printing the current note.
#include "app/export/PrintCommand.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <stdexcept>

#include "app/export/NotePrint.h"

namespace qbx {
namespace {

// The hourglass while it lives.
class TWaitCursor {
public:
  // Qt keeps override cursors on a stack, so each set here needs exactly one restore.
  TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  // Runs on an early return or an exception too, so the hourglass cannot stay behind.
  ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  // A copy would restore the cursor a second time for one set.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Turns the printing calls' false into the exception that Run promises its caller.
void Check(bool Printed) {
  if (!Printed) throw std::runtime_error("The printer could not print the document");
}

}  // namespace

// Both callbacks get working defaults that a caller may replace. The first captures this, so a
// copied command's default would still call the original object.
TPrintCommand::TPrintCommand(TNotePrint& Print, QPrinter& Printer, QWidget* Parent)
    : FPrint(Print), FPrinter(Printer), FParent(Parent) {
  OnExecuteDialog = [this](TPrintChoice& Choice) { return ExecuteDialog(Choice); };
  OnBeep = [] { QApplication::beep(); };
}

// The dialog works on FPrinter itself, so the chosen printer and its settings stay there for the
// layout that follows; the range, copies and collation are also copied into Choice.
bool TPrintCommand::ExecuteDialog(TPrintChoice& Choice) {
  QPrintDialog dialog(&FPrinter, FParent);
  QAbstractPrintDialog::PrintDialogOptions options = QAbstractPrintDialog::PrintPageRange;
  if (Choice.SelectionOffered) options |= QAbstractPrintDialog::PrintSelection;
  // Replaces the dialog's default options, so the selection is offered only when there is one.
  dialog.setOptions(options);
  dialog.setMinMax(Choice.Min, Choice.Max);
  dialog.setFromTo(Choice.From, Choice.To);
  // On cancel Choice is left as it came.
  if (dialog.exec() != QDialog::Accepted) return false;
  switch (dialog.printRange()) {
    case QAbstractPrintDialog::Selection: Choice.Range = TPrintChoice::Selection; break;
    case QAbstractPrintDialog::PageRange: Choice.Range = TPrintChoice::PageRange; break;
    default: Choice.Range = TPrintChoice::AllPages; break;
  }
  Choice.From = dialog.fromPage();
  Choice.To = dialog.toPage();
  Choice.Copies = FPrinter.copyCount();
  Choice.Collate = FPrinter.collateCopies();
  return true;
}

// Lays the note out first, because the dialog needs the page count, and lays it out again after
// the dialog.
void TPrintCommand::Run(const QTextDocument& Document, int SelStart, int SelEnd) {
  int32_t pages = 0;
  {
    // The block ends the hourglass before the dialog opens.
    TWaitCursor wait;
    FPrint.AssignSource(Document);
    pages = FPrint.FormatPages(FPrinter);
    if (OnPagesLaid) OnPagesLaid();
  }
  // With no pages there is nothing to choose from: a beep, and no dialog.
  if (pages == 0) {
    OnBeep();
    return;
  }
  TPrintChoice choice;
  choice.SelectionOffered = SelStart != SelEnd;
  // Min and From stay 1, so a note of 7 pages is offered as 1 to 7.
  choice.Max = choice.To = pages;
  if (!OnExecuteDialog(choice)) return;

  TWaitCursor wait;
  // The chosen printer may lay the pages out otherwise.
  FPrint.FormatPages(FPrinter);
  if (choice.Range != TPrintChoice::Selection && OnPagesLaid) OnPagesLaid();
  const QString title = QString::fromLatin1(kPrintJobTitle);
  switch (choice.Range) {
    case TPrintChoice::AllPages:
      Check(FPrint.Print(FPrinter, title, choice.Copies, choice.Collate));
      break;
    case TPrintChoice::Selection: {
      // The selected part alone, laid out anew from the first page.
      std::unique_ptr<QTextDocument> part(Document.clone());
      // The two ends may come in either order, so they are sorted first.
      const int first = std::min(SelStart, SelEnd), last = std::max(SelStart, SelEnd);
      QTextCursor cut(part.get());
      // The tail goes first, as cutting the head would shift the later positions. With the
      // selection 5 to 9, everything from 9 on is removed, then 0 to 5, leaving the four selected
      // characters. The cuts are made in the clone, so the note keeps its text.
      cut.setPosition(last);
      cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
      cut.removeSelectedText();
      cut.setPosition(0);
      cut.setPosition(first, QTextCursor::KeepAnchor);
      cut.removeSelectedText();
      FPrint.AssignSource(*part);
      FPrint.FormatPages(FPrinter);
      const bool printed = FPrint.Print(FPrinter, title, choice.Copies, choice.Collate);
      // Clears before Check may throw and before part is destroyed at the end of this case.
      FPrint.Clear();
      Check(printed);
      break;
    }
    case TPrintChoice::PageRange:
      Check(FPrint.PrintPages(FPrinter, choice.From, choice.To, title, choice.Copies, choice.Collate));
      break;
  }
}

}  // namespace qbx
