// DicEditForm: the custom dictionary editor's pages, texts, field tests and
// the two-column drawing of the auto-correct pairs.
#include "app/shell/DicEditForm.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/shell/Languages.h"
#include "platform/SpellChecker.h"

namespace qbx {
namespace {

// The dialog's texts under keys 8001 to 8013 of a language file.
constexpr TBuiltInText kTexts[] = {
    {8001, "Added Words", "Добавленные"},
    {8002, "Auto-Correct Pairs", "Автозамена"},
    {8003, "Excluded Words", "Запрещённые"},
    {8004, "These words will be considered correct durning a spell check operation.",
     "Эти слова будут считаться правильными при проверке орфографии."},
    {8005, "Ignore this word:", "Пропустить это слово:"},
    {8006, "Words:", "Слов:"},
    {8007, "Replace:", "Заменить:"},
    {8008, "With:", "на:"},
    {8009, "These words will automatically be corrected when encountered durning a spelling check.",
     "Эти слова будут автоматически заменяться при проверке орфографии."},
    {8010, "Exclude this word:", "Запретить слово:"},
    {8011, "These words will always be considered incorrect during a spell check operation.",
     "Во время проверки орфографии эти слова будут рассматриваться как ошибочные."},
    {8012, "Add", "Добавить"},
    {8013, "Delete", "Удалить"},
};

// The pair of an entry of the pairs list.
constexpr int kWordRole = Qt::UserRole, kReplacementRole = Qt::UserRole + 1;

// Draws a pair as two columns: the word from the left edge, the
// replacement from the middle of the list, each 2 pixels in.
class TPairDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Lets the style draw the entry without text, then writes the two columns over it. In a list 200
  // pixels wide, with the entry starting at 0, half is 100: the word gets 96 pixels from 2 on, and
  // the replacement starts at 102.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyleOptionViewItem opt = Option;
    initStyleOption(&opt, Index);
    // The entry's own text is the joined "word|replacement"; left in place, it would be drawn
    // under the two columns.
    opt.text.clear();
    opt.widget->style()->drawControl(QStyle::CE_ItemViewItem, &opt, Painter, opt.widget);
    const QRect r = Option.rect;
    const int half = opt.widget->width() / 2;
    // The view uses the same painter for its other entries, so the pen set here must not stay.
    Painter->save();
    Painter->setPen(Option.state & QStyle::State_Selected ? Option.palette.color(QPalette::HighlightedText)
                                                          : Option.palette.color(QPalette::ButtonText));
    Painter->drawText(QRect(r.left() + 2, r.top(), half - 4, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                      Index.data(kWordRole).toString());
    Painter->drawText(QRect(r.left() + half + 2, r.top(), r.width() - half - 2, r.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, Index.data(kReplacementRole).toString());
    Painter->restore();
  }
};

// The joined form is both the text of a list entry and the key by which FieldText and FindEntry
// look it up, so every place that makes an entry or a key must build it here.
QString PairText(const QString& Word, const QString& Replacement) { return Word + "|" + Replacement; }

// Compares the whole text, case included, and returns the first match or nullptr.
QListWidgetItem* FindEntry(QListWidget* List, const QString& Text) {
  for (int i = 0; i < List->count(); ++i)
    if (List->item(i)->text() == Text) return List->item(i);
  return nullptr;
}

}  // namespace

// Builds three pages whose number runs through all the methods: 0 for ignored words, 1 for the
// pairs, 2 for excluded words. Page 0 uses edit 0, page 1 edits 1 and 2, page 2 edit 3. Languages
// and Checker are kept by reference and must outlive the dialog. The captions stay empty until
// ShowFor calls SetTexts.
TDicEdit::TDicEdit(const TLanguages& Languages, plat::TSpellChecker& Checker, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint), FLanguages(Languages), FChecker(Checker) {
  setObjectName("TDicEdit");
  setMinimumSize(347, 387);
  setSizeGripEnabled(true);
  auto* top = new QVBoxLayout(this);
  FTabs = new QTabWidget(this);
  FTabs->setObjectName("TabControl1");
  top->addWidget(FTabs);
  static const char* const kAdd[] = {"SpTBXButton1", "SpTBXButton5", "SpTBXButton8"};
  static const char* const kDelete[] = {"SpTBXButton2", "SpTBXButton4", "SpTBXButton7"};
  static const char* const kOk[] = {"SpTBXButton3", "SpTBXButton6", "SpTBXButton9"};
  static const char* const kCount[] = {"SpTBXLabel4", "SpTBXLabel8", "SpTBXLabel13"};
  static const char* const kWords[] = {"SpTBXLabel3", "SpTBXLabel7", "SpTBXLabel12"};
  // The order here, not the number in the name, gives the index into FLabels that the page loop
  // and SetTexts rely on: 0, 4 and 6 are the descriptions, the others the field captions.
  static const char* const kLabels[] = {"SpTBXLabel1", "SpTBXLabel2", "SpTBXLabel5", "SpTBXLabel9",
                                        "SpTBXLabel6", "SpTBXLabel10", "SpTBXLabel11"};
  for (int i = 0; i < 7; ++i) {
    FLabels[i] = new QLabel(this);
    FLabels[i]->setObjectName(kLabels[i]);
  }
  for (int i = 0; i < 4; ++i) {
    FEdits[i] = new QLineEdit(this);
    FEdits[i]->setObjectName(QString("SpTBXEdit%1").arg(i + 1));
    // Sends the fields' key presses through eventFilter, where Enter adds the entry.
    FEdits[i]->installEventFilter(this);
  }
  // The description, the field row, the list, and the buttons with the count.
  const int descriptions[] = {0, 4, 6};
  for (int page = 0; page < 3; ++page) {
    auto* sheet = new QWidget(FTabs);
    sheet->setObjectName(QString("TabSheet%1").arg(page + 1));
    FTabs->addTab(sheet, QString());
    auto* v = new QVBoxLayout(sheet);
    FLabels[descriptions[page]]->setWordWrap(true);
    v->addWidget(FLabels[descriptions[page]]);
    // The fields stand over the list, in its width; the buttons beside them.
    auto* row = new QHBoxLayout;
    auto* column = new QVBoxLayout;
    auto* fields = new QHBoxLayout;
    if (page == 0) {
      column->addWidget(FLabels[1]);
      fields->addWidget(FEdits[0]);
    } else if (page == 1) {
      auto* captions = new QHBoxLayout;
      captions->addWidget(FLabels[2], 1);
      captions->addWidget(FLabels[3], 1);
      column->addLayout(captions);
      fields->addWidget(FEdits[1]);
      // Takes up the room between the two fixed-width fields, so the second one ends at the right
      // edge over its column.
      fields->addStretch(1);
      fields->addWidget(FEdits[2]);
    } else {
      column->addWidget(FLabels[5]);
      fields->addWidget(FEdits[3]);
    }
    column->addLayout(fields);
    FLists[page] = new QListWidget(sheet);
    FLists[page]->setObjectName(QString("SpTBXListBox%1").arg(page + 1));
    column->addWidget(FLists[page], 1);
    row->addLayout(column, 1);
    auto* buttons = new QVBoxLayout;
    FAdd[page] = new QPushButton(sheet);
    FAdd[page]->setObjectName(kAdd[page]);
    FDelete[page] = new QPushButton(sheet);
    FDelete[page]->setObjectName(kDelete[page]);
    FOk[page] = new QPushButton("OK", sheet);
    FOk[page]->setObjectName(kOk[page]);
    for (QPushButton* b : {FAdd[page], FDelete[page], FOk[page]}) {
      // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
      // one of them, such as OK.
      b->setAutoDefault(false);
      buttons->addWidget(b);
    }
    buttons->addStretch(1);
    FWordsLabels[page] = new QLabel(sheet);
    FWordsLabels[page]->setObjectName(kWords[page]);
    FCount[page] = new QLabel(sheet);
    FCount[page]->setObjectName(kCount[page]);
    buttons->addWidget(FWordsLabels[page]);
    buttons->addWidget(FCount[page]);
    row->addLayout(buttons);
    v->addLayout(row, 1);
    // The page is captured by value, because the loop variable is gone when the click comes.
    connect(FAdd[page], &QPushButton::clicked, this, [this, page] { AddClick(page); });
    connect(FDelete[page], &QPushButton::clicked, this, [this, page] { DeleteClick(page); });
    connect(FOk[page], &QPushButton::clicked, this, [this] { accept(); });
    connect(FLists[page], &QListWidget::itemClicked, this, [this, page] { ListClick(page); });
  }
  // Only the ignored words are sorted; the other two lists keep the dictionary's order, with new
  // entries at the end.
  FLists[0]->setSortingEnabled(true);
  // A view does not own its delegate, so the list is made its parent to free it.
  FLists[1]->setItemDelegate(new TPairDelegate(FLists[1]));
  connect(FEdits[0], &QLineEdit::textChanged, this, [this] { FieldChanged(0); });
  connect(FEdits[1], &QLineEdit::textChanged, this, [this] { FieldChanged(1); });
  connect(FEdits[2], &QLineEdit::textChanged, this, [this] { FieldChanged(1); });
  connect(FEdits[3], &QLineEdit::textChanged, this, [this] { FieldChanged(2); });
  // The pair fields are measured again when their page comes up, since the list on a hidden page
  // may not have its final width yet.
  connect(FTabs, &QTabWidget::currentChanged, this, [this](int Page) {
    if (Page == 1) SizePairFields();
  });
}

// The numbers are positions in kTexts, not language file keys: text(11) is the entry with key
// 8012, "Add". Moving a row of the table therefore changes captions here.
void TDicEdit::SetTexts() {
  auto text = [this](int I) { return QString::fromStdString(DialogText(FLanguages, kTexts[I])); };
  for (int page = 0; page < 3; ++page) {
    FTabs->setTabText(page, text(page));
    FAdd[page]->setText(text(11));
    FDelete[page]->setText(text(12));
    FWordsLabels[page]->setText(text(5));
  }
  FLabels[0]->setText(text(3));
  FLabels[1]->setText(text(4));
  FLabels[2]->setText(text(6));
  FLabels[3]->setText(text(7));
  FLabels[4]->setText(text(8));
  FLabels[5]->setText(text(9));
  FLabels[6]->setText(text(10));
}

// Readies the dialog for one dictionary and returns at once, as show() does not wait; the work
// ends in done. The preferences window is disabled meanwhile, so that two dialogs do not change
// the same settings.
void TDicEdit::ShowFor(QWidget* Prefs, const std::string& DicCustom, const QString& Caption) {
  FPrefs = Prefs;
  if (FPrefs) FPrefs->setEnabled(false);
  setWindowTitle(Caption);
  FTabs->setCurrentIndex(0);
  SetTexts();
  // May give no dictionary. The lists then stay empty, and FieldChanged keeps Add and Delete
  // disabled.
  FDictionary = FChecker.CustomDictionary(DicCustom);
  Fill();
  if (QWidget* w = parentWidget()) {
    // The size must be settled before the move, because the centring uses rect().
    adjustSize();
    move(w->frameGeometry().center() - rect().center());
  }
  show();
  raise();
}

void TDicEdit::Fill() {
  for (QLineEdit* e : FEdits) {
    // Without the block, each clear would run FieldChanged against lists still holding the
    // previous entries.
    e->blockSignals(true);
    e->clear();
    e->blockSignals(false);
  }
  for (int page = 0; page < 3; ++page) {
    FLists[page]->clear();
    FAdd[page]->setEnabled(false);
    FDelete[page]->setEnabled(false);
  }
  if (FDictionary) {
    for (const std::string& w : FDictionary->IgnoreWords()) FLists[0]->addItem(QString::fromStdString(w));
    for (const plat::TAutoCorrectPair& p : FDictionary->AutoCorrectPairs()) {
      const QString word = QString::fromStdString(p.Word), replacement = QString::fromStdString(p.Replacement);
      auto* item = new QListWidgetItem(PairText(word, replacement), FLists[1]);
      // The two halves are also kept apart under their own roles, for the delegate to draw and for
      // DeleteClick to remove without splitting the text.
      item->setData(kWordRole, word);
      item->setData(kReplacementRole, replacement);
    }
    for (const std::string& w : FDictionary->ExcludeWords()) FLists[2]->addItem(QString::fromStdString(w));
  }
  for (int page = 0; page < 3; ++page) UpdateCount(page);
}

void TDicEdit::UpdateCount(int Page) { FCount[Page]->setText(QString::number(FLists[Page]->count())); }

// Gives the key of what is typed, in the form of a list entry. A pair counts only when both fields
// are filled: "teh" with "the" gives "teh|the", while "teh" alone gives an empty string, which
// disables both buttons.
QString TDicEdit::FieldText(int Page) const {
  if (Page == 0) return FEdits[0]->text();
  if (Page == 2) return FEdits[3]->text();
  if (FEdits[1]->text().isEmpty() || FEdits[2]->text().isEmpty()) return QString();
  return PairText(FEdits[1]->text(), FEdits[2]->text());
}

// Sets the buttons by looking the typed text up in the list: a new text allows Add, a listed one
// allows Delete, an empty one neither. Both are never enabled together, which keeps duplicates out
// of the list.
void TDicEdit::FieldChanged(int Page) {
  const QString text = FieldText(Page);
  QListWidgetItem* entry = text.isEmpty() ? nullptr : FindEntry(FLists[Page], text);
  FAdd[Page]->setEnabled(FDictionary && !text.isEmpty() && !entry);
  FDelete[Page]->setEnabled(FDictionary && entry);
  // Selecting from code does not emit itemClicked, so this does not call ListClick and write back
  // into the field being typed in.
  if (entry) FLists[Page]->setCurrentItem(entry);
}

// Changes the dictionary first and the list only if that succeeded, so the two stay in step.
void TDicEdit::AddClick(int Page) {
  if (!FAdd[Page]->isEnabled() || !FDictionary) return;
  QListWidgetItem* item = nullptr;
  if (Page == 1) {
    const QString word = FEdits[1]->text(), replacement = FEdits[2]->text();
    if (!FDictionary->AddAutoCorrect(word.toStdString(), replacement.toStdString())) return;
    // Giving the list to the constructor already inserts the entry.
    item = new QListWidgetItem(PairText(word, replacement), FLists[1]);
    item->setData(kWordRole, word);
    item->setData(kReplacementRole, replacement);
  } else {
    const QString word = FieldText(Page);
    const bool added = Page == 0 ? FDictionary->AddIgnore(word.toStdString()) : FDictionary->AddExclude(word.toStdString());
    if (!added) return;
    item = new QListWidgetItem(word, FLists[Page]);
  }
  FLists[Page]->setCurrentItem(item);
  // The field's text did not change, so no signal comes; this call turns Add off and Delete on for
  // the entry now listed.
  FieldChanged(Page);
  UpdateCount(Page);
}

void TDicEdit::DeleteClick(int Page) {
  if (!FDelete[Page]->isEnabled() || !FDictionary) return;
  // The entry is found by the text in the fields, not by the selection, which may be on another
  // entry.
  QListWidgetItem* item = FindEntry(FLists[Page], FieldText(Page));
  if (!item) return;
  if (Page == 0) FDictionary->RemoveIgnore(item->text().toStdString());
  else if (Page == 2) FDictionary->RemoveExclude(item->text().toStdString());
  else
    FDictionary->RemoveAutoCorrect(item->data(kWordRole).toString().toStdString(),
                                   item->data(kReplacementRole).toString().toStdString());
  // Deleting the item also takes it out of the list. It must come after the dictionary calls,
  // which still read the item's text and roles.
  delete item;
  if (Page == 0) {
    // The list may have moved its selection to a neighbour. That word goes into the field, so
    // repeated clicks on Delete can work through the list.
    QListWidgetItem* current = FLists[0]->currentItem();
    FEdits[0]->setText(current && current->isSelected() ? current->text() : QString());
  } else if (Page == 1) {
    FEdits[1]->clear();
    FEdits[2]->clear();
  } else {
    FEdits[3]->clear();
  }
  FieldChanged(Page);
  UpdateCount(Page);
}

// Copies the clicked entry into the fields. Their textChanged signals then run FieldChanged, which
// finds the entry and enables Delete.
void TDicEdit::ListClick(int Page) {
  QListWidgetItem* item = FLists[Page]->currentItem();
  if (Page == 1) {
    if (!item) {
      FEdits[2]->clear();
      return;
    }
    // An entry is split at its first "|".
    const QString text = item->text();
    // For "teh|the" the bar is at 3: the first 3 characters give "teh", and the rest from position
    // 4 gives "the".
    const int bar = static_cast<int>(text.indexOf('|'));
    FEdits[1]->setText(text.left(bar));
    // Between the two setText calls FieldChanged sees the new word with the old replacement. This
    // second call settles it; if the replacement is the same, no signal comes, but the pair was
    // already right.
    FEdits[2]->setText(text.mid(bar + 1));
    return;
  }
  QLineEdit* field = Page == 0 ? FEdits[0] : FEdits[3];
  field->setText(item ? item->text() : QString());
}

// Keeps the fields over the delegate's columns. A list 300 wide gives two fields of 148, with 4
// pixels left between them, so the second starts near 152, where the replacement is drawn. The
// limit of 0 keeps a very narrow list from asking for a negative width.
void TDicEdit::SizePairFields() {
  const int half = FLists[1]->width() / 2;
  FEdits[1]->setFixedWidth(std::max(0, half - 2));
  FEdits[2]->setFixedWidth(std::max(0, half - 2));
}

void TDicEdit::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  SizePairFields();
}

bool TDicEdit::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // The filter is installed on the four edits only, so anything other than the first and the
      // last is a field of the pair page.
      const int page = Watched == FEdits[0] ? 0 : Watched == FEdits[3] ? 2 : 1;
      if (FAdd[page]->isEnabled()) AddClick(page);
      // Enter is swallowed even when Add is disabled, so it never reaches the edit or the dialog.
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

// OK, Escape and closing the window all end here, so each of them saves: additions and deletions
// went into the dictionary as they were made, and Cancel does not undo them.
void TDicEdit::done(int Result) {
  if (FDictionary && SaveDictionary) SaveDictionary(*FDictionary);
  // Lifts the block set by ShowFor. The pointer is then cleared, so a further call does not touch
  // a window that may be gone.
  if (FPrefs) FPrefs->setEnabled(true);
  FPrefs = nullptr;
  QDialog::done(Result);
}

}  // namespace qbx
