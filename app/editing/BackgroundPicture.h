// BackgroundPicture: the editor's background picture. "Background" of the
// editor-background colour menu chooses a picture file; here is where its
// open dialog starts, the dialog's filter, the file made into the picture a
// note keeps, and the two ways the background changes: a picture set (it is
// tiled unless a style was chosen already) or a colour set (the picture goes).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string>

#include "app/editing/NoteDocument.h"

namespace qbx {

class TNoteEditor;

// The folder the open dialog starts in, ending with "/": "Backgrounds"
// beside the program in portable mode, else "Vorn Quillbox/Backgrounds" in
// the Documents folder.
QString BackgroundsFolder(bool Portable, const std::string& ProgramFolder, const std::string& DocumentsFolder);

// The open dialog's filter in Qt's form: all pictures, then GIF, PNG, JPEG,
// BMP, TIFF, icons, EMF, WMF and SVG.
QString BackgroundPictureFilter();

// The background picture of File: its first image (an icon's first size)
// drawn into a bitmap, kept as PNG. nullopt when the file cannot be read or
// holds no picture this program decodes.
std::optional<TNotePicture> LoadBackgroundPicture(const QString& File);

// Picture becomes Editor's background; a background without a style becomes
// tiled.
void SetBackgroundPicture(TNoteEditor& Editor, TNotePicture Picture);

// The editor's background colour as the colour menu sets it: the picture is
// removed and the style is None.
void SetBackgroundColor(TNoteEditor& Editor, int32_t Color);

}  // namespace qbx
