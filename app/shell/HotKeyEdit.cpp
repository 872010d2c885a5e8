// HotKeyEdit: the key names, the mapping of Qt's keys to virtual key codes
// and the capture of the hotkey field.
#include "app/shell/HotKeyEdit.h"

#include <QEvent>
#include <QKeyEvent>

#include <iterator>

namespace qbx {
namespace {

struct TKeyName {
  int32_t Key;
  const char* Name;
};

// The keys that have a short name of their own, in the table's order.
constexpr TKeyName kKeyNames[] = {
    {112, "F1"},   {113, "F2"},    {114, "F3"},   {115, "F4"},    {116, "F5"},   {117, "F6"},    {118, "F7"},
    {119, "F8"},   {120, "F9"},    {121, "F10"},  {122, "F11"},   {123, "F12"},  {45, "Ins"},    {36, "Home"},
    {33, "PgUp"},  {46, "Del"},    {35, "End"},   {34, "PgDn"},   {38, "Up"},    {40, "Down"},   {37, "Left"},
    {39, "Right"}, {91, "WinL"},   {92, "WinR"},  {93, "Menu"},   {12, "[5]"},   {8, "BkSp"},    {9, "Tab"},
    {13, "Enter"}, {27, "Esc"},    {186, ";"},    {187, "="},     {188, ","},    {189, "-"},     {190, "."},
    {191, "/"},    {192, "`"},     {219, "["},    {220, "\\"},    {221, "]"},    {222, "'"},     {32, "Space"},
    {20, "CapsL"}, {111, "[/]"},   {106, "[*]"},  {109, "[-]"},   {107, "[+]"},  {144, "NumL"},  {145, "ScrlL"},
    {19, "Pause"},
};
// Stops the build when an entry is dropped or added without changing the count.
static_assert(std::size(kKeyNames) == 50);

constexpr int32_t VkShift = 16, VkControl = 17, VkMenu = 18;

bool IsModifier(int32_t Key) { return Key == VkShift || Key == VkControl || Key == VkMenu; }

}  // namespace

// Digit and letter codes equal their characters, so 75 gives "K". A code outside the table is
// shown as its number: 124 gives "124".
std::string HotKeyName(int32_t Key) {
  if ((Key >= '0' && Key <= '9') || (Key >= 'A' && Key <= 'Z')) return std::string(1, static_cast<char>(Key));
  for (const TKeyName& k : kKeyNames)
    if (k.Key == Key) return k.Name;
  return std::to_string(Key);
}

// Returns 0 for a key without a code, and the key handlers then drop the event.
int32_t VirtualKeyOfQtKey(int Key, Qt::KeyboardModifiers Modifiers) {
  // The keypad is tested first because Qt uses the same key value for both places: Key_5 gives 101
  // with the keypad flag and 53 without it. Keypad keys missing from this switch, such as the
  // arrows, go on to the general mapping below.
  if (Modifiers & Qt::KeypadModifier) {
    if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return 96 + (Key - Qt::Key_0);
    switch (Key) {
      case Qt::Key_Asterisk: return 106;
      case Qt::Key_Plus: return 107;
      case Qt::Key_Minus: return 109;
      case Qt::Key_Period: case Qt::Key_Comma: case Qt::Key_Delete: return 110;
      case Qt::Key_Slash: return 111;
      case Qt::Key_Clear: return 12;
      case Qt::Key_Enter: return 13;
      default: break;
    }
  }
  if (Key >= Qt::Key_A && Key <= Qt::Key_Z) return 'A' + (Key - Qt::Key_A);
  if (Key >= Qt::Key_0 && Key <= Qt::Key_9) return '0' + (Key - Qt::Key_0);
  if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24) return 112 + (Key - Qt::Key_F1);
  switch (Key) {
    case Qt::Key_Shift: return VkShift;
    case Qt::Key_Control: return VkControl;
    case Qt::Key_Alt: case Qt::Key_AltGr: return VkMenu;
    case Qt::Key_Meta: case Qt::Key_Super_L: return 91;
    case Qt::Key_Super_R: return 92;
    case Qt::Key_Menu: return 93;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    // The keys of the punctuation row, also as Shift gives them.
    case Qt::Key_Semicolon: case Qt::Key_Colon: return 186;
    // Key_Plus gets here only from the main keyboard; the keypad's plus has already returned 107.
    case Qt::Key_Equal: case Qt::Key_Plus: return 187;
    case Qt::Key_Comma: case Qt::Key_Less: return 188;
    case Qt::Key_Minus: case Qt::Key_Underscore: return 189;
    case Qt::Key_Period: case Qt::Key_Greater: return 190;
    case Qt::Key_Slash: case Qt::Key_Question: return 191;
    case Qt::Key_QuoteLeft: case Qt::Key_AsciiTilde: return 192;
    case Qt::Key_BracketLeft: case Qt::Key_BraceLeft: return 219;
    case Qt::Key_Backslash: case Qt::Key_Bar: return 220;
    case Qt::Key_BracketRight: case Qt::Key_BraceRight: return 221;
    case Qt::Key_Apostrophe: case Qt::Key_QuoteDbl: return 222;
    // The digits as Shift gives them on a US keyboard.
    case Qt::Key_Exclam: return '1';
    case Qt::Key_At: return '2';
    case Qt::Key_NumberSign: return '3';
    case Qt::Key_Dollar: return '4';
    case Qt::Key_Percent: return '5';
    case Qt::Key_AsciiCircum: return '6';
    case Qt::Key_Ampersand: return '7';
    case Qt::Key_Asterisk: return '8';
    case Qt::Key_ParenLeft: return '9';
    case Qt::Key_ParenRight: return '0';
    default: return 0;
  }
}

