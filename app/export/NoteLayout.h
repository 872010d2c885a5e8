// NoteLayout: a note's document laid out into pages of a given width and
// height and drawn page by page onto a canvas, for the PDF export and for
// printing. The pages are those of the text document's own pagination: a
// line that would cross the bottom of a page begins the next one.
#pragma once

#include <QTextDocument>

#include <cstdint>
#include <memory>
#include <vector>

class QPaintDevice;
class QPainter;

namespace qbx {

class TNoteLayout {
public:
  TNoteLayout();
  ~TNoteLayout();
  // The document to lay out; fill it before Format.
  QTextDocument& Document() { return *FDoc; }
  // Lays out Doc instead (a copy of another document, say).
  void Adopt(std::unique_ptr<QTextDocument> Doc);

  // The pages' width in units of Device, whose metrics the text takes
  // (nullptr for the screen's).
  void Init(QPaintDevice* Device, double Width);
  // Lays the document out into pages Height high; the page count.
  int32_t Format(double Height);
  int32_t PageCount() const { return FPages; }
  double PageHeight() const { return FHeight; }
  // Where each page's first line begins, as a position in the document, in
  // page order: the first is 0. A page that no line begins on (one that
  // carries on a picture or a row taller than a page) has no entry.
  std::vector<int32_t> PageStarts() const;
  // Draws page Page (from 1) with its top left corner at Canvas's origin,
  // clipped to the page.
  void DrawPage(int32_t Page, QPainter& Canvas) const;

private:
  void MatchTabsToDevice(QPaintDevice* Device);

  std::unique_ptr<QTextDocument> FDoc;
  double FTabScale = 1;  // what the document's tab positions were multiplied by
  double FWidth = 0, FHeight = 0;
  int32_t FPages = 0;
};

}  // namespace qbx
