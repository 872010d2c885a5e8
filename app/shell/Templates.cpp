// Templates: the templates folder and a template's insertion (see Templates.h).
#include "app/shell/Templates.h"

#include <QDir>
#include <QFileInfo>
#include <QTextCursor>

#include <filesystem>

#include "app/editing/NoteEditor.h"
#include "app/editing/NoteInsert.h"
#include "app/editing/NoteStream.h"
#include "app/shell/FastIniFile.h"
#include "platform/AnsiText.h"

namespace qbx {

namespace {

// Chooses the templates folder, lists its files and inserts one at the caret. The extension alone
// picks the route: text goes straight through a cursor, RTF through InsertRtf, and a note stream
// is read into a document that is then inserted. Standard exceptions on these routes become
// Failed.
std::string Folder(const std::filesystem::path& P) { return (P / "").string(); }

}  // namespace

std::string TemplatesFolder(const std::string& ProgramFolder, const std::string& DocumentsFolder) {
  const std::filesystem::path own = std::filesystem::path(ProgramFolder) / "Templates";
  // With an error code the test does not throw; a path that cannot be examined counts as absent
  // and the Documents folder is used.
  std::error_code ec;
  if (std::filesystem::is_directory(own, ec)) return Folder(own);
  return Folder(std::filesystem::path(DocumentsFolder) / "Vorn Quillbox" / "Templates");
}

std::string SaveTemplateFolder(bool Portable, const std::string& ProgramFolder, const std::string& DocumentsFolder) {
  if (Portable) return Folder(std::filesystem::path(ProgramFolder) / "Templates");
  return Folder(std::filesystem::path(DocumentsFolder) / "Vorn Quillbox" / "Templates");
}

QStringList TemplateFiles(const std::string& Folder) {
  QStringList files;
  const QDir dir(QString::fromStdString(Folder));
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files, QDir::Name)) files << f.filePath();
  return files;
}

TTemplateResult InsertTemplateFile(TNoteEditor& Editor, const std::string& File, const TEditorDefaults& Defaults) {
  // Only the part after the last dot counts: "a.b.TXT" gives "txt". Other kinds return before the
  // file is opened.
  const QString ext = QFileInfo(QString::fromStdString(File)).suffix().toLower();
  if (ext != "rvf" && ext != "txt" && ext != "rtf") return TTemplateResult::Ignored;
  try {
    const std::string bytes = ReadFileBytes(File);
    if (ext == "txt") {
      const std::u16string text = plat::AnsiToWide(plat::AnsiFromBytes(bytes.data(), bytes.size()));
      // This is a copy of the editor's cursor: a selection is replaced by the text, and setting it
      // back puts the caret after the insertion.
      QTextCursor cursor = Editor.textCursor();
      cursor.insertText(QString::fromStdU16String(text));
      Editor.setTextCursor(cursor);
      return TTemplateResult::Inserted;
    }
    if (ext == "rtf") return InsertRtf(Editor, bytes, Defaults) ? TTemplateResult::Inserted : TTemplateResult::Failed;
    // An empty file is no template: the stream reader takes no bytes for
    // the default document.
    if (bytes.empty()) return TTemplateResult::Failed;
    // The stream is read completely before the insertion starts, so a damaged one throws while the
    // note is still unchanged.
    InsertNoteDocument(Editor, ReadNoteStream(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), Defaults));
  } catch (const std::exception&) {
    return TTemplateResult::Failed;
  }
  return TTemplateResult::Inserted;
}

}  // namespace qbx
