// DBPrefs: the note base properties dialog's make-up, texts and Apply.
#include "app/shell/DBPrefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "app/shell/BaseFigures.h"
#include "app/shell/Languages.h"
#include "app/shell/Settings.h"

namespace qbx {
namespace {

// Builds a modal dialog whose widgets are made once in the constructor and filled from the note
// base and the settings each time it is shown. SetBase must run before the show, because FormShow
// reads the base pointer and the read-only flag it stores. Changes to the cipher list, slider and
// spin boxes run small handlers that keep enabled states and labels in step. Apply checks the
// password pairs, passes a request to the base with hooks that drive the progress bar, then copies
// the remaining fields to the settings and accepts. Accepting and rejecting both end in done,
// which empties the password fields.
constexpr int32_t MaxPasswordLength = 100;

// The dialog's own texts: built in, or keys 21001 to 21014 of a language file.
using TPrefsText = TBuiltInText;
constexpr TPrefsText kTitle{21001, "Database Properties", "Свойства базы данных"};
constexpr TPrefsText kApply{21002, "Apply", "Применить"};
constexpr TPrefsText kCancel{21003, "Cancel", "Отмена"};
// The order is a contract with FLabels: 0 is the compression level, 1 the cipher, 2 to 5 the four
// password fields, 6 the attempts. SetTexts pairs both arrays by index.
constexpr TPrefsText kLabels[7] = {
    {21004, "Compression level:", "Уровень сжатия:"},
    {21005, "Encryption:", "Шифрование:"},
    {21006, "Password for data encryption:", "Пароль для шифрования данных:"},
    {21007, "Confirm password above:", "Подтвердите пароль:"},
    {21008, "Fake password (erases all data):", "Ложный пароль (стирает все данные):"},
    {21009, "Confirm fake password:", "Подтвердите ложный пароль:"},
    {21010, "Attempts to enter password:", "Попыток ввода пароля:"},
};
// With a language file the unit words are the file's labels.
constexpr int32_t kTimesKey = 21011, kMinutesKey = 21012;
constexpr TPrefsText kCheckBox1{21013, "Erase data after these failed attempts", "Стереть данные после этих попыток"};
constexpr TPrefsText kCheckBox2{21014, "Autolock database after", "Автоблокировка базы через"};
constexpr const char* kCheckBox3 = "Exclusive use (lock database file)";
constexpr const char* kCheckBox4 = "Multiple user mode";

// Both tests include their bounds and expect a count that is not negative. EndsIn looks at the
// last digit, Within at the last two: 112 ends in 2 and also lies within 12 to 20.
bool EndsIn(int32_t N, int32_t From, int32_t To) { return N % 10 >= From && N % 10 <= To; }
bool Within(int32_t N, int32_t From, int32_t To) { return N % 100 >= From && N % 100 <= To; }

}  // namespace

// Word is the form that the endings are added to. A language file's word is used unchanged for
// every count, since these endings fit only the built-in languages.
std::string DBPrefsUnitWord(uint8_t UILanguage, int32_t TextId, const std::string& Word, int32_t Count) {
  if (UILanguage == LangFile) return Word;
  if (UILanguage == LangEnglish) return Count == 1 ? Word : Word + "s";
  // 3 and 22 take the ending, 13 and 5 do not. The teens must be ruled out by the last two digits
  // because 12 to 14 also end in 2 to 4.
  if (TextId == TxtTimes) return EndsIn(Count, 2, 4) && !Within(Count, 12, 21) ? Word + "а" : Word;
  // 1, 21 and 101 take this ending; 11 and 111 fall through to the bare word.
  if (EndsIn(Count, 1, 1) && !Within(Count, 11, 11)) return Word + "у";
  if (EndsIn(Count, 2, 4) && !Within(Count, 12, 20)) return Word + "ы";
  return Word;
}

TDBPrefs::TDBPrefs(const TLanguages& Languages, TSettings& Settings, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint),
      FLanguages(Languages),
      FSettings(Settings) {
  setObjectName("TDBPrefs");
  setModal(true);
  auto* grid = new QGridLayout;
  // Labels start without text; storing them in FLabels lets SetTexts fill them and the handlers
  // grey them by index.
  auto label = [this](int I, const char* Name) {
    FLabels[I] = new QLabel(this);
    FLabels[I]->setObjectName(Name);
    return FLabels[I];
  };
  FTrackBar1 = new QSlider(Qt::Horizontal, this);
  FTrackBar1->setObjectName("TrackBar1");
  FTrackBar1->setRange(0, 9);
  FTrackBar1->setPageStep(1);
  FTrackBar1->setTickPosition(QSlider::TicksBelow);
  FLabel10 = new QLabel("0", this);
  FLabel10->setObjectName("Label10");
  FComboBox2 = new QComboBox(this);
  FComboBox2->setObjectName("ComboBox2");
  // Item 0 stands for no cipher and gets its text in SetTexts. It must come before the names, so
  // that cipher n sits at item n + 1, which Button1Click undoes with item - 1.
  FComboBox2->addItem(QString());
  for (const char* name : kCipherNames) FComboBox2->addItem(name);
  FComboBox2->setCurrentIndex(0);
  int row = 0;
  grid->addWidget(label(0, "Label1"), row, 0);
  auto* level = new QHBoxLayout;
  level->addWidget(FTrackBar1);
  level->addWidget(FLabel10);
  grid->addLayout(level, row++, 1);
  grid->addWidget(label(1, "Label2"), row, 0);
  grid->addWidget(FComboBox2, row++, 1);
  const char* labelNames[] = {"Label3", "Label4", "Label5", "Label6"};
  // Fields 0 and 1 are the password and its confirmation, 2 and 3 the decoy and its confirmation.
  // The label of field i is FLabels[2 + i].
  for (int i = 0; i < 4; ++i) {
    FEdits[i] = new QLineEdit(this);
    FEdits[i]->setObjectName(QString("Edit%1").arg(i + 1));
    FEdits[i]->setEchoMode(QLineEdit::Password);
    FEdits[i]->setStyleSheet("lineedit-password-character: 183");
    FEdits[i]->setMaxLength(MaxPasswordLength);
    grid->addWidget(label(2 + i, labelNames[i]), row, 0);
    grid->addWidget(FEdits[i], row++, 1);
  }
  FSpinEdit1 = new QSpinBox(this);
  FSpinEdit1->setObjectName("SpinEdit1");
  FSpinEdit1->setRange(1, 20);
  FTimesLabel = new QLabel(this);
  FTimesLabel->setObjectName("Label8");
  grid->addWidget(label(6, "Label7"), row, 0);
  auto* attempts = new QHBoxLayout;
  attempts->addWidget(FSpinEdit1);
  attempts->addWidget(FTimesLabel);
  attempts->addStretch();
  grid->addLayout(attempts, row++, 1);
  for (int i = 0; i < 4; ++i) {
    FChecks[i] = new QCheckBox(this);
    FChecks[i]->setObjectName(QString("CheckBox%1").arg(i + 1));
  }
  grid->addWidget(FChecks[0], row++, 0, 1, 2);
  FSpinEdit2 = new QSpinBox(this);
  FSpinEdit2->setObjectName("SpinEdit2");
  FSpinEdit2->setRange(1, 300);
  FSpinEdit2->setSingleStep(5);
  FMinutesLabel = new QLabel(this);
  FMinutesLabel->setObjectName("Label9");
  auto* lock = new QHBoxLayout;
  lock->addWidget(FChecks[1]);
  lock->addWidget(FSpinEdit2);
  lock->addWidget(FMinutesLabel);
  lock->addStretch();
  grid->addLayout(lock, row++, 0, 1, 2);
  FChecks[2]->setText(kCheckBox3);
  // The user cannot toggle this box: FormShow sets it from a connected base and Apply sends its
  // state along.
  FChecks[2]->setEnabled(false);
  FChecks[3]->setText(kCheckBox4);
  grid->addWidget(FChecks[2], row++, 0, 1, 2);
  grid->addWidget(FChecks[3], row++, 0, 1, 2);

  FProgressBar1 = new QProgressBar(this);
  FProgressBar1->setObjectName("ProgressBar1");
  FProgressBar1->setRange(0, 100);
  FProgressBar1->setAlignment(Qt::AlignCenter);
  FProgressBar1->setStyleSheet("QProgressBar { color: red; font-weight: bold; }");
  FProgressBar1->hide();
  FButton1 = new QPushButton(this);
  FButton1->setObjectName("Button1");
  FButton1->setDefault(true);
  FButton2 = new QPushButton(this);
  FButton2->setObjectName("Button2");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(FProgressBar1);
  buttons->addStretch();
  buttons->addWidget(FButton1);
  buttons->addWidget(FButton2);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);

