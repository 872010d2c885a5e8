// ExportSaveDialog: the save dialog of the export commands.
#include "app/export/ExportSaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include "app/editing/SaveImage.h"
#include "platform/Files.h"

namespace qbx {

std::string RunSaveDialog(QWidget* Parent, TSaveDialogState& State) {
  QFileDialog dialog(Parent, QString::fromStdString(State.Title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QString::fromStdString(State.DefaultExt));
  const QStringList filters = DialogFilter(QString::fromStdString(State.Filter)).split(";;", Qt::SkipEmptyParts);
  dialog.setNameFilters(filters);
  if (State.FilterIndex >= 1 && State.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[State.FilterIndex - 1]);
  if (!State.InitialDir.empty()) dialog.setDirectory(QString::fromStdString(State.InitialDir));
  dialog.selectFile(QString::fromStdString(State.FileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString chosen = dialog.selectedFiles().first();
  State.FilterIndex = static_cast<int32_t>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  State.FileName = QFileInfo(chosen).fileName().toStdString();
  if (plat::FileIsReadOnly(chosen.toStdString())) {
    QMessageBox::warning(Parent, dialog.windowTitle(), chosen + QStringLiteral(" is read-only."));
    return {};
  }
  return chosen.toStdString();
}

}  // namespace qbx
