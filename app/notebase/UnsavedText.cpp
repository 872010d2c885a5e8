// UnsavedText: the text of a note that cannot be stored, kept as a file.
#include "app/notebase/UnsavedText.h"

#include <QFileDialog>
#include <QSaveFile>

namespace qbx {

// Puts a note's text into a file the user names. OfferUnsavedText asks for a name and tries
// WriteUnsavedText until one succeeds or the name is empty; QSaveFile changes the target only at
// commit, so failed tries leave an existing file alone.
bool WriteUnsavedText(const QString& FileName, const QString& Text) {
  QSaveFile file(FileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = Text.toUtf8();
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

bool OfferUnsavedText(const QString& Text, const TUnsavedTextHooks& Hooks) {
  // Calling an empty std::function would throw; without a way to ask, the offer counts as
  // cancelled.
  if (!Hooks.AskFileName) return false;
  for (;;) {
    const QString name = Hooks.AskFileName();
    if (name.isEmpty()) return false;
    if (WriteUnsavedText(name, Text)) return true;
    if (Hooks.ReportWriteError) Hooks.ReportWriteError();
  }
}

QString AskUnsavedTextFileName(QWidget* Parent, const QString& Caption) {
  QFileDialog dialog(Parent, Caption, QString(), "Text files (*.txt)");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("txt");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

}  // namespace qbx
