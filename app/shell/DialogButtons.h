// The button pair at the foot of the program's small dialogs: "Button1", the
// default button (OK), and "Button2", which rejects the dialog (Cancel), side
// by side at the right of their row. The caller connects Button1, whose click
// accepts most dialogs but checks the input first in some.
#pragma once

class QDialog;
class QHBoxLayout;
class QPushButton;

namespace qbx {

struct TDialogButtons {
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QHBoxLayout* Row = nullptr;  // not yet in a layout: the caller places it
};

TDialogButtons MakeDialogButtons(QDialog* Dialog);

}  // namespace qbx
