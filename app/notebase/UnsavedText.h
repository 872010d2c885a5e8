// UnsavedText: keeping the text of a note that cannot be stored in its base
// (the base turned read-only or its file vanished) as a text file the user
// names, so that what was typed is not lost with the editor's document.
#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace qbx {

// Writes Text as UTF-8 to FileName, replacing the file only once the whole
// text is written; false when it could not be written.
bool WriteUnsavedText(const QString& FileName, const QString& Text);

// What offering the text needs of the window: the file name the user picks
// (empty: cancelled), and the report of a file that could not be written.
struct TUnsavedTextHooks {
  std::function<QString()> AskFileName;
  std::function<void()> ReportWriteError;
};

// Asks for a file and writes Text there; a failed write is reported and
// asked again. False when the user cancelled.
bool OfferUnsavedText(const QString& Text, const TUnsavedTextHooks& Hooks);

// The window's save dialog for the text: a ".txt" name under Parent.
QString AskUnsavedTextFileName(QWidget* Parent, const QString& Caption);

}  // namespace qbx
