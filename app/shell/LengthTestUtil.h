// What the tests of dialogs with lengths share: taking back every length
// box's text as it shows, as OK does when the focus leaves a box.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>

#include "app/shell/LengthSpinBox.h"

namespace qbx::test {

// Every length box of Dialog takes its own shown text back, as a person
// leaving the lengths alone and pressing OK does; each box that is no bare
// number shows Unit's name.
inline void TakeEveryLength(QDialog& Dialog, TMeasureUnit Unit) {
  for (TLengthSpinBox* box : Dialog.findChildren<TLengthSpinBox*>()) {
    if (!box->Plain()) {
      EXPECT_TRUE(box->text().endsWith(UnitSuffix(Unit))) << box->objectName().toStdString();
    }
    QLineEdit* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(edit->text());
    box->interpretText();
  }
}

}  // namespace qbx::test
