// NotePrint: the print component of the main window (RVPrint1): a note's
// document laid out into the printer's pages less the margins (left 10,
// right 10, top 10 and bottom 20 mm) with the page number as a header
// ("- n -" in Arial of 13 screen pixels, centred 10 mm below the page's top
// edge; the text begins below it when the top margin is narrower), printed whole or by a range of pages, with copies and collation.
// The same pages draw the print preview.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QPrinter;
class QTextDocument;

namespace qbx {

class TNoteLayout;

struct TPrintMargins {
  double Left = 10, Right = 10, Top = 10, Bottom = 20;  // millimetres
  double Header = 10;  // from the page's top edge to the header
};

class TNotePrint {
public:
  TNotePrint();
  ~TNotePrint();

  TPrintMargins Margins;
  // The header text, "&p" standing for the page number.
  QString HeaderText = QStringLiteral("- &p -");

  // The document to print (a copy is kept); replaces the one before.
  void AssignSource(const QTextDocument& Source);
  bool HasSource() const { return static_cast<bool>(FLayout); }
  // Lays the source out into Printer's pages; the page count (0 for an
  // empty document or none).
  int32_t FormatPages(QPrinter& Printer);
  int32_t PageCount() const { return FPages; }
  // Where each laid-out page begins in the source, as TNoteLayout::PageStarts
  // (empty before FormatPages).
  std::vector<int32_t> PageStarts() const;
  // Prints pages First to Last (from 1, within the page count) on Printer
  // with the job title, Copies times, collated or page by page; false when
  // the printer could not begin. Print prints every page.
  bool PrintPages(QPrinter& Printer, int32_t First, int32_t Last, const QString& Title, int32_t Copies, bool Collate);
  bool Print(QPrinter& Printer, const QString& Title, int32_t Copies, bool Collate) {
    return PrintPages(Printer, 1, FPages, Title, Copies, Collate);
  }
  // Draws page Page (from 1) with the header onto Canvas on Printer.
  void DrawPage(int32_t Page, QPainter& Canvas, QPrinter& Printer) const;
  // Every page onto Printer through an active Canvas (the preview's way).
  void DrawAll(QPainter& Canvas, QPrinter& Printer) const;
  // Frees the pages and the source.
  void Clear();

  // Where the text of a page begins on Printer, in its units.
  double TextTop(QPrinter& Printer) const;

private:
  std::unique_ptr<TNoteLayout> FLayout;
  int32_t FPages = 0;
};

}  // namespace qbx
