// PdfOptions: the PDF options dialog TPdfFrm, shown before every PDF export:
// page size and orientation, margins, the opening view, the passwords and
// permissions, and for several notes the separator pages. The dialog keeps
// its choices between uses for the whole run; they are not stored.
#pragma once

#include <QDialog>

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace qbx {

class TLanguages;

// What the dialog was confirmed with.
struct TPdfOptions {
  bool Landscape = false;
  int32_t PaperSize = 1;  // the page size's number: 0 Letter, 1 A4, ...
  int32_t MarginLeft = 10, MarginRight = 10, MarginTop = 10, MarginBottom = 20;  // millimetres
  int32_t View = 0;  // 0 Normal, 1 Thumbnails, 2 Outlines, 3 Full screen
  bool OpenPasswordOn = false;
  std::string OpenPassword;
  bool OwnerPasswordOn = false;
  std::string OwnerPassword;
  // Copy, print, print in high quality, modify contents, modify
  // annotations, fill forms, extract, assemble.
  std::array<bool, 8> Allow{true, true, true, true, true, true, true, true};
  bool Separators = false;
};

// A margin of Millimetres in pixels at Ppi pixels an inch, rounded.
int32_t MarginPixels(int32_t Millimetres, int32_t Ppi);

class TPdfFrm : public QDialog {
  Q_OBJECT
public:
  // Languages: the window's (not owned; outlives the dialog).
  TPdfFrm(const TLanguages& Languages, QWidget* Parent);

  // Before showing: whether several notes are exported (the whole-database group).
  void SetSeveral(bool Several);
  TPdfOptions Options() const;

  void FormShow();
  void CheckBox1Click();
  void CheckBox10Click();
  void Image1Click();
  void Image2Click();

  QRadioButton* RadioButton(int N) const { return N == 1 ? FPortrait : FLandscape; }
  QComboBox* ComboBox1() const { return FPaper; }
  QComboBox* ComboBox2() const { return FView; }
  QSpinBox* SpinEdit(int N) const { return FMargins[static_cast<size_t>(N - 1)]; }
  // CheckBox1 the owner password, 2 to 9 the permissions, 10 the open
  // password, 11 the separator pages.
  QCheckBox* CheckBox(int N) const;
  QLineEdit* Edit1() const { return FOwnerPassword; }
  QLineEdit* Edit2() const { return FOpenPassword; }
  QGroupBox* PermissionsGroup() const { return FAllowGroup; }
  QGroupBox* GroupBox6() const { return FWholeGroup; }
  QPushButton* OkButton() const { return FOk; }

protected:
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  const TLanguages& FLanguages;
  QGroupBox *FOrientationGroup, *FPaperGroup, *FMarginsGroup, *FViewGroup, *FAllowGroup, *FWholeGroup;
  QRadioButton *FPortrait, *FLandscape;
  QLabel *FImage1, *FImage2;
  QComboBox *FPaper, *FView;
  std::array<QSpinBox*, 4> FMargins;
  std::array<QLabel*, 4> FMarginLabels;
  QCheckBox *FOpenOn, *FOwnerOn, *FSeparators;
  std::array<QCheckBox*, 8> FAllow;
  QLineEdit *FOpenPassword, *FOwnerPassword;
  QPushButton *FOk, *FCancel;
};

}  // namespace qbx
