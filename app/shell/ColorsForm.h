// ColorsForm: the colour dialog TColorsDlg of "More Colors...". Three
// pickers on tabs and the saved palette (at most 80 colours, kept in the
// setting Palette), three previews (the colour "Ok" returns, the colour
// under the mouse, the start colour), a hexadecimal field, "Save", "Pick"
// (the screen's pixel under the cursor while the button is held) and "Ok".
#pragma once

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace qbx {

class TColorField;
class TColorGrid;
class TLanguages;

// The most colours the dialog's saved palette holds.
inline constexpr size_t kMaxSavedColors = 80;

class TColorsDlg : public QDialog {
  Q_OBJECT
public:
  // Palette: the setting, read now and written back when the dialog closes
  // (not owned; outlives the dialog). Languages: the main window's.
  TColorsDlg(std::string& Palette, const TLanguages& Languages, QWidget* Parent);
  ~TColorsDlg() override;

  // Shown modally from Start: the colour confirmed with "Ok", or -1.
  int32_t Run(int32_t Start);

  // Prepares the dialog as showing it does: SelectedColor -1, previews and
  // pickers at Start, the field with its text.
  void Prepare(int32_t Start);
  int32_t SelectedColor = -1;

  int32_t Preview1Color() const { return FColor1; }
  int32_t Preview2Color() const { return FColor2; }
  int32_t Preview3Color() const { return FColor3; }
  const std::vector<int32_t>& Saved() const;
  QLineEdit* HexEdit() const { return FHex; }
  QPushButton* SaveButton() const { return FSave; }
  QPushButton* PickButton() const { return FPick; }
  QTabWidget* Tabs() const { return FTabs; }
  TColorField* Picker(int I) const { return FPickers[I]; }
  TColorGrid* SavedPalette() const { return FSavedGrid; }

  // The commands, as their controls run them.
  void HexEnter();
  void SaveClick();
  void OkClick();
  void Preview3DblClick();
  void SavedCellClick(int Index);
  void DeleteSaved(int Index);
  // The source of the pixel under the screen's cursor for "Pick"; the screen
  // by default; tests give their own.
  std::function<int32_t(const QPoint&)> ScreenPixel;
  void PickStep();
  void PickRelease();

protected:
  void keyPressEvent(QKeyEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void done(int Result) override;

private:
  void SetTexts();
  void SetPreview(QLabel* Preview, int32_t& Slot, int32_t Color);
  void MoveAll(int32_t Color, const QObject* Except);
  void FillSaved(std::vector<int32_t> Colors);

  std::string& FPalette;         // not owned
  const TLanguages& FLanguages;  // not owned
  QTabWidget* FTabs;
  TColorField* FPickers[3];
  TColorGrid* FSavedGrid;
  QLabel *FPreview1, *FPreview2, *FPreview3, *FDeleteLabel, *FMagnifier;
  int32_t FColor1 = 0, FColor2 = 0, FColor3 = 0;
  QLineEdit* FHex;
  QPushButton *FSave, *FPick, *FOk;
  QTimer FTimer;
  bool FSyncing = false;
  int FDragIndex = -1;
  QPoint FPressPoint;
};

}  // namespace qbx
