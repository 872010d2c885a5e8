// Prefs: the Preferences dialog's pages, their controls bound to the
// settings, the showing and close steps and the texts.
#include "app/shell/Prefs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>

#include "app/editing/NoteColors.h"
#include "app/shell/About.h"
#include "app/shell/HotKeyEdit.h"
#include "app/shell/Languages.h"
#include "app/shell/Main.h"
#include "app/shell/PrefsStyles.h"
#include "app/shell/PrefsTexts.h"

namespace qbx {
namespace {

// Runs the Preferences dialog on the live settings and reaches the rest of the program through the
// optional functions in FHooks. Many controls write their setting at once; others, such as the
// browser rows, the paths and the proxy fields, are collected by ApplySettings when the dialog
// closes. The constructor builds the pages, FormShow refreshes them once for a showing, and done
// leads to FormClose, which applies, saves and then may start the update check. Esc takes that
// same way, so closing keeps the changes too.
constexpr int kMinWidth = 500, kMaxWidth = 1200, kMinHeight = 400;
// Only the sizes offered in the list; the boxes are editable and take others.
constexpr int kFontSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
constexpr const char* kErrorInDictionary = "Error in dictionary file!";

// The pages in their order, with their text keys.
constexpr int32_t kPageKeys[] = {3002, 3005, 3006, 3003, 3004, 3007};

// The object names and texts of one browser row. One index addresses kBrowsers, BrowserShows and
// BrowserDirs together, so the three have to keep the same order.
struct TBrowser {
  const char* CheckName;
  const char* Caption;
  const char* Program;
  const char* PathName;
  const char* ButtonName;
};
// Browser ids 1 to 9 (the "..." buttons' Tags) in order.
constexpr TBrowser kBrowsers[9] = {
    {"TBXCheckBox10", "Internet Explorer", "iexplore.exe", "SpTBXEdit7", "TBXButton3"},
    {"TBXCheckBox11", "Opera", "opera.exe", "SpTBXEdit11", "TBXButton4"},
    {"TBXCheckBox12", "Netscape Navigator", "navigator.exe", "SpTBXEdit12", "TBXButton5"},
    {"TBXCheckBox13", "Safari", "safari.exe", "SpTBXEdit13", "TBXButton6"},
    {"TBXCheckBox14", "Mozilla Firefox", "firefox.exe", "SpTBXEdit14", "TBXButton7"},
    {"TBXCheckBox16", "NetCaptor", "NetCaptor.exe", "SpTBXEdit8", "TBXButton9"},
    {"TBXCheckBox17", "Maxthon", "Maxthon.exe", "SpTBXEdit9", "TBXButton10"},
    {"SpTBXCheckBox13", "Avant", "Avant.exe", "SpTBXEdit10", "SpTBXButton1"},
    {"SpTBXCheckBox19", "Google Chrome", "Chrome.exe", "SpTBXEdit15", "SpTBXButton3"},
};

// Pointers into S in the order of the rows, so loops can read and write the flags by index. The
// tenth, ShowEdge, has no partner in kBrowsers or BrowserDirs.
std::array<bool*, 10> BrowserShows(TSettings& S) {
  return {&S.ShowIE,        &S.ShowOpera,   &S.ShowNetscape, &S.ShowSafari, &S.ShowFirefox,
          &S.ShowNetCaptor, &S.ShowMaxthon, &S.ShowAvant,    &S.ShowChrome, &S.ShowEdge};
}
// Entry i belongs to kBrowsers[i] and to the button with Tag i + 1: Chrome is entry 8 with Tag 9.
std::array<std::string*, 9> BrowserDirs(TSettings& S) {
  return {&S.DirIE,        &S.DirOpera,   &S.DirNetscape, &S.DirSafari, &S.DirFirefox,
          &S.DirNetCaptor, &S.DirMaxthon, &S.DirAvant,    &S.DirChrome};
}

// The eleven spelling options by Tag (1 to 11).
std::array<bool*, 11> SpellOptions(TSettings& S) {
  // Tag t is entry t - 1, so Tag 3 reaches IgnoreUpcase. A setting put in the middle would shift
  // the meaning of the boxes after it.
  return {&S.LiveSpelling,   &S.LiveCorrect, &S.IgnoreUpcase, &S.IgnoreNumbers,  &S.IgnoreMarkup, &S.IgnoreInternet,
          &S.IgnoreQuoted,   &S.IgnoreAbbrev, &S.SuggestMain, &S.PromptRepeated, &S.CorrectDual};
}

// In the order of the boxes BackupCheckBox2 to BackupCheckBox6: entry i belongs to the box
// numbered i + 2.
std::array<bool*, 5> BackupEvents(TSettings& S) {
  return {&S.BackupOnOpen, &S.BackupOnClose, &S.BackupOnLock, &S.BackupOnExit, &S.BackupOnMinimize};
}

QComboBox* SizeCombo(QWidget* Parent, const char* Name) {
  auto* c = new QComboBox(Parent);
  c->setObjectName(Name);
  c->setEditable(true);
  // Without this, Enter in the editable box would add the typed number to the list.
  c->setInsertPolicy(QComboBox::NoInsert);
  for (int s : kFontSizes) c->addItem(QString::number(s));
  // Three characters keep a typed size at 999 or below.
  c->lineEdit()->setMaxLength(3);
  return c;
}

// Sets no text: Localize finds the label by this object name, so the name has to match the one in
// kPrefsTexts.
QLabel* Label(QWidget* Parent, const char* Name) {
  auto* l = new QLabel(Parent);
  l->setObjectName(Name);
  return l;
}

// Check boxes, radio buttons and push buttons are all QAbstractButton, so one branch serves them.
// A widget that is neither button nor label is left as it is.
void SetControlText(QWidget* W, const QString& Text) {
  if (auto* b = qobject_cast<QAbstractButton*>(W)) b->setText(Text);
  else if (auto* l = qobject_cast<QLabel*>(W)) l->setText(Text);
}

}  // namespace

// The pages come first, because LoadControls and FillDictionaries reach into controls of several
// pages. Texts are not set here; they come with the first showing.
TPrefsForm::TPrefsForm(TSettings& Settings, TSettingsStore& Store, TLanguages& Languages, TPrefsHooks Hooks,
                       QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint),
      FSettings(Settings),
      FStore(Store),
      FLanguages(Languages),
      FHooks(std::move(Hooks)) {
  setObjectName("TPrefsForm");
  setModal(true);
  setMinimumSize(kMinWidth, kMinHeight);
  setMaximumWidth(kMaxWidth);
  auto* layout = new QVBoxLayout(this);
  FPages = new QTabWidget(this);
  FPages->setObjectName("SpTBXTabControl1");
  layout->addWidget(FPages, 1);
  // The tabs have to be added in the order of kPageKeys, from which Localize takes their captions
  // by index.
  FPages->addTab(Scrolled(BuildGeneral()), QString());
  FPages->addTab(Scrolled(BuildInterface()), QString());
  FPages->addTab(Scrolled(BuildSpellcheck()), QString());
  FPages->addTab(Scrolled(BuildSecurity()), QString());
  FPages->addTab(Scrolled(BuildInternet()), QString());
  FStyles = new TStylesPage(FSettings.UserStyles, FSettings.EditorFontName, this);
  FPages->addTab(Scrolled(FStyles), QString());
  if (FHooks.AttachColorMenu) {
    FHooks.AttachColorMenu(FStyles->TextColorButton(), 12);
    FHooks.AttachColorMenu(FStyles->BackColorButton(), 13);
  }
  connect(FPages, &QTabWidget::currentChanged, this, [this] { FPages->updateGeometry(); });
  FApply = new QPushButton(this);
  FApply->setObjectName("ApplyButton");
  FApply->setDefault(false);
  // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a field would then
  // press Apply and close the dialog.
  FApply->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(FApply);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  // There is no apply step of its own here: accept leads to done, and done to FormClose, which
  // collects and saves.
  connect(FApply, &QPushButton::clicked, this, &QDialog::accept);

  // The size: the stored one where it lies within the limits.
  int w = 600, h = 600;
  // The limits themselves do not count as within: a stored width of 500 or 1200 gives 600, while
  // 501 is used. The height has a lower limit only.
  if (FSettings.ConfigWindowSizeX > kMinWidth && FSettings.ConfigWindowSizeX < kMaxWidth) w = FSettings.ConfigWindowSizeX;
  if (FSettings.ConfigWindowSizeY > kMinHeight) h = FSettings.ConfigWindowSizeY;
  resize(w, h);
  // Entry 9 is the Edge row, offered from Windows 10 on. BrowserGroupChange makes the same test
  // whenever it enables the rows.
  if (FHooks.WinMajorVersion < 10) FBrowser[9]->setEnabled(false);
  LoadControls();
  FillDictionaries();
  FPages->setCurrentIndex(0);
}

TPrefsForm::~TPrefsForm() = default;

// Makes a page scrollable; the scroll area takes ownership of it. FScrolls records the area so
// that resizeEvent and eventFilter can reach it later.
QScrollArea* TPrefsForm::Scrolled(QWidget* Page) {
  auto* area = new QScrollArea(this);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setWidget(Page);
  // The filter sits on the viewport because that is where the area receives its wheel events.
  area->viewport()->installEventFilter(this);
  FScrolls.push_back(area);
  return area;
}

// Ties a box to a setting for the box's whole life. The handler keeps a reference, so Setting has
// to be a lasting object, such as a member of FSettings, and never a local.
QCheckBox* TPrefsForm::Check(QWidget* Parent, const char* Name, bool& Setting) {
  auto* box = new QCheckBox(Parent);
  box->setObjectName(Name);
  // Set before connecting, so that loading the value does not write it back.
  box->setChecked(Setting);
  connect(box, &QCheckBox::toggled, this, [&Setting](bool On) { Setting = On; });
  return box;
}

// The Tag links the button to its color: RepaintColorButtons picks the setting by it, and the
// color menu hook receives it.
QToolButton* TPrefsForm::ColorButton(QWidget* Parent, int Tag) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(QString("ColorButton%1").arg(Tag));
  b->setProperty("Tag", Tag);
  b->setPopupMode(QToolButton::InstantPopup);
  b->setIconSize(QSize(32, 16));
  b->setMinimumWidth(48);
  if (FHooks.AttachColorMenu) FHooks.AttachColorMenu(b, Tag);
  FColorButtons.push_back(b);
  return b;
}

