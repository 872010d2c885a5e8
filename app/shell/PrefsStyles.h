// PrefsStyles: the Preferences dialog's Styles page. Ten rows preview the
// ten user paragraph styles (each in its own font, size, colours and font
// styles); the fields below edit the style of the row chosen. Every change of
// a field is written into that user style at once; the colour buttons open
// the main window's colour menu in its modes 12 (text) and 13 (background).
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/shell/Settings.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace qbx {

// The keys a font size field takes: Backspace, Tab, Enter, digits and the
// caret's moves.
bool FontSizeKey(const QKeyEvent& Event);
// The number a field holds; 0 when it holds none.
int32_t NumberInField(const QString& Text);

class TStylesPage : public QWidget {
  Q_OBJECT
public:
  // Styles and EditorFontName: the settings the page edits and previews
  // with (not owned; they outlive the page).
  TStylesPage(std::array<TUserStyle, 10>& Styles, const std::string& EditorFontName, QWidget* Parent);

  // The style shown, 1 to 10.
  uint8_t CurStyleIndex = 1;
  // The text and background colour being edited; the colour menu writes
  // them in its modes 12 and 13.
  int32_t StyleFontColor = 0;
  int32_t StyleBkColor = clNone;

  // Loads user style N into the fields; nothing for N outside 1 to 10.
  void ShowStyle(int N);
  // Stores the fields into user style N and refreshes its preview; nothing
  // while a style is being loaded or for N outside 1 to 10.
  void SetCurrStyle(int N);
  // Every row's preview from its style.
  void FillPreviews();
  // The size field's text checked (no number or 0 becomes "8") and stored.
  void SpTBXComboBox7Exit();
  // The colour buttons' swatches repainted.
  void RepaintColorButtons();

  // The texts that the page takes from elsewhere: entry 0 of the font list,
  // the four toggles' captions (bold, italic, underline, strike-out) and the
  // two colour buttons' hints.
  void SetTexts(const QString& DoNotChange, const std::array<QString, 4>& Toggles, const QString& TextColorHint,
                const QString& BackColorHint);
  void SetLabels(const QString& Name, const QString& Font, const QString& StyleAndColors);

  QRadioButton* RadioButton(int N) const { return FRadio[static_cast<size_t>(N - 1)]; }
  QLabel* StyleLabel(int N) const { return FLabel[static_cast<size_t>(N - 1)]; }
  QLineEdit* NameEdit() const { return FName; }
  QComboBox* FontCombo() const { return FFont; }
  QComboBox* SizeCombo() const { return FSize; }
  QToolButton* Toggle(int I) const { return FToggle[static_cast<size_t>(I)]; }
  QToolButton* TextColorButton() const { return FTextColor; }
  QToolButton* BackColorButton() const { return FBackColor; }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void ShowPreview(int N);

  std::array<TUserStyle, 10>& FStyles;
  const std::string& FEditorFontName;
  bool FLoading = false;
  std::array<QRadioButton*, 10> FRadio{};
  std::array<QWidget*, 10> FPanel{};
  std::array<QLabel*, 10> FLabel{};
  QLabel* FNameLabel = nullptr;
  QLabel* FFontLabel = nullptr;
  QLabel* FStyleLabel = nullptr;
  QLineEdit* FName = nullptr;
  QComboBox* FFont = nullptr;
  QComboBox* FSize = nullptr;
  std::array<QToolButton*, 4> FToggle{};
  QToolButton* FTextColor = nullptr;
  QToolButton* FBackColor = nullptr;
};

}  // namespace qbx
