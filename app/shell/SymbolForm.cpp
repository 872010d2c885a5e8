// SymbolForm: the character map of Insert > Symbol....
#include "app/shell/SymbolForm.h"

#include <QAbstractTableModel>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTableView>
#include <QVBoxLayout>

#include "app/shell/Languages.h"

namespace qbx {

namespace {

// Lets the user pick a character from a grid of those a font can draw and passes it to a callback.
// FontCharacters scans the code points, and TSymbolModel keeps the result as one flat list that it
// lays out row by row. A new font, from the combo or from SetFontFamily, reloads the model, makes
// the first cell current again and refreshes the code label and the Insert button. The grid's
// current cell is the sole record of the choice: Selected, SelectionChanged and InsertClick all
// read it.
constexpr int kGridColumns = 16;
constexpr int kGridPointSize = 14;

// The cast to char16_t keeps the whole value only up to U+FFFF, which holds for the loops in
// FontCharacters. Spaces and format characters are refused because their cells would look empty.
bool Printable(char32_t Code) {
  if (Code >= 0xD800 && Code <= 0xDFFF) return false;  // surrogate halves
  const QChar c(static_cast<char16_t>(Code));
  return c.isPrint() && !c.isSpace() && c.category() != QChar::Other_Format;
}

}  // namespace

std::vector<char32_t> FontCharacters(const QFont& Font) {
  const QRawFont raw = QRawFont::fromFont(Font);
  std::vector<char32_t> out;
  // Starting at 0x21 skips the space and the control codes below it; ending at 0xFFFD leaves out
  // U+FFFE and U+FFFF, which are not characters.
  for (char32_t code = 0x21; code <= 0xFFFD; ++code)
    if (Printable(code) && (!raw.isValid() || raw.supportsCharacter(static_cast<uint>(code)))) out.push_back(code);
  // A valid font may support none of these characters; the second pass then lists them without
  // asking the font, so the grid is not left empty.
  if (out.empty())
    for (char32_t code = 0x21; code <= 0xFFFD; ++code)
      if (Printable(code)) out.push_back(code);
  return out;
}

// The grid's characters, kGridColumns to a row, each shown in the font.
class TSymbolModel : public QAbstractTableModel {
public:
  explicit TSymbolModel(QObject* Parent) : QAbstractTableModel(Parent) {}

  // The row count changes with the font, so the change is wrapped in a model reset. A reset clears
  // the view's current cell without a currentChanged signal, which is why callers choose a cell
  // and call SelectionChanged themselves.
  void SetFont(const QFont& Font) {
    beginResetModel();
    FFont = Font;
    FFont.setPointSize(kGridPointSize);
    FCodes = FontCharacters(Font);
    endResetModel();
  }
  const std::vector<char32_t>& Codes() const { return FCodes; }
  // The character of a cell; 0 for an empty cell of the last row.
  char32_t CodeAt(const QModelIndex& I) const {
    // Row 2, column 3 gives 2 * 16 + 3 = 35. An invalid index has row and column -1 and wraps to a
    // huge unsigned number, but isValid is tested before it is used.
    const size_t n = static_cast<size_t>(I.row()) * kGridColumns + static_cast<size_t>(I.column());
    return I.isValid() && n < FCodes.size() ? FCodes[n] : 0;
  }

