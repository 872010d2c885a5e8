// DroppedFiles: files dropped onto the note editor (RichViewEdit1DropFiles),
// each by its extension in the order given: text files as text, note
// documents (RVF), RTF and XML documents, Internet shortcuts as links, HTML
// through the HTML importer, picture files as pictures, Word documents
// through an installed converter (none is, so they count as failed), any
// other file as an attachment of the note.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace qbx {

class TNoteEditor;
class TWebPictures;
struct TFormatSettings;

// What a dropped file becomes, by its extension (upper case, no dot).
enum class TDropKind { Text, Rvf, Rtf, Doc, Url, Xml, Html, Picture, Other };
TDropKind DropKindOf(const QString& FileName);

class TDroppedFiles {
public:
  struct THooks {
    // Stores FileName as an attachment of the current note; true when stored.
    std::function<bool(const std::string& FileName)> AddAttachmentFile;
    // False while attachments are dragged out of this program's list.
    std::function<bool()> AttachDroppedFiles;
    std::function<void(int)> ShowInfoMsg;
    std::function<void()> UpdateEditorUI;
  };
  // All not owned; they outlive this object. Formatting: the settings the
  // link style of a shortcut is made by.
  TDroppedFiles(TNoteEditor& Editor, TWebPictures& WebPictures, const TFormatSettings& Formatting, THooks Hooks);

  // Inserts or attaches each file; false (info message 17 shown) when the
  // last one failed: the drop then counts as not carried out.
  bool RichViewEdit1DropFiles(const QStringList& Files);

  bool InsertTextFile(const QString& FileName);
  bool InsertRvfFile(const QString& FileName);
  // The link of an Internet shortcut: its file name without folder and
  // extension, linked to [DEFAULT] BASEURL or else [InternetShortcut] URL.
  bool InsertUrlFile(const QString& FileName);
  // An HTML page at the caret through the HTML importer, its relative
  // pictures read from the page's folder; also File > Import's HTML entry,
  // which makes the folder the server root as well: a picture named from
  // the root ("/images/a.png") is then read from the folder when it is
  // there. False when the file cannot be read.
  bool InsertHtmlFile(const QString& FileName, bool FolderIsServerRoot = false);
  // A picture file at the caret; info message 17 when it cannot be read.
  bool InsertPictureFile(const QString& FileName);

private:
  TNoteEditor& FEditor;
  TWebPictures& FWeb;
  const TFormatSettings& FFormatting;
  THooks FHooks;
};

}  // namespace qbx
