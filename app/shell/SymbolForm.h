// SymbolForm: the "Symbol" dialog of Insert > Symbol... and of the Insert
// toolbar's Symbol button: a character map. The user picks a font, sees the
// characters that font has in a grid, and inserts the chosen one at the
// note's caret (Insert, Enter or a double click) as often as wanted; Close
// or Esc ends the dialog.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QFont;
class QFontComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace qbx {

class TLanguages;
class TSymbolModel;

// The characters of the Basic Multilingual Plane that Font draws itself,
// printable ones only, in code order; every printable character when the
// font cannot be asked.
std::vector<char32_t> FontCharacters(const QFont& Font);

class TInsertSymbolForm : public QDialog {
  Q_OBJECT
public:
  // Languages: not owned, outlives the dialog.
  explicit TInsertSymbolForm(const TLanguages& Languages, QWidget* Parent = nullptr);
  ~TInsertSymbolForm() override;

  // Inserts Char at the caret in font Family.
  std::function<void(const QString& Char, const QString& Family)> OnInsert;

  // Shows the characters of font Family, the first one chosen.
  void SetFontFamily(const QString& Family);
  QString FontFamily() const;
  // Chooses the character Code when the font has it; false otherwise.
  bool SelectCharacter(char32_t Code);
  // The chosen character; empty when none is.
  QString Selected() const;
  // Hands the chosen character to OnInsert.
  void InsertClick();

  QTableView* Grid() const { return FGrid; }

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void SetTexts();
  void SelectionChanged();

  const TLanguages& FLanguages;
  QLabel *FFontLabel, *FCodeLabel;
  QFontComboBox* FFontCombo;
  QTableView* FGrid;
  TSymbolModel* FModel;  // owned by the dialog as its child
  QPushButton *FInsertButton, *FCloseButton;
};

}  // namespace qbx