  int rowCount(const QModelIndex& Parent) const override {
    // Rounds up so that a partly filled last row counts: 33 characters give (33 + 15) / 16 = 3
    // rows. A valid parent is a cell, and cells of a table have no children.
    return Parent.isValid() ? 0 : static_cast<int>((FCodes.size() + kGridColumns - 1) / kGridColumns);
  }
  int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : kGridColumns; }
  QVariant data(const QModelIndex& I, int Role) const override {
    const char32_t code = CodeAt(I);
    if (code == 0) return QVariant();
    switch (Role) {
      case Qt::DisplayRole: return QString(QChar(static_cast<char16_t>(code)));
      case Qt::FontRole: return FFont;
      case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
      // Four hex digits padded with zeros: 0xE9 becomes "U+00E9".
      case Qt::ToolTipRole: return QString("U+%1").arg(static_cast<uint>(code), 4, 16, QChar('0')).toUpper();
      default: return QVariant();
    }
  }
  Qt::ItemFlags flags(const QModelIndex& I) const override {
    // The blank cells after the last character can be neither enabled nor selected.
    return CodeAt(I) ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

private:
  QFont FFont;
  std::vector<char32_t> FCodes;
};

TInsertSymbolForm::TInsertSymbolForm(const TLanguages& Languages, QWidget* Parent)
    : QDialog(Parent), FLanguages(Languages) {
  setObjectName("InsertSymbolForm");
  setModal(true);
  FFontLabel = new QLabel(this);
  FFontCombo = new QFontComboBox(this);
  FFontCombo->setObjectName("FontCombo");
  FFontLabel->setBuddy(FFontCombo);
  FModel = new TSymbolModel(this);
  FGrid = new QTableView(this);
  FGrid->setObjectName("CharGrid");
  FGrid->setModel(FModel);
  FGrid->horizontalHeader()->hide();
  FGrid->verticalHeader()->hide();
  FGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FGrid->horizontalHeader()->setDefaultSectionSize(30);
  FGrid->verticalHeader()->setDefaultSectionSize(30);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setMinimumSize(30 * kGridColumns + 24, 30 * 8 + 4);
  FCodeLabel = new QLabel(this);
  FCodeLabel->setObjectName("CodeLabel");
  FInsertButton = new QPushButton(this);
  FInsertButton->setObjectName("InsertButton");
  FInsertButton->setDefault(true);
  FCloseButton = new QPushButton(this);
  FCloseButton->setObjectName("CloseButton");
  // The explicit SelectionChanged covers an empty model, where no cell becomes current and no
  // signal would clear the label.
  connect(FFontCombo, &QFontComboBox::currentFontChanged, this, [this](const QFont& Font) {
    FModel->SetFont(Font);
    if (!FModel->Codes().empty()) FGrid->setCurrentIndex(FModel->index(0, 0));
    SelectionChanged();
  });
  // The selection model is created by setModel, so this connection has to come after it and would
  // be lost if another model were set.
  connect(FGrid->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { SelectionChanged(); });
  connect(FGrid, &QTableView::doubleClicked, this, [this] { InsertClick(); });
  connect(FInsertButton, &QPushButton::clicked, this, &TInsertSymbolForm::InsertClick);
  connect(FCloseButton, &QPushButton::clicked, this, &QDialog::reject);
  auto* top = new QHBoxLayout;
  top->addWidget(FFontLabel);
  top->addWidget(FFontCombo, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FCodeLabel, 1);
  bottom->addWidget(FInsertButton);
  bottom->addWidget(FCloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(FGrid, 1);
  layout->addLayout(bottom);
  // The connection above reports later changes of the combo, so its starting font is loaded by
  // hand.
  FModel->SetFont(FFontCombo->currentFont());
  SetTexts();
}

TInsertSymbolForm::~TInsertSymbolForm() = default;

void TInsertSymbolForm::SetTexts() {
  // In the editor actions' language; no language file gives them.
  static constexpr TBuiltInText kTexts[] = {
      {0, "Symbol", "Символ"},
      {0, "&Font:", "&Шрифт:"},
      {0, "Insert", "Вставить"},
      {0, "Close", "Закрыть"},
  };
  auto t = [this](size_t I) { return QString::fromStdString(ActionDialogText(FLanguages, kTexts[I])); };
  setWindowTitle(t(0));
  FFontLabel->setText(t(1));
  FInsertButton->setText(t(2));
  FCloseButton->setText(t(3));
}

void TInsertSymbolForm::showEvent(QShowEvent* Event) {
  SetTexts();
  FGrid->setFocus();
  QDialog::showEvent(Event);
}

void TInsertSymbolForm::SetFontFamily(const QString& Family) {
  {
    // Keeps the combo's signal from loading the font a second time. The steps below run even when
    // the family is already the current one and the combo would have sent no signal.
    const QSignalBlocker quiet(FFontCombo);
    FFontCombo->setCurrentFont(QFont(Family));
  }
  FModel->SetFont(FFontCombo->currentFont());
  if (!FModel->Codes().empty()) FGrid->setCurrentIndex(FModel->index(0, 0));
  SelectionChanged();
}

QString TInsertSymbolForm::FontFamily() const { return FFontCombo->currentFont().family(); }

// Turns a list position back into a cell, the reverse of CodeAt: position 35 is row 2, column 3.
// When the code is not found, the current cell stays as it was.
bool TInsertSymbolForm::SelectCharacter(char32_t Code) {
  const std::vector<char32_t>& codes = FModel->Codes();
  for (size_t n = 0; n < codes.size(); ++n)
    if (codes[n] == Code) {
      FGrid->setCurrentIndex(FModel->index(static_cast<int>(n / kGridColumns), static_cast<int>(n % kGridColumns)));
      return true;
    }
  return false;
}

QString TInsertSymbolForm::Selected() const {
  const char32_t code = FModel->CodeAt(FGrid->currentIndex());
  return code ? QString(QChar(static_cast<char16_t>(code))) : QString();
}

void TInsertSymbolForm::SelectionChanged() {
  const char32_t code = FModel->CodeAt(FGrid->currentIndex());
  FCodeLabel->setText(code ? QString("U+%1").arg(static_cast<uint>(code), 4, 16, QChar('0')).toUpper() : QString());
  FInsertButton->setEnabled(code != 0);
}

// Does nothing when no character is chosen or no callback is set. The dialog stays open, so the
// user can insert again.
void TInsertSymbolForm::InsertClick() {
  const QString c = Selected();
  if (!c.isEmpty() && OnInsert) OnInsert(c, FontFamily());
}

}  // namespace qbx
