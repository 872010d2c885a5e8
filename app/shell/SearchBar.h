// SearchBar: the main window's search bar (SearchToolbar): the search text
// with its history, the buttons that search onwards and backwards, the four
// option boxes and the button that hides the bar. The boxes start unchecked
// and are not kept in the settings; the bar only reports what the user does.
#pragma once

#include <QString>
#include <QToolBar>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QToolButton;

namespace qbx {

// Appends Text to the drop-down list of an editable Combo when it is not
// there yet (letter case counts) and not empty; the text being edited stays.
void AddToComboHistory(QComboBox& Combo, const QString& Text);

class TSearchBar : public QToolBar {
  Q_OBJECT
public:
  explicit TSearchBar(QWidget* Parent);

  // The hints of the buttons and the texts of the boxes in UILanguage;
  // with a language file they keep the texts they have.
  void SetTexts(uint8_t UILanguage);

  QString SearchText() const;
  // Sets the search text; a text that differs from the one shown counts as
  // a change of the search (OnTextChange).
  void SetSearchText(const QString& Text);
  // Appends Text to the history when it is not there yet.
  void AddToHistory(const QString& Text);
  QStringList History() const;

  bool MatchCase() const;
  bool WholeWords() const;
  bool EntireScope() const;
  bool WholeTree() const;

  // The controls, for the window's wiring and its tests.
  QComboBox* SearchCombo() const { return FSearchCombo; }
  QToolButton* BtnSearchDown() const { return FDown; }
  QToolButton* BtnSearchUp() const { return FUp; }
  QToolButton* BtnSearchClose() const { return FClose; }
  QCheckBox* ChkMatchCase() const { return FMatchCase; }
  QCheckBox* ChkWholeWords() const { return FWholeWords; }
  QCheckBox* ChkEntireScope() const { return FEntireScope; }
  QCheckBox* ChkWholeTree() const { return FWholeTree; }

  // The user's actions: the down and up buttons (Enter in the text is the
  // down button), the close button, a change of the search text.
  std::function<void()> OnSearchDown, OnSearchUp, OnClose, OnTextChange;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  QComboBox* FSearchCombo = nullptr;
  QToolButton *FDown = nullptr, *FUp = nullptr, *FClose = nullptr;
  QCheckBox *FMatchCase = nullptr, *FWholeWords = nullptr, *FEntireScope = nullptr, *FWholeTree = nullptr;
};

}  // namespace qbx
