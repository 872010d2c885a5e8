// Tests of the hotkey field: the names of keys, the combinations accepted
// and refused as keys go down and up, leaving the field, and real key
// events through the widget (offscreen).
#include "app/shell/HotKeyEdit.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "app/shell/ShellTestUtil.h"

namespace qbx {
namespace {

// Exercises hotkey capture at three levels: the two free functions alone, THotKeyCapture without a
// widget, and THotKeyEdit fed by QTest key events inside a dialog. The capture tests call Enter
// first, then PressKey and ReleaseKey, and Leave where leaving matters. They compare the shown
// text and the stored settings separately, because a refused combination changes the text but must
// leave the settings alone. Settings are local to each test that needs them, so no stored hotkey
// carries over.
constexpr int32_t Shift = 16, Ctrl = 17, Alt = 18;
const std::string kPress = "Press some keys";

TEST(HotKeyName, DigitsLettersTableAndDecimal) {
  struct TCase {
    int32_t Key;
    // The pairs '0'/'9', 'A'/'Z' and 112/123 are the ends of their ranges. 124 lies just past F12,
    // so it falls through to the decimal name, as 96 does.
    const char* Name;
  } cases[] = {{'0', "0"}, {'9', "9"}, {'A', "A"}, {'Z', "Z"}, {112, "F1"}, {123, "F12"}, {45, "Ins"},
               {12, "[5]"}, {192, "`"}, {220, "\\"}, {222, "'"}, {145, "ScrlL"}, {19, "Pause"}, {96, "96"},
               {124, "124"}};
  for (const TCase& c : cases) EXPECT_EQ(HotKeyName(c.Key), c.Name) << c.Key;
}

// A capture over its own two settings.
struct TCapture {
  // C keeps references to these two members, so a copied TCapture would still write the original's
  // settings. The values 192 and 2 are also what a refused combination must leave behind.
  int32_t HotKey = 192, HotKeyShift = 2;
  THotKeyCapture C{HotKey, HotKeyShift};
};

TEST(HotKeyCapture, TheDefaultsShowCtrlAndTheGraveAccent) {
  TCapture t;
  t.C.ShowStored();
  EXPECT_EQ(t.C.Text, "Ctrl + `");
}

TEST(HotKeyCapture, CombinationsAsTheyArePressed) {
  struct TCase {
    const char* What;
    // Replayed in order. In the first case Ctrl goes down before Shift, yet the text puts Shift
    // first; the modifiers sum to 1 + 2 = 3, and 'K' is 75.
    std::vector<std::pair<bool, int32_t>> Keys;  // down (true) or up, key
    const char* Text;
    int32_t HotKey, HotKeyShift;  // the settings afterwards
  } cases[] = {
      {"Ctrl, then Shift, then K", {{true, Ctrl}, {true, Shift}, {true, 'K'}}, "Shift + Ctrl + K", 75, 3},
      {"and the keys released", {{true, Ctrl}, {true, Shift}, {true, 'K'}, {false, 'K'}, {false, Shift}, {false, Ctrl}},
       "Shift + Ctrl + K", 75, 3},
      {"A alone is refused", {{true, 'A'}}, "", 192, 2},
      {"F5 alone is accepted", {{true, 116}}, "F5", 116, 0},
      {"Ctrl with the keypad's 0", {{true, Ctrl}, {true, 96}}, "Ctrl + 96", 96, 2},
      {"Ctrl held", {{true, Ctrl}}, "Ctrl", 192, 2},
      {"Ctrl pressed and released", {{true, Ctrl}, {false, Ctrl}}, "", 192, 2},
      {"Alt + Shift + F12", {{true, Alt}, {true, Shift}, {true, 123}}, "Shift + Alt + F12", 123, 5},
      {"Esc with Ctrl", {{true, Ctrl}, {true, 27}}, "Ctrl + Esc", 27, 2},
  };
  for (const TCase& c : cases) {
    // A fresh capture per case, so a hotkey stored by one case cannot make the next one pass.
    TCapture t;
    t.C.Enter(kPress);
    for (auto [down, key] : c.Keys) {
      if (down) t.C.PressKey(key);
      else t.C.ReleaseKey(key);
    }
    EXPECT_EQ(t.C.Text, c.Text) << c.What;
    EXPECT_EQ(t.HotKey, c.HotKey) << c.What;
    EXPECT_EQ(t.HotKeyShift, c.HotKeyShift) << c.What;
  }
}

TEST(HotKeyCapture, LeavingARefusedOrUntouchedFieldShowsTheStoredHotkey) {
  TCapture t;
  t.C.Enter(kPress);
  EXPECT_EQ(t.C.Text, kPress);
  // Leave gets the same prompt as Enter, which is how it recognises a field where nothing was
  // pressed.
  t.C.Leave(kPress);
  EXPECT_EQ(t.C.Text, "Ctrl + `");
  t.C.Enter(kPress);
  t.C.PressKey('A');
  ASSERT_EQ(t.C.Text, "");
  t.C.Leave(kPress);
  EXPECT_EQ(t.C.Text, "Ctrl + `");
  // A combination shown stays when the field is left.
  t.C.Enter(kPress);
  // 116 is F5, valid without a modifier. It replaces the stored hotkey at once, so leaving has
  // nothing to restore.
  t.C.PressKey(116);
  t.C.Leave(kPress);
  EXPECT_EQ(t.C.Text, "F5");
}

TEST(HotKeyCapture, EnteringClearsTheFlagsOfAnEarlierCapture) {
  TCapture t;
  t.C.Enter(kPress);
  t.C.PressKey(Ctrl);
  t.C.Enter(kPress);
  // If Enter kept the Ctrl flag from the first capture, this would become Ctrl + B and store 66.
  t.C.PressKey('B');
  EXPECT_EQ(t.C.Text, "");
  EXPECT_EQ(t.HotKey, 192);
}

TEST(VirtualKeyOfQtKey, KeysAsTheSettingsStoreThem) {
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_K, Qt::ControlModifier), 'K');
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_F5, Qt::NoModifier), 116);
  // The keypad modifier decides here: the same Qt key without it is the digit '0', code 48.
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_0, Qt::KeypadModifier), 96);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_QuoteLeft, Qt::NoModifier), 192);
  // Qt reports the shifted character, so it has to be mapped back to the key that carries it:
  // tilde to 192, the exclamation mark to '1'.
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_AsciiTilde, Qt::ShiftModifier), 192);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Exclam, Qt::ShiftModifier), '1');
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Control, Qt::ControlModifier), Ctrl);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_Escape, Qt::NoModifier), 27);
  EXPECT_EQ(VirtualKeyOfQtKey(Qt::Key_unknown, Qt::NoModifier), 0);
}

