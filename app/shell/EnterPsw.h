// EnterPsw: the password prompt TEnterPsw shown while an encrypted note base
// opens. It asks for the password, shows the attempts left and the base's
// file name, and offers to open or create another base instead; after a
// failed attempt it shakes when it comes up again.
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace qbx {

class TLanguages;

class TEnterPsw : public QDialog {
  Q_OBJECT
public:
  // How the prompt ended.
  enum class TChoice { None, Apply, Open, Create, Cancel };

  // Languages: the texts (not owned; outlives the dialog).
  TEnterPsw(const TLanguages& Languages, QWidget* Parent);

  // Before showing: the base's file name and the attempts left; Failed
  // tells whether an attempt of this opening has failed (the prompt shakes).
  void Prepare(const std::string& FileName, int32_t AttemptsLeft, bool Failed);
  // The typed password; the field is cleared once it has been read.
  std::string TakePassword();

  TChoice Choice() const { return FChoice; }
  bool Shaking() const;

  // The controls, for the window's tests.
  QLabel* TBXLabel1() const { return FLabel1; }
  QLabel* TBXLabel2() const { return FLabel2; }
  QLineEdit* Edit1() const { return FEdit1; }
  QLabel* SpTBXLabelItem1() const { return FStatus; }

protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void SetTexts();
  void Finish(TChoice Choice);
  void ShakeStep();

  const TLanguages& FLanguages;  // not owned
  QLabel* FLabel1 = nullptr;
  QLabel* FLabel2 = nullptr;
  QLineEdit* FEdit1 = nullptr;
  QPushButton* FButton1 = nullptr;  // Apply
  QPushButton* FButton2 = nullptr;  // Cancel
  QPushButton* FButton3 = nullptr;  // Open
  QPushButton* FButton4 = nullptr;  // Create
  QLabel* FStatus = nullptr;
  QTimer* FShakeTimer = nullptr;
  TChoice FChoice = TChoice::None;
  bool FFailed = false;
  int FShakeStep = 0;
  QPoint FHome;
};

}  // namespace qbx
