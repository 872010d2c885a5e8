// NoteLayout: pages of a text document.
#include "app/export/NoteLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

#include "app/editing/LineObject.h"
#include "app/editing/PictureObject.h"
#include "app/editing/TabLeaders.h"

namespace qbx {

TNoteLayout::TNoteLayout() { Adopt(std::make_unique<QTextDocument>()); }
TNoteLayout::~TNoteLayout() = default;

void TNoteLayout::Adopt(std::unique_ptr<QTextDocument> Doc) {
  FDoc = std::move(Doc);
  FDoc->setDocumentMargin(0);
  // A copied document has a layout of its own, without the line and picture
  // handlers.
  RegisterLineObject(*FDoc);
  RegisterPictureObject(*FDoc);
  FPages = 0;
  FTabScale = 1;
}

void TNoteLayout::Init(QPaintDevice* Device, double Width) {
  FDoc->documentLayout()->setPaintDevice(Device);
  MatchTabsToDevice(Device);
  FWidth = std::max(1.0, Width);
  FPages = 0;
}

void TNoteLayout::MatchTabsToDevice(QPaintDevice* Device) {
  // The layout stretches tab positions by the device's resolution over the
  // screen's, but takes indents and margins as they are; the stops are
  // shrunk by as much so that they keep their place beside the indents.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double screenDpi = screen ? std::round(screen->logicalDotsPerInchY()) : 96.0;
  const double scale = Device && Device->logicalDpiY() > 0 ? screenDpi / Device->logicalDpiY() : 1.0;
  if (std::abs(scale - FTabScale) < 1e-9) return;
  const double by = scale / FTabScale;
  FTabScale = scale;
  QTextCursor edit(FDoc.get());
  for (QTextBlock b = FDoc->begin(); b.isValid(); b = b.next()) {
    QTextBlockFormat f = b.blockFormat();
    QList<QTextOption::Tab> tabs = f.tabPositions();
    if (tabs.isEmpty()) continue;
    for (QTextOption::Tab& t : tabs) t.position *= by;
    f.setTabPositions(tabs);
    edit.setPosition(b.position());
    edit.setBlockFormat(f);
  }
}

int32_t TNoteLayout::Format(double Height) {
  FHeight = std::max(1.0, Height);
  // The first page begins the document: a page break before its first
  // paragraph would leave that page empty.
  QTextBlock first = FDoc->begin();
  if (first.isValid() && (first.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore)) {
    QTextBlockFormat f;
    f.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
    QTextCursor(first).mergeBlockFormat(f);
  }
  FDoc->setPageSize(QSizeF(FWidth, FHeight));
  FPages = FDoc->pageCount();
  return FPages;
}

std::vector<int32_t> TNoteLayout::PageStarts() const {
  std::vector<int32_t> starts;
  if (FPages <= 0) return starts;
  const QAbstractTextDocumentLayout* layout = FDoc->documentLayout();
  // The blocks come in document order, table cells row by row, so the first
  // line found on a page is where that page begins. A paged layout moves a
  // line that would cross a page's bottom to the next page's top.
  int32_t page = 0;  // the last page given a start
  for (QTextBlock b = FDoc->begin(); b.isValid() && page < FPages; b = b.next()) {
    const QTextLayout* lines = b.layout();
    if (!lines) continue;
    const double top = layout->blockBoundingRect(b).top();
    for (int i = 0; i < lines->lineCount(); ++i) {
      const QTextLine line = lines->lineAt(i);
      const int32_t on = std::clamp(static_cast<int32_t>((top + line.y()) / FHeight), 0, FPages - 1) + 1;
      if (on <= page) continue;
      page = on;
      starts.push_back(b.position() + line.textStart());
    }
  }
  return starts;
}

void TNoteLayout::DrawPage(int32_t Page, QPainter& Canvas) const {
  if (Page < 1 || Page > FPages) return;
  const double top = (Page - 1) * FHeight;
  Canvas.save();
  Canvas.setClipRect(QRectF(0, 0, FWidth, FHeight), Qt::IntersectClip);
  Canvas.translate(0, -top);
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = QRectF(0, top, FWidth, FHeight);
  FDoc->documentLayout()->draw(&Canvas, context);
  DrawTabLeaders(Canvas, *FDoc, context.clip, context.palette.color(QPalette::Text));
  Canvas.restore();
}

}  // namespace qbx
