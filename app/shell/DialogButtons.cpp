// The OK and Cancel pair of the small dialogs.
#include "app/shell/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace qbx {

// Makes both buttons children of Dialog, which frees them, while the row has no parent until the
// caller adds it to a layout; the caller also sets the texts.
TDialogButtons MakeDialogButtons(QDialog* Dialog) {
  TDialogButtons b;
  b.Button1 = new QPushButton(Dialog);
  b.Button1->setObjectName("Button1");
  b.Button1->setDefault(true);
  b.Button2 = new QPushButton(Dialog);
  b.Button2->setObjectName("Button2");
  QObject::connect(b.Button2, &QPushButton::clicked, Dialog, &QDialog::reject);
  b.Row = new QHBoxLayout;
  b.Row->addStretch();
  b.Row->addWidget(b.Button1);
  b.Row->addWidget(b.Button2);
  return b;
}

}  // namespace qbx