// ------------------------------------------------------------ THotKeyCapture

void THotKeyCapture::Enter(const std::string& PressText) {
  // The prompt replaces the shown text, but the stored hotkey is untouched, so Leave can bring it
  // back.
  Text = PressText;
  ShiftDown = CtrlDown = AltDown = KeyDown = false;
}

void THotKeyCapture::PressKey(int32_t Key) {
  // Cleared on every press, so a modifier pressed after a finished combination starts a new one
  // and its release counts again.
  KeyDown = false;
  if (Key == VkShift) ShiftDown = true;
  else if (Key == VkControl) CtrlDown = true;
  else if (Key == VkMenu) AltDown = true;
  else KeyDown = true;
  // A modifier alone passes 0, which shows for example "Ctrl" and stores nothing.
  ComposeHotKey(IsModifier(Key) ? 0 : Key);
}

void THotKeyCapture::ReleaseKey(int32_t Key) {
  // After a whole combination its text stays while the keys come up.
  if (KeyDown) return;
  if (Key == VkShift) ShiftDown = false;
  else if (Key == VkControl) CtrlDown = false;
  else if (Key == VkMenu) AltDown = false;
  // Rebuilds the text from the modifiers still down: releasing Ctrl out of "Shift + Ctrl" leaves
  // "Shift", and releasing the last one leaves an empty text.
  ComposeHotKey(0);
}

void THotKeyCapture::Leave(const std::string& PressText) {
  // An empty text or the untouched prompt means no combination is on show, so the stored hotkey
  // comes back.
  if (Text.empty() || Text == PressText) ShowStored();
}

// Unpacks the stored bits into the modifier flags and lets ComposeHotKey build the text as for a
// real press. Key 192 with shift 2 shows "Ctrl + `", and the same two values are written back.
void THotKeyCapture::ShowStored() {
  ShiftDown = (FHotKeyShift & 1) != 0;
  CtrlDown = (FHotKeyShift & 2) != 0;
  AltDown = (FHotKeyShift & 4) != 0;
  ComposeHotKey(FHotKey);
}

// Builds the text in the fixed order Shift, Ctrl, Alt, whatever order they were pressed in, and
// stores the hotkey once the combination is whole.
void THotKeyCapture::ComposeHotKey(int32_t Key) {
  std::string text;
  if (ShiftDown) text = "Shift";
  // One operand has to be a std::string, since two character pointers cannot be added.
  if (CtrlDown) text += (text.empty() ? "" : " + ") + std::string("Ctrl");
  if (AltDown) text += (text.empty() ? "" : " + ") + std::string("Alt");
  // A key needs a modifier unless it is F1 to F12. Key 116 alone gives "F5" with shift 0, while 65
  // alone leaves the text empty and the stored hotkey as it was.
  if ((Key != 0 && !text.empty()) || (Key >= 112 && Key <= 123)) {
    const std::string name = HotKeyName(Key);
    text = text.empty() ? name : text + " + " + name;
    FHotKey = Key;
    // The sum uses the bits that ShowStored reads: Ctrl, Alt and K store key 75 with shift 2 + 4 =
    // 6, shown as "Ctrl + Alt + K".
    FHotKeyShift = (ShiftDown ? 1 : 0) + (CtrlDown ? 2 : 0) + (AltDown ? 4 : 0);
    // The combination is finished, so the next one builds from no modifiers even if these keys are
    // still held.
    ShiftDown = CtrlDown = AltDown = false;
  }
  Text = text;
}

