// PrintCommand: the print command on the current note (TBXItem40Click): the
// note laid out into the printer's pages, the print dialog (page range, the
// selection when the note has one, copies, collation), and the printing of
// every page, a range of pages, or the selected part laid out anew.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

class QPrinter;
class QTextDocument;
class QWidget;

namespace qbx {

class TNotePrint;

// What the print dialog offers and what was chosen.
struct TPrintChoice {
  enum TRange { AllPages, Selection, PageRange };
  TRange Range = AllPages;
  bool SelectionOffered = false;
  int32_t Min = 1, Max = 1;    // the pages that may be chosen
  int32_t From = 1, To = 1;    // the pages chosen
  int32_t Copies = 1;
  bool Collate = true;
};

// The job title of every print.
inline constexpr const char* kPrintJobTitle = "Vorn Quillbox";

class TPrintCommand {
public:
  // Print and Printer: the window's (not owned; they outlive the command).
  // Parent: the print dialog's parent.
  TPrintCommand(TNotePrint& Print, QPrinter& Printer, QWidget* Parent);

  // Shows the print dialog for Choice and fills in the choice; false when
  // cancelled. The platform's print dialog unless replaced.
  std::function<bool(TPrintChoice& Choice)> OnExecuteDialog;
  // The system's beep unless replaced.
  std::function<void()> OnBeep;
  // The whole document has just been laid out into pages (the editor shows
  // where they begin); not called for the selection's own layout.
  std::function<void()> OnPagesLaid;

  // Prints Document, whose selection runs from SelStart to SelEnd (equal
  // for none). Raises when the printer fails.
  void Run(const QTextDocument& Document, int SelStart, int SelEnd);

private:
  bool ExecuteDialog(TPrintChoice& Choice);

  TNotePrint& FPrint;    // not owned
  QPrinter& FPrinter;    // not owned
  QWidget* FParent;      // not owned
};

}  // namespace qbx
