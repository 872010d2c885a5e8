// FontPreview: the font name box's list previews each font. An entry shows
// the font's name drawn in that font; while the editor has a selection, the
// entry also shows the selection's text (its first 50 characters) in the
// font, so that the user sees their own text before choosing.
#pragma once

#include <functional>

#include <QStyledItemDelegate>

class QTextEdit;

namespace qbx {

// The selection's text for the preview: its first 50 characters (a pair of
// UTF-16 units counts as one and is never cut), paragraph and line breaks as
// blanks; empty without a selection.
QString FontPreviewText(const QTextEdit& Editor);

class TFontPreviewDelegate : public QStyledItemDelegate {
public:
  // PreviewText: asked each time an entry is drawn.
  TFontPreviewDelegate(std::function<QString()> PreviewText, QObject* Parent);

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

  // What an entry shows: the font's name, then the preview text when there is one.
  QString EntryText(const QModelIndex& Index) const;

private:
  std::function<QString()> FPreviewText;
};

}  // namespace qbx