TEST(HotKeyEdit, KeyEventsOfTheFieldAndEscStaysInIt) {
  test::App();
  int32_t hotKey = 192, shift = 2;
  QDialog dialog;
  auto* layout = new QVBoxLayout(&dialog);
  auto* other = new QLineEdit(&dialog);
  auto* field = new THotKeyEdit(hotKey, shift, &dialog);
  layout->addWidget(other);
  layout->addWidget(field);
  dialog.show();
  field->ShowStored();
  EXPECT_EQ(field->text(), "Ctrl + `");
  field->setFocus();
  // Called directly, so the prompt appears whether or not setFocus delivered a focus event.
  field->SpTBXEdit1Enter();
  EXPECT_EQ(field->text(), "Press some keys");
  QTest::keyPress(field, Qt::Key_Control, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "Ctrl");
  QTest::keyPress(field, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyPress(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(field->text(), "Shift + Ctrl + K");
  EXPECT_EQ(hotKey, 75);
  EXPECT_EQ(shift, 3);
  QTest::keyRelease(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyRelease(field, Qt::Key_Shift, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "Shift + Ctrl + K");
  // Esc is captured: the dialog stays open, and Esc alone is no hotkey.
  field->SpTBXEdit1Enter();
  QTest::keyClick(field, Qt::Key_Escape);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(hotKey, 75);
  // Tab too is captured instead of moving the focus.
  QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
  QTest::keyClick(field, Qt::Key_Tab, Qt::AltModifier);
  // Tab is code 9 and Alt alone sums to 4. Had Tab moved the focus to the other field, 75 and 3
  // would still be stored.
  EXPECT_EQ(hotKey, 9);
  EXPECT_EQ(shift, 4);
}

}  // namespace
}  // namespace qbx
