// Tests of what the editor's dialogs share: their language (the editor
// actions' language, which a language file chooses by its LangID) and their
// lengths in the unit of the setting Units, which go through the dialogs and
// back to the same pixels.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <functional>
#include <memory>

#include "app/shell/InsTableForm.h"
#include "app/shell/Languages.h"
#include "app/shell/LengthSpinBox.h"
#include "app/shell/LengthTestUtil.h"
#include "app/shell/LinePropsForm.h"
#include "app/shell/ParaForm.h"
#include "app/shell/PicturePropsForm.h"
#include "app/shell/ShellTestUtil.h"
#include "app/shell/SortTableForm.h"
#include "app/shell/SymbolForm.h"
#include "app/shell/TablePropsForm.h"

namespace qbx {
namespace {

// Checks the language and the lengths of the editor's dialogs from the lookup up to the open
// window. Language files written by TLangFiles set a LangID, and each dialog in kDialogs is built
// afresh to compare its title. The length tests then fill a dialog with pixel values in each unit
// of kUnits, run its length boxes through TakeEveryLength and expect the same pixels back. The
// last test opens the dialogs and measures the boxes.
TEST(ActionDialogs, TheLangIdTableNamesTheEditorActionsLanguages) {
  struct TCase {
    int32_t LangID;
    const char* Name;
  } cases[] = {{0, "English (US)"},  {1, "Byelorussian"},  {5, "German"},   {9, "Fran\u00e7ais"},
               {13, "Norsk (Bokm\u00e5l)"}, {16, "Russian"}, {20, "Ukrainian"}, {22, "Spanish"},
               {26, "Thai"},         {27, "English (US)"}, {-1, "English (US)"}, {1049, "English (US)"}};
  for (const TCase& c : cases) EXPECT_STREQ(EditorActionsLanguageName(c.LangID), c.Name) << c.LangID;
}

// A folder of language files, one for each LangID given, listed and chosen
// as the Preferences dialog chooses them.
class TLangFiles : public test::TTestDir {
public:
  // Info goes in while the [Info] section is still open, so each of its lines must bring its own
  // line end; otherwise [Data] would be glued to the last one. An empty Info gives a file with no
  // LangID.
  void Write(const std::string& Name, const std::string& Info) const {
    std::ofstream(Path() + "/" + Name, std::ios::binary)
        << "[Info]\r\nVersion=2.5\r\nLanguage=" << Name << "\r\n"
        << Info << "[Data]\r\n18001=Tabelle einfuegen\r\n";
  }
  // Chooses the listed file Name in L.
  void Choose(TLanguages& L, const std::string& Name) const {
    L.ListLanguageFiles(Path());
    // Two numberings meet here: the list entry of a file is its position plus 2, while
    // LangFileIndex is its position plus 1. The first file is thus entry 2 and index 1, which the
    // checks below confirm.
    for (size_t i = 0; i < L.LangFiles.size(); ++i)
      if (L.LangFiles[i].FileName == Name) L.ChooseEntry(Path(), static_cast<int32_t>(i) + 2);
    // A failed ASSERT leaves only this method, not the test that called it, so the caller's own
    // checks still run.
    ASSERT_EQ(L.UILanguage, LangFile);
    ASSERT_EQ(L.LangFiles.at(L.LangFileIndex - 1u).FileName, Name);
  }
};

struct TDialogCase {
  const char* Name;
  // Makes a new dialog for each check, so a title set for an earlier language cannot pass for the
  // right one.
  std::function<std::unique_ptr<QDialog>(const TLanguages&)> Make;
  const char *English, *Russian;  // the title
};

const TDialogCase kDialogs[] = {
    {"symbol", [](const TLanguages& L) { return std::make_unique<TInsertSymbolForm>(L); }, "Symbol", "Символ"},
    {"paragraph", [](const TLanguages& L) { return std::make_unique<TParaForm>(L); }, "Paragraph", "Абзац"},
    {"table", [](const TLanguages& L) { return std::make_unique<TTablePropsDlg>(L); }, "Table Properties",
     "Свойства таблицы"},
    {"sort", [](const TLanguages& L) { return std::make_unique<TSortTableDlg>(L); }, "Sort", "Сортировка"},
    {"picture", [](const TLanguages& L) { return std::make_unique<TPicturePropsForm>(L); }, "Picture Properties",
     "Свойства рисунка"},
    {"line", [](const TLanguages& L) { return std::make_unique<TLinePropsForm>(L); }, "Line Properties",
     "Свойства линии"},
};

// The title Dialog shows when it opens.
QString TitleShown(QDialog& Dialog) {
  Dialog.show();
  const QString title = Dialog.windowTitle();
  Dialog.hide();
  return title;
}

TEST(ActionDialogs, ALanguageFileChoosesTheirLanguageByItsLangId) {
  test::App();
  TLangFiles folder;
  folder.Write("belarusian.lng", "LangID=1\r\n");
  folder.Write("german.lng", "Codepage=1252\r\nLangID=5\r\n");
  folder.Write("russian.lng", "Codepage=1251\r\nLangID=16\r\n");
  folder.Write("unknown.lng", "LangID=77\r\n");
  folder.Write("plain.lng", "");  // no LangID: 0
  struct TCase {
    const char* File;
    const char* Language;  // of the editor actions
    // Whether the titles are Russian. German and Byelorussian are languages of their own in the
    // table, but these dialogs have only two titles, so both get the English one.
    bool Russian;
  } files[] = {{"russian.lng", "Russian", true},
               {"german.lng", "German", false},
               {"belarusian.lng", "Byelorussian", false},
               {"unknown.lng", "English (US)", false},
               {"plain.lng", "English (US)", false}};
  for (const TCase& f : files) {
    TLanguages l;
    folder.Choose(l, f.File);
    EXPECT_EQ(EditorActionsLanguage(l), f.Language);
    for (const TDialogCase& d : kDialogs) {
      auto dialog = d.Make(l);
      EXPECT_EQ(TitleShown(*dialog), QString::fromUtf8(f.Russian ? d.Russian : d.English)) << d.Name << " " << f.File;
    }
    // Dialogs of the program's own with keys of a language file keep the
    // file's texts whatever its LangID.
    TInsTable insert(l);
    // The only text in the file's [Data] section must appear as the title for each LangID, even
    // for the Russian one, where the dialogs above ignore the file.
    EXPECT_EQ(TitleShown(insert), QString::fromUtf8("Tabelle einfuegen")) << f.File;
  }
  // English and Russian choose their own.
  for (uint8_t language : {LangEnglish, LangRussian}) {
    TLanguages l;
    l.UILanguage = language;
    for (const TDialogCase& d : kDialogs) {
      auto dialog = d.Make(l);
      EXPECT_EQ(TitleShown(*dialog), QString::fromUtf8(language == LangRussian ? d.Russian : d.English)) << d.Name;
    }
  }
  // A language file in use with none chosen leaves the English texts.
  TLanguages none;
  // LangFileIndex is left at its default, so there is no file to take a LangID from.
  none.UILanguage = LangFile;
  EXPECT_EQ(EditorActionsLanguage(none), "English (US)");
}

TEST(ActionDialogs, KeyedTextsComeFromTheFileAndTheRestFromTheActionsLanguage) {
  test::App();
  TLangFiles folder;
  folder.Write("russian.lng", "LangID=16\r\n");
  TLanguages l;
  folder.Choose(l, "russian.lng");
  // The same language object gives texts from two sources. Key 18001 is in the file, so the file's
  // text wins although LangID 16 means Russian; key 0 has no text there, and the Russian one is
  // taken.
  EXPECT_EQ(ActionDialogText(l, {18001, "Insert Table", "Вставка таблицы"}), "Tabelle einfuegen");
  EXPECT_EQ(ActionDialogText(l, {0, "Sort", "Сортировка"}), "Сортировка");
  // The unit names of the width lists follow the same language.
  EXPECT_EQ(LengthUnitName(l, TMeasureUnit::Centimetres), QString::fromUtf8("сантиметров"));
  // The language is read at each call, so the change shows without a new object.
  l.UILanguage = LangEnglish;
  EXPECT_EQ(LengthUnitName(l, TMeasureUnit::Points), "points");
}

constexpr TMeasureUnit kUnits[] = {TMeasureUnit::Inches, TMeasureUnit::Centimetres, TMeasureUnit::Millimetres,
                                   TMeasureUnit::Picas,  TMeasureUnit::Pixels,      TMeasureUnit::Points};

TEST(ActionDialogs, LineThicknessGoesThroughTheDialogUnchangedInEveryUnit) {
  test::App();
  TLanguages l;
  TLinePropsForm form(l);
  for (TMeasureUnit u : kUnits)
    for (int32_t width : {1, 2, 3, 7, 13, 51, 99, kMaxLineWidth}) {
      // Small and odd widths are where rounding would show. At 96 pixels to the inch, 51 pixels
      // are 0.53125 in; with two decimals that is 0.53, and 0.53 x 96 = 50.88 rounds back to 51.
      const TLineProps line{width, TLineStyle::Dashed, 0x102030};
      form.Fill(line, u);
      test::TakeEveryLength(form, u);
      EXPECT_EQ(form.Choice(), line) << int(u) << " " << width;
    }
}

TEST(ActionDialogs, PictureSizeGoesThroughTheDialogUnchangedInEveryUnit) {
  test::App();
  TLanguages l;
  TPicturePropsForm form(l);
  for (TMeasureUnit u : kUnits)
    for (auto [w, h] : {std::pair{1, 1}, {37, 23}, {641, 479}, {1203, 7}, {9999, 10000}}) {
      // The first pair is the size under test, the second the picture's own size, which stays the
      // same for all cases.
      form.Fill(TPictureProps{w, h, 80, 50, TParaAlign::Right}, u);
      test::TakeEveryLength(form, u);
      const TPictureProps p = form.Choice();
      EXPECT_EQ(p.Width, w) << int(u);
      EXPECT_EQ(p.Height, h) << int(u);
    }
  // The picture's own size is told in the unit too.
  form.Fill(TPictureProps{10, 10, 96, 48, TParaAlign::Left}, TMeasureUnit::Inches);
  form.show();
  EXPECT_EQ(form.findChild<QLabel*>("OwnSizeLabel")->text(), "1.00 x 0.50 in");
  form.hide();
}

TEST(ActionDialogs, TableLengthsGoThroughThePropertiesDialogUnchangedInEveryUnit) {
  test::App();
  TLanguages l;
  TTablePropsDlg dialog(l);
  for (TMeasureUnit u : kUnits)
    for (int32_t width : {413, -55, 1, 3000}) {
      TTableProps props;
      props.Table.Rows = 3;
      props.Table.Cols = 2;
      props.Table.BestWidth = width;
      props.Table.BorderWidth = 3;
      props.Table.CellBorderWidth = 1;
      props.Table.CellPadding = 7;
      props.Table.CellSpacing = 13;
      // The column width takes the sign of the table's width, so both signs are tried in both
      // fields. A negative value must come back negative in any unit.
      props.ColumnWidth = width > 0 ? 97 : -30;
      dialog.Fill(props, u);
      test::TakeEveryLength(dialog, u);
      EXPECT_EQ(dialog.Look(), props.Table) << int(u) << " " << width;
      // Rounding in the unit must not look like an edit: a column width nobody changed has to be
      // reported as no change, or it would be applied to the cells.
      EXPECT_FALSE(dialog.CellChanges().ColumnWidth.has_value()) << int(u) << " " << width;
    }
  // The width list names the unit; a width in percent is a bare number.
  TTableProps props;
  // 189 / 96 x 2.54 is 5.0006, shown as 5.00 cm.
  props.Table.BestWidth = 189;
  dialog.Fill(props, TMeasureUnit::Centimetres);
  auto* unit = dialog.findChild<QComboBox*>("WidthUnit");
  auto* value = dialog.findChild<TLengthSpinBox*>("WidthValue");
  EXPECT_EQ(unit->itemText(1), "centimeters");
  EXPECT_EQ(value->text(), "5.00 cm");
  // Switching the unit list does not convert the value: 189 stays 189 as a bare number, and going
  // back gives the same 5.00 cm with nothing lost.
  unit->setCurrentIndex(0);
  EXPECT_EQ(value->text(), "189");
  unit->setCurrentIndex(1);
  EXPECT_EQ(value->text(), "5.00 cm");
  // Filling an open dialog again with another unit has to rename the list entry too.
  dialog.Fill(props, TMeasureUnit::Pixels);
  EXPECT_EQ(unit->itemText(1), "pixels");
}

TEST(ActionDialogs, TheInsertTableWidthGoesThroughTheDialogUnchangedInEveryUnit) {
  test::App();
  TLanguages l;
  TInsTable dialog(l);
  for (TMeasureUnit u : kUnits)
    for (int32_t width : {413, -55, 1, 3000}) {
      dialog.Fill(3, 2, 3, width, u);
      test::TakeEveryLength(dialog, u);
      EXPECT_EQ(dialog.Choice().WidthCode, width) << int(u);
    }
  // The dialog was built while English was in use, so Fill must fetch the unit names again. 100
  // pixels are 100 / 96 x 25.4 = 26.458 mm, shown with one decimal as 26.5.
  l.UILanguage = LangRussian;
  dialog.Fill(3, 2, 3, 100, TMeasureUnit::Millimetres);
  EXPECT_EQ(dialog.findChild<QComboBox*>("ComboBox1")->itemText(1), QString::fromUtf8("миллиметров"));
  EXPECT_EQ(dialog.findChild<TLengthSpinBox*>("SpinEdit3")->text(), "26.5 mm");
}

// The dialogs with lengths as a person sees them in a unit with decimals,
// under a real X server (LengthDialogs-N.png): every length box is wide
// enough for its longest number and the unit's name.
TEST(X11ActionDialogs, LengthBoxesShowTheirLongestNumbersWhole) {
  test::App();
  // The platform name is known only once the application exists, which is why App comes first.
  // Elsewhere the test is skipped, not failed.
  if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server (run under xvfb-run)";
  TLanguages l;
  l.UILanguage = LangRussian;
  TTablePropsDlg table(l);
  TTableProps props;
  props.Table.BestWidth = 3000;
  table.Fill(props, TMeasureUnit::Centimetres);
  TLinePropsForm line(l);
  line.Fill(TLineProps{kMaxLineWidth, TLineStyle::Line, 0}, TMeasureUnit::Inches);
  TPicturePropsForm picture(l);
  picture.Fill(TPictureProps{10000, 10000, 10000, 10000, TParaAlign::Left}, TMeasureUnit::Picas);
  TInsTable insert(l);
  insert.Fill(2, 2, 3, 3000, TMeasureUnit::Millimetres);
  int n = 0;
  for (QDialog* d : std::initializer_list<QDialog*>{&table, &line, &picture, &insert}) {
    d->show();
    // Sizes and pictures mean something only when the window is on the screen, so the test stops
    // if it does not appear.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    QTest::qWait(100);
    // Saved in the current folder and numbered from 1 in the order of the list: table, line,
    // picture, insert.
    d->grab().save(QString("LengthDialogs-%1.png").arg(++n));
    for (TLengthSpinBox* box : d->findChildren<TLengthSpinBox*>()) {
      // Boxes that are not showing, for example on a page behind another, may not have been laid
      // out yet, so their width says nothing.
      if (!box->isVisible()) continue;
      // Two limits: the width the box itself asks for, and the bare width of the text it holds
      // now, which catches a size hint that is too small.
      EXPECT_GE(box->width(), box->sizeHint().width()) << d->objectName().toStdString() << " "
                                                       << box->objectName().toStdString();
      EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->text()))
          << box->objectName().toStdString();
    }
    d->hide();
  }
}

}  // namespace
}  // namespace qbx
