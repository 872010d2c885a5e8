// Attachments: the panel's list, its popup menu and its drags.
#include "app/shell/Attachments.h"

#include <filesystem>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDesktopServices>
#include <QDockWidget>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>
#include <QUrl>
#include <QWidgetAction>

#include "app/shell/Languages.h"
#include "app/shell/TempFolder.h"
#include "engine/dataset/KDRTable.h"
#include "platform/DateTime.h"

namespace qbx {
namespace {

namespace fs = std::filesystem;

// The list's columns: the caption, eight shown sub-items and "Idx".
enum TColumn { colName, colType, colSize, colPacked, colAttrib, colDate, colAdded, colNode, colNote, colIdx, colCount };
// Caption text ids in the order of TColumn, so a column number indexes this table directly. "Idx"
// is column 9 and the table ends at 8; its caption is a literal.
constexpr int32_t ColumnTexts[colIdx] = {1081, 1082, 1083, 1084, 1085, 1086, 1087, 1088, 1089};
constexpr int DefaultColumnWidth = 65;
// The distance the mouse moves with the button down before a drag starts.
constexpr int DragDistance = 4;

// A date that cannot be turned into text gives an empty cell, so one bad value does not keep the
// rest of the list from being filled.
QString DateText(double Value) {
  try {
    return QString::fromStdString(plat::DateTimeToStr(Value));
  } catch (const std::exception&) {
    return {};
  }
}

// Cells start out read-only; RenameClick makes a single caption editable for the length of one
// edit. The caller hands the new item to the model, which then owns it.
QStandardItem* Cell(const QString& Text, Qt::Alignment Align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* item = new QStandardItem(Text);
  item->setEditable(false);
  item->setTextAlignment(Align);
  return item;
}

}  // namespace

// Show and ViewStyle are held by reference, so a menu choice writes straight into the caller's
// variables. Those, like the dock, label, action, temp folder and languages, must outlive this
// object. The model and the stack are children of the dock, and Qt deletes them with it. Files,
// dialogs and drags go through the On... callbacks filled in below, which can be replaced after
// construction.
TAttachments::TAttachments(QDockWidget& Dock, QLabel& AttachItem, QAction& Toggle, int32_t& Show, int32_t& ViewStyle,
                           TTempFolder& Temp, TLanguages& Languages, TAttachmentHooks Hooks)
    : QObject(nullptr),
      FDock(Dock),
      FAttachItem(AttachItem),
      FToggle(Toggle),
      FShow(Show),
      FViewStyle(ViewStyle),
      FTemp(Temp),
      FLanguages(Languages),
      FHooks(std::move(Hooks)) {
  FModel = new QStandardItemModel(0, colCount, &Dock);
  QStringList headers;
  for (int32_t id : ColumnTexts) headers << Text(id);
  headers << "Idx";
  FModel->setHorizontalHeaderLabels(headers);

  FStack = new QStackedWidget(&Dock);
  FStack->setObjectName("ListView1Panel");
  FReport = new QTreeView(FStack);
  FReport->setObjectName("ListView1");
  FReport->setModel(FModel);
  FReport->setRootIsDecorated(false);
  FReport->setSelectionBehavior(QAbstractItemView::SelectRows);
  FReport->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FReport->setColumnHidden(colIdx, true);
  for (int c = 0; c < colIdx; ++c) FReport->setColumnWidth(c, DefaultColumnWidth);
  FIcons = new QListView(FStack);
  FIcons->setObjectName("ListView1Icons");
  FIcons->setModel(FModel);
  // Both views share one selection model, so the current row stays the same when the view style
  // changes. Both must have FModel set before this: setModel gives a view a new selection model,
  // and a shared one has to belong to the same model.
  FIcons->setSelectionModel(FReport->selectionModel());
  FIcons->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FStack->addWidget(FReport);
  FStack->addWidget(FIcons);
  FDock.setWidget(FStack);
  for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(FReport), static_cast<QAbstractItemView*>(FIcons)}) {
    v->setContextMenuPolicy(Qt::CustomContextMenu);
    v->viewport()->setAcceptDrops(true);
    // Mouse and drag events arrive at the viewport rather than the view, so the filter is needed
    // on both.
    v->viewport()->installEventFilter(this);
    v->installEventFilter(this);
    connect(v, &QWidget::customContextMenuRequested, this,
            [this, v](const QPoint& At) { FPopup->popup(v->viewport()->mapToGlobal(At)); });
    connect(v, &QAbstractItemView::doubleClicked, this, [this] {
      if (FocusedRow() >= 0) OpenClick();
    });
    // This also covers an edit cancelled with Escape, where no itemChanged follows and FRenaming
    // would otherwise stay set. On a commit the text reaches the model before the editor closes,
    // so Renamed has already run. The blocker keeps the flag changes from being reported as item
    // changes.
    connect(v->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
      FRenaming = false;
      const QSignalBlocker block(FModel);
      for (int r = 0; r < FModel->rowCount(); ++r) FModel->item(r, colName)->setEditable(false);
    });
  }
  // itemChanged fires for every kind of change, including icons, flags and notes. Only a caption
  // change while a rename is running goes to the store.
  connect(FModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* Item) {
    if (FRenaming && Item->column() == colName) Renamed(Item->row());
  });
  BuildMenu();
  // Another stored value leaves the list as it is made: in columns.
  ShowViewStyle(FViewStyle >= 0 && FViewStyle <= 2 ? FViewStyle + 1 : 3);

  // DontResolveSymlinks returns the path of a chosen link itself, not that of its target.
  OnGetFiles = [this] {
    return QFileDialog::getOpenFileNames(FDock.window(), Text(1090), QString(), Text(1091) + " (*)", nullptr,
                                         QFileDialog::DontResolveSymlinks);
  };
  OnGetFolder = [this] {
    return QFileDialog::getExistingDirectory(FDock.window(), Text(1092) + " - " + Text(1093));
  };
  OnConfirm = [this](const QString& Question) {
    return QMessageBox::warning(FDock.window(), FDock.window()->windowTitle(), Question,
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  };
  OnOpenFile = [](const std::string& Path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(Path)));
  };
  // The default action is a copy. exec returns only when the drag is over, and the result is true
  // only if the receiver reported a move; DragOut relies on that to decide about the temporary
  // files.
  OnDrag = [this](const QStringList& Files) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : Files) urls << QUrl::fromLocalFile(f);
    mime->setUrls(urls);
    auto* drag = new QDrag(CurrentView());
    drag->setMimeData(mime);
    drag->setPixmap(CurrentView()->viewport()->grab().scaledToWidth(96));
    return drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction) == Qt::MoveAction;
  };
  // A report of "visible" while the dock itself is hidden is ignored. In the other cases the
  // toggle is checked only if the dock is both reported visible and not hidden, so a dock covered
  // by another tab unchecks it.
  connect(&FDock, &QDockWidget::visibilityChanged, this, [this](bool Visible) {
    if (!FDock.isHidden() || !Visible) FToggle.setChecked(Visible && !FDock.isHidden());
  });
  // triggered comes from the user and not from setChecked, so the setChecked calls in this class
  // do not come back here and move the dock.
  connect(&FToggle, &QAction::triggered, this, [this](bool Checked) { FDock.setVisible(Checked); });
}

