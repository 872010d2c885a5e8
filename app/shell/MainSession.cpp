// MainSession: the hooks of the note base session into the main window.
#include "app/shell/MainSession.h"

#include <QDockWidget>
#include <QMessageBox>
#include <QTreeWidget>

#include "app/editing/EditorCommands.h"
#include "app/notebase/UnsavedText.h"
#include "app/shell/Main.h"
#include "app/shell/NoteSearch.h"
#include "engine/foundation/KDRBaseUtils.h"
#include "platform/DateTime.h"

namespace qbx {

// Fills one hook after another and hands them all to the new session. Each window hook holds W by
// reference and asks for its parts at call time, so W must outlive the session, while its tree and
// editor must exist already.
std::unique_ptr<TNoteBaseSession> MakeWindowSession(TVornQuillbox& W) {
  TNoteBaseSessionHooks hooks;
  hooks.ShowInfoMsg = [&W](int N) { W.ShowInfoMsg(N); };
  hooks.UserIconsChanged = [&W] { W.NodeIconsChanged(); };
  hooks.HideInfoMsg = [&W](int N) { W.HideInfoMsg(N); };
  hooks.TreeWidth = [&W] { return W.TreeWidth(); };
  hooks.SetTreeWidth = [&W](int32_t Width) { W.SetTreeWidth(Width); };
  // The caret update follows only an enabling, after the editor is on.
  hooks.EnableEditor = [&W](bool On) {
    W.EditorCommands()->EnableEditor(On);
    if (On) W.EditorCommands()->CaretMove();
  };
  hooks.AskUnsaved = [&W] {
    const int answer = W.OnAskUnsavedNote();
    // Any answer but Save or Discard, such as Cancel, becomes Stay, so no text is dropped by
    // default.
    return answer == QMessageBox::Save      ? TUnsavedChoice::SaveToFile
           : answer == QMessageBox::Discard ? TUnsavedChoice::Discard
                                            : TUnsavedChoice::Stay;
  };
  hooks.SaveUnsavedText = [&W](const QString& Text) {
    TUnsavedTextHooks offer;
    offer.AskFileName = [&W] {
      // The guard lives until this lambda returns, so it covers the whole time the file dialog is
      // open.
      kdr::TFlagGuard dialog(W.InFileDialog, true);
      return AskUnsavedTextFileName(&W, "Save the note's text as");
    };
    offer.ReportWriteError = [&W] { W.OnUserMessage(QString::fromStdString(W.Languages().Text(1072))); };
    return OfferUnsavedText(Text, offer);
  };
  hooks.EnterReadOnlyMode = [&W](bool ShowMessage) { W.SetReadOnlyMode(ShowMessage); };
  hooks.BaseClosed = [&W] { W.DatabaseLost(); };
  hooks.DataClosed = [&W] { W.Table1AfterClose(); };
  hooks.LongOperationEnded = [&W] { W.LongOperationRunning = false; };
  hooks.Password = [&W](std::string& Password, bool& Continue) { W.Database1Password(Password, Continue); };
  hooks.HistoryChanged = [&W] { W.UpdateHistoryButtons(); };
  hooks.NoteShown = [&W](bool Att) { W.AttachmentsNoteShown(Att); };
  hooks.QuietOpenFailure = [&W] { return W.PromptRanInOpening(); };
  hooks.ShowError = [&W](const std::string& Log) { W.OnUserMessage(QString::fromUtf8(Log.c_str())); };
  hooks.RepairRan = [&W] { W.ClearRepairSwitch(); };
  // A window without a search object counts as not walking.
  hooks.SearchWalking = [&W] { return W.Search() && W.Search()->SearchWalking; };
  // A reference into hooks, not a copy: what is set through it reaches the session. It must
  // therefore be filled before the session is made.
  TTreeEditHooks& tree = hooks.TreeEdit;
  tree.ShowTreePanel = [&W] {
    // The panel is looked up by name at each call; if there is none, nothing happens.
    if (auto* panel = W.findChild<QDockWidget*>("TreeBar")) panel->show();
  };
  tree.ConfirmDelete = [&W](const QString& Question) { return W.OnConfirmWarning(Question); };
  tree.SetIgnoreActivation = [&W](bool On) { W.IgnoreActivation = On; };
  tree.TreeFont = [&W] {
    const TSettings& s = W.Settings;
    // Only the low four style bits pass: a stored 0x13 gives 3.
    return TTreeFont{s.TreeFontName, s.TreeFontSize, s.TreeFontColor, s.TreeFontStyle & 0xF};
  };
  tree.RenameNew = [&W] { return W.Settings.RenameNew; };
  tree.NewNodeText = [&W] { return W.Languages().Text(1001); };
  tree.DeleteQuestion = [&W] { return W.Languages().Text(1002); };
  // Without an attachments panel the list is refilled with false, as if its show-all box were
  // unchecked.
  tree.RefillAttachments = [&W] { W.FillAttachments(W.Attachments() && W.Attachments()->ShowAllChecked()); };
  tree.NowText = [] { return plat::DateTimeToStr(plat::Now()); };
  hooks.ShowProgress = [&W](int32_t TextId) { W.ShowProgress(TextId); };
  hooks.CloseProgress = [&W] { W.CloseProgress(); };
  hooks.Progress = [&W](int32_t Percent) { W.Table1RestructureProgress(Percent); };
  return std::make_unique<TNoteBaseSession>(*W.Tree(), *W.Editor(), hooks);
}

}  // namespace qbx
