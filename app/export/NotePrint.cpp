// NotePrint: a note's document on printer pages.
#include "app/export/NotePrint.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextDocument>

#include <algorithm>

#include "app/export/NoteLayout.h"

namespace qbx {
namespace {

// The header's font: 13 pixels of a 96-dpi screen.
constexpr double kHeaderPixels = 13;

// An inch is 25.4 mm, so 10 mm at 600 dpi comes to about 236.2 device units.
double MmToDevice(double Millimetres, const QPrinter& Printer) { return Millimetres * Printer.resolution() / 25.4; }

QFont HeaderFont(const QPrinter& Printer) {
  QFont header("Arial");
  // Rounds to whole pixels: at 600 dpi, 13 * 600 / 96 + 0.5 is 81.75, cut to 81. The floor of 1 is
  // there because Qt refuses a pixel size of zero or less.
  header.setPixelSize(std::max(1, static_cast<int>(kHeaderPixels * Printer.resolution() / 96.0 + 0.5)));
  return header;
}

}  // namespace

TNotePrint::TNotePrint() = default;
TNotePrint::~TNotePrint() = default;

void TNotePrint::AssignSource(const QTextDocument& Source) {
  FLayout = std::make_unique<TNoteLayout>();
  // A copy with the source's resources (its pictures).
  FLayout->Adopt(std::unique_ptr<QTextDocument>(Source.clone()));
  // The old count belongs to the document just replaced. Until FormatPages runs again, DrawPage
  // draws nothing and PageStarts is empty.
  FPages = 0;
}

int32_t TNotePrint::FormatPages(QPrinter& Printer) {
  FPages = 0;
  if (!FLayout || FLayout->Document().isEmpty()) return 0;
  // Puts the painter's origin at the paper's corner instead of the printable area's, as the
  // margins here and in DrawPage are measured from the paper's edge.
  Printer.setFullPage(true);
  const QRectF page = Printer.pageLayout().fullRectPixels(Printer.resolution());
  const double width = page.width() - MmToDevice(Margins.Left + Margins.Right, Printer);
  const double height = page.height() - TextTop(Printer) - MmToDevice(Margins.Bottom, Printer);
  FLayout->Init(&Printer, std::max(1.0, width));
  FPages = FLayout->Format(std::max(1.0, height));
  return FPages;
}

std::vector<int32_t> TNotePrint::PageStarts() const {
  if (!FLayout || FPages == 0) return {};
  return FLayout->PageStarts();
}

void TNotePrint::DrawPage(int32_t Page, QPainter& Canvas, QPrinter& Printer) const {
  if (!FLayout || Page < 1 || Page > FPages) return;
  Canvas.save();
  const QFont header = HeaderFont(Printer);
  Canvas.setFont(header);
  const QString text = QString(HeaderText).replace("&p", QString::number(Page));
  const QFontMetricsF metrics(header, &Printer);
  const double pageWidth = Printer.pageLayout().fullRectPixels(Printer.resolution()).width();
  // drawText takes the baseline, so the ascent is added to put the top of the text at the header
  // margin.
  Canvas.drawText(QPointF((pageWidth - metrics.horizontalAdvance(text)) / 2,
                          MmToDevice(Margins.Header, Printer) + metrics.ascent()),
                  text);
  // Must follow the header, which is placed from the paper's corner; the layout draws its page
  // from the origin and clips to it.
  Canvas.translate(MmToDevice(Margins.Left, Printer), TextTop(Printer));
  FLayout->DrawPage(Page, Canvas);
  Canvas.restore();
}

double TNotePrint::TextTop(QPrinter& Printer) const {
  // The text begins at the top margin, or below the header's line when
  // the header would reach into it.
  const double below = MmToDevice(Margins.Header, Printer) + QFontMetricsF(HeaderFont(Printer), &Printer).height() * 1.5;
  // With the default margins, header and top are both 10 mm, so the header's line decides.
  return std::max(MmToDevice(Margins.Top, Printer), below);
}

void TNotePrint::DrawAll(QPainter& Canvas, QPrinter& Printer) const {
  for (int32_t page = 1; page <= FPages; ++page) {
    if (page > 1) Printer.newPage();
    DrawPage(page, Canvas, Printer);
  }
}

bool TNotePrint::PrintPages(QPrinter& Printer, int32_t First, int32_t Last, const QString& Title, int32_t Copies,
                            bool Collate) {
  // A range with no page in it, as when nothing is laid out, counts as success and starts no print
  // job.
  First = std::max(1, First);
  Last = std::min(FPages, Last);
  if (First > Last) return true;
  Printer.setDocName(Title);
  // A printer that makes the copies itself gets each page once.
  const int32_t copies = Printer.supportsMultipleCopies() ? 1 : std::max(1, Copies);
  QPainter canvas;
  if (!canvas.begin(&Printer)) return false;
  bool first = true;
  // Breaks before each page but the first, across copies too, so no blank sheet ends the job.
  auto page = [&](int32_t P) {
    if (!first) Printer.newPage();
    first = false;
    DrawPage(P, canvas, Printer);
  };
  // Pages 1 to 2 in two copies come out as 1 2 1 2 collated, else as 1 1 2 2.
  if (Collate) {
    for (int32_t c = 0; c < copies; ++c)
      for (int32_t p = First; p <= Last; ++p) page(p);
  } else {
    for (int32_t p = First; p <= Last; ++p)
      for (int32_t c = 0; c < copies; ++c) page(p);
  }
  return canvas.end();
}

void TNotePrint::Clear() {
  FLayout.reset();
  FPages = 0;
}

}  // namespace qbx
