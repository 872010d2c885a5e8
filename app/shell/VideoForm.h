// VideoForm: the "Insert Video" dialog (TVideoForm): an edit field for the
// address of a web video or the embed code a video service gives out, and
// the pictures of the services whose embed code it takes. Enter presses
// Insert, Esc closes; Insert hands the field's text on and closes.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qbx {

class TLanguages;

// The names of the services pictured in the dialog, Image1 .. Image12.
inline constexpr const char* kVideoServiceNames[12] = {"YouTube", "Vimeo",   "RuTube",   "Yandex Video",
                                                       "Mail Video", "VKontakte", "Smotri", "Hulu",
                                                       "Myspace", "Metacafe", "Facebook", "Funny or Die"};

class TVideoForm : public QDialog {
  Q_OBJECT
public:
  // Languages: not owned, outlives the dialog.
  explicit TVideoForm(const TLanguages& Languages, QWidget* Parent = nullptr);

  // Insert (Button1): called with the field's text before the dialog closes.
  std::function<void(const QString&)> OnInsert;

  // The texts of the current language (keys 22001 to 22005 of a language
  // file); run at every show.
  void SetTexts();
  QLineEdit* Edit1() const { return FEdit1; }

protected:
  // Clears the field and gives it the focus.
  void showEvent(QShowEvent* Event) override;

private:
  void Button1Click();

  const TLanguages& FLanguages;
  QLabel *FLabel1, *FLabel2;
  QLineEdit* FEdit1;
  QPushButton *FButton1, *FButton2;
};

}  // namespace qbx