TAttachments::~TAttachments() = default;

QString TAttachments::Text(int32_t Id) const { return QString::fromStdString(FLanguages.Text(Id)); }

// Finds an action by its object name, in submenus too. It gives null for an unknown name and the
// callers use the result unchecked, so the names here and in BuildMenu must be changed together.
QAction* TAttachments::Item(const char* Name) const { return FPopup->findChild<QAction*>(Name); }

QAbstractItemView* TAttachments::CurrentView() const {
  return FStack->currentWidget() == FReport ? static_cast<QAbstractItemView*>(FReport) : FIcons;
}

// Builds the popup once; the aboutToShow handlers bring its state up to date at each opening. The
// constructor calls this before it returns, because NoteShown, ShowAllChecked and others look up
// their actions in it.
void TAttachments::BuildMenu() {
  FPopup = new QMenu(FStack);
  FPopup->setObjectName("TBXPopupMenu5");
  auto add = [this](QMenu* Menu, const char* Name, const QString& Caption, auto Slot) {
    QAction* a = Menu->addAction(Caption);
    a->setObjectName(Name);
    connect(a, &QAction::triggered, this, Slot);
    return a;
  };
  add(FPopup, "SpTBXItem90", "Add", [this] { InsFileItemClick(); });
  add(FPopup, "SpTBXItem110", "Open", [this] { OpenClick(); });
  add(FPopup, "SpTBXItem91", "Extract", [this] { ExtractClick(); });
  add(FPopup, "SpTBXItem92", "Rename", [this] { RenameClick(); })->setShortcut(Qt::Key_F2);
  add(FPopup, "SpTBXItem93", "Delete", [this] { DeleteClick(); })->setShortcut(Qt::Key_Delete);
  FInfo = FPopup->addMenu("Info");
  FInfo->setObjectName("SpTBXSubmenuItem17");
  FInfo->menuAction()->setObjectName("SpTBXSubmenuItem17Action");
  connect(FInfo, &QMenu::aboutToShow, this, &TAttachments::InfoPopup);
  FPopup->addSeparator();
  QMenu* view = FPopup->addMenu("View");
  view->setObjectName("SpTBXSubmenuItem15");
  auto* views = new QActionGroup(view);
  // The tags run from 1 to 3 as SetViewStyle expects, one above the stored setting. Those of the
  // Show menu below run from 0 to 2 and are stored as they are.
  for (auto [name, caption, tag] : {std::tuple{"SpTBXItem86", "Icons", 1}, std::tuple{"SpTBXItem87", "List", 2},
                                    std::tuple{"SpTBXItem88", "Report", 3}}) {
    QAction* a = add(view, name, caption, [this, tag = tag] { SetViewStyle(tag); });
    a->setCheckable(true);
    views->addAction(a);
  }
  QMenu* show = FPopup->addMenu("Show");
  show->setObjectName("SpTBXSubmenuItem16");
  auto* shows = new QActionGroup(show);
  for (auto [name, caption, tag] : {std::tuple{"SpTBXItem94", "Auto", 0}, std::tuple{"SpTBXItem95", "Never", 1},
                                    std::tuple{"SpTBXItem96", "Always", 2}}) {
    QAction* a = add(show, name, caption, [this, tag = tag] { SetShow(tag); });
    a->setCheckable(true);
    shows->addAction(a);
  }
  // The mark is read from the widgets, not from FViewStyle, so it is right even when the stored
  // value was out of range. With the list shown in small icons the index is 1, "List".
  connect(view, &QMenu::aboutToShow, this, [this] {
    const char* names[] = {"SpTBXItem86", "SpTBXItem87", "SpTBXItem88"};
    Item(names[FStack->currentWidget() == FReport ? 2 : (FIcons->viewMode() == QListView::IconMode ? 0 : 1)])
        ->setChecked(true);
  });
  connect(show, &QMenu::aboutToShow, this, [this] {
    const char* names[] = {"SpTBXItem94", "SpTBXItem95", "SpTBXItem96"};
    if (FShow >= 0 && FShow <= 2) Item(names[FShow])->setChecked(true);
  });
  FPopup->addSeparator();
  QAction* all = FPopup->addAction("Show All");
  all->setObjectName("SpTBXItem89");
  all->setCheckable(true);
  connect(all, &QAction::triggered, this, &TAttachments::ShowAllClick);
  connect(FPopup, &QMenu::aboutToShow, this, &TAttachments::PopupMenuPopup);
  // The shortcuts work while the list has the focus.
  for (QAction* a : {Item("SpTBXItem92"), Item("SpTBXItem93")}) {
    // A popup is not part of the focus chain, so the two actions are also added to the stack. With
    // this context F2 and Delete then act when either view inside it has the focus.
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FStack->addAction(a);
  }
  // The description field below the info lines.
  auto* field = new QWidget(FInfo);
  auto* label = new QLabel("Description:", field);
  FDescription = new QLineEdit(field);
  FDescription->setObjectName("SpTBXEditItem1");
  auto* layout = new QHBoxLayout(field);
  layout->setContentsMargins(4, 2, 4, 2);
  layout->addWidget(label);
  layout->addWidget(FDescription);
  // The action takes ownership of the field. It is the one entry of the submenu that InfoPopup
  // keeps, and it stays last because the info lines are inserted before it.
  auto* holder = new QWidgetAction(FInfo);
  holder->setDefaultWidget(field);
  FInfo->addAction(holder);
  connect(FDescription, &QLineEdit::returnPressed, this, [this] {
    DescriptionAccepted(FDescription->text());
    FPopup->close();
  });
}

