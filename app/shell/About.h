// About: the about box TAboutForm with the program's picture, name and
// version, the translator of the language file in use, and links to the
// program's and the maker's web sites.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;

namespace qbx {

class TLanguages;

// The web sites the box links to: their addresses are configuration.
inline constexpr const char* kProgramSite = "https://quillbox.vorn.example/";
inline constexpr const char* kMakerSite = "https://www.vorn.example/";

// The version label: the text "Version", a blank, the version and " (64-bit)".
QString AboutVersionText(const TLanguages& Languages);

class TAboutForm : public QDialog {
  Q_OBJECT
public:
  // Languages: the program's (not owned; it outlives the box).
  TAboutForm(const TLanguages& Languages, QWidget* Parent);

  // Each showing: the caption, the version and the translator for the
  // current language. The box stays on top, as the main window may.
  void FormShow();
  // Opens a link's site; replaceable for tests.
  std::function<void(const QString& Url)> OnOpenUrl;

  QLabel* VersionLabel() const { return FVersion; }
  QLabel* TranslatorLabel() const { return FTranslator; }
  QLabel* ProgramLink() const { return FProgramLink; }
  QLabel* MakerLink() const { return FMakerLink; }

protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QLabel* MakeLink(const char* Name, const char* Url);

  const TLanguages& FLanguages;  // not owned
  QLabel* FVersion = nullptr;
  QLabel* FTranslator = nullptr;
  QLabel* FProgramLink = nullptr;
  QLabel* FMakerLink = nullptr;
};

}  // namespace qbx
