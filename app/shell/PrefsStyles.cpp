// PrefsStyles: the Styles page's rows, fields and their writes into the
// user styles.
#include "app/shell/PrefsStyles.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/editing/NoteColors.h"

namespace qbx {
namespace {

// Edits ten user styles in place through one shared set of fields. ShowStyle copies the chosen
// style into the fields while FLoading is set, and each later edit goes through SetCurrStyle,
// which rewrites the whole style from the fields and redraws its row. CurStyleIndex ties the
// fields to a row, so it must name the style whose values they hold. The two colours have no field
// of their own: they live in StyleFontColor and StyleBkColor, which must be set before
// SetCurrStyle is called.
constexpr int kSizes[] = {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

}  // namespace

// Text such as "12a", an empty field or a number too large for an int all give 0. A minus sign is
// accepted, so "-3" gives -3 and callers test for more than 0.
int32_t NumberInField(const QString& Text) {
  bool ok = false;
  const int32_t n = Text.trimmed().toInt(&ok);
  return ok ? n : 0;
}

bool FontSizeKey(const QKeyEvent& Event) {
  switch (Event.key()) {
    case Qt::Key_Backspace: case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Delete:
      return true;
    default: break;
  }
  // Any other key must produce exactly one ASCII digit; keys without text and control characters
  // are refused.
  const QString t = Event.text();
  return t.size() == 1 && t[0] >= '0' && t[0] <= '9';
}

TStylesPage::TStylesPage(std::array<TUserStyle, 10>& Styles, const std::string& EditorFontName, QWidget* Parent)
    : QWidget(Parent), FStyles(Styles), FEditorFontName(EditorFontName) {
  setObjectName("StylesPage");
  auto* layout = new QVBoxLayout(this);
  auto* rows = new QGridLayout;
  for (int n = 1; n <= 10; ++n) {
    const size_t i = static_cast<size_t>(n - 1);
    // The ten buttons share this page as parent, which makes them exclusive: checking one unchecks
    // the previous one.
    FRadio[i] = new QRadioButton(this);
    FRadio[i]->setObjectName(QString("SpTBXRadioButton%1").arg(n));
    auto* panel = new QFrame(this);
    panel->setObjectName(QString("SpTBXPanel%1").arg(n));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QHBoxLayout(panel);
    inner->setContentsMargins(4, 2, 4, 2);
    FLabel[i] = new QLabel(panel);
    FLabel[i]->setObjectName(QString("StyleLabel%1").arg(n));
    FLabel[i]->setMinimumHeight(18);
    inner->addWidget(FLabel[i], 1);
    FPanel[i] = panel;
    panel->installEventFilter(this);
    FLabel[i]->installEventFilter(this);
    rows->addWidget(FRadio[i], n - 1, 0);
    rows->addWidget(panel, n - 1, 1);
    // clicked comes from the user or from click(), not from setChecked, so ShowStyle can check the
    // button without calling itself again.
    connect(FRadio[i], &QRadioButton::clicked, this, [this, n] { ShowStyle(n); });
  }
  rows->setColumnStretch(1, 1);
  layout->addLayout(rows);

  auto* fields = new QGridLayout;
  FNameLabel = new QLabel(this);
  FNameLabel->setObjectName("SpTBXLabel6");
  FName = new QLineEdit(this);
  FName->setObjectName("SpTBXEdit2");
  FName->setMaxLength(50);
  FFontLabel = new QLabel(this);
  FFontLabel->setObjectName("SpTBXLabel8");
  FFont = new QComboBox(this);
  FFont->setObjectName("SpTBXFontComboBox2");
  // Entry 0 leaves the font as it is; the installed fonts follow.
  FFont->addItem("none");
  QFont special = FFont->font();
  special.setBold(true);
  FFont->setItemData(0, special, Qt::FontRole);
  FFont->setItemData(0, QColor(Qt::blue), Qt::ForegroundRole);
  // The families must come after entry 0, because loading and storing both treat index 0 as the
  // style's "-".
  FFont->addItems(QFontDatabase::families());
  FStyleLabel = new QLabel(this);
  FStyleLabel->setObjectName("SpTBXLabel7");
  FSize = new QComboBox(this);
  FSize->setObjectName("SpTBXComboBox7");
  FSize->setEditable(true);
  // Sizes typed by hand are used but do not join the list.
  FSize->setInsertPolicy(QComboBox::NoInsert);
  for (int s : kSizes) FSize->addItem(QString::number(s));
  FSize->lineEdit()->setMaxLength(3);
  FSize->lineEdit()->installEventFilter(this);
  auto* tools = new QHBoxLayout;
  tools->addWidget(FSize);
  const char* toggleNames[] = {"SpTBXItem2", "SpTBXItem3", "SpTBXItem4", "SpTBXItem5"};
  const char* toggleMarks[] = {"B", "I", "U", "S"};
  for (size_t t = 0; t < 4; ++t) {
    FToggle[t] = new QToolButton(this);
    FToggle[t]->setObjectName(toggleNames[t]);
    FToggle[t]->setCheckable(true);
    FToggle[t]->setText(toggleMarks[t]);
    QFont f = FToggle[t]->font();
    f.setBold(t == 0);
    f.setItalic(t == 1);
    f.setUnderline(t == 2);
    f.setStrikeOut(t == 3);
    FToggle[t]->setFont(f);
    connect(FToggle[t], &QToolButton::clicked, this, [this] { SetCurrStyle(CurStyleIndex); });
    tools->addWidget(FToggle[t]);
  }
  FTextColor = new QToolButton(this);
  FTextColor->setObjectName("TBXSubmenuItem7");
  FTextColor->setProperty("Tag", 12);
  FBackColor = new QToolButton(this);
  FBackColor->setObjectName("TBXSubmenuItem8");
  FBackColor->setProperty("Tag", 13);
  for (QToolButton* b : {FTextColor, FBackColor}) {
    b->setPopupMode(QToolButton::InstantPopup);
    b->setIconSize(QSize(16, 16));
    tools->addWidget(b);
  }
  tools->addStretch(1);
  fields->addWidget(FNameLabel, 0, 0);
  fields->addWidget(FName, 0, 1);
  fields->addWidget(FFontLabel, 1, 0);
  fields->addWidget(FFont, 1, 1);
  fields->addWidget(FStyleLabel, 2, 0);
  fields->addLayout(tools, 2, 1);
  fields->setColumnStretch(1, 1);
  layout->addLayout(fields);
  layout->addStretch(1);

  // Connected only after the lists are filled, since adding the first font already changes the
  // current index. The name and font signals also fire when code sets the fields, which is why
  // SetCurrStyle checks FLoading.
  connect(FName, &QLineEdit::textChanged, this, [this] { SetCurrStyle(CurStyleIndex); });
  connect(FFont, &QComboBox::currentIndexChanged, this, [this] { SetCurrStyle(CurStyleIndex); });
  connect(FSize, &QComboBox::activated, this, [this] { SpTBXComboBox7Exit(); });

  // ShowStyle loads fields but draws no preview, so the rows need this pass of their own.
  FillPreviews();
  ShowStyle(1);
}

void TStylesPage::SetTexts(const QString& DoNotChange, const std::array<QString, 4>& Toggles,
                           const QString& TextColorHint, const QString& BackColorHint) {
  {
    // The earlier value is put back instead of false, so a load already under way stays guarded.
    const bool loading = FLoading;
    FLoading = true;
    FFont->setItemText(0, DoNotChange);
    FLoading = loading;
  }
  for (size_t t = 0; t < 4; ++t) FToggle[t]->setToolTip(Toggles[t]);
  FTextColor->setToolTip(TextColorHint);
  FBackColor->setToolTip(BackColorHint);
}

void TStylesPage::SetLabels(const QString& Name, const QString& Font, const QString& StyleAndColors) {
  FNameLabel->setText(Name);
  FFontLabel->setText(Font);
  FStyleLabel->setText(StyleAndColors);
}

void TStylesPage::FillPreviews() {
  for (int n = 1; n <= 10; ++n) ShowPreview(n);
}

void TStylesPage::ShowPreview(int N) {
  const TUserStyle& s = FStyles[static_cast<size_t>(N - 1)];
  QLabel* label = FLabel[static_cast<size_t>(N - 1)];
  label->setText(QString::fromStdString(s.Name));
  QFont f(QString::fromStdString(s.Font == "-" ? FEditorFontName : s.Font));
  // Qt takes only point sizes above 0; for other values the font keeps its default size.
  if (s.Size > 0) f.setPointSize(s.Size);
  // Style is a bit set: 1 bold, 2 italic, 4 underline, 8 strike-out. A value of 5 shows bold and
  // underlined.
  f.setBold(s.Style & 1);
  f.setItalic(s.Style & 2);
  f.setUnderline(s.Style & 4);
  f.setStrikeOut(s.Style & 8);
  label->setFont(f);
  QPalette pal = label->palette();
  const QColor text = ResolveColor(s.Color, pal);
  if (text.isValid()) pal.setColor(QPalette::WindowText, text);
  const QColor back = ResolveColor(s.BgColor, pal);
  // Without a valid background colour the label paints none, and the panel shows through.
  label->setAutoFillBackground(back.isValid());
  if (back.isValid()) pal.setColor(QPalette::Window, back);
  label->setPalette(pal);
}

void TStylesPage::ShowStyle(int N) {
  if (N < 1 || N > 10) return;
  CurStyleIndex = static_cast<uint8_t>(N);
  // Without this flag, setting the name would at once store the previous style's font, size and
  // toggles into style N.
  FLoading = true;
  const TUserStyle& s = FStyles[static_cast<size_t>(N - 1)];
  FRadio[static_cast<size_t>(N - 1)]->setChecked(true);
  FName->setText(QString::fromStdString(s.Name));
  int font = 0;
  if (s.Font != "-") {
    // A font this system lacks joins the list, so that storing the style
    // keeps its name.
    font = FFont->findText(QString::fromStdString(s.Font));
    // findText gives -1 for a missing font. The appended entry is last, at count - 1, and is found
    // there the next time.
    if (font < 0) {
      FFont->addItem(QString::fromStdString(s.Font));
      font = FFont->count() - 1;
    }
  }
  FFont->setCurrentIndex(font);
  FSize->setEditText(QString::number(s.Size));
  StyleFontColor = s.Color;
  StyleBkColor = s.BgColor;
  RepaintColorButtons();
  for (size_t t = 0; t < 4; ++t) FToggle[t]->setChecked(s.Style & (1 << t));
  FLoading = false;
}

// All fields are stored, not just the changed one, so N should be the style they were loaded from.
void TStylesPage::SetCurrStyle(int N) {
  if (FLoading || N < 1 || N > 10) return;
  TUserStyle& s = FStyles[static_cast<size_t>(N - 1)];
  s.Name = FName->text().toStdString();
  // Entry 0 and no entry leave the font unchanged; every installed font,
  // the first one too, can be stored.
  s.Font = FFont->currentIndex() <= 0 ? "-" : FFont->currentText().toStdString();
  const int32_t size = NumberInField(FSize->currentText());
  // An empty or zero size is stored as 8, but the field's text is left alone here, so the user can
  // clear it and go on typing.
  s.Size = size > 0 ? size : 8;
  s.Color = StyleFontColor;
  s.BgColor = StyleBkColor;
  int32_t bits = 0;
  for (size_t t = 0; t < 4; ++t)
    if (FToggle[t]->isChecked()) bits |= 1 << t;
  // Toggle t gives bit 1 << t, matching ShowPreview: bold and strike-out together give 1 + 8 = 9.
  s.Style = bits;
  ShowPreview(N);
  RepaintColorButtons();
}

void TStylesPage::SpTBXComboBox7Exit() {
  // The text is corrected before storing, so field and style agree afterwards.
  if (NumberInField(FSize->currentText()) <= 0) FSize->setEditText("8");
  SetCurrStyle(CurStyleIndex);
}

void TStylesPage::RepaintColorButtons() {
  for (QToolButton* b : {FTextColor, FBackColor}) {
    const int32_t c = b == FTextColor ? StyleFontColor : StyleBkColor;
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    const QColor color = ResolveColor(c, palette());
    // A disabled button or an unresolved colour gets a fully transparent icon. Otherwise the
    // swatch is a 10 by 10 square, 16 less a 3 pixel margin on both sides.
    if (b->isEnabled() && color.isValid()) {
      // The painter ends with this block, before the pixmap is copied into the icon.
      QPainter p(&pm);
      p.fillRect(QRect(0, 0, 16, 16).adjusted(3, 3, -3, -3), color);
    }
    b->setIcon(QIcon(pm));
  }
}

bool TStylesPage::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == FSize->lineEdit()) {
    if (Event->type() == QEvent::KeyPress) {
      auto* key = static_cast<QKeyEvent*>(Event);
      // Returning true swallows the key, so a refused one reaches neither the field nor the
      // dialog.
      if (!FontSizeKey(*key)) return true;
      if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        SpTBXComboBox7Exit();
        // Enter stops here after storing; passed on, it could press the dialog's default button.
        return true;
      }
    } else if (Event->type() == QEvent::FocusOut || Event->type() == QEvent::MouseButtonPress) {
      // Leaving the field or pressing the mouse in it also stores a typed size, as typing alone
      // sends no signal connected here.
      SpTBXComboBox7Exit();
    }
    // The line edit still handles the event itself, so accepted keys, focus changes and caret
    // placement work as usual.
    return false;
  }
  if (Event->type() == QEvent::MouseButtonPress) {
    // A click on a row's panel or preview clicks the row's radio button.
    for (size_t i = 0; i < 10; ++i) {
      if (Watched == FPanel[i] || Watched == FLabel[i]) {
        // click() is used because it emits clicked, which runs ShowStyle; setChecked would only
        // move the mark.
        FRadio[i]->click();
        return true;
      }
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace qbx
