// InsertedObjects: texts of the Insert commands (see InsertedObjects.h).
#include "app/editing/InsertedObjects.h"

namespace qbx {

QString LongTimeFormat(const QLocale& Locale) {
  // Drops the zone letters ("t", "tt" ...) with the blank before them, but
  // leaves letters inside quoted literals alone.
  const QString format = Locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (qsizetype i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == u'\'') quoted = !quoted;
    if (!quoted && c == u't') {
      while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
      continue;
    }
    out += c;
  }
  return out.trimmed();
}

QString DateTimeText(TDateTimeKind Kind, const QDateTime& At, const QLocale& Locale) {
  const QString date = Locale.toString(At.date(), QLocale::ShortFormat);
  const QString time = Locale.toString(At.time(), LongTimeFormat(Locale));
  switch (Kind) {
    case TDateTimeKind::Date: return date + u' ';
    case TDateTimeKind::Time: return time + u' ';
    case TDateTimeKind::DateTime: return date + u' ' + time + u' ';
  }
  return {};
}

QChar SymbolPaletteChar(int Index) {
  static constexpr char16_t kChars[kSymbolPaletteCells] = {
      u'\u20AC', u'\u00A3', u'\u00A5', u'\u00A2',  // euro, pound, yen, cent
      u'\u2122', u'\u00A9', u'\u00AE', u'\u00A7',  // trade mark, copyright, registered, section
      u'\u00B1', u'\u00F7', u'\u2022', u'\u2026',  // plus-minus, division, bullet, ellipsis
      u'\u03B1', u'\u00DF', u'\u00B5', u'\u0192'}; // alpha, sharp s, micro, florin
  if (Index < 0 || Index >= kSymbolPaletteCells) return {};
  return QChar(kChars[Index]);
}

const char* const kInsertPictureFilter =
    "All (*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.jpg;*.jpeg;*.gif;*.png;*.tif;*.tiff;*.ico;*.emf;*.wmf; *.svg)|"
    "*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf;*.svg|"
    "GIF Images (*.gif)|*.gif|Portable Network Graphics (*.png)|*.png|JPEG Images (*.jpg)|*.jpg|"
    "JPEG Images (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|TIFF Images (*.tif)|*.tif|TIFF Images (*.tiff)|*.tiff|"
    "Icons (*.ico)|*.ico|Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf|"
    "Scalable Vector Graphics (*.svg)|*.svg";

}  // namespace qbx
