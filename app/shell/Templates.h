// Templates: note templates, files that Insert > Template puts into the
// note at the caret. They lie in the program's "Templates" folder when it
// exists, else in "Vorn Quillbox/Templates" of the user's Documents folder.
// A template is a note document stream (".rvf"), or plain text in the ANSI
// code page (".txt"); files of other kinds are listed but insert nothing.
#pragma once

#include <QStringList>

#include <string>

#include "app/editing/NoteDocument.h"

namespace qbx {

class TNoteEditor;

// The templates folder, ending with "/".
std::string TemplatesFolder(const std::string& ProgramFolder, const std::string& DocumentsFolder);
// The folder "Save template" starts in: the program's "Templates" folder in
// portable mode, else the one in the Documents folder; ends with "/".
std::string SaveTemplateFolder(bool Portable, const std::string& ProgramFolder, const std::string& DocumentsFolder);

// The files of Folder (full paths), in the order of their names.
QStringList TemplateFiles(const std::string& Folder);

enum class TTemplateResult { Inserted, Ignored, Failed };

// Inserts template File at Editor's caret by its lower-cased extension;
// Failed when the file cannot be read or is not a template of its kind.
TTemplateResult InsertTemplateFile(TNoteEditor& Editor, const std::string& File, const TEditorDefaults& Defaults);

}  // namespace qbx
