// Attachments: the main window's "Attachments" panel. The list ListView1
// shows the current note's attachments (or every one with "Show All") as
// rows of a caption (the file name) with the icon and type name of its
// extension and eight columns: Type, Size, Size in database, Attributes,
// File date, Date added, Node, Description; the row keeps the record's
// "Idx", by which every command finds it. The popup menu adds files (also
// by dropping files onto the list), opens an attachment (extracted into the
// temporary folder and handed to the desktop's opener), extracts into a
// folder, renames, edits the description, deletes, switches the view and
// the panel's Show rule (0 Auto, 1 Never, 2 Always); rows dragged out are
// extracted into the temporary folder for the receiver, which is wiped
// after the drag. The records themselves are TAttachmentStore's.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "app/notebase/AttachmentStore.h"

class QAction;
class QAbstractItemView;
class QDockWidget;
class QEvent;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;
class QStandardItemModel;
class QTreeView;
class QWidget;

namespace qbx {

class TLanguages;
class TTempFolder;

// What the panel asks of the main window.
struct TAttachmentHooks {
  // The open base's tables; false while no base is open.
  std::function<bool(TNoteBaseComponents& Base)> Tables;
  // The current note's "Tag"; 0 while no note is shown.
  std::function<int32_t()> CurrentTag;
  std::function<bool()> ReadOnlyMode;
  std::function<void(int)> ShowInfoMsg;
  std::function<void()> CheckDatabaseLost;
  std::function<void()> FlushBuffers;
  // A file name made usable (the export commands' rule).
  std::function<void(std::string& Name)> CheckFilename;
};

class TAttachments : public QObject {
  Q_OBJECT
public:
  // Dock, AttachItem, Settings' Show and the rest: the window's (not owned;
  // they outlive this). Toggle: the Toolbars menu's "Attachments" item.
  TAttachments(QDockWidget& Dock, QLabel& AttachItem, QAction& Toggle, int32_t& Show, int32_t& ViewStyle,
               TTempFolder& Temp, TLanguages& Languages, TAttachmentHooks Hooks);
  ~TAttachments() override;

  // Refills the list from "attach": the current note's attachments, or
  // every one with All.
  void FillAttachments(bool All);
  // A note was shown (Att: its record's flag) or none is: the list is filled
  // when the note has attachments, else emptied; Show All is unchecked.
  void NoteShown(bool Att);
  // Empties the list (the base is closed or cleared).
  void Clear();
  // Stores FileName as an attachment of the current note and adds its row.
  bool AddAttachmentFile(const std::string& FileName);
  // The commands of the popup menu.
  void InsFileItemClick();
  void OpenClick();
  void ExtractClick();
  void RenameClick();
  void DeleteClick();
  void DescriptionAccepted(const QString& Text);
  void ShowAllClick(bool Checked);
  void SetViewStyle(int32_t Tag);
  void SetShow(int32_t Tag);
  void PopupMenuPopup();
  void InfoPopup();
  // Writes the selected attachments into Folder, opening each with Open;
  // stops at the first that cannot be written. The paths written.
  std::vector<std::string> ExtractAttachments(const std::string& Folder, bool Open);
  std::vector<std::string> ExtractAttachmentsToTemp();
  // Files dropped onto the list from elsewhere: each stored (failures
  // skipped); with Move, each stored source is deleted.
  void DropFiles(const QStringList& Files, bool Move);
  // The rows dragged out: extracted into the temporary folder, handed to the
  // drag, and the folder wiped when it ends.
  void DragOut();

  // The rows, for the tests and the list's events.
  QStandardItemModel* Model() const { return FModel; }
  QTreeView* ReportView() const { return FReport; }
  QListView* IconView() const { return FIcons; }
  QAbstractItemView* CurrentView() const;
  QMenu* PopupMenu() const { return FPopup; }
  QAction* Item(const char* Name) const;
  QLineEdit* DescriptionEdit() const { return FDescription; }
  bool ShowAllChecked() const;
  // Column widths, as the settings keep them.
  std::vector<int32_t> ColumnWidths() const;
  void SetColumnWidths(const std::vector<int32_t>& Widths);
  // False while attachments are dragged out of the list (files dropped onto
  // the editor are then not attached).
  bool AttachDroppedFiles = true;

  // The dialogs, replaceable for tests: the files to attach, the folder to
  // extract into (empty when cancelled), the question before a delete, the
  // desktop's opener, and the drag itself (true when the receiver moved).
  std::function<QStringList()> OnGetFiles;
  std::function<QString()> OnGetFolder;
  std::function<bool(const QString&)> OnConfirm;
  std::function<void(const std::string&)> OnOpenFile;
  std::function<bool(const QStringList& Files)> OnDrag;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void BuildMenu();
  void AddRow(const TAttachmentRow& Row);
  // The rows selected (the focused one first when none is), in list order.
  std::vector<int> SelectedRows() const;
  int FocusedRow() const;
  int32_t RowIdx(int Row) const;
  QString Text(int32_t Id) const;
  bool Store(TAttachmentStore*& Out);
  void ShowPanel(bool On);
  void Renamed(int Row);
  // Shows the view of menu Tag 1 (large icons), 2 (list) or 3 (report).
  void ShowViewStyle(int32_t Tag);

  QDockWidget& FDock;
  QLabel& FAttachItem;
  QAction& FToggle;
  int32_t& FShow;
  int32_t& FViewStyle;
  TTempFolder& FTemp;
  TLanguages& FLanguages;
  TAttachmentHooks FHooks;
  TNoteBaseComponents FBase;
  std::unique_ptr<TAttachmentStore> FStore;
  QStandardItemModel* FModel = nullptr;
  QStackedWidget* FStack = nullptr;
  QTreeView* FReport = nullptr;
  QListView* FIcons = nullptr;
  QMenu* FPopup = nullptr;
  QMenu* FInfo = nullptr;
  QLineEdit* FDescription = nullptr;
  QPoint FPressAt;
  bool FPressed = false;
  bool FRenaming = false;
};

}  // namespace qbx
