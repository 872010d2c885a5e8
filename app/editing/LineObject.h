// LineObject: the horizontal line of a note in the editor's text document.
// A line is one object character whose character format carries the line's
// thickness, style and colour number (and the colour it is drawn in); a
// handler registered on the document's layout sizes it across the width
// of the text and draws it. The editor keeps each line alone in its
// paragraph.
#pragma once

#include <QObject>
#include <QPalette>
#include <QTextFormat>
#include <QTextObjectInterface>

#include "app/editing/NoteDocument.h"

class QTextDocument;

namespace qbx {

inline constexpr int kLineObjectType = QTextFormat::UserObject + 1;
inline constexpr int kLineWidthProperty = QTextFormat::UserProperty + 20;
inline constexpr int kLineStyleProperty = QTextFormat::UserProperty + 21;
inline constexpr int kLineColorProperty = QTextFormat::UserProperty + 22;
// The colour the line is drawn in, resolved when it was made.
inline constexpr int kLineDrawColorProperty = QTextFormat::UserProperty + 23;
// Space above and below a line, in pixels.
inline constexpr int kLineSpacing = 5;

// The format of a line of Item's thickness, style and colour; Base gives
// the text style the item carries.
QTextCharFormat LineFormat(const TNoteItem& Item, const QTextCharFormat& Base, const QPalette& Palette);
bool IsLineFormat(const QTextFormat& Format);
// The line a format of LineFormat describes (its StyleNo left at 0).
TNoteItem LineItemOf(const QTextFormat& Format);

// Registers the line handler on Doc's layout once; documents made by
// BuildTextDocument have it, a clone needs it again.
void RegisterLineObject(QTextDocument& Doc);

class TLineObject : public QObject, public QTextObjectInterface {
  Q_OBJECT
  Q_INTERFACES(QTextObjectInterface)
public:
  explicit TLineObject(QObject* Parent) : QObject(Parent) {}
  QSizeF intrinsicSize(QTextDocument* Doc, int PosInDocument, const QTextFormat& Format) override;
  void drawObject(QPainter* Painter, const QRectF& Rect, QTextDocument* Doc, int PosInDocument,
                  const QTextFormat& Format) override;
};

}  // namespace qbx