// Gives the store for the tables that are open now. It is made again when the table pointers
// differ from those it was built on, so Out should be fetched anew for each operation and not
// kept. On false, Out is left untouched.
bool TAttachments::Store(TAttachmentStore*& Out) {
  TNoteBaseComponents base;
  if (!FHooks.Tables || !FHooks.Tables(base) || !base.Attach) return false;
  if (!FStore || FBase.Attach != base.Attach || FBase.Data != base.Data) {
    FStore = std::make_unique<TAttachmentStore>(base);
    FBase = base;
  }
  Out = FStore.get();
  return true;
}

// The toggle is set here as well, and does not depend on the dock sending a visibility signal.
void TAttachments::ShowPanel(bool On) {
  FDock.setVisible(On);
  FToggle.setChecked(On);
}

void TAttachments::AddRow(const TAttachmentRow& Row) {
  const QString ext = QString::fromStdString(fs::path(Row.FName.toStdString()).extension().string());
  // The type by the name's extension alone: no file is looked at.
  const QMimeType mime = QMimeDatabase().mimeTypeForFile("x" + ext, QMimeDatabase::MatchExtension);
  QIcon icon = QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName()));
  if (icon.isNull()) icon = FStack->style()->standardIcon(QStyle::SP_FileIcon);
  const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
  QList<QStandardItem*> cells;
  QStandardItem* caption = Cell(Row.FName);
  caption->setIcon(icon);
  // The record's Idx travels with the caption item, so RowIdx still finds the right record after
  // sorting has moved the rows.
  caption->setData(Row.Idx, Qt::UserRole);
  cells << caption << Cell(mime.comment()) << Cell(FormatAttachmentSize(Row.Size), right)
        << Cell(FormatAttachmentSize(Row.PackedSize), right)
        << Cell(QString::fromStdString(Row.Attrib), Qt::AlignCenter) << Cell(DateText(Row.Date))
        << Cell(DateText(Row.DateAdd)) << Cell(Row.NodeName) << Cell(Row.Note) << Cell(QString::number(Row.Idx));
  FModel->appendRow(cells);
}