// Draws the icons anew from the settings. Nothing here watches the colors, so this has to be
// called after one changes.
void TPrefsForm::RepaintColorButtons() {
  const TSettings& s = FSettings;
  for (QToolButton* b : FColorButtons) {
    int32_t c = clNone;
    switch (b->property("Tag").toInt()) {
      case 5: c = s.TreeColor; break;
      case 6: c = s.EditorDefColor; break;
      case 7: c = s.TreeFontColor; break;
      case 8: c = s.TreeTrackColor; break;
      case 9: c = s.TreeSelColor; break;
      case 10: c = s.TreeSelFntColor; break;
      case 18: c = s.DefTextColor; break;
      default: break;
    }
    QPixmap pm(32, 16);
    pm.fill(Qt::transparent);
    // Turns the stored number into a real color with the help of the palette. An invalid result
    // leaves the icon fully transparent, without fill or frame.
    const QColor color = ResolveColor(c, palette());
    if (color.isValid()) {
      QPainter p(&pm);
      p.fillRect(pm.rect().adjusted(3, 3, -3, -3), color);
      p.setPen(palette().color(QPalette::WindowText));
      // A pen one pixel wide draws one pixel past the rectangle's width and height, hence -4 here
      // against -3 for the fill. Both cover the same 26 by 10 pixels of the 32 by 16 icon.
      p.drawRect(pm.rect().adjusted(3, 3, -4, -4));
    }
    b->setIcon(QIcon(pm));
  }
  FStyles->RepaintColorButtons();
}

