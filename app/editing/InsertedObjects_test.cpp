// Tests of the Insert commands' texts.
#include "app/editing/InsertedObjects.h"

#include <gtest/gtest.h>

namespace qbx {
namespace {

// Every text is checked for one fixed moment, so the results do not depend on the clock. The
// Russian texts are compared with literals, while the US ones are built from QLocale's own short
// date or only probed for their parts.
const QDateTime kAt(QDate(2026, 3, 7), QTime(14, 5, 9));

TEST(InsertedObjects, DateAndTimeTextsFollowTheLocaleWithOneTrailingBlank) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale ru(QLocale::Russian, QLocale::Russia);
  struct Case {
    const QLocale& Locale;
    TDateTimeKind Kind;
    QString Expected;
  } cases[] = {
      {us, TDateTimeKind::Date, us.toString(kAt.date(), QLocale::ShortFormat) + " "},
      {ru, TDateTimeKind::Date, "07.03.2026 "},
      {ru, TDateTimeKind::Time, "14:05:09 "},
      {ru, TDateTimeKind::DateTime, "07.03.2026 14:05:09 "},
  };
  for (const Case& c : cases) EXPECT_EQ(DateTimeText(c.Kind, kAt, c.Locale), c.Expected);
  // The long time keeps the seconds and names no time zone.
  const QString usTime = DateTimeText(TDateTimeKind::Time, kAt, us);
  // 14:05:09 becomes 2:05:09 on the twelve-hour clock; the day-period mark after the seconds is
  // left unchecked.
  EXPECT_TRUE(usTime.startsWith("2:05:09")) << usTime.toStdString();
  EXPECT_FALSE(usTime.contains("UTC")) << usTime.toStdString();
  EXPECT_TRUE(usTime.endsWith(" ") && !usTime.endsWith("  "));
}

TEST(InsertedObjects, LongTimeFormatDropsOnlyTheZone) {
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  EXPECT_FALSE(LongTimeFormat(us).contains('t'));
  EXPECT_TRUE(LongTimeFormat(us).contains("ss"));
}

TEST(InsertedObjects, SymbolPaletteCellsHoldTheirCharactersInRowOrder) {
  // Each character here is a single UTF-16 unit, so all[i] is cell i: all[4], the trade mark, is
  // column 0 of row 1.
  const QString all = QString::fromUtf8("€£¥¢™©®§±÷•…αßµƒ");
  ASSERT_EQ(all.size(), kSymbolPaletteCells);
  for (int i = 0; i < kSymbolPaletteCells; ++i) EXPECT_EQ(SymbolPaletteChar(i), all[i]) << i;
  // The two indexes just outside 0..15 must give a null character.
  EXPECT_TRUE(SymbolPaletteChar(-1).isNull());
  EXPECT_TRUE(SymbolPaletteChar(16).isNull());
}

}  // namespace
}  // namespace qbx