// Reloads the list for the current note, or for all notes. A failed read is reported through
// CheckDatabaseLost and then counts as an empty list: the label goes, and in mode 0 (Auto) the
// panel closes. This never opens anything; the callers do that.
void TAttachments::FillAttachments(bool All) {
  FModel->removeRows(0, FModel->rowCount());
  TAttachmentStore* store = nullptr;
  if (Store(store)) {
    try {
      const int32_t key = FHooks.CurrentTag ? FHooks.CurrentTag() : 0;
      for (const TAttachmentRow& row : store->Read(key, All)) AddRow(row);
    } catch (const std::exception&) {
      if (FHooks.CheckDatabaseLost) FHooks.CheckDatabaseLost();
    }
  }
  // Rows are sorted after the loop, by caption. Row numbers taken before this call no longer hold.
  FModel->sort(colName);
  if (FModel->rowCount() == 0) {
    FAttachItem.hide();
    if (FShow == 0) ShowPanel(false);
  }
}

// Called with Att false, or with no current note, it empties the list. In Auto mode (0) the panel
// follows the content, in Never (1) it is closed only when there is nothing to list, and in Always
// (2) this method leaves it as it is.
void TAttachments::NoteShown(bool Att) {
  // Each shown note starts with its own attachments, so "Show All" does not carry over. setChecked
  // does not trigger ShowAllClick, and the list is filled once, below.
  Item("SpTBXItem89")->setChecked(false);
  if (Att && FHooks.CurrentTag && FHooks.CurrentTag() != 0) {
    FillAttachments(false);
    const bool any = FModel->rowCount() > 0;
    FAttachItem.setVisible(any);
    if (FShow == 0 && any) ShowPanel(true);
    return;
  }
  FModel->removeRows(0, FModel->rowCount());
  FAttachItem.hide();
  if (FShow == 0 || FShow == 1) ShowPanel(false);
  FToggle.setChecked(FDock.isVisible());
}