// --------------------------------------------------------------- THotKeyEdit

THotKeyEdit::THotKeyEdit(int32_t& HotKey, int32_t& HotKeyShift, QWidget* Parent)
    : QLineEdit(Parent), FCapture(HotKey, HotKeyShift) {
  setObjectName("SpTBXEdit1");
  // Keeps QLineEdit from inserting typed characters; setText still works, and ShowText uses it.
  setReadOnly(true);
  setContextMenuPolicy(Qt::NoContextMenu);
}

// Copies the capture's text into the widget. Each handler calls it after changing FCapture, or the
// field would go on showing the old text.
void THotKeyEdit::ShowText() { setText(QString::fromStdString(FCapture.Text)); }

void THotKeyEdit::ShowStored() {
  FCapture.ShowStored();
  ShowText();
}

void THotKeyEdit::SpTBXEdit1Enter() {
  FCapture.Enter(PressText());
  ShowText();
}

void THotKeyEdit::SpTBXEdit1KeyDown(int32_t Key) {
  FCapture.PressKey(Key);
  ShowText();
}

void THotKeyEdit::SpTBXEdit1KeyUp(int32_t Key) {
  FCapture.ReleaseKey(Key);
  ShowText();
}

void THotKeyEdit::SpTBXEdit1Exit() {
  FCapture.Leave(PressText());
  ShowText();
}

bool THotKeyEdit::event(QEvent* Event) {
  // Every key is the field's while it has the focus: Tab, Esc and the
  // shortcuts of the window become part of a hotkey instead.
  if (Event->type() == QEvent::ShortcutOverride) {
    // An accepted override makes Qt send the key on as a KeyPress instead of firing the shortcut.
    Event->accept();
    return true;
  }
  if (Event->type() == QEvent::KeyPress) {
    // Called directly because QWidget's own event handling would use Tab and Backtab to move the
    // focus before keyPressEvent saw them.
    keyPressEvent(static_cast<QKeyEvent*>(Event));
    return true;
  }
  return QLineEdit::event(Event);
}

void THotKeyEdit::keyPressEvent(QKeyEvent* Event) {
  // Accepted even when the key has no code, so it does not travel on to the parent widget.
  Event->accept();
  // A held key must count once. After Ctrl and K the modifier flags are already cleared, so a
  // repeated K would compose without a modifier and blank the text.
  if (Event->isAutoRepeat()) return;
  const int32_t key = VirtualKeyOfQtKey(Event->key(), Event->modifiers());
  if (key != 0) SpTBXEdit1KeyDown(key);
}

void THotKeyEdit::keyReleaseEvent(QKeyEvent* Event) {
  Event->accept();
  // Repeats can bring releases too, and one of those would clear a modifier that is still held
  // down.
  if (Event->isAutoRepeat()) return;
  const int32_t key = VirtualKeyOfQtKey(Event->key(), Event->modifiers());
  if (key != 0) SpTBXEdit1KeyUp(key);
}

void THotKeyEdit::focusInEvent(QFocusEvent* Event) {
  QLineEdit::focusInEvent(Event);
  SpTBXEdit1Enter();
}

// Qt also sends this when the window loses activation, so switching windows ends the capture as
// well.
void THotKeyEdit::focusOutEvent(QFocusEvent* Event) {
  QLineEdit::focusOutEvent(Event);
  SpTBXEdit1Exit();
}

void THotKeyEdit::mousePressEvent(QMouseEvent* Event) {
  QLineEdit::mousePressEvent(Event);
  // A click restarts the capture in a field that already has the focus, where no focusInEvent
  // would come.
  SpTBXEdit1Enter();
}

}  // namespace qbx