// The variable row counts the grid lines: a label and its control share one value, and the second
// of them moves it on. The double click and unit boxes get empty entries here, which Localize
// names.
QWidget* TPrefsForm::BuildGeneral() {
  TSettings& s = FSettings;
  auto* page = new QWidget;
  page->setObjectName("GeneralPage");
  auto* grid = new QGridLayout(page);
  int row = 0;
  FLanguage = new QComboBox(page);
  FLanguage->setObjectName("TBXComboBoxItem2");
  grid->addWidget(Label(page, "TBXLabel14"), row, 0);
  grid->addWidget(FLanguage, row++, 1);
  auto line = [&](QWidget* W) { grid->addWidget(W, row++, 0, 1, 2); };
  line(Check(page, "TBXCheckBox1", s.MinimizeTray));
  line(Check(page, "TBXCheckBox2", s.CloseTray));
  FNewVersion = Check(page, "TBXCheckBox4", s.CheckNewVersion);
  // A second handler beside the one from Check. Any toggle counts, even one that is taken back,
  // and FormClose then starts the update check.
  connect(FNewVersion, &QCheckBox::toggled, this, [this] { ChkNewVersChanged = true; });
  line(FNewVersion);
  QCheckBox* hide = Check(page, "SpTBXCheckBox23", s.HideInstruments);
  // Qt calls handlers in the order they were connected, so Check's handler has already stored the
  // new value when this hook runs.
  connect(hide, &QCheckBox::toggled, this, [this] {
    if (FHooks.SetHideWhenInactive) FHooks.SetHideWhenInactive();
  });
  line(hide);
  FUseHotkey = Check(page, "TBXCheckBox6", s.UseHotkey);
  FHotKey = new THotKeyEdit(s.HotKey, s.HotKeyShift, page);
  // A function instead of a text, so the prompt comes in the language in force when it is asked
  // for.
  FHotKey->PressText = [this] { return FLanguages.Text(TxtPressSomeKeys); };
  // The signal comes only with a change; LoadControls sets the state for the beginning.
  connect(FUseHotkey, &QCheckBox::toggled, FHotKey, &QWidget::setEnabled);
  grid->addWidget(FUseHotkey, row, 0);
  grid->addWidget(FHotKey, row++, 1);
  line(Check(page, "TBXCheckBox15", s.RowSelect));
  line(Check(page, "TBXCheckBox18", s.InsDelEnter));
  line(Check(page, "SpTBXCheckBox14", s.RenameNew));
  line(Check(page, "SpTBXCheckBox18", s.DragDrop));
  FDoubleClick = new QComboBox(page);
  FDoubleClick->setObjectName("SpTBXComboBox3");
  for (int i = 0; i < 4; ++i) FDoubleClick->addItem(QString());
  // activated comes only from a choice by the user, so the setCurrentIndex calls in LoadControls
  // and Localize do not end up here.
  connect(FDoubleClick, &QComboBox::activated, this, [this](int Index) {
    FSettings.DoubleClick = Index;
    if (FHooks.ChangeDoubleClick) FHooks.ChangeDoubleClick();
  });
  grid->addWidget(Label(page, "SpTBXLabel9"), row, 0);
  grid->addWidget(FDoubleClick, row++, 1);
  line(Check(page, "TBXCheckBox9", s.PlainPaste));
  line(Check(page, "SpTBXCheckBox16", s.PasteHTMLasText));
  line(Check(page, "TBXCheckBox5", s.MenuCloseMsg));
  line(Check(page, "SpTBXCheckBox17", s.OnlyOne));
  FDontHideIcon = Check(page, "TBXCheckBox21", s.DontHideIcon);
  connect(FDontHideIcon, &QCheckBox::toggled, this, [this](bool On) {
    if (FHooks.SetTrayIconCycling) FHooks.SetTrayIconCycling(On);
  });
  line(FDontHideIcon);
  line(Check(page, "chkOwnMouseWheel", s.OwnMouseWheel));
  // Not bound to a setting: FormShow asks a hook for the state. The handler listens to clicked,
  // which setChecked does not send, so showing the state never changes it.
  FAutoStart = new QCheckBox(page);
  FAutoStart->setObjectName("SpTBXCheckBox12");
  connect(FAutoStart, &QCheckBox::clicked, this, [this](bool On) {
    if (FHooks.SetAutoStart) FHooks.SetAutoStart(On);
  });
  line(FAutoStart);
  FTrackLabel = Label(page, "TBXLabel6");
  line(FTrackLabel);
  FTrackBar = new QSlider(Qt::Horizontal, page);
  FTrackBar->setObjectName("TrackBar1");
  // One step for each alpha value, 255 being opaque.
  FTrackBar->setRange(0, 255);
  connect(FTrackBar, &QSlider::valueChanged, this, &TPrefsForm::TrackBar1Change);
  connect(FTrackBar, &QSlider::sliderPressed, this, &TPrefsForm::TrackBarPressed);
  connect(FTrackBar, &QSlider::sliderReleased, this, &TPrefsForm::TrackBarReleased);
  line(FTrackBar);
  FStoreFile = new QRadioButton(page);
  FStoreFile->setObjectName("TBXRadioButton1");
  FStoreRegistry = new QRadioButton(page);
  FStoreRegistry->setObjectName("TBXRadioButton2");
  // Radio buttons with the same parent exclude each other, so choosing the registry unchecks this
  // one. This single handler therefore sees both choices, with On false for the registry.
  connect(FStoreFile, &QRadioButton::toggled, this, [this](bool On) { FStore.SetSettingsInIniFile(On); });
  auto* stores = new QHBoxLayout;
  stores->addWidget(FStoreFile);
  stores->addWidget(FStoreRegistry);
  stores->addStretch(1);
  grid->addWidget(Label(page, "TBXLabel5"), row, 0);
  grid->addLayout(stores, row++, 1);
  FAssociate = new QPushButton(page);
  FAssociate->setObjectName("TBXButton11");
  connect(FAssociate, &QPushButton::clicked, this, &TPrefsForm::AssociationClick);
  line(FAssociate);
  FUnits = new QComboBox(page);
  FUnits->setObjectName("UnitsComboBox");
  for (int i = 0; i < 6; ++i) FUnits->addItem(QString());
  connect(FUnits, &QComboBox::activated, this, [this](int Index) {
    FSettings.Units = Index;
    if (FHooks.ChangeUnits) FHooks.ChangeUnits();
  });
  grid->addWidget(Label(page, "lblUnits"), row, 0);
  grid->addWidget(FUnits, row++, 1);
  // The empty last row takes the spare height and keeps the lines together at the top.
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

// Builds the controls mostly without values: fonts, sizes, style buttons, skin and color icons get
// theirs from FormShow at each showing.
QWidget* TPrefsForm::BuildInterface() {
  TSettings& s = FSettings;
  auto* page = new QWidget;
  page->setObjectName("InterfacePage");
  auto* grid = new QGridLayout(page);
  int row = 0;
  grid->addWidget(Label(page, "TBXLabel20"), row++, 0, 1, 2);
  FTreeFont = new QFontComboBox(page);
  FTreeFont->setObjectName("TreeFontCombo");
  // A tree font is stored and handed on at once through ApplyRootStyle, while the editor font
  // further down is only stored.
  connect(FTreeFont, &QFontComboBox::activated, this, [this] {
    FSettings.TreeFontName = FTreeFont->currentFont().family().toStdString();
    if (FHooks.ApplyRootStyle) FHooks.ApplyRootStyle();
  });
  grid->addWidget(Label(page, "TBXLabel8"), row, 0);
  grid->addWidget(FTreeFont, row++, 1);
  FTreeFontSize = SizeCombo(page, "FontSizeCombo");
  // eventFilter tells the two size boxes apart by their line edits, so both need the filter.
  FTreeFontSize->lineEdit()->installEventFilter(this);
  connect(FTreeFontSize, &QComboBox::activated, this, &TPrefsForm::TreeFontSizeExit);
  grid->addWidget(Label(page, "TBXLabel9"), row, 0);
  grid->addWidget(FTreeFontSize, row++, 1);
  auto* styles = new QHBoxLayout;
  const char* marks[] = {"B", "I", "U", "S"};
  for (size_t t = 0; t < 4; ++t) {
    FTreeStyle[t] = new QToolButton(page);
    // The names are TBXItem6 to TBXItem9, and t is also the bit in TreeFontStyle: bold 1, italic
    // 2, underline 4, strikeout 8.
    FTreeStyle[t]->setObjectName(QString("TBXItem%1").arg(6 + t));
    FTreeStyle[t]->setCheckable(true);
    FTreeStyle[t]->setText(marks[t]);
    connect(FTreeStyle[t], &QToolButton::clicked, this, &TPrefsForm::TreeFontStyleClick);
    styles->addWidget(FTreeStyle[t]);
  }
  styles->addStretch(1);
  grid->addWidget(Label(page, "TBXLabel12"), row, 0);
  grid->addLayout(styles, row++, 1);
  struct TColorRow {
    const char* Label;
    int Tag;
  };
  // Each Tag needs its case in RepaintColorButtons; without one the button would be drawn with
  // clNone.
  for (TColorRow c : {TColorRow{"TBXLabel11", 5}, TColorRow{"TBXLabel15", 7}, TColorRow{"TBXLabel16", 8},
                      TColorRow{"TBXLabel17", 9}, TColorRow{"TBXLabel18", 10}}) {
    grid->addWidget(Label(page, c.Label), row, 0);
    grid->addWidget(ColorButton(page, c.Tag), row++, 1, Qt::AlignLeft);
  }
  FApplyAll = new QPushButton(page);
  FApplyAll->setObjectName("TBXButton8");
  connect(FApplyAll, &QPushButton::clicked, this, &TPrefsForm::ApplyToAllNodesClick);
  grid->addWidget(FApplyAll, row++, 0, 1, 2, Qt::AlignLeft);
  FEditorFont = new QFontComboBox(page);
  FEditorFont->setObjectName("EditorFontCombo");
  connect(FEditorFont, &QFontComboBox::activated, this, [this] {
    FSettings.EditorFontName = FEditorFont->currentFont().family().toStdString();
  });
  grid->addWidget(Label(page, "SpTBXLabel10"), row, 0);
  grid->addWidget(FEditorFont, row++, 1);
  FEditorFontSize = SizeCombo(page, "SpTBXComboBox6");
  FEditorFontSize->lineEdit()->installEventFilter(this);
  connect(FEditorFontSize, &QComboBox::activated, this, &TPrefsForm::EditorFontSizeExit);
  grid->addWidget(Label(page, "SpTBXLabel11"), row, 0);
  grid->addWidget(FEditorFontSize, row++, 1);
  grid->addWidget(Label(page, "SpTBXLabel13"), row, 0);
  grid->addWidget(ColorButton(page, 18), row++, 1, Qt::AlignLeft);
  grid->addWidget(Label(page, "TBXLabel13"), row, 0);
  grid->addWidget(ColorButton(page, 6), row++, 1, Qt::AlignLeft);
  FSkin = new QComboBox(page);
  FSkin->setObjectName("SpTBXComboBox2");
  if (FHooks.SkinNames)
    for (const std::string& n : FHooks.SkinNames()) FSkin->addItem(QString::fromStdString(n));
  connect(FSkin, &QComboBox::activated, this, &TPrefsForm::SkinChange);
  grid->addWidget(Label(page, "TBXLabel10"), row, 0);
  grid->addWidget(FSkin, row++, 1);
  grid->addWidget(Check(page, "chkSkinnedCaption", s.SkinnedHeader), row++, 0, 1, 2);
  QCheckBox* full = Check(page, "chkFullSizeMenu", s.FullSizeMenuBar);
  connect(full, &QCheckBox::toggled, this, [this] {
    if (FHooks.SetFullSizeMenu) FHooks.SetFullSizeMenu();
  });
  grid->addWidget(full, row++, 0, 1, 2);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* TPrefsForm::BuildSpellcheck() {
  auto* page = new QWidget;
  page->setObjectName("SpellcheckPage");
  auto* grid = new QGridLayout(page);
  int row = 0;
  const std::array<bool*, 11> options = SpellOptions(FSettings);
  // Name, Tag and place all follow from the counter: SpTBXCheckBox1 has Tag 1 and is FSpell[0].
  for (int tag = 1; tag <= 11; ++tag) {
    auto* box = new QCheckBox(page);
    box->setObjectName(QString("SpTBXCheckBox%1").arg(tag));
    box->setProperty("Tag", tag);
    box->setChecked(*options[static_cast<size_t>(tag - 1)]);
    // The tag is captured by value, as the loop variable is gone by the time a box is clicked.
    connect(box, &QCheckBox::toggled, this, [this, tag](bool On) { SpellOptionClick(tag, On); });
    FSpell[static_cast<size_t>(tag - 1)] = box;
    grid->addWidget(box, row++, 0, 1, 2);
  }
  grid->addWidget(Label(page, "SpTBXLabel1"), row++, 0, 1, 2);
  FMainDicts = new QListWidget(page);
  FMainDicts->setObjectName("SpTBXCheckListBox1");
  FMainDicts->setMinimumHeight(80);
  // itemChanged also comes when code changes an item, which is why FillDictionaries blocks the
  // list while it fills it.
  connect(FMainDicts, &QListWidget::itemChanged, this, &TPrefsForm::MainDictionaryChanged);
  grid->addWidget(FMainDicts, row++, 0, 1, 2);
  grid->addWidget(Label(page, "SpTBXLabel4"), row, 0);
  auto* custom = new QHBoxLayout;
  FCustomDicts = new QComboBox(page);
  FCustomDicts->setObjectName("SpTBXComboBox1");
  connect(FCustomDicts, &QComboBox::activated, this, &TPrefsForm::CustomDictionaryChange);
  custom->addWidget(FCustomDicts, 1);
  FNewDic = new QToolButton(page);
  FNewDic->setObjectName("SpTBXButton4");
  FNewDic->setText("+");
  FDeleteDic = new QToolButton(page);
  FDeleteDic->setObjectName("SpTBXButton5");
  FDeleteDic->setText("-");
  FEditDic = new QToolButton(page);
  FEditDic->setObjectName("SpTBXButton2");
  FEditDic->setText("...");
  connect(FNewDic, &QToolButton::clicked, this, &TPrefsForm::NewDictionaryClick);
  connect(FDeleteDic, &QToolButton::clicked, this, &TPrefsForm::DeleteDictionaryClick);
  connect(FEditDic, &QToolButton::clicked, this, [this] {
    // Tested before the dialog is disabled, so a missing hook cannot leave it locked.
    if (!FHooks.Dictionaries.EditCustom) return;
    setEnabled(false);
    FHooks.Dictionaries.EditCustom();
  });
  for (QToolButton* b : {FNewDic, FDeleteDic, FEditDic}) custom->addWidget(b);
  grid->addLayout(custom, row++, 1);
  // One panel serves both creating and deleting. The button that opens it notes the task in
  // FDicPanelTag, and OK acts by that.
  FDicPanel = new QWidget(page);
  FDicPanel->setObjectName("SpTBXPanel11");
  auto* panel = new QHBoxLayout(FDicPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  FDicPanelLabel = Label(FDicPanel, "SpTBXLabel14");
  FDicName = new QLineEdit(FDicPanel);
  FDicName->setObjectName("SpTBXEdit16");
  FDicName->setMaxLength(100);
  connect(FDicName, &QLineEdit::returnPressed, this, &TPrefsForm::DictionaryOkClick);
  auto* ok = new QPushButton("OK", FDicPanel);
  ok->setObjectName("SpTBXButton7");
  // Enter in the name field already runs DictionaryOkClick. An auto-default button could be
  // pressed by the same key and run it a second time.
  ok->setAutoDefault(false);
  auto* cancel = new QPushButton("X", FDicPanel);
  cancel->setObjectName("SpTBXButton6");
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &TPrefsForm::DictionaryOkClick);
  connect(cancel, &QPushButton::clicked, this, &TPrefsForm::DictionaryCancelClick);
  panel->addWidget(FDicPanelLabel);
  panel->addWidget(FDicName, 1);
  panel->addWidget(ok);
  panel->addWidget(cancel);
  FDicPanel->hide();
  grid->addWidget(FDicPanel, row++, 0, 1, 2);
  auto* download = Label(page, "lblDownloadDictionaries");
  download->setCursor(Qt::PointingHandCursor);
  // A QLabel sends no clicked signal, so eventFilter handles the press and the underline under the
  // mouse.
  download->installEventFilter(this);
  grid->addWidget(download, row++, 0, 1, 2);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* TPrefsForm::BuildSecurity() {
  TSettings& s = FSettings;
  auto* page = new QWidget;
  page->setObjectName("SecurityPage");
  auto* grid = new QGridLayout(page);
  int row = 0;
  grid->addWidget(Label(page, "SpTBXLabel12"), row++, 0, 1, 3);
  // Made without Check, since this setting is written only by ApplySettings; until then a change
  // just enables or disables the boxes below it.
  FAutoBackup = new QCheckBox(page);
  FAutoBackup->setObjectName("BackupCheckBox1");
  FAutoBackup->setChecked(s.AutoBackup);
  connect(FAutoBackup, &QCheckBox::toggled, this, &TPrefsForm::UpdateBackupControls);
  grid->addWidget(FAutoBackup, row++, 0, 1, 3);
  const std::array<bool*, 5> events = BackupEvents(s);
  for (size_t i = 0; i < 5; ++i) {
    // The temporary string lives until the end of this statement, and the object name is a copy,
    // so no pointer to it remains.
    FBackupEvents[i] = Check(page, ("BackupCheckBox" + std::to_string(i + 2)).c_str(), *events[i]);
    grid->addWidget(FBackupEvents[i], row++, 1, 1, 2);
  }
  for (int tag = 1; tag <= 3; ++tag) {
    auto* b = new QRadioButton(page);
    b->setObjectName(QString("BackupRadioButton%1").arg(tag));
    b->setProperty("Tag", tag);
    // OverwriteBackup holds the Tag of the chosen mode. A stored value other than 1 to 3 leaves
    // all three buttons unchecked.
    b->setChecked(s.OverwriteBackup == tag);
    connect(b, &QRadioButton::clicked, this, [this, tag] { BackupRadioClick(tag); });
    FBackupMode[static_cast<size_t>(tag - 1)] = b;
    grid->addWidget(b, row++, 0, 1, 3);
  }
  FUseBackupDir = Check(page, "BackupPathCheckBox1", s.UseBackupDir);
  connect(FUseBackupDir, &QCheckBox::toggled, this, &TPrefsForm::UpdateBackupControls);
  FBackupDir = new QLineEdit(QString::fromStdString(s.DirBackup), page);
  FBackupDir->setObjectName("BackupPathButtonEdit1");
  FBackupDirButton = new QToolButton(page);
  FBackupDirButton->setObjectName("BackupPathButton");
  FBackupDirButton->setText("...");
  connect(FBackupDirButton, &QToolButton::clicked, this, &TPrefsForm::BackupFolderClick);
  grid->addWidget(FUseBackupDir, row, 0);
  grid->addWidget(FBackupDir, row, 1);
  grid->addWidget(FBackupDirButton, row++, 2);
  FDeleteOld = Check(page, "chkDeleteOldDB", s.DelOldBackups);
  FOldDays = new QSpinBox(page);
  FOldDays->setObjectName("spnOldDBDays");
  FOldDays->setRange(1, 365);
  // Shows a stored number within the field's range: 0 appears as 1 and 400 as 365. As the handler
  // is connected afterwards, building the page does not rewrite the setting.
  FOldDays->setValue(std::clamp(s.OldBackupsDays, 1, 365));
  connect(FOldDays, &QSpinBox::valueChanged, this, [this](int Days) { FSettings.OldBackupsDays = Days; });
  auto* days = new QHBoxLayout;
  days->addWidget(FDeleteOld);
  days->addWidget(FOldDays);
  days->addWidget(Label(page, "lblDays"));
  days->addStretch(1);
  grid->addLayout(days, row++, 0, 1, 3);
  QCheckBox* recent = Check(page, "SpTBXCheckBox15", s.DontStoreRecent);
  grid->addWidget(recent, row++, 0, 1, 3);
  grid->addWidget(Check(page, "TBXCheckBox20", s.DontStoreLast), row++, 0, 1, 3);
  grid->addWidget(Check(page, "TBXCheckBox19", s.ExitClearClipb), row++, 0, 1, 3);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

// No control on this page writes its setting when it changes. The handlers only enable rows or
// fill in a path, and ApplySettings collects the values on closing.
QWidget* TPrefsForm::BuildInternet() {
  TSettings& s = FSettings;
  auto* page = new QWidget;
  page->setObjectName("InternetPage");
  auto* grid = new QGridLayout(page);
  int row = 0;
  FShowBrowsers = new QCheckBox(page);
  FShowBrowsers->setObjectName("TBXCheckBox8");
  FShowBrowsers->setChecked(s.ShowBrowsers);
  connect(FShowBrowsers, &QCheckBox::toggled, this, &TPrefsForm::BrowserGroupChange);
  grid->addWidget(FShowBrowsers, row++, 0, 1, 3);
  const std::array<bool*, 10> shows = BrowserShows(s);
  const std::array<std::string*, 9> dirs = BrowserDirs(s);
  for (size_t i = 0; i < 10; ++i) {
    auto* box = new QCheckBox(page);
    // The tenth row lies outside kBrowsers and has neither path nor button, so i has to be tested
    // before the tables with nine entries are used.
    box->setObjectName(i < 9 ? kBrowsers[i].CheckName : "SpTBXCheckBox26");
    box->setText(i < 9 ? kBrowsers[i].Caption : "Microsoft Edge");
    box->setChecked(*shows[i]);
    connect(box, &QCheckBox::clicked, this, &TPrefsForm::BrowserGroupChange);
    FBrowser[i] = box;
    grid->addWidget(box, row, 0);
    if (i < 9) {
      FBrowserPath[i] = new QLineEdit(QString::fromStdString(*dirs[i]), page);
      FBrowserPath[i]->setObjectName(kBrowsers[i].PathName);
      FBrowserButton[i] = new QToolButton(page);
      FBrowserButton[i]->setObjectName(kBrowsers[i].ButtonName);
      FBrowserButton[i]->setText("...");
      FBrowserButton[i]->setProperty("Tag", static_cast<int>(i + 1));
      connect(FBrowserButton[i], &QToolButton::clicked, this, [this, i] { BrowserButtonClick(static_cast<int>(i + 1)); });
      grid->addWidget(FBrowserPath[i], row, 1);
      grid->addWidget(FBrowserButton[i], row, 2);
    }
    ++row;
  }
  FUseProxy = new QCheckBox(page);
  FUseProxy->setObjectName("chkUseProxy");
  FUseProxy->setChecked(s.UseProxyServer);
  grid->addWidget(FUseProxy, row++, 0, 1, 3);
  // Adds a label and its field on one line. It captures row by reference, so the lines after it
  // continue below.
  auto field = [&](const char* LabelName, const char* Name, const std::string& Value) {
    auto* e = new QLineEdit(QString::fromStdString(Value), page);
    e->setObjectName(Name);
    grid->addWidget(Label(page, LabelName), row, 0);
    grid->addWidget(e, row++, 1, 1, 2);
    return e;
  };
  FServer = field("lblServer", "edtServer", s.ProxyServer);
  // Port 0 stands for none and shows as an empty field.
  FPort = field("lblPort", "edtPort", s.ProxyPort == 0 ? std::string() : std::to_string(s.ProxyPort));
  FPort->setMaxLength(5);
  // Allows digits or nothing at all; with the length limit that is five digits at most.
  FPort->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), FPort));
  FUsername = field("lblUsername", "edtUsername", s.ProxyUsername);
  FPassword = field("lblPassword", "edtPassword", s.ProxyPassword);
  FPassword->setEchoMode(QLineEdit::Password);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  return page;
}

// Sets the controls whose values do not come from the page builders, then brings the enabled
// states into line.
void TPrefsForm::LoadControls() {
  TSettings& s = FSettings;
  // Silences these five until the function returns. Otherwise the track bar would run
  // TrackBar1Change and the radio button would write the store it was just read from.
  const QSignalBlocker a(FLanguage), b(FDoubleClick), c(FUnits), d(FTrackBar), e(FStoreFile);
  FLanguage->clear();
  FLanguage->addItem("English");
  FLanguage->addItem("Русский");
  if (FHooks.LanguageFileNames)
    for (const std::string& n : FHooks.LanguageFileNames()) FLanguage->addItem(QString::fromStdString(n));
  // A built-in language's number is also its entry. With a language file in use, LangFileIndex 1
  // selects entry 2, the first one after English and Russian.
  FLanguage->setCurrentIndex(FLanguages.UILanguage == LangFile ? FLanguages.LangFileIndex + 1 : FLanguages.UILanguage);
  // UniqueConnection keeps a repeated call of LoadControls from connecting the handler twice,
  // which would switch the language twice.
  connect(FLanguage, &QComboBox::activated, this, &TPrefsForm::LanguageChange, Qt::UniqueConnection);
  FDoubleClick->setCurrentIndex(s.DoubleClick);
  FUnits->setCurrentIndex(s.Units);
  FTrackBar->setValue(s.TranspLevel);
  FStoreFile->setChecked(FStore.GetSettingsInIniFile());
  // Set explicitly, because unchecking one radio button does not check the other. It has no
  // handler, so it needs no blocker.
  FStoreRegistry->setChecked(!FStore.GetSettingsInIniFile());
  FHotKey->setEnabled(s.UseHotkey);
  // The boxes got their states before their handlers were connected, so the fields that depend on
  // them are enabled here by a direct call.
  BrowserGroupChange();
  UpdateBackupControls();
}

std::string TPrefsForm::Text(int32_t Key) const { return PrefsText(FLanguages, Key); }

void TPrefsForm::showEvent(QShowEvent* Event) {
  // One showing can bring several show events, since choosing a file changes a window flag and the
  // dialog has to be shown again. FShown lets FormShow run only for the first.
  if (!FShown) FormShow();
  QDialog::showEvent(Event);
}

void TPrefsForm::FormShow() {
  // The two flags are set against each other here and in FormClose, so opening and closing steps
  // take turns.
  FShown = true;
  FClosed = false;
  ChkNewVersChanged = false;
  // A missing hook counts as not associated.
  FAssociated = FHooks.IsAssociated && FHooks.IsAssociated();
  {
    const QSignalBlocker quiet(FAutoStart);
    FAutoStart->setChecked(FHooks.AutoStartOn && FHooks.AutoStartOn());
  }
  // Has to follow the query for FAssociated, because Localize also writes the association button's
  // caption.
  Localize();
  if (FHooks.EnableColorMenu) FHooks.EnableColorMenu();
  TSettings& s = FSettings;
  {
    // Only these two spelling boxes are read again from the settings; the other nine keep the
    // state they had. The blockers keep SpellOptionClick quiet.
    const QSignalBlocker a(FSpell[0]), b(FSpell[1]);
    FSpell[0]->setChecked(s.LiveSpelling);
    FSpell[1]->setChecked(s.LiveCorrect);
  }
  {
    const QSignalBlocker a(FTreeFont), b(FEditorFont), c(FSkin);
    FTreeFont->setCurrentFont(QFont(QString::fromStdString(s.TreeFontName)));
    FEditorFont->setCurrentFont(QFont(QString::fromStdString(s.EditorFontName)));
    // findText gives -1 for a skin that is not in the list, and the box then shows no choice.
    FSkin->setCurrentIndex(FSkin->findText(QString::fromStdString(s.Skin)));
    FTreeFontSize->setEditText(QString::number(s.TreeFontSize));
    FEditorFontSize->setEditText(QString::number(s.EditorFontSize));
  }
  // setChecked sends no clicked signal, so TreeFontStyleClick does not run while the bits are
  // spread over the buttons.
  for (size_t t = 0; t < 4; ++t) FTreeStyle[t]->setChecked(s.TreeFontStyle & (1 << t));
  FHotKey->ShowStored();
  RepaintColorButtons();
  FAssociate->setEnabled(true);
  FApplyAll->setEnabled(FHooks.RootHasChildren && FHooks.RootHasChildren());
}

// Writes most texts by object name from kPrefsTexts, then those that do not belong to a single
// named widget, such as tabs, list entries and tool tips. It can run at any time on a built
// dialog, as LanguageChange does.
void TPrefsForm::Localize() {
  // Noted here and set again once the entries have their new texts, so a change of language keeps
  // the choices.
  const int doubleClick = FDoubleClick->currentIndex();
  const int units = FUnits->currentIndex();
  for (size_t i = 0; i < kPrefsTextCount; ++i) {
    const TPrefsText& t = kPrefsTexts[i];
    if (!*t.Name) continue;
    // A positive Id is a key of the language texts; an entry without one brings its own English
    // and Russian form.
    const QString text = QString::fromStdString(t.Id > 0 ? Text(t.Id) : DialogText(FLanguages, {-1, t.English, t.Russian}));
    if (QWidget* w = findChild<QWidget*>(t.Name)) SetControlText(w, text);
  }
  // Texts without a key keep their English form with a language file.
  if (FLanguages.UILanguage == LangFile) {
    for (size_t i = 0; i < kPrefsTextCount; ++i) {
      const TPrefsText& t = kPrefsTexts[i];
      if (t.Id == 0 && *t.Name)
        if (QWidget* w = findChild<QWidget*>(t.Name)) SetControlText(w, QString::fromUtf8(t.English));
    }
  }
  setWindowTitle(QString::fromStdString(Text(PrefsCaption)));
  // Relies on as many tabs as kPageKeys has entries; a new page needs its key there.
  for (int p = 0; p < FPages->count(); ++p)
    FPages->setTabText(p, QString::fromStdString(Text(kPageKeys[p])));
  // The entries' keys follow each other, so the first key plus the index gives each text.
  for (int i = 0; i < 4; ++i) FDoubleClick->setItemText(i, QString::fromStdString(Text(PrefsDoubleClickFirst + i)));
  for (int i = 0; i < 6; ++i) FUnits->setItemText(i, QString::fromStdString(Text(PrefsUnitsFirst + i)));
  FDoubleClick->setCurrentIndex(doubleClick);
  FUnits->setCurrentIndex(units);
  FEditDic->setToolTip(QString::fromStdString(Text(PrefsEditHint)));
  SetAssociationCaption();
  // English stands in when no main window supplies its captions. The order is fixed: 0 to 3 are
  // the font styles, 4 the text color, 5 the background.
  std::array<QString, 6> main{"Bold", "Italic", "Underline", "Strikeout", "Text Color", "Text Background"};
  if (FHooks.MainCaptions) main = FHooks.MainCaptions();
  FStyles->SetTexts(QString::fromStdString(Text(PrefsDoNotChangeFont)), {main[0], main[1], main[2], main[3]}, main[4],
                    main[5]);
  FStyles->SetLabels(QString::fromStdString(Text(3077)), QString::fromStdString(Text(3079)),
                     QString::fromStdString(Text(3078)));
  for (size_t t = 0; t < 4; ++t) FTreeStyle[t]->setToolTip(main[t]);
}

// The caption names what a click will do, so it is the clearing text while the files are
// associated.
void TPrefsForm::SetAssociationCaption() {
  FAssociate->setText(QString::fromStdString(FLanguages.Text(FAssociated ? TxtClearAssociation : TxtAssociateFiles)));
}

// accept and reject both end in done, which makes this the one place for the closing steps.
// FClosed keeps them from running twice in one showing.
void TPrefsForm::done(int Result) {
  if (!FClosed) FormClose();
  QDialog::done(Result);
}

// The order counts: settings are collected first, then the hooks use them, then they are saved,
// and only then may an update check start.
void TPrefsForm::FormClose() {
  FClosed = true;
  FShown = false;
  FDicPanel->hide();
  FSettings.ConfigWindowSizeX = width();
  FSettings.ConfigWindowSizeY = height();
  // Until this call several controls hold values that the settings do not have yet, so it has to
  // come before SavePreferences.
  ApplySettings();
  if (QWidget* main = parentWidget()) main->setEnabled(true);
  if (FHooks.RestoreColorMenu) FHooks.RestoreColorMenu();
  if (FHooks.UpdateSpellingItems) FHooks.UpdateSpellingItems();
  if (FHooks.SavePreferences) FHooks.SavePreferences();
  if (ChkNewVersChanged && FHooks.StartUpdateCheck) FHooks.StartUpdateCheck();
}

// Collects the controls that do not write for themselves, then tells the program. The hooks run
// only after the whole collection, so they find a complete state.
void TPrefsForm::ApplySettings() {
  TSettings& s = FSettings;
  s.ShowBrowsers = FShowBrowsers->isChecked();
  const std::array<bool*, 10> shows = BrowserShows(s);
  for (size_t i = 0; i < 10; ++i) *shows[i] = FBrowser[i]->isChecked();
  s.AutoBackup = FAutoBackup->isChecked();
  s.DirBackup = FBackupDir->text().toStdString();
  const std::array<std::string*, 9> dirs = BrowserDirs(s);
  for (size_t i = 0; i < 9; ++i) *dirs[i] = FBrowserPath[i]->text().toStdString();
  s.UseProxyServer = FUseProxy->isChecked();
  s.ProxyServer = FServer->text().toStdString();
  s.ProxyUsername = FUsername->text().toStdString();
  s.ProxyPassword = FPassword->text().toStdString();
  s.ProxyPort = NumberInField(FPort->text());
  if (FHooks.SetProxy) {
    // Switching the proxy off passes an empty server on, while the typed server and user stay in
    // the settings and are there when it is switched on again.
    if (s.UseProxyServer) FHooks.SetProxy(s.ProxyServer, s.ProxyPort, s.ProxyUsername, s.ProxyPassword);
    else FHooks.SetProxy("", 8080, "", "");
  }
  if (FHooks.ApplyTreeBehaviour) FHooks.ApplyTreeBehaviour();
  if (FHooks.SetSpellOptions) FHooks.SetSpellOptions();
  if (FHooks.FillStyles) FHooks.FillStyles();
  if (FHooks.SetHotkey) FHooks.SetHotkey();
  if (FHooks.CurTextStyleChanged) FHooks.CurTextStyleChanged();
  if (FHooks.ShowPortableLabel)
    FHooks.ShowPortableLabel(FStore.GetSettingsInIniFile() && FHooks.PortableIniExists && FHooks.PortableIniExists());
}

void TPrefsForm::SetCurrStyle(uint8_t N) { FStyles->SetCurrStyle(N); }

void TPrefsForm::LanguageChange(int Index) {
  // Passes over a choice made while the dialog is hidden, and the index -1 of an empty choice.
  if (!isVisible() || Index < 0) return;
  try {
    // A language that fails to load is reported, and the dialog still takes its texts from
    // whatever language is then in force.
    if (FHooks.LanguageListChange) FHooks.LanguageListChange(Index);
  } catch (const std::exception& e) {
    if (FHooks.ShowMessage) FHooks.ShowMessage(QString::fromUtf8(e.what()));
  }
  if (FHooks.FillStyles) FHooks.FillStyles();
  Localize();
}

void TPrefsForm::SkinChange(int Index) {
  if (!isVisible() || Index < 0) return;
  const std::string name = FSkin->itemText(Index).toStdString();
  // Stored before the hook runs, so code that reads the setting during the switch finds the new
  // name.
  FSettings.Skin = name;
  if (FHooks.SetSkin) FHooks.SetSkin(name);
}

// While the main window is transparent it follows the slider directly. Otherwise the dialog itself
// serves as the preview, but only during a drag; a move by keyboard then just stores the level.
void TPrefsForm::TrackBar1Change(int Position) {
  FSettings.TranspLevel = Position;
  if (FHooks.TransparentChecked && FHooks.TransparentChecked()) {
    if (FHooks.SetMainAlpha) FHooks.SetMainAlpha(Position);
  } else if (FTrackDragging) {
    SetTransparentForm(this, Position);
  }
}

void TPrefsForm::TrackBarPressed() {
  FTrackDragging = true;
  // Shows the present level as soon as the slider is gripped, since valueChanged comes only when
  // it moves.
  if (!(FHooks.TransparentChecked && FHooks.TransparentChecked())) SetTransparentForm(this, FTrackBar->value());
}

void TPrefsForm::TrackBarReleased() {
  FTrackDragging = false;
  // Ends the preview: the dialog becomes opaque again, whichever window was following.
  SetTransparentForm(this, 255);
}

void TPrefsForm::AssociationClick() {
  if (FHooks.RunAsAdmin) FHooks.RunAsAdmin(FAssociated ? "/unregistervqx" : "/registervqx");
  // Asked again instead of flipped, so the caption does not claim a change that failed.
  FAssociated = FHooks.IsAssociated && FHooks.IsAssociated();
  SetAssociationCaption();
}

void TPrefsForm::BrowserButtonClick(int Tag) {
  // The Tag is checked before it is used as an index; Tag 9 is the last row with a path.
  if (Tag < 1 || Tag > 9 || !FHooks.ChooseProgram) return;
  const TBrowser& b = kBrowsers[Tag - 1];
  QString title = QString::fromStdString(FLanguages.Text(TxtPickExecutable));
  title.replace("%s", b.Caption);
  // The filter "description|pattern" as Qt writes it.
  const QStringList filter = QString::fromStdString(Text(PrefsExeFilter)).split('|');
  // "Programs|*.exe;*.com" would become "Programs (*.exe *.com)". A text without the bar gives an
  // empty filter.
  const QString qtFilter = filter.size() >= 2 ? filter[0] + " (" + QString(filter[1]).replace(';', ' ') + ")" : QString();
  // A window that stays on top could cover the file dialog, so the flag is off while that is open.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  const std::string chosen = FHooks.ChooseProgram(title, qtFilter, QString(), b.Program);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  // Qt hides a window when its flags change, so it has to be shown again, unless the dialog was
  // closed meanwhile. FShown is still set, so FormShow does not run and typed values stay.
  if (!isVisible() && !FClosed) show();
  // An empty result leaves the path as it was.
  if (!chosen.empty()) FBrowserPath[static_cast<size_t>(Tag - 1)]->setText(QString::fromStdString(chosen));
}

// Enables a row's box with the group, and its path and button only if the box is checked as well.
// No check mark is changed, so switching the group off and on brings the same choice back.
void TPrefsForm::BrowserGroupChange() {
  const bool on = FShowBrowsers->isChecked();
  for (size_t i = 0; i < 10; ++i) {
    FBrowser[i]->setEnabled(on && (i < 9 || FHooks.WinMajorVersion >= 10));
    if (i < 9) {
      const bool path = on && FBrowser[i]->isChecked();
      FBrowserPath[i]->setEnabled(path);
      FBrowserButton[i]->setEnabled(path);
    }
  }
}

// The five events depend on automatic backup, while the folder depends only on its own box and
// stays editable with automatic backup off.
void TPrefsForm::UpdateBackupControls() {
  const bool on = FAutoBackup->isChecked();
  for (QCheckBox* b : FBackupEvents) b->setEnabled(on);
  const bool path = FUseBackupDir->isChecked() && FUseBackupDir->isEnabled();
  FBackupDir->setEnabled(path);
  FBackupDirButton->setEnabled(path);
}

void TPrefsForm::BackupFolderClick() {
  if (!FHooks.ChooseFolder) return;
  const QString title =
      QString::fromStdString(Text(PrefsFolderTitle)) + " - " + QString::fromStdString(Text(PrefsFolderHeadline));
  // Off during the choice for the same reason as in BrowserButtonClick, with the same showing
  // again afterwards.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  const std::string chosen = FHooks.ChooseFolder(title, FBackupDir->text());
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (!isVisible() && !FClosed) show();
  FBackupDir->setText(QString::fromStdString(chosen));
}

void TPrefsForm::SpellOptionClick(int Tag, bool Checked) {
  // Keeps a Tag outside 1 to 11 from indexing past the options.
  if (Tag < 1 || Tag > 11) return;
  *SpellOptions(FSettings)[static_cast<size_t>(Tag - 1)] = Checked;
}

void TPrefsForm::BackupRadioClick(int Tag) { FSettings.OverwriteBackup = Tag; }

// Rebuilds the whole mask from the four buttons instead of changing one bit: bold and underline
// together give 1 + 4 = 5.
void TPrefsForm::TreeFontStyleClick() {
  int32_t bits = 0;
  for (size_t t = 0; t < 4; ++t)
    if (FTreeStyle[t]->isChecked()) bits |= 1 << t;
  FSettings.TreeFontStyle = bits;
  if (FHooks.ApplyRootStyle) FHooks.ApplyRootStyle();
}

// Takes over the size when an entry is chosen, when Enter is pressed or when the field loses the
// focus, so it may run more than once for one number.
void TPrefsForm::TreeFontSizeExit() {
  int32_t size = NumberInField(FTreeFontSize->currentText());
  // A size of zero or less becomes 8, and the field shows the replacement so that it agrees with
  // the setting.
  if (size <= 0) {
    size = 8;
    FTreeFontSize->setEditText("8");
  }
  FSettings.TreeFontSize = size;
  if (FHooks.ApplyRootStyle) FHooks.ApplyRootStyle();
}

// Like TreeFontSizeExit with the same fallback to 8, but only stores the size and calls no hook.
void TPrefsForm::EditorFontSizeExit() {
  int32_t size = NumberInField(FEditorFontSize->currentText());
  if (size <= 0) {
    size = 8;
    FEditorFontSize->setEditText("8");
  }
  FSettings.EditorFontSize = size;
}

void TPrefsForm::ApplyToAllNodesClick() {
  // Asked again at the click, because the button's state dates from the showing and the tree may
  // have changed since.
  if (!(FHooks.RootHasChildren && FHooks.RootHasChildren())) return;
  if (FHooks.ApplyToAllNodes) FHooks.ApplyToAllNodes();
}

// ------------------------------------------------------------ dictionaries

void TPrefsForm::FillDictionaries() {
  // Fills the main list with a check mark for each configured file, then the custom list. A
  // failure in the first part is reported and does not keep the second from being filled.
  const TPrefsDictionaries& d = FHooks.Dictionaries;
  // Setting a check mark sends itemChanged, and MainDictionaryChanged would then pass a
  // half-filled list on as the user's choice.
  const QSignalBlocker quiet(FMainDicts);
  FMainDicts->clear();
  // Row i of the list and entry i of FMainDictionaries describe the same dictionary, so both are
  // emptied and filled together.
  FMainDictionaries.clear();
  try {
    if (d.AvailableMain) FMainDictionaries = d.AvailableMain();
    const std::vector<std::string> configured = d.ConfiguredMain ? d.ConfiguredMain() : std::vector<std::string>{};
    for (const TPrefsDictionaries::TMain& m : FMainDictionaries) {
      auto* item = new QListWidgetItem(QString::fromStdString(m.DisplayName), FMainDicts);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      // The file name decides, compared exactly; the display name is only for the user.
      const bool on = std::find(configured.begin(), configured.end(), m.FileName) != configured.end();
      item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
  } catch (const std::exception&) {
    if (FHooks.ShowMessage) FHooks.ShowMessage(kErrorInDictionary);
  }
  FillCustomDictionaries();
}

// Needs no signal blocker: the box is connected through activated, which code does not trigger.
void TPrefsForm::FillCustomDictionaries() {
  const TPrefsDictionaries& d = FHooks.Dictionaries;
  FCustomFiles.clear();
  FCustomDicts->clear();
  try {
    if (d.AvailableCustom) FCustomFiles = d.AvailableCustom();
    for (const std::string& f : FCustomFiles)
      FCustomDicts->addItem(QString::fromStdString(std::filesystem::path(f).filename().string()));
    // Finds the active dictionary by file name. If it is no longer there, findText gives -1 and
    // nothing is chosen.
    FCustomDicts->setCurrentIndex(FCustomDicts->findText(QString::fromStdString(FSettings.DicCustom)));
  } catch (const std::exception&) {
    if (FHooks.ShowMessage) FHooks.ShowMessage(kErrorInDictionary);
  }
  // With an empty list only the "+" button stays usable.
  const bool any = FCustomDicts->count() > 0;
  FCustomDicts->setEnabled(any);
  FEditDic->setEnabled(any);
  FDeleteDic->setEnabled(any);
}

// Hands on the whole set of checked files in list order, not just the one that changed. It needs
// no argument, as it reads the list itself.
void TPrefsForm::MainDictionaryChanged() {
  std::vector<std::string> chosen;
  // Bounded by both lengths, since the row is used as an index into FMainDictionaries.
  for (int i = 0; i < FMainDicts->count() && static_cast<size_t>(i) < FMainDictionaries.size(); ++i)
    if (FMainDicts->item(i)->checkState() == Qt::Checked) chosen.push_back(FMainDictionaries[static_cast<size_t>(i)].FileName);
  try {
    if (FHooks.Dictionaries.SetConfiguredMain) FHooks.Dictionaries.SetConfiguredMain(chosen);
  } catch (const std::exception&) {
    if (FHooks.ShowMessage) FHooks.ShowMessage(kErrorInDictionary);
  }
}

void TPrefsForm::CustomDictionaryChange(int Index) {
  // The index is held against the known files, so -1 and an entry without a file are passed over.
  if (Index < 0 || static_cast<size_t>(Index) >= FCustomFiles.size()) return;
  const std::string name = FCustomDicts->itemText(Index).toStdString();
  try {
    // Activated first: if this throws, DicCustom keeps the name of the dictionary used before.
    if (FHooks.Dictionaries.SetActiveCustom) FHooks.Dictionaries.SetActiveCustom(name);
    FSettings.DicCustom = name;
  } catch (const std::exception&) {
    if (FHooks.ShowMessage) FHooks.ShowMessage(kErrorInDictionary);
  }
}

// Only opens the panel for a name; the file is made when OK or Enter reaches DictionaryOkClick.
void TPrefsForm::NewDictionaryClick() {
  FDicPanelTag = 1;
  FDicPanelLabel->setText(QString::fromStdString(Text(PrefsCreate)));
  FDicName->show();
  FDicPanel->show();
  FDicName->setFocus();
}

// Only asks the question; nothing is deleted until OK. The name field is hidden, because the
// dictionary comes from the combo box.
void TPrefsForm::DeleteDictionaryClick() {
  FDicPanelTag = 2;
  FDicPanelLabel->setText(QString::fromStdString(Text(PrefsDoYouWantToDelete)) + " " + FCustomDicts->currentText() + " ?");
  FDicName->hide();
  FDicPanel->show();
}

void TPrefsForm::DictionaryCancelClick() {
  FDicPanel->hide();
  FDicName->clear();
}

// Carries out what FDicPanelTag says, 1 to create and 2 to delete. Either way the list is read
// again and the panel closed, after a failure as well.
void TPrefsForm::DictionaryOkClick() {
  const TPrefsDictionaries& d = FHooks.Dictionaries;
  try {
    if (FDicPanelTag == 1) {
      std::string name = FDicName->text().toStdString();
      if (FHooks.CheckFilename) name = FHooks.CheckFilename(name);
      // A name that is empty, or that CheckFilename turned into an empty one, creates nothing.
      if (!name.empty()) {
        const std::string file = name + ".adu";
        if (d.CreateCustom) d.CreateCustom(file);
        if (d.SetActiveCustom) d.SetActiveCustom(file);
        // Reached only if creating and activating did not throw, so the setting does not name a
        // dictionary that failed.
        FSettings.DicCustom = file;
      }
    } else if (FDicPanelTag == 2) {
      const std::string name = FCustomDicts->currentText().toStdString();
      if (!name.empty()) {
        // The file beside the program, else the one in the user's folder;
        // only a plain file name is looked for, never a path.
        const std::filesystem::path own = std::filesystem::path(name).filename();
        std::filesystem::path file = std::filesystem::path(d.ProgramFolder) / own;
        std::error_code ec;
        // With ec given, exists returns false on an error instead of throwing, and the search goes
        // on in the user's folder.
        if (!std::filesystem::exists(file, ec)) file = std::filesystem::path(d.UserFolder) / own;
        for (const std::string& f : FCustomFiles)
          if (std::filesystem::path(f).filename() == own && d.ForgetCustom) d.ForgetCustom(f);
        std::filesystem::remove(file, ec);
        // A file that is already gone is no error for remove; only a real failure sets ec.
        // Throwing sends it to the same message as the other failures.
        if (ec) throw std::runtime_error(ec.message());
      }
    }
  } catch (const std::exception&) {
    if (FHooks.ShowMessage) FHooks.ShowMessage(kErrorInDictionary);
  }
  // Reads the files anew, so the list shows what is really there even if the step above broke off
  // halfway.
  FillCustomDictionaries();
  if (FCustomDicts->count() > 0) FCustomDicts->setCurrentIndex(0);
  FDicPanel->hide();
  FDicName->clear();
}

// ----------------------------------------------------------------- events

void TPrefsForm::resizeEvent(QResizeEvent* Event) {
  QDialog::resizeEvent(Event);
  // Brings each page back to its top after a change of size.
  for (QScrollArea* a : FScrolls) a->verticalScrollBar()->setValue(0);
}

// One filter serves the size fields, the download label and the pages' viewports. Returning true
// swallows the event, false lets the widget handle it.
bool TPrefsForm::eventFilter(QObject* Watched, QEvent* Event) {
  // The General page's viewport is filtered before the size boxes are built, so the pointer is
  // tested before it is used.
  if (Event->type() == QEvent::KeyPress && FTreeFontSize &&
      (Watched == FTreeFontSize->lineEdit() || Watched == FEditorFontSize->lineEdit())) {
    auto* key = static_cast<QKeyEvent*>(Event);
    // A key that FontSizeKey refuses is swallowed and never reaches the field.
    if (!FontSizeKey(*key)) return true;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (Watched == FTreeFontSize->lineEdit()) TreeFontSizeExit();
      else EditorFontSizeExit();
      // Enter has done its work here and must not travel on to the dialog.
      return true;
    }
    return false;
  }
  // Takes a typed size over without swallowing the event, so the field still handles its click or
  // loss of focus.
  if ((Event->type() == QEvent::FocusOut || Event->type() == QEvent::MouseButtonPress) && FTreeFontSize) {
    if (Watched == FTreeFontSize->lineEdit()) TreeFontSizeExit();
    else if (Watched == FEditorFontSize->lineEdit()) EditorFontSizeExit();
  }
  if (Event->type() == QEvent::MouseButtonPress && Watched->objectName() == "lblDownloadDictionaries") {
    if (FHooks.OpenUrl) FHooks.OpenUrl(QString(kMakerSite) + "downloads/");
    return true;
  }
  if (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave) {
    if (auto* label = qobject_cast<QLabel*>(Watched); label && label->objectName() == "lblDownloadDictionaries") {
      QFont f = label->font();
      // The underline comes as the mouse enters the label and goes as it leaves.
      f.setUnderline(Event->type() == QEvent::Enter);
      label->setFont(f);
    }
  }
  if (Event->type() == QEvent::Wheel) {
    // A page moves 22 pixels a notch, except over the dictionary list,
    // which scrolls itself.
    for (QScrollArea* a : FScrolls) {
      // All viewports share this filter, so the loop looks for the page that the event came to.
      if (Watched != a->viewport()) continue;
      auto* wheel = static_cast<QWheelEvent*>(Event);
      // The event's position is relative to the viewport, just as childAt expects it.
      QWidget* under = a->viewport()->childAt(wheel->position().toPoint());
      if (under && (under == FMainDicts || FMainDicts->isAncestorOf(under))) return false;
      // Only the sign counts, so a large delta also moves the page by 22 pixels. A purely sideways
      // turn has the delta 0 and moves nothing, but is swallowed too.
      const int delta = wheel->angleDelta().y();
      if (delta != 0) a->verticalScrollBar()->setValue(a->verticalScrollBar()->value() + (delta > 0 ? -22 : 22));
      return true;
    }
  }
  return QDialog::eventFilter(Watched, Event);
}

}  // namespace qbx