// Drops the store too, so the next Store call builds a new one even if the table pointers happen
// to be the same.
void TAttachments::Clear() {
  FModel->removeRows(0, FModel->rowCount());
  FAttachItem.hide();
  FStore.reset();
}

// Attaches one file to the current note and adds its row without rereading the list. False means
// nothing was listed: read-only mode, no current note, no tables, or a failed store. DropFiles
// keeps the source file in that case, and InsFileItemClick shows a message.
bool TAttachments::AddAttachmentFile(const std::string& FileName) {
  if (FHooks.ReadOnlyMode && FHooks.ReadOnlyMode()) return false;
  TAttachmentStore* store = nullptr;
  const int32_t owner = FHooks.CurrentTag ? FHooks.CurrentTag() : 0;
  if (owner == 0 || !Store(store)) return false;
  try {
    AddRow(store->Add(FileName, owner));
  } catch (const std::exception&) {
    return false;
  }
  FModel->sort(colName);
  FAttachItem.show();
  if (FShow == 0) ShowPanel(true);
  return true;
}

void TAttachments::InsFileItemClick() {
  const QStringList files = OnGetFiles();
  if (files.isEmpty()) return;
  for (const QString& f : files)
    if (!AddAttachmentFile(f.toStdString()) && FHooks.ShowInfoMsg) FHooks.ShowInfoMsg(20);
  // One flush serves the whole batch. If it fails, the rows already added stay in the list.
  try {
    if (FHooks.FlushBuffers) FHooks.FlushBuffers();
  } catch (const std::exception&) {
  }
  if (FModel->rowCount() > 0) FAttachItem.show();
  if (FShow == 0 && FModel->rowCount() > 0) ShowPanel(true);
}

