// InsertedObjects: the ready-made texts the Insert commands put at the
// caret: the date and time in the user's regional format, and the
// characters of the symbol palette; and the picture dialog's filter.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace qbx {

enum class TDateTimeKind { Date, Time, DateTime };

// The locale's long time format without its time-zone part: the time as
// hours, minutes and seconds.
QString LongTimeFormat(const QLocale& Locale);

// The text of Insert's Date (short date), Time (long time) or Date and Time
// (short date, a blank and long time), each followed by one blank.
QString DateTimeText(TDateTimeKind Kind, const QDateTime& At, const QLocale& Locale);

// The symbol palette: 4 x 4 cells, cell index = column + row * 4.
inline constexpr int kSymbolPaletteColumns = 4;
inline constexpr int kSymbolPaletteCells = 16;
// The character of palette cell Index (0..15).
QChar SymbolPaletteChar(int Index);

// The filter of Insert > Picture...'s dialog, in the "Description|patterns|"
// form: all the picture kinds, then one entry for each.
extern const char* const kInsertPictureFilter;

}  // namespace qbx
