// EditorCommands: which editing commands are enabled, and the plain editing
// commands that only forward to the editor or the focused control.
//
// Enabling has two levels. EnableEditor switches the editor and every
// editing command on or off at once: on for a loaded note of a writable
// base. The caret and selection handlers then narrow undo, redo, paste, page
// breaks, object properties, the table commands, copy and cut, and keep the
// status bar's line and column. The decisions are plain functions of the
// state (EnableEditorState, EditorUIState); TEditorCommands applies them to
// the window's actions and controls.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QAction;
class QFont;
class QLabel;
class QTextEdit;
class QWidget;

namespace qbx {

class TNoteEditor;
class TFormatControls;

// ---- EnableEditor ----

struct TEnableInputs {
  bool On = false;            // a note is loaded
  bool ReadOnlyMode = false;  // the note base is open read-only
  bool HasPrinter = false;    // the platform lists a printer
  bool BaseOpen = false;
  bool RulerChecked = false;  // "Ruler" of the Toolbars menu
};

struct TEnableState {
  bool EditorVisible = false, RulerVisible = false;
  bool Editing = false;  // E: every command of the groups, unless named below
  bool Print = false;    // Print Preview, Print, Page Setup
  bool Compact = false, Repair = false, Backup = false;
  bool Find = false;        // Find..., Find Next
  bool ExportMenu = false;  // the Export submenu itself
  bool ExportDocItems = false;  // its items outside Tags 11 to 20
  bool AddNode = false;     // add and add-child, toolbar and Tree menu
  bool LineNoItem = false;  // the line-number status item
};
TEnableState EnableEditorState(const TEnableInputs& In);

// ---- UpdateEditorUI and the selection ----

enum class TItemKind : uint8_t { None, Text, Picture, Break, Table, Equation };

// A selected table cell: the spans of the cell that it belongs to.
struct TSelectedCell {
  int32_t RowSpan = 1, ColSpan = 1;
};

struct TEditorUIInputs {
  bool EditorVisible = false, ReadOnlyMode = false;
  bool CanUndo = false, CanRedo = false;
  bool ClipboardHasFormat = false;
  bool HasSelection = false;
  TItemKind CurrentItem = TItemKind::None;  // None: no current item
  bool PageBreakBefore = false;
  // The caret stands in a table: its selected cells (the cell being edited
  // counts), whether they can be merged, whether a cell is being edited.
  bool InTable = false;
  std::vector<TSelectedCell> SelectedCells;
  bool CanMerge = false, EditingCell = false;
};

struct TEditorUIState {
  bool Undo = false, Redo = false, Paste = false, PasteAs = false;
  bool RemovePageBreak = false, ObjectProperties = false;
  bool TableCommands = false, MergeCells = false, SplitCells = false;
  bool CanSplitToOrigRows = false, CanSplitToOrigCols = false;
  bool Copy = false, Cut = false;
  bool ClearClipboard = false;  // the Edit menu's popup
};
// The state that UpdateEditorUI, the selection handler and the Edit menu's
// popup give; nullopt when the editor is hidden (nothing changes then).
std::optional<TEditorUIState> EditorUIState(const TEditorUIInputs& In);

// The inputs as the editor stands: undo, redo, selection, the item at the
// caret and its table's selected cells.
TEditorUIInputs ReadEditorUIInputs(TNoteEditor& Editor, bool ReadOnlyMode, bool ClipboardHasFormat);
// The kind of the item at the caret: a table when the caret stands in one,
// a picture when there is one at the caret (as "Save image" finds it),
// else text.
TItemKind CurrentItemKind(const QTextEdit& Editor);

// ---- the window's side ----

// The window's actions and controls by what switches them (not owned; the
// window owns them). A command on a toolbar and in a menu has both actions.
struct TEditorActions {
  std::vector<QAction*> Groups;  // the command groups, switched by E
  std::vector<QWidget*> Controls;  // style, font and size boxes, status items
  std::vector<QAction*> Print, Find, AddNode, ExportDocItems;
  QAction* ExportMenu = nullptr;
  QAction *Compact = nullptr, *Repair = nullptr, *Backup = nullptr;
  std::vector<QAction*> Undo, Redo, Paste, PasteAs, RemovePageBreak, ObjectProperties;
  std::vector<QAction*> TableCommands, MergeCells, SplitCells, Copy, Cut, ClearClipboard;
  QLabel* LineNoItem = nullptr;
  QLabel* ColumnItem = nullptr;
  QWidget* Ruler = nullptr;
};

class TEditorCommands : public QObject {
  Q_OBJECT
public:
  // Editor, Actions' widgets and Controls: not owned, outlive this object.
  TEditorCommands(TNoteEditor& Editor, TEditorActions Actions, TFormatControls* Controls, QObject* Parent = nullptr);

  // The state the window keeps and the commands read.
  std::function<bool()> ReadOnlyMode = [] { return false; };
  std::function<bool()> HasPrinter;  // default: Qt lists a printer
  std::function<bool()> BaseOpen = [] { return false; };
  std::function<bool()> RulerChecked = [] { return false; };
  // Whether the tree has a focused item that is not the root item.
  std::function<bool()> NoteItemFocused = [] { return false; };
  // Clear's question; true for Yes. Replaceable for tests.
  std::function<bool(const QString&)> OnConfirmClear;
  // The note switch run after Clear, which saves the empty document.
  std::function<void()> OnSaveNote;
  // The font dialog of Font...; nullopt when cancelled.
  std::function<std::optional<QFont>(const QFont&)> OnChooseFont;
  // Back and Forward after EnableEditor.
  std::function<void()> UpdateHistoryButtons;
  // The language's texts.
  QString LineFormat = QStringLiteral("Line %d of %d");
  QString ColumnText = QStringLiteral("Column");
  QString ClearQuestion =
      QStringLiteral("Are you sure you want to clear the current document ?\r\nYou will not able undo this!");

  void EnableEditor(bool On);
  void UpdateEditorUI();
  void CaretMove();
  void Select();
  void EditMenuPopup();

  // Cut, Copy, Paste of the focused control; Select All, Font..., Clear.
  void Cut();
  void Copy();
  void Paste();
  void SelectAll();
  void FontDialog();
  void Clear();

  const TEnableState& Enabled() const { return FEnabled; }
  bool CanSplitToOrigRows() const { return FCanSplitToOrigRows; }
  bool CanSplitToOrigCols() const { return FCanSplitToOrigCols; }
  int32_t CurrentLineNo() const { return FCurrentLineNo; }
  int32_t LineCount() const { return FLineCount; }

private:
  bool ClipboardHasFormat() const;
  void Apply(const TEditorUIState& S);

  TNoteEditor& FEditor;           // not owned
  TEditorActions FActions;        // pointers not owned
  TFormatControls* FControls;     // not owned; may be null
  TEnableState FEnabled;
  bool FCanSplitToOrigRows = false, FCanSplitToOrigCols = false;
  int32_t FCurrentLineNo = 1, FLineCount = 1;
  bool FInCaretMove = false;
};

}  // namespace qbx