// The focused row is the current one, which need not be selected. Rename, Info and the description
// work on it, while extract, delete and drag work on SelectedRows. It is -1 when there is none.
int TAttachments::FocusedRow() const {
  const QModelIndex current = CurrentView()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

// Row numbers in rising order. They hold only until the model is sorted or refilled.
std::vector<int> TAttachments::SelectedRows() const {
  std::vector<int> rows;
  for (int r = 0; r < FModel->rowCount(); ++r)
    if (FReport->selectionModel()->isRowSelected(r, QModelIndex())) rows.push_back(r);
  return rows;
}

int32_t TAttachments::RowIdx(int Row) const { return FModel->item(Row, colName)->data(Qt::UserRole).toInt(); }

// Writes the selected attachments into Folder and returns the paths written. With three rows
// selected and a failure on the second, the result holds one path, and with Open set that file has
// already been opened.
std::vector<std::string> TAttachments::ExtractAttachments(const std::string& Folder, bool Open) {
  std::vector<std::string> written;
  TAttachmentStore* store = nullptr;
  if (!Store(store)) return written;
  try {
    for (int row : SelectedRows()) {
      written.push_back(store->Extract(RowIdx(row), Folder));
      if (Open) OnOpenFile(written.back());
    }
  } catch (const std::exception&) {
    // The extraction ends at the first file that cannot be written.
  }
  return written;
}

std::vector<std::string> TAttachments::ExtractAttachmentsToTemp() {
  const std::string folder = FTemp.Path();
  if (folder.empty()) return {};
  return ExtractAttachments(folder, false);
}

// The focus only decides whether the command runs; what gets opened is the whole selection. An
// empty temporary path means there is no folder, and nothing is done.
void TAttachments::OpenClick() {
  if (FocusedRow() < 0) return;
  const std::string folder = FTemp.Path();
  if (!folder.empty()) ExtractAttachments(folder, true);
}

void TAttachments::ExtractClick() {
  if (FocusedRow() < 0) return;
  const QString folder = OnGetFolder();
  if (!folder.isEmpty()) ExtractAttachments(folder.toStdString(), false);
}

void TAttachments::RenameClick() {
  const int row = FocusedRow();
  if (row < 0 || (FHooks.ReadOnlyMode && FHooks.ReadOnlyMode())) return;
  // Changing the flags is a change of the item too: the rename starts after it.
  FModel->item(row, colName)->setEditable(true);
  // From here until the editor closes, a caption change counts as a rename, and the mouse filter
  // starts no drag.
  FRenaming = true;
  CurrentView()->edit(FModel->index(row, colName));
}

// Takes the typed caption from the model, lets CheckFilename correct it in place, and stores the
// corrected name, so the list and the table get the same text.
void TAttachments::Renamed(int Row) {
  // Cleared first, so that the further changes to the item made below are not taken for another
  // rename.
  FRenaming = false;
  QStandardItem* item = FModel->item(Row, colName);
  {
    const QSignalBlocker block(FModel);
    item->setEditable(false);
  }
  TAttachmentStore* store = nullptr;
  if (!Store(store)) return;
  try {
    store->OpenAttach();
  } catch (const std::exception&) {
    if (FHooks.CheckDatabaseLost) FHooks.CheckDatabaseLost();
    return;
  }
  std::string name = item->text().toStdString();
  if (FHooks.CheckFilename) FHooks.CheckFilename(name);
  const QString corrected = QString::fromStdString(name);
  {
    const QSignalBlocker block(FModel);
    item->setText(corrected);
  }
  try {
    store->Rename(RowIdx(Row), corrected);
  } catch (const std::exception&) {
    if (FHooks.CheckDatabaseLost) FHooks.CheckDatabaseLost();
  }
  // The blocked signals also kept the views from hearing of the new text, so the repaint is asked
  // for here.
  CurrentView()->viewport()->update();
}

void TAttachments::InfoPopup() {
  const int row = FocusedRow();
  // actions() returns a copy of the list, so entries can be removed during the loop. The lines of
  // the previous opening are deleted, and the action with the description field stays.
  for (QAction* a : FInfo->actions())
    if (!qobject_cast<QWidgetAction*>(a)) {
      FInfo->removeAction(a);
      delete a;
    }
  if (row < 0) return;
  // Only the description action is left now. Inserting each line before it gives the order of the
  // columns, eight lines from the name to the node, with the field below them. The note itself
  // goes into the field.
  QAction* first = FInfo->actions().isEmpty() ? nullptr : FInfo->actions().front();
  for (int c = colName; c <= colNode; ++c) {
    // A menu sets the text after a tab in its shortcut column, which lines up the values.
    auto* line = new QAction(Text(ColumnTexts[c]) + ":\t" + FModel->item(row, c)->text(), FInfo);
    line->setEnabled(false);
    FInfo->insertAction(first, line);
  }
  FDescription->setText(FModel->item(row, colNote)->text());
  FDescription->setReadOnly(FHooks.ReadOnlyMode && FHooks.ReadOnlyMode());
}

// The read-only state was set by InfoPopup when the submenu opened. The cell changes only after
// the store has accepted the note, so a failed write leaves the old text in the list.
void TAttachments::DescriptionAccepted(const QString& Text) {
  const int row = FocusedRow();
  TAttachmentStore* store = nullptr;
  if (row < 0 || FDescription->isReadOnly() || !Store(store)) return;
  try {
    store->OpenAttach();
    store->SetNote(RowIdx(row), Text);
    FModel->item(row, colNote)->setText(Text);
  } catch (const std::exception&) {
  }
}

// The rows stay in the model during the loop, so the collected numbers remain valid; the list is
// reread at the end. A record that cannot be deleted does not stop the others and shows up again
// after the refill.
void TAttachments::DeleteClick() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty() || (FHooks.ReadOnlyMode && FHooks.ReadOnlyMode())) return;
  if (!OnConfirm(Text(1094))) return;
  TAttachmentStore* store = nullptr;
  if (!Store(store)) return;
  for (int row : rows) {
    try {
      store->Delete(RowIdx(row));
    } catch (const std::exception&) {
      if (FHooks.CheckDatabaseLost) FHooks.CheckDatabaseLost();
    }
  }
  try {
    if (FHooks.FlushBuffers) FHooks.FlushBuffers();
  } catch (const std::exception&) {
  }
  FillAttachments(ShowAllChecked());
}