  // Signals are connected only after all widgets exist. Setting the range of FSpinEdit1 lifts its
  // value from 0 to 1, and an earlier connection would then run UpdateUnitWords before
  // FMinutesLabel was made.
  connect(FComboBox2, &QComboBox::currentIndexChanged, this, [this] { ComboBox2Change(); });
  connect(FTrackBar1, &QSlider::valueChanged, this, [this] { TrackBar1Change(); });
  connect(FSpinEdit1, &QSpinBox::valueChanged, this, [this] { UpdateUnitWords(); });
  connect(FSpinEdit2, &QSpinBox::valueChanged, this, [this] { UpdateUnitWords(); });
  connect(FButton1, &QPushButton::clicked, this, &TDBPrefs::Button1Click);
  connect(FButton2, &QPushButton::clicked, this, &QDialog::reject);
}

void TDBPrefs::SetTexts() {
  auto text = [this](const TPrefsText& T) { return QString::fromStdString(DialogText(FLanguages, T)); };
  setWindowTitle(text(kTitle));
  FButton1->setText(text(kApply));
  FButton2->setText(text(kCancel));
  for (int i = 0; i < 7; ++i) FLabels[i]->setText(text(kLabels[i]));
  FChecks[0]->setText(text(kCheckBox1));
  FChecks[1]->setText(text(kCheckBox2));
  // Only item 0 depends on the language; the selection is put back so that renaming it leaves the
  // chosen cipher alone.
  const int selected = FComboBox2->currentIndex();
  FComboBox2->setItemText(0, QString::fromStdString(FLanguages.Text(TxtNone)));
  FComboBox2->setCurrentIndex(selected);
}

