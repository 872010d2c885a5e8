// ChmForm: the CHM Parameters dialog TChmFrm, shown before a compiled help
// export. It offers the help file's language, the viewer window's options,
// its toolbar buttons and the contents tree's icons; the choices stay
// between exports, and the language is stored in the setting CHMDefaultLang
// whenever the dialog closes.
#pragma once

#include <QDialog>

#include "app/shell/ChmExport.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace qbx {

class TLanguages;
struct TSettings;

class TChmFrm : public QDialog {
  Q_OBJECT
public:
  // Settings and Languages: the main window's (not owned; outlive the dialog).
  TChmFrm(TSettings& Settings, const TLanguages& Languages, QWidget* Parent);

  // The language of the selected item (item 0, no language, when none is
  // selected), the window options and buttons as checked, and whether the
  // contents tree shows folder images.
  uint32_t LanguageId() const;
  TChmWindowChoice WindowChoice() const;
  bool FolderImages() const;

  QComboBox* ComboBox1() const { return FCombo; }
  // Check boxes 1 to 14, radio buttons, pictures and buttons 1 and 2.
  QCheckBox* CheckBox(int N) const { return FChecks[N - 1]; }
  QRadioButton* RadioButton(int N) const { return N == 1 ? FRadio1 : FRadio2; }
  QLabel* Image(int N) const { return N == 1 ? FImage1 : FImage2; }
  QPushButton* Button(int N) const { return N == 1 ? FButton1 : FButton2; }

  // The texts of the current language.
  void SetTexts();
  // Stores the selected language, however the dialog closes.
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  TSettings& FSettings;
  const TLanguages& FLanguages;
  QLabel* FLabel1;
  QComboBox* FCombo;
  QGroupBox* FGroups[3];
  QCheckBox* FChecks[14];
  QRadioButton* FRadio1;
  QRadioButton* FRadio2;
  QLabel* FImage1;
  QLabel* FImage2;
  QPushButton* FButton1;
  QPushButton* FButton2;
};

}  // namespace qbx