bool TAttachments::ShowAllChecked() const { return Item("SpTBXItem89")->isChecked(); }

void TAttachments::ShowAllClick(bool Checked) { FillAttachments(Checked); }

void TAttachments::SetViewStyle(int32_t Tag) {
  if (Tag < 1 || Tag > 3) return;
  // The setting counts from 0: icons, list, report.
  FViewStyle = Tag - 1;
  ShowViewStyle(Tag);
}

// Changes only the display and leaves the setting alone, so the constructor can fall back to the
// report without overwriting an unusual stored value.
void TAttachments::ShowViewStyle(int32_t Tag) {
  if (Tag == 3) {
    FStack->setCurrentWidget(FReport);
    return;
  }
  // Large icons flow in rows; the list is one column of small icons.
  const bool icons = Tag == 1;
  FIcons->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
  FIcons->setIconSize(icons ? QSize(32, 32) : QSize(16, 16));
  FIcons->setWrapping(icons);
  FIcons->setResizeMode(QListView::Adjust);
  FIcons->setMovement(QListView::Static);
  FStack->setCurrentWidget(FIcons);
}

// Never closes the panel at once, Auto only if the list is empty.
void TAttachments::SetShow(int32_t Tag) {
  FShow = Tag;
  if (Tag == 1 || (Tag == 0 && FModel->rowCount() == 0)) ShowPanel(false);
}

void TAttachments::PopupMenuPopup() {
  const bool focused = FocusedRow() >= 0;
  const bool readOnly = FHooks.ReadOnlyMode && FHooks.ReadOnlyMode();
  const bool note = FHooks.CurrentTag && FHooks.CurrentTag() != 0;
  for (const char* name : {"SpTBXItem110", "SpTBXItem91"}) Item(name)->setEnabled(focused);
  FInfo->menuAction()->setEnabled(focused);
  // Changing an attachment needs a current note even if "Show All" lists those of other notes.
  Item("SpTBXItem92")->setEnabled(focused && !readOnly && note);
  Item("SpTBXItem93")->setEnabled(focused && !readOnly && note);
  Item("SpTBXItem90")->setEnabled(!readOnly && note);
  bool anyRecord = false;
  TAttachmentStore* store = nullptr;
  // The record count is asked only of an active table. If there is no store or the count fails,
  // "Show All" stays disabled.
  if (note && Store(store) && FBase.Attach->GetActive()) {
    try {
      anyRecord = FBase.Attach->GetRecordCount() > 0;
    } catch (const std::exception&) {
    }
  }
  Item("SpTBXItem89")->setEnabled(anyRecord);
}

void TAttachments::DropFiles(const QStringList& Files, bool Move) {
  for (const QString& f : Files) {
    if (!AddAttachmentFile(f.toStdString())) continue;
    // The source is removed only after its attachment succeeded. The error code form does not
    // throw, so a file that cannot be removed does not stop the remaining ones.
    if (Move) {
      std::error_code ec;
      fs::remove(f.toStdString(), ec);
    }
  }
}