// Base may be null; FormShow and Button1Click both test for that. The widgets follow the new
// values at the next show.
void TDBPrefs::SetBase(TNoteBaseLink* Base, bool ReadOnlyMode) {
  FBase = Base;
  FReadOnly = ReadOnlyMode;
}

void TDBPrefs::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FormShow();
}

void TDBPrefs::FormShow() {
  SetTexts();
  // Without an open base, default properties stand in, so the lines below need no null checks.
  const TBaseProperties p = FBase && FBase->IsOpen() ? FBase->Properties() : TBaseProperties{};
  FComboBox2->setEnabled(p.Connected);
  FLabels[1]->setEnabled(p.Connected);
  if (p.Connected) {
    FComboBox2->setCurrentIndex(CipherListItem(p.Cipher));
    FTrackBar1->setValue(p.CompressionLevel);
    FChecks[2]->setChecked(p.Exclusive);
    // A limit of 1 connection leaves the box clear, 2 or more checks it.
    FChecks[3]->setChecked(p.MaxConnections > 1);
  } else {
    FComboBox2->setCurrentIndex(0);
  }
  // Both fields get the current password, so an Apply without edits passes the match check.
  FEdits[0]->setText(QString::fromStdString(p.Password));
  FEdits[1]->setText(QString::fromStdString(p.Password));
  // An empty password overrides the cipher the base reports, so this must follow the selection
  // made above.
  if (p.Password.empty()) FComboBox2->setCurrentIndex(0);
  // Called directly because the signal stays silent when the index does not change. It must
  // precede the read-only block, as it would otherwise enable the password fields again.
  ComboBox2Change();
  if (FReadOnly) {
    for (QWidget* w : std::initializer_list<QWidget*>{FTrackBar1, FLabels[0], FComboBox2, FLabels[1], FSpinEdit1,
                                                      FSpinEdit2, FChecks[2], FChecks[3]})
      w->setEnabled(false);
    for (int i = 0; i < 4; ++i) {
      FEdits[i]->setEnabled(false);
      FLabels[2 + i]->setEnabled(false);
    }
  }
  TrackBar1Change();
  FEdits[2]->setText(QString::fromStdString(FSettings.FakePassword));
  FEdits[3]->setText(QString::fromStdString(FSettings.FakePassword));
  FChecks[0]->setChecked(FSettings.SaveData);
  FChecks[1]->setChecked(FSettings.AutoLock);
  // The spin box clamps to its range: a stored 0 shows as 1, and Apply then stores 1.
  FSpinEdit1->setValue(FSettings.Attempts);
  FSpinEdit2->setValue(FSettings.AutoLockTime);
  // The words may need a new language even if neither number changed, in which case no signal
  // comes.
  UpdateUnitWords();
}

void TDBPrefs::ComboBox2Change() {
  // The attempt limit, the decoy password and the automatic lock exist
  // only for an enciphered base.
  const bool on = FComboBox2->currentIndex() != 0;
  // Disabling keeps what was typed, so picking a cipher again brings it back. The password pair is
  // emptied only if Apply runs with item 0.
  for (int i = 0; i < 4; ++i) {
    FEdits[i]->setEnabled(on);
    FLabels[2 + i]->setEnabled(on);
  }
  for (QWidget* w : std::initializer_list<QWidget*>{FSpinEdit1, FSpinEdit2, FLabels[6], FTimesLabel, FMinutesLabel,
                                                    FChecks[0], FChecks[1]})
    w->setEnabled(on);
}

void TDBPrefs::TrackBar1Change() { FLabel10->setText(QString::number(FTrackBar1->value())); }

