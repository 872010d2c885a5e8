// MainAttachments: the main window's attachments panel bound to the open
// note base, the Insert menu's "File...", the Toolbars menu's toggle and the
// status bar's attachment item.
#include <QAction>
#include <QDockWidget>
#include <QLabel>

#include "app/export/ExportNames.h"
#include "app/shell/Attachments.h"
#include "app/shell/Main.h"

namespace qbx {

// Each hook captures the window and reads its members when called, so the panel follows a base
// that is opened, replaced or closed later. The AttachShow, AttachViewStyle and column width
// settings are read here once, so they must be loaded before this call, and FDock3 must already
// exist because it is dereferenced.
void TVornQuillbox::BuildAttachments() {
  FAttachItem = new QLabel("<a href=\"#\">Att</a>", this);
  FAttachItem->setObjectName("AttachItem");
  FAttachItem->setToolTip("Attachments available");
  QAction* toggle = Action("SpTBXItem85");
  toggle->setCheckable(true);
  toggle->setEnabled(true);
  TAttachmentHooks h;
  // Without an open base the result is false and Base is not touched.
  h.Tables = [this](TNoteBaseComponents& Base) {
    return FNoteBase && FNoteBase->IsOpen() && FNoteBase->AttachmentTables(Base);
  };
  // 0 stands for no open base.
  h.CurrentTag = [this] { return FNoteBase && FNoteBase->IsOpen() ? FNoteBase->CurrentNoteTag() : 0; };
  h.ReadOnlyMode = [this] { return ReadOnlyMode; };
  h.ShowInfoMsg = [this](int N) { ShowInfoMsg(N); };
  h.CheckDatabaseLost = [this] { CheckDatabaseLost(); };
  h.FlushBuffers = [this] {
    if (FNoteBase) FNoteBase->FlushBuffers();
  };
  h.CheckFilename = [](std::string& Name) { CheckFilename(Name); };
  FAttachments = std::make_unique<TAttachments>(*FDock3, *FAttachItem, *toggle, Settings.AttachShow,
                                                Settings.AttachViewStyle, FTempFolder, FLanguages, std::move(h));
  FAttachments->OnConfirm = [this](const QString& Question) { return OnConfirmWarning(Question); };
  FAttachments->SetColumnWidths({Settings.AttachColWidths.begin(), Settings.AttachColWidths.end()});
  // Clicking the link again leaves the panel shown; it does not toggle.
  connect(FAttachItem, &QLabel::linkActivated, this, [this] {
    FDock3->show();
    Action("SpTBXItem85")->setChecked(true);
  });
  for (const char* name : {"InsFileItem", "InsFileItem1"})
    connect(Action(name), &QAction::triggered, this, [this] { FAttachments->InsFileItemClick(); });
}

// Copies as many widths as both sides have: with 3 columns and 5 slots, slots 0 to 2 change and 3
// and 4 keep their values.
void TVornQuillbox::CollectAttachmentSettings() {
  if (!FAttachments) return;
  const std::vector<int32_t> widths = FAttachments->ColumnWidths();
  for (size_t i = 0; i < widths.size() && i < Settings.AttachColWidths.size(); ++i)
    Settings.AttachColWidths[i] = widths[i];
}

// Does nothing until BuildAttachments has created the panel.
void TVornQuillbox::FillAttachments(bool All) {
  if (FAttachments) FAttachments->FillAttachments(All);
}

void TVornQuillbox::AttachmentsNoteShown(bool Att) {
  if (FAttachments) FAttachments->NoteShown(Att);
}

}  // namespace qbx
