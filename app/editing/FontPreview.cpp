// FontPreview: font entries drawn in their own font, with the selection's text.
#include "app/editing/FontPreview.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QTextEdit>

namespace qbx {

namespace {

// Draws each entry of a font list in the font it names, followed by a sample of up to this many
// characters of an editor's selection. The delegate asks its callback for the sample at each paint
// and size request, so a changed selection shows at the next repaint. Painting and measuring share
// the same font and text helpers, which keeps the two in step.
constexpr int kPreviewCharacters = 50;

QFont EntryFont(const QStyleOptionViewItem& Option, const QModelIndex& Index) {
  QFont font = Option.font;
  font.setFamilies({Index.data(Qt::DisplayRole).toString()});
  return font;
}

}  // namespace

QString FontPreviewText(const QTextEdit& Editor) {
  const QString selected = Editor.textCursor().selectedText();
  QString out;
  int characters = 0;
  // A surrogate pair counts as one character and is never cut, so the result can hold up to 100
  // QChars. A lone surrogate is copied as it is.
  for (qsizetype i = 0; i < selected.size() && characters < kPreviewCharacters; ++i, ++characters) {
    const QChar c = selected[i];
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == u'\n' || c == u'\r') {
      out += u' ';
    } else if (c.isHighSurrogate() && i + 1 < selected.size() && selected[i + 1].isLowSurrogate()) {
      out += c;
      out += selected[++i];
    } else {
      out += c;
    }
  }
  return out;
}

TFontPreviewDelegate::TFontPreviewDelegate(std::function<QString()> PreviewText, QObject* Parent)
    : QStyledItemDelegate(Parent), FPreviewText(std::move(PreviewText)) {}

QString TFontPreviewDelegate::EntryText(const QModelIndex& Index) const {
  const QString name = Index.data(Qt::DisplayRole).toString();
  const QString preview = FPreviewText ? FPreviewText() : QString();
  return preview.isEmpty() ? name : name + QStringLiteral("   ") + preview;
}

void TFontPreviewDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option,
                                 const QModelIndex& Index) const {
  QStyleOptionViewItem option = Option;
  initStyleOption(&option, Index);
  // Set after initStyleOption, which fills in the font and text from the model and would overwrite
  // these.
  option.font = EntryFont(Option, Index);
  option.text = EntryText(Index);
  option.fontMetrics = QFontMetrics(option.font);
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &option, Painter, widget);
}

QSize TFontPreviewDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
  const QFontMetrics metrics(EntryFont(Option, Index));
  return QSize(metrics.horizontalAdvance(EntryText(Index)) + 8, metrics.height() + 4);
}

}  // namespace qbx