void TDBPrefs::UpdateUnitWords() {
  const uint8_t lang = FLanguages.UILanguage;
  if (lang == LangFile) {
    FTimesLabel->setText(QString::fromStdString(FLanguages.LangStrings.Get(kTimesKey)));
    FMinutesLabel->setText(QString::fromStdString(FLanguages.LangStrings.Get(kMinutesKey)));
    return;
  }
  FTimesLabel->setText(QString::fromStdString(
      DBPrefsUnitWord(lang, TxtTimes, FLanguages.Text(TxtTimes), FSpinEdit1->value())));
  FMinutesLabel->setText(QString::fromStdString(
      DBPrefsUnitWord(lang, TxtMinutes, FLanguages.Text(TxtMinutes), FSpinEdit2->value())));
}

// Percent is clamped, so 130 shows as 100. The bar is repainted at once instead of waiting for the
// event loop, because the work runs inside the click handler.
void TDBPrefs::SetProgress(int32_t Percent) {
  FProgressBar1->setValue(std::clamp(Percent, 0, 100));
  if (FProgressBar1->isVisible()) FProgressBar1->repaint();
}

bool TDBPrefs::BarShown() const { return isVisible() && FProgressBar1->isVisible(); }

void TDBPrefs::ShowBar() {
  FButton1->hide();
  FButton2->hide();
  // Blocks input to the whole dialog while the base works; EndBar lifts this.
  setEnabled(false);
  FProgressBar1->setValue(0);
  FProgressBar1->show();
  repaint();
}

// Also runs when the base never asked for the bar, and then changes nothing visible. Enabling the
// dialog leaves children that were disabled on their own disabled.
void TDBPrefs::EndBar() {
  FProgressBar1->hide();
  FButton1->show();
  FButton2->show();
  setEnabled(true);
}

void TDBPrefs::Button1Click() {
  auto message = [this](int32_t Id) {
    if (OnMessage) OnMessage(QString::fromStdString(FLanguages.Text(Id)));
  };
  // Each failed check reports its message and returns with the dialog open and nothing applied or
  // stored.
  if (FEdits[0]->text() != FEdits[1]->text()) return message(TxtPasswordsMismatch);
  if (FEdits[2]->text() != FEdits[3]->text()) return message(TxtFakePasswordsMismatch);
  // Two empty fields are equal too, so the check applies only when a password is set.
  if (!FEdits[0]->text().isEmpty() && FEdits[0]->text() == FEdits[2]->text()) return message(TxtFakeEqualsPassword);
  const int item = FComboBox2->currentIndex();
  if (item == 0) {
    FEdits[0]->clear();
    FEdits[1]->clear();
  }
  TBasePropertiesRequest request;
  request.Password = FEdits[0]->text().toStdString();
  // Item 0 gives -1 for no cipher, item 1 gives cipher 0.
  request.Cipher = item - 1;
  request.CompressionLevel = FTrackBar1->value();
  request.MultiUser = FChecks[3]->isChecked();
  request.Exclusive = FChecks[2]->isChecked();
  // With a closed or read-only base this part is skipped, but the settings below are still stored.
  if (FBase && FBase->IsOpen() && !FReadOnly) {
    TBasePropertiesHooks hooks;
    hooks.ShowBar = [this] {
      if (OnLongOperation) OnLongOperation(true);
      ShowBar();
    };
    hooks.SetText = [this](int32_t TextId) {
      QString text = QString::fromStdString(FLanguages.Text(TextId));
      // The progress bar replaces %p with the current percentage and keeps the text before it.
      FProgressBar1->setFormat(text + "  %p%");
    };
    hooks.ShowInfoMsg = ShowInfoMsg;
    TPropertiesResult result = TPropertiesResult::prUnchanged;
    QString failure;
    try {
      result = FBase->ApplyProperties(request, hooks);
    } catch (const std::exception& e) {
      // A failure counts as a change so that OnApplied still runs. The message waits until the bar
      // is gone and the dialog is enabled again.
      result = TPropertiesResult::prChanged;
      failure = QString::fromUtf8(e.what());
    }
    EndBar();
    if (OnLongOperation) OnLongOperation(false);
    if (OnApplied && result != TPropertiesResult::prUnchanged) OnApplied(result);
    if (!failure.isEmpty() && OnMessage) OnMessage(failure);
  }
  // These lines change the settings object in memory and run even after a failed apply. They must
  // come before accept, which empties the fields they read.
  FSettings.FakePassword = FEdits[2]->text().left(MaxPasswordLength).toStdString();
  FSettings.SaveData = FChecks[0]->isChecked();
  FSettings.AutoLock = FChecks[1]->isChecked();
  FSettings.Attempts = FSpinEdit1->value();
  FSettings.AutoLockTime = FSpinEdit2->value();
  accept();
}

// Clearing here covers Apply and Cancel alike, so no password text stays in the widgets of a
// closed dialog.
void TDBPrefs::done(int Result) {
  for (QLineEdit* e : FEdits) e->clear();
  QDialog::done(Result);
}

}  // namespace qbx