void TAttachments::DragOut() {
  if (SelectedRows().empty()) return;
  const std::string folder = FTemp.Path();
  if (folder.empty()) return;
  // The receiver finds the files when it takes the drop.
  const std::vector<std::string> written = ExtractAttachmentsToTemp();
  QStringList files;
  for (const std::string& w : written) files << QString::fromStdString(w);
  // The drop may land on our own list while OnDrag is still running. The cleared flag makes
  // eventFilter refuse it, and it must be set again before any later drop from outside.
  AttachDroppedFiles = false;
  const bool moved = !files.isEmpty() && OnDrag(files);
  AttachDroppedFiles = true;
  // After a move the source side removes its files. These are the temporary copies; the
  // attachments themselves stay in the table.
  if (moved)
    for (const QString& f : files) {
      std::error_code ec;
      fs::remove(f.toStdString(), ec);
    }
  FTemp.Wipe();
}

std::vector<int32_t> TAttachments::ColumnWidths() const {
  std::vector<int32_t> widths;
  for (int c = 0; c < colIdx; ++c) widths.push_back(FReport->columnWidth(c));
  return widths;
}

// Takes widths in the order ColumnWidths gives them. With {120, 0, 80} the name becomes 120, the
// type keeps its width and the size becomes 80; columns past the end of a shorter list are left
// alone.
void TAttachments::SetColumnWidths(const std::vector<int32_t>& Widths) {
  for (int c = 0; c < colIdx && c < static_cast<int>(Widths.size()); ++c)
    if (Widths[c] > 0) FReport->setColumnWidth(c, Widths[c]);
}

// Handles drops and the start of drags for both views. Returning true keeps an event from the
// view; press and release are only noted and passed on, so selecting and clicking work as usual.
bool TAttachments::eventFilter(QObject* Watched, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // The enter and move events both derive from QDropEvent, so one cast serves the two cases.
      auto* e = static_cast<QDropEvent*>(Event);
      const bool readOnly = FHooks.ReadOnlyMode && FHooks.ReadOnlyMode();
      if (e->mimeData()->hasUrls() && !readOnly && AttachDroppedFiles) {
        // Move with Shift alone when the source allows it, copy otherwise.
        const bool move = (e->modifiers() & Qt::ShiftModifier) && !(e->modifiers() & Qt::ControlModifier) &&
                          (e->possibleActions() & Qt::MoveAction);
        e->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        e->accept();
      } else {
        e->ignore();
      }
      return true;
    }
    case QEvent::Drop: {
      auto* e = static_cast<QDropEvent*>(Event);
      QStringList files;
      // Links that are not local files are skipped; if none remain, the drop ends without
      // attaching.
      for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) files << u.toLocalFile();
      // Worked out again, because the keys may have changed since the last move event. Shift with
      // Ctrl gives a copy.
      const bool move = (e->modifiers() & Qt::ShiftModifier) && !(e->modifiers() & Qt::ControlModifier) &&
                        (e->possibleActions() & Qt::MoveAction);
      // Our own rows dropped back onto the list are not attached again.
      if (!AttachDroppedFiles || files.isEmpty()) return true;
      e->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
      e->accept();
      DropFiles(files, move);
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (e->button() == Qt::LeftButton) {
        FPressAt = e->position().toPoint();
        FPressed = true;
      }
      break;
    }
    case QEvent::MouseButtonRelease:
      FPressed = false;
      break;
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(Event);
      const QPoint d = e->position().toPoint() - FPressAt;
      // The distance must exceed 4 in one direction: from a press at (10, 10), a move to (14, 14)
      // does nothing and one to (15, 10) starts the drag. An empty selection or a running rename
      // prevents it.
      if (FPressed && (e->buttons() & Qt::LeftButton) && !SelectedRows().empty() && !FRenaming &&
          (std::abs(d.x()) > DragDistance || std::abs(d.y()) > DragDistance)) {
        // The drag runs its own event loop and may take the button release with it, so the press
        // is ended here; otherwise the next move could start a second drag.
        FPressed = false;
        DragOut();
        return true;
      }
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(Watched, Event);
}

}  // namespace qbx
