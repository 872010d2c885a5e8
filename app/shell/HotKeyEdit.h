// HotKeyEdit: the Preferences dialog's field that captures the global
// show/hide hotkey as the user presses it. Keys are virtual key codes as the
// settings store them (HotKey; HotKeyShift 1 Shift, 2 Ctrl, 4 Alt, summed).
// A combination is accepted only with at least one modifier, or as a bare
// F1 to F12; it is stored the moment it is pressed and stays shown after the
// keys are released.
#pragma once

#include <QLineEdit>

#include <cstdint>
#include <functional>
#include <string>

class QKeyEvent;

namespace qbx {

// The name a hotkey shows for key code Key: the character for 0-9 and A-Z,
// the short name of the key table, else the code in decimal.
std::string HotKeyName(int32_t Key);

// The virtual key code of a Qt key event's key; 0 for a key without one.
int32_t VirtualKeyOfQtKey(int Key, Qt::KeyboardModifiers Modifiers);

// The capture's state and steps, apart from any widget.
class THotKeyCapture {
public:
  // HotKey and HotKeyShift: the settings the capture writes (not owned).
  THotKeyCapture(int32_t& HotKey, int32_t& HotKeyShift) : FHotKey(HotKey), FHotKeyShift(HotKeyShift) {}

  bool ShiftDown = false, CtrlDown = false, AltDown = false;
  // A key other than Shift, Ctrl and Alt went down since the last key down.
  bool KeyDown = false;
  std::string Text;

  // The field was entered or clicked: it shows PressText, all flags clear.
  void Enter(const std::string& PressText);
  void PressKey(int32_t Key);
  void ReleaseKey(int32_t Key);
  // The field was left: an empty field, or one still showing PressText,
  // shows the stored hotkey again.
  void Leave(const std::string& PressText);
  // The stored hotkey, its modifiers taken from HotKeyShift.
  void ShowStored();
  // Builds the text from the modifier flags and Key; a valid combination is
  // stored and clears the modifier flags.
  void ComposeHotKey(int32_t Key);

private:
  int32_t& FHotKey;
  int32_t& FHotKeyShift;
};

class THotKeyEdit : public QLineEdit {
  Q_OBJECT
public:
  THotKeyEdit(int32_t& HotKey, int32_t& HotKeyShift, QWidget* Parent);

  THotKeyCapture& Capture() { return FCapture; }
  // The text "Press some keys" in the current language.
  std::function<std::string()> PressText = [] { return std::string("Press some keys"); };
  // Shows the stored hotkey (at every showing of the dialog).
  void ShowStored();

  // The field's own steps, as its events run them.
  void SpTBXEdit1Enter();
  void SpTBXEdit1KeyDown(int32_t Key);
  void SpTBXEdit1KeyUp(int32_t Key);
  void SpTBXEdit1Exit();

protected:
  bool event(QEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void keyReleaseEvent(QKeyEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

private:
  void ShowText();
  THotKeyCapture FCapture;
};

}  // namespace qbx
