// NoteInsert: content put into the editor at its caret from outside (a note
// document, a document imported from HTML, a picture, plain text), and the
// exchange of the pictures that came from one address.
//
// A document from outside joins the editor's styles tables: each of its text,
// paragraph and list formats takes the number of an equal style of the
// editor (appended when there is none) and that style's own format, so that
// what shows is what is stored. Its pictures become pictures of the editor's
// document.
#pragma once

#include <QString>
#include <QTextCharFormat>

#include <optional>
#include <string_view>

#include "app/editing/NoteDocument.h"

class QTextDocument;

namespace qbx {

class TNoteEditor;

// Inserts Doc at the caret as one undo step; the editor is flagged modified.
void InsertNoteDocument(TNoteEditor& Editor, const TNoteDocument& Doc);

// Inserts the document of Rtf at the caret as one undo step, its text
// without a look of its own in that of Defaults. False, inserting nothing,
// when Rtf is not RTF.
bool InsertRtf(TNoteEditor& Editor, std::string_view Rtf, const TEditorDefaults& Defaults);

// Inserts the content of Source at the caret as one undo step. Its formats
// carry style numbers of SourceStyles, or (SourceStyles null, or a format
// without a number) none; each of its images names a resource of Source
// holding the picture's bytes (kPictureFormatProperty its format).
void InsertTextDocument(TNoteEditor& Editor, QTextDocument& Source, const TNoteStyles* SourceStyles);

// Inserts Picture at the caret as one undo step, in the caret's text style,
// aligned as Align (QTextCharFormat::AlignBottom, AlignBaseline); FileName,
// when not empty, is kept as the picture's image file name.
void InsertPicture(TNoteEditor& Editor, const TNotePicture& Picture, QTextCharFormat::VerticalAlignment Align,
                   const QString& FileName);

// Inserts Text at the caret in the caret's look, as one undo step.
void InsertText(TNoteEditor& Editor, const QString& Text);

// Puts Picture in place of every picture of the document whose image file
// name is URL (compared without regard to case), in table cells too; their
// size and alignment are kept. Returns the number replaced.
int ReplaceWebPicture(TNoteEditor& Editor, const QString& URL, const TNotePicture& Picture);

// The picture's bytes as a QByteArray.
QByteArray PictureBytes(const TNotePicture& Picture);
// An image as a picture of Kind ("PNG", "BMP"), and as PNG.
TNotePicture ImagePicture(const class QImage& Image, const char* Kind);
TNotePicture PngPicture(const class QImage& Image);
// Bytes as a picture in the kind they are ("PNG", "JPG", "GIF" ...);
// nothing when they are no picture that can be read.
std::optional<TNotePicture> PictureFromBytes(const QByteArray& Bytes);

}  // namespace qbx
