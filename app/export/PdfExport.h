// PdfExport: the writer of a PDF file from notes (ExportBranchToPDF's
// work): each note's document laid out into pages of the chosen size less
// the margins and drawn onto pages of the PDF document; for several notes an
// outline that follows the tree under an entry named after the base, and on
// request a separator page per note with its icon and name.
#pragma once

#include <QImage>
#include <QPalette>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

#include "app/export/ExportCommon.h"
#include "app/export/PdfOptions.h"

namespace qbx {

struct TPdfExportJob {
  std::string FileName;
  bool Several = false;
  int32_t First = 1, Last = 1;  // the positions of the notes, in order
  QString Title;                // the document's title: the selected tree item's text
  QString BaseName;             // the top outline entry: the base's file name without folder and extension
  int32_t Ppi = 96;             // the screen's pixels an inch: the drawing units and the margins
  TPdfOptions Options;
};

struct TPdfExportSource {
  // The note at a position; raises when it cannot be read.
  std::function<TExportNote(int32_t Position)> ReadNote;
  // Icon Pic of the node icon list; a null image for none.
  std::function<QImage(int32_t Pic)> Icon;
  QPalette Palette;  // what the documents' colours are drawn with
};

enum class TPdfExportResult {
  Written,
  NotBegun,        // the file could not be made: nothing was written
  NoteUnreadable,  // a note could not be read: the file holds the pages made before it
};

// Raises when the finished file cannot be written.
TPdfExportResult ExportNotesToPdf(const TPdfExportJob& Job, const TPdfExportSource& Source);

}  // namespace qbx
