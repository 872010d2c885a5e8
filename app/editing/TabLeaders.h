// TabLeaders: where the tabs of a laid-out text document lie and which stop
// each went to, and the leaders (dots, hyphens, lines, equal signs) drawn
// over the space a tab takes up to a stop that has one. The text layout
// leaves a tab's space blank; the editor, the print and the PDF draw the
// leaders after the text, the HTML export writes a tab as a box that wide.
#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextOption>

#include <cstdint>
#include <vector>

#include "app/editing/NoteDocument.h"

class QPainter;
class QTextBlock;
class QTextDocument;
class QTextLayout;

namespace qbx {

// One tab character of a laid-out block.
struct TTabSpan {
  int32_t Position = 0;  // in the block's text
  int Line = 0;          // the line of the block's layout it stands on
  // Where the tab's space begins and ends, in the block layout's units from
  // the layout's left edge.
  double Left = 0, Right = 0;
  TTabLeader Leader = TTabLeader::None;  // of the paragraph's stop it went to; none at a default stop
};

// The tabs of Block in text order; none before the block is laid out.
std::vector<TTabSpan> TabSpans(const QTextBlock& Block);
// The tabs of Text laid out in Layout, which went to the stops Stops
// (positions as the layout takes them, times Scale) with leaders Leaders.
std::vector<TTabSpan> TabSpans(const QTextLayout& Layout, const QString& Text, const QList<QTextOption::Tab>& Stops,
                               const std::vector<TTabLeader>& Leaders, double Scale);

// Draws the leaders of the blocks of Doc that meet Clip (in the document's
// coordinates) with Canvas at the document's origin, each in the colour
// of its tab's text; text without a colour of its own takes TextColor.
void DrawTabLeaders(QPainter& Canvas, const QTextDocument& Doc, const QRectF& Clip, const QColor& TextColor);

}  // namespace qbx
