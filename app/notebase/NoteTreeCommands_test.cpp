// Tests of the tree's keys and menu enabling, as tables of states.
#include "app/notebase/NoteTreeCommands.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

// Runs the key and menu functions over tables of inputs and expected results, one loop per
// function. The rows fill their structs by position, so reordering the fields of a state struct
// changes what the tables say. EXPECT_EQ does not stop the test, so one wrong row does not hide
// the rows after it.
TEST(NoteTreeCommands, Keys) {
  using A = TTreeKeyAction;
  const Qt::KeyboardModifiers none = Qt::NoModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
  struct TCase {
    int Key;
    Qt::KeyboardModifiers Mods;
    bool InsDelEnter, ReadOnly;
    A Action;
    bool Consumed;
  };
  const TCase kCases[] = {
      {Qt::Key_Tab, ctrl, true, false, A::FocusEditor, true},
      {Qt::Key_Tab, ctrl, false, true, A::FocusEditor, true},  // whatever the setting and mode
      {Qt::Key_Tab, none, true, false, A::None, false},
      {Qt::Key_Left, ctrl, true, false, A::Collapse, true},
      {Qt::Key_Right, ctrl, true, false, A::Expand, true},
      {Qt::Key_Up, ctrl, true, false, A::MoveUp, true},
      {Qt::Key_Down, ctrl, true, false, A::MoveDown, true},
      {Qt::Key_Left, none, true, false, A::None, false},  // the tree's own move
      {Qt::Key_Insert, none, true, false, A::AddNode, true},
      {Qt::Key_Insert, alt, true, false, A::AddChild, true},
      {Qt::Key_Delete, none, true, false, A::DeleteNode, true},
      {Qt::Key_Return, none, true, false, A::NodeProperties, true},
      {Qt::Key_Enter, none, true, false, A::NodeProperties, true},
      {Qt::Key_Delete, none, false, false, A::None, false},  // setting off
      {Qt::Key_Delete, none, true, true, A::None, false},    // read-only
      {Qt::Key_Left, ctrl, true, true, A::None, false},
      {Qt::Key_A, none, true, false, A::None, false},
  };
  for (const TCase& c : kCases) {
    TTreeKey k = TreeKeyAction(c.Key, c.Mods, c.InsDelEnter, c.ReadOnly);
    // std::hex stays set for the whole message: Ctrl shows as 4000000, with the two flags directly
    // behind it.
    EXPECT_EQ(k.Action, c.Action) << std::hex << c.Key << " " << c.Mods.toInt() << c.InsDelEnter << c.ReadOnly;
    EXPECT_EQ(k.Consumed, c.Consumed) << std::hex << c.Key;
  }
}

TEST(NoteTreeCommands, PopupMenu) {
  struct TCase {
    TTreeFocus Focus;
    TTreePopupState State;
  };
  // The third row is the top item in read-only mode: it loses AddChild but keeps DatabaseVisible
  // and ExpandCollapse. The last row is a note in a disabled tree, which loses ExpandCollapse
  // alone.
  const TCase kCases[] = {
      {{false, false, false, true}, {false, false, false, false, false}},
      {{true, true, false, true}, {true, false, false, true, true}},
      {{true, true, true, true}, {true, false, false, false, true}},
      {{true, false, false, true}, {false, true, true, true, true}},
      {{true, false, true, true}, {false, false, false, false, true}},
      {{true, false, false, false}, {false, true, true, true, false}},
  };
  // The states are compared whole, so the printed focus is what identifies the row: 1101 is the
  // top item focused, writable, in an enabled tree.
  for (const TCase& c : kCases)
    EXPECT_EQ(TreePopupState(c.Focus), c.State)
        << c.Focus.Focused << c.Focus.TopFocused << c.Focus.ReadOnlyMode << c.Focus.TreeEnabled;
}

TEST(NoteTreeCommands, TreeMenu) {
  struct TCase {
    TTreeFocus Focus;
    TTreeMenuState State;
  };
  // Change tells the first row from the last: both have the commands false, but only the last one
  // asks for them to be disabled. The fifth row has the same focus as the popup table's last row,
  // yet expects no note commands.
  const TCase kCases[] = {
      {{true, false, true, true}, {false, false, false}},  // read-only: unchanged
      {{true, false, false, true}, {true, true, true}},
      {{true, true, false, true}, {true, false, true}},
      {{true, true, false, false}, {true, false, false}},
      {{true, false, false, false}, {true, false, false}},
      {{false, false, false, true}, {true, false, false}},
  };
  for (const TCase& c : kCases)
    EXPECT_EQ(TreeMenuState(c.Focus), c.State)
        << c.Focus.Focused << c.Focus.TopFocused << c.Focus.ReadOnlyMode << c.Focus.TreeEnabled;
}

}  // namespace
}  // namespace qbx
