// SaveImage: the editor popup's "Save image", which writes the picture at
// the caret to a file the user names. The picture is written with the bytes
// it is stored with, so that the file is the picture exactly as it came
// into the note; its kind gives the file's extension and the dialog's filter.
#pragma once

#include <functional>
#include <optional>

#include <QString>

#include "app/editing/NoteDocument.h"

class QTextEdit;
class QWidget;

namespace qbx {

// The picture at the caret: a selection of exactly one picture, else the
// item after the caret, else the one before it; nullopt when neither is one.
std::optional<TNotePicture> PictureAtCaret(const QTextEdit& Editor);
// The document position just before that picture.
std::optional<int> PicturePositionAtCaret(const QTextEdit& Editor);

// The file extension of a picture kind ("PNG" -> "png", "JPEG" -> "jpg");
// empty for a kind that is not saved.
QString PictureExtension(const std::string& Format);

// The save dialog's filter for extension Ext (in the "Description|patterns|"
// form); empty for another extension.
QString SaveImageFilter(const QString& Ext);

// A "Description (*.a;*.b)|*.a;*.b|..." filter list in the form Qt's file
// dialogs take ("Description (*.a *.b);;...").
QString DialogFilter(const QString& Filter);

struct TSaveImageHooks {
  // The file to write, asked with a title, a filter in Qt's form, a file
  // name and a default extension; empty when the user cancelled.
  std::function<QString(const QString& Title, const QString& Filter, const QString& Name, const QString& Ext)>
      AskFileName;
  std::function<void(int)> ShowInfoMsg;
};

// "Save image": nothing without a picture at the caret or for a kind that is
// not saved; else asks for a file named Name and writes the picture there,
// with info message 15 when that fails. True when a file was written.
bool SaveImage(const QTextEdit& Editor, const QString& Title, const QString& Name, const TSaveImageHooks& Hooks);

// The window's save dialog for a picture, under Parent.
QString AskSaveImageFileName(QWidget* Parent, const QString& Title, const QString& Filter, const QString& Name,
                             const QString& Ext);

}  // namespace qbx
