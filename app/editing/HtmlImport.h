// HtmlImport: HTML read into a scratch text document for insertion into a
// note (InsertTextDocument). Every picture the HTML names is asked of the
// caller by its location and the size the HTML gives; the answer becomes a
// resource of the scratch document, and the location the picture's image
// file name, by which a downloaded web picture finds its places later.
#pragma once

#include <QTextDocument>

#include <functional>

#include "app/editing/NoteDocument.h"

namespace qbx {

// A text document that loads nothing on its own: a name without a resource
// is no picture (the base document would read it as a path of the file system).
class TScratchDocument : public QTextDocument {
public:
  using QTextDocument::QTextDocument;

protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

// The picture for Location; Width and Height are the size the HTML asked
// for, 0 when it gave none. The answer always holds a picture.
using TImportPicture = std::function<TNotePicture(const QString& Location, int32_t Width, int32_t Height)>;

// Replaces the content of Target with Html.
void ImportHtml(const QString& Html, TScratchDocument& Target, const TImportPicture& ImportPicture);

}  // namespace qbx
