// DBPrefs: the note base properties dialog TDBPrefs. It shows and changes
// the open base's cipher and password, the compression level of the notes'
// documents and whether several users may open the base, together with the
// password settings of the program: the decoy password, the attempts
// allowed, erasing the data after them, and the automatic lock.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

#include "app/shell/NoteBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;

namespace qbx {

class TLanguages;
struct TSettings;

// The word after the attempts (Text TxtTimes) or the minutes (TxtMinutes)
// for Count: English adds "s" unless Count is 1; Russian follows its
// plural rules ("раз"/"раза", "минут"/"минуту"/"минуты"); a language
// file's word stays as the file gives it.
std::string DBPrefsUnitWord(uint8_t UILanguage, int32_t TextId, const std::string& Word, int32_t Count);

class TDBPrefs : public QDialog {
  Q_OBJECT
public:
  // Languages and Settings: the program's (not owned; they outlive the dialog).
  TDBPrefs(const TLanguages& Languages, TSettings& Settings, QWidget* Parent);

  // The base the next showing is about (not owned; nullptr without one) and
  // the window's read-only mode.
  void SetBase(TNoteBaseLink* Base, bool ReadOnlyMode);
  // The showing's steps: texts, the base's properties, the settings.
  void FormShow();
  void ComboBox2Change();
  void TrackBar1Change();
  void UpdateUnitWords();
  // Apply: the passwords checked, the base changed, the settings stored and
  // the dialog closed; a mismatch shows its message and changes nothing.
  void Button1Click();
  // The percentage of the engine operation under way, while the bar shows.
  void SetProgress(int32_t Percent);
  bool BarShown() const;

  // Messages of Apply (mismatching passwords, a failed rewrite).
  std::function<void(const QString&)> OnMessage;
  std::function<void(int)> ShowInfoMsg;
  // Apply changed the base (or closed it); the window follows.
  std::function<void(TPropertiesResult)> OnApplied;
  // A rewrite of the base starts (true) and Apply's changes ended (false).
  std::function<void(bool Running)> OnLongOperation;

  // The controls, for the window's tests.
  QSlider* TrackBar1() const { return FTrackBar1; }
  QLabel* Label10() const { return FLabel10; }
  QComboBox* ComboBox2() const { return FComboBox2; }
  QLineEdit* Edit(int N) const { return FEdits[N - 1]; }
  QSpinBox* SpinEdit1() const { return FSpinEdit1; }
  QSpinBox* SpinEdit2() const { return FSpinEdit2; }
  QCheckBox* CheckBox(int N) const { return FChecks[N - 1]; }
  QProgressBar* ProgressBar1() const { return FProgressBar1; }
  QLabel* TimesLabel() const { return FTimesLabel; }
  QLabel* MinutesLabel() const { return FMinutesLabel; }

protected:
  void showEvent(QShowEvent* Event) override;
  void done(int Result) override;

private:
  void SetTexts();
  void ShowBar();
  void EndBar();

  const TLanguages& FLanguages;  // not owned
  TSettings& FSettings;          // not owned
  TNoteBaseLink* FBase = nullptr;  // not owned
  bool FReadOnly = false;
  QSlider* FTrackBar1 = nullptr;
  QLabel* FLabel10 = nullptr;
  QComboBox* FComboBox2 = nullptr;
  QLineEdit* FEdits[4] = {};
  QLabel* FLabels[7] = {};  // compression, cipher, the four passwords, attempts
  QSpinBox* FSpinEdit1 = nullptr;
  QSpinBox* FSpinEdit2 = nullptr;
  QCheckBox* FChecks[4] = {};
  QLabel* FTimesLabel = nullptr;
  QLabel* FMinutesLabel = nullptr;
  QProgressBar* FProgressBar1 = nullptr;
  QPushButton* FButton1 = nullptr;
  QPushButton* FButton2 = nullptr;
};

}  // namespace qbx
