// EditorCommands: the enabling decisions and the plain editing commands.
#include "app/editing/EditorCommands.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPrinterInfo>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>

#include "app/editing/EditorFormatting.h"
#include "app/editing/LineObject.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/SaveImage.h"

namespace qbx {

// Decides which editing commands are enabled and carries out the plain ones, such as clipboard
// work, font choice and clearing the note. The decisions are functions of plain input structs:
// EnableEditorState works from flags, and EditorUIState from a snapshot that ReadEditorUIInputs
// takes of the editor. TEditorCommands applies their results to the actions. EnableEditor sets the
// broad state, the editor's caret and selection signals refresh the finer one, and EditMenuPopup
// brings the clipboard commands up to date.
TEnableState EnableEditorState(const TEnableInputs& In) {
  TEnableState s;
  s.EditorVisible = In.On;
  s.RulerVisible = In.On && In.RulerChecked;
  const bool e = In.On && !In.ReadOnlyMode;
  s.Editing = e;
  s.Print = e && In.HasPrinter;
  // These follow the open base and not On, so they work with no editor shown. Backup stays
  // available in read-only mode too.
  s.Compact = s.Repair = In.BaseOpen && !In.ReadOnlyMode;
  s.Backup = In.BaseOpen;
  // A note shown read-only can still be searched and its export menu opened, though e is false.
  // With On false the other branch applies and turns all four off.
  if (In.ReadOnlyMode && In.On) {
    s.Find = s.ExportMenu = s.LineNoItem = true;
    s.AddNode = false;
  } else {
    s.Find = s.ExportMenu = s.AddNode = s.LineNoItem = e;
  }
  s.ExportDocItems = e;
  return s;
}

std::optional<TEditorUIState> EditorUIState(const TEditorUIInputs& In) {
  // No result means "leave the actions alone": UpdateEditorUI and Select return without touching
  // them, while EditMenuPopup takes it as off.
  if (!In.EditorVisible) return std::nullopt;
  const bool writable = !In.ReadOnlyMode;
  TEditorUIState s;
  s.Undo = In.CanUndo && writable;
  s.Redo = In.CanRedo;
  s.Paste = s.PasteAs = In.ClipboardHasFormat && writable;
  const bool item = In.CurrentItem != TItemKind::None;
  // The Insert group's command changes the note: never in read-only mode.
  s.RemovePageBreak = item && In.PageBreakBefore && writable;
  s.ObjectProperties = writable && (In.CurrentItem == TItemKind::Picture || In.CurrentItem == TItemKind::Break ||
                                    In.CurrentItem == TItemKind::Table || In.CurrentItem == TItemKind::Equation);
  if (writable && item && In.InTable) {
    s.TableCommands = !In.SelectedCells.empty();
    s.MergeCells = In.CanMerge;
    // Splitting needs several selected cells or just the caret in one, while merging needs the
    // former.
    s.SplitCells = In.CanMerge || In.EditingCell;
    if (s.TableCommands) {
      // One spanning cell among those selected is enough. A cell of 2 rows by 1 column allows
      // splitting to rows but not to columns.
      for (const TSelectedCell& c : In.SelectedCells)
        if (c.RowSpan > 1) { s.CanSplitToOrigRows = true; break; }
      for (const TSelectedCell& c : In.SelectedCells)
        if (c.ColSpan > 1) { s.CanSplitToOrigCols = true; break; }
    }
  }
  s.Copy = In.HasSelection;
  s.Cut = In.HasSelection && writable;
  s.ClearClipboard = In.ClipboardHasFormat && writable;
  return s;
}

namespace {

// The cursor on the character after C's caret (C itself at a paragraph's end).
QTextCursor AfterCaret(QTextCursor C) {
  // C is a copy, so the caller's cursor stays where it was.
  C.clearSelection();
  // A cursor's charFormat describes the character before it, so one step forward makes it describe
  // the character after the caret.
  if (!C.atBlockEnd()) C.movePosition(QTextCursor::NextCharacter);
  return C;
}

}  // namespace

TEditorUIInputs ReadEditorUIInputs(TNoteEditor& Editor, bool ReadOnlyMode, bool ClipboardHasFormat) {
  TEditorUIInputs in;
  // isHidden is true only for the editor's own hidden state; an editor whose parent is not on
  // screen still counts as visible here.
  in.EditorVisible = !Editor.isHidden();
  in.ReadOnlyMode = ReadOnlyMode;
  in.CanUndo = Editor.document()->isUndoAvailable();
  in.CanRedo = Editor.document()->isRedoAvailable();
  in.ClipboardHasFormat = ClipboardHasFormat;
  QTextCursor c = Editor.textCursor();
  in.HasSelection = c.hasSelection();
  // The policy is a set of flags, so the bit is tested and a break after the block does not
  // disturb the answer.
  in.PageBreakBefore = (c.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
  QTextTable* table = c.currentTable();
  if (table) {
    in.CurrentItem = TItemKind::Table;
    in.InTable = true;
    int row = 0, rows = 0, col = 0, cols = 0;
    c.selectedTableCells(&row, &rows, &col, &cols);
    if (rows <= 0 || cols <= 0) {
      // No cells selected: the cell being edited.
      QTextTableCell cell = table->cellAt(c);
      row = cell.row();
      col = cell.column();
      rows = cols = 1;
      in.EditingCell = true;
    } else {
      // Counts grid positions: a selection of 1 by 3 can merge, one of 1 by 1 cannot.
      in.CanMerge = rows * cols > 1;
    }
    for (int r = row; r < row + rows; ++r)
      for (int k = col; k < col + cols; ++k) {
        // A merged cell is returned for each position it covers and so is added more than once.
        // EditorUIState only asks whether the list is empty or holds a span above 1, so the
        // repeats do not matter; a count of cells would have to drop them.
        QTextTableCell cell = table->cellAt(r, k);
        if (cell.isValid()) in.SelectedCells.push_back(TSelectedCell{cell.rowSpan(), cell.columnSpan()});
      }
  } else {
    in.CurrentItem = CurrentItemKind(Editor);
  }
  return in;
}

TItemKind CurrentItemKind(const QTextEdit& Editor) {
  const QTextCursor c = Editor.textCursor();
  // The table is tested first, so a picture or a line inside a cell is still reported as Table.
  if (c.currentTable()) return TItemKind::Table;
  // Both sides of the caret are looked at, so a line counts whether the caret stands just before
  // or just after it.
  if (IsLineFormat(c.charFormat()) || IsLineFormat(AfterCaret(c).charFormat())) return TItemKind::Break;
  if (PicturePositionAtCaret(Editor)) return TItemKind::Picture;
  return TItemKind::Text;
}

// ---- TEditorCommands ----

namespace {

void SetEnabled(const std::vector<QAction*>& Actions, bool On) {
  for (QAction* a : Actions) a->setEnabled(On);
}

}  // namespace

TEditorCommands::TEditorCommands(TNoteEditor& Editor, TEditorActions Actions, TFormatControls* Controls,
                                 QObject* Parent)
    : QObject(Parent), FEditor(Editor), FActions(std::move(Actions)), FControls(Controls) {
  // The three callbacks get defaults here and can be replaced, for instance to run without
  // dialogs. An empty one is allowed: it means no printer, no clearing and no font choice.
  HasPrinter = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
  OnConfirmClear = [this](const QString& Question) {
    return QMessageBox::warning(FEditor.window(), FEditor.window()->windowTitle(), Question,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  OnChooseFont = [this](const QFont& Initial) -> std::optional<QFont> {
    bool ok = false;
    QFont f = QFontDialog::getFont(&ok, Initial, FEditor.window());
    return ok ? std::optional<QFont>(f) : std::nullopt;
  };
  // Passing this as the context makes Qt drop the connection when this object is destroyed. The
  // editor is held by reference and must outlive the commands.
  connect(&FEditor, &QTextEdit::cursorPositionChanged, this, [this] { CaretMove(); });
  connect(&FEditor, &QTextEdit::selectionChanged, this, [this] { Select(); });
}

void TEditorCommands::EnableEditor(bool On) {
  FEnabled = EnableEditorState(TEnableInputs{On, ReadOnlyMode(), HasPrinter && HasPrinter(), BaseOpen(),
                                             RulerChecked()});
  const TEnableState& s = FEnabled;
  // Done before the table commands below are worked out, as those read whether the editor is
  // hidden.
  FEditor.EnableEditor(s.EditorVisible, ReadOnlyMode());
  if (FActions.Ruler) FActions.Ruler->setVisible(s.RulerVisible);
  // The lists are switched one after another, so an action held in two of them keeps the later
  // setting. Keep the table commands last.
  SetEnabled(FActions.Groups, s.Editing);
  for (QWidget* w : FActions.Controls) w->setEnabled(s.Editing);
  SetEnabled(FActions.Print, s.Print);
  if (FActions.Compact) FActions.Compact->setEnabled(s.Compact);
  if (FActions.Repair) FActions.Repair->setEnabled(s.Repair);
  if (FActions.Backup) FActions.Backup->setEnabled(s.Backup);
  SetEnabled(FActions.Find, s.Find);
  if (FActions.ExportMenu) FActions.ExportMenu->setEnabled(s.ExportMenu);
  SetEnabled(FActions.ExportDocItems, s.ExportDocItems);
  SetEnabled(FActions.AddNode, s.AddNode);
  if (FActions.LineNoItem) FActions.LineNoItem->setEnabled(s.LineNoItem);
  if (UpdateHistoryButtons) UpdateHistoryButtons();
  // The table commands follow the caret's table; without an editor they are off.
  if (!s.Editing) {
    SetEnabled(FActions.TableCommands, false);
    SetEnabled(FActions.MergeCells, false);
    SetEnabled(FActions.SplitCells, false);
  } else if (std::optional<TEditorUIState> ui =
                 EditorUIState(ReadEditorUIInputs(FEditor, ReadOnlyMode(), ClipboardHasFormat()))) {
    SetEnabled(FActions.TableCommands, ui->TableCommands);
    SetEnabled(FActions.MergeCells, ui->MergeCells);
    SetEnabled(FActions.SplitCells, ui->SplitCells);
  }
  // The switched widgets repaint by their own update; no events are run here.
}

bool TEditorCommands::ClipboardHasFormat() const {
  const QMimeData* m = QGuiApplication::clipboard()->mimeData();
  // Any format counts, whether or not the editor could paste it.
  return m && !m->formats().isEmpty();
}

// Copy, Cut and ClearClipboard are not applied here: Select sets the first two and EditMenuPopup
// the third.
void TEditorCommands::Apply(const TEditorUIState& S) {
  SetEnabled(FActions.Undo, S.Undo);
  SetEnabled(FActions.Redo, S.Redo);
  SetEnabled(FActions.Paste, S.Paste);
  SetEnabled(FActions.PasteAs, S.PasteAs);
  SetEnabled(FActions.RemovePageBreak, S.RemovePageBreak);
  SetEnabled(FActions.ObjectProperties, S.ObjectProperties);
  SetEnabled(FActions.TableCommands, S.TableCommands);
  SetEnabled(FActions.MergeCells, S.MergeCells);
  SetEnabled(FActions.SplitCells, S.SplitCells);
  // These two switch no action here; they are kept for later use.
  FCanSplitToOrigRows = S.CanSplitToOrigRows;
  FCanSplitToOrigCols = S.CanSplitToOrigCols;
}

void TEditorCommands::UpdateEditorUI() {
  std::optional<TEditorUIState> s = EditorUIState(ReadEditorUIInputs(FEditor, ReadOnlyMode(), ClipboardHasFormat()));
  if (s) Apply(*s);
}

void TEditorCommands::CaretMove() {
  // The flag is cleared only on the last line, so an early return added in between would stop all
  // later caret updates.
  if (FInCaretMove) return;  // the work below may move the caret again
  FInCaretMove = true;
  TCaretLine line = CaretLineInfo(FEditor);
  FCurrentLineNo = line.Line;
  FLineCount = line.LineCount;
  if (FActions.LineNoItem) FActions.LineNoItem->setText(LineStatusText(LineFormat, FCurrentLineNo, FLineCount));
  if (FActions.ColumnItem) FActions.ColumnItem->setText(ColumnStatusText(ColumnText, line.Column));
  UpdateEditorUI();
  FInCaretMove = false;
}

void TEditorCommands::Select() {
  std::optional<TEditorUIState> s = EditorUIState(ReadEditorUIInputs(FEditor, ReadOnlyMode(), ClipboardHasFormat()));
  if (!s) return;
  SetEnabled(FActions.Copy, s->Copy);
  SetEnabled(FActions.Cut, s->Cut);
}

void TEditorCommands::EditMenuPopup() {
  std::optional<TEditorUIState> s = EditorUIState(ReadEditorUIInputs(FEditor, ReadOnlyMode(), ClipboardHasFormat()));
  bool on = s && s->ClearClipboard;
  SetEnabled(FActions.ClearClipboard, on);
  // ClearClipboard and PasteAs rest on the same condition, a filled clipboard and a writable note,
  // so one value serves both. Reading it here catches clipboard changes made since the last caret
  // move.
  SetEnabled(FActions.PasteAs, on);
}

namespace {

// The focused control's own clipboard operation; nothing without one.
template <class TOp>
void ForFocused(TOp Op) {
  // Works on whatever has the focus, not on FEditor, so the same command serves a search box or
  // another line edit. The casts give null for a null or different widget, and then nothing
  // happens.
  QWidget* w = QApplication::focusWidget();
  if (auto* text = qobject_cast<QTextEdit*>(w)) Op(*text);
  else if (auto* line = qobject_cast<QLineEdit*>(w)) Op(*line);
}

}  // namespace

void TEditorCommands::Cut() { ForFocused([](auto& W) { W.cut(); }); }
void TEditorCommands::Copy() { ForFocused([](auto& W) { W.copy(); }); }
void TEditorCommands::Paste() { ForFocused([](auto& W) { W.paste(); }); }

void TEditorCommands::SelectAll() {
  FEditor.selectAll();
  // Cut, Copy and Paste go to the focused widget, so the focus must move here for them to act on
  // this selection.
  FEditor.setFocus();
  FEditor.viewport()->update();
}

void TEditorCommands::FontDialog() {
  if (FEditor.isHidden() || FEditor.isReadOnly() || !OnChooseFont) return;
  std::optional<QFont> chosen = OnChooseFont(FEditor.currentFont());
  if (!chosen) return;
  const QFont f = *chosen;
  // The chosen font, size and style bits become a style of the table like
  // any other conversion's.
  ApplyStyleConversion(FEditor, [&](int32_t StyleNo) {
    TNoteStyles& styles = FEditor.Styles();
    // Changed as a copy, so text that keeps this style is not altered, and the fields not set
    // below carry over.
    TTextStyle copy = styles.TextStyles[static_cast<size_t>(StyleNo)];
    copy.FontName = f.family().toStdString();
    // A font sized in pixels has a point size of -1; the old size is kept then. Larger sizes are
    // cut to kMaxFontSize.
    if (f.pointSize() > 0) copy.Size = std::min(f.pointSize(), kMaxFontSize);
    // Built afresh from the chosen font, so a bold style given a plain italic font ends with
    // fsItalic alone.
    copy.FontStyle = (f.bold() ? fsBold : 0) | (f.italic() ? fsItalic : 0) | (f.underline() ? fsUnderline : 0) |
                     (f.strikeOut() ? fsStrikeOut : 0);
    return styles.FindOrAddTextStyle(copy, StyleNo);
  });
}

void TEditorCommands::Clear() {
  if (!NoteItemFocused() || FEditor.isHidden()) return;
  // Without a confirmation callback nothing is cleared.
  if (!OnConfirmClear || !OnConfirmClear(ClearQuestion)) return;
  TEditorDefaults d;
  if (FControls) {
    d.FontName = FControls->Settings.EditorFontName;
    d.FontSize = FControls->Settings.EditorFontSize;
    d.TextColor = FControls->Settings.DefTextColor;
  }
  // Read before the reset, so the note keeps its present background while font and text colour
  // come from the settings.
  d.BackColor = FEditor.BackColor();
  FEditor.ResetEditor(d);
  if (FControls) {
    // Changing the index makes the combo box signal; the flag is up meanwhile to mark the change
    // as made by code and not by the user.
    FControls->UpdatingControls = true;
    FControls->StylesCombo()->setCurrentIndex(0);
    FControls->UpdatingControls = false;
    // Set before the conversion, so that it runs with the index already matching the combo box.
    FControls->Inputs.StyleIndex = 0;
    FControls->ApplyConversion(cvUserStyle);
  }
  // Marked after the reset and before the callback, so OnSaveNote is called on a note already
  // flagged as modified.
  FEditor.SetModified(true);
  if (OnSaveNote) OnSaveNote();
}

}  // namespace qbx
