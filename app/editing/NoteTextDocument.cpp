// NoteTextDocument: building a QTextDocument from a note's document and
// reading it back.
#include "app/editing/NoteTextDocument.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <map>

#include "app/editing/LineObject.h"
#include "app/editing/PictureObject.h"
#include "app/editing/NoteColors.h"

namespace qbx {

namespace {

// A picture's resource name is this scheme plus its index in the note's picture list, so picture 2
// is "qbxpic:2". The builder registers the bytes under that name and gives the same name to the
// image format, and the reader looks the bytes up through it.
const QString kPictureScheme = QStringLiteral("qbxpic:");

// The length is passed on, so a zero byte inside the string does not cut it short.
QString ToQString(const std::string& S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }
std::string ToStd(const QString& S) { return S.toStdString(); }
// UTF-16 units are copied as they stand, which works because a QChar is one 16-bit unit.
QString ToQString(const std::u16string& S) {
  return QString(reinterpret_cast<const QChar*>(S.data()), static_cast<qsizetype>(S.size()));
}

QTextListFormat::Style ListMarker(TListKind Kind) {
  switch (Kind) {
    case TListKind::Disc: return QTextListFormat::ListDisc;
    case TListKind::Circle: return QTextListFormat::ListCircle;
    case TListKind::Square: return QTextListFormat::ListSquare;
    case TListKind::Decimal: return QTextListFormat::ListDecimal;
    case TListKind::LowerAlpha: return QTextListFormat::ListLowerAlpha;
    case TListKind::UpperAlpha: return QTextListFormat::ListUpperAlpha;
    case TListKind::LowerRoman: return QTextListFormat::ListLowerRoman;
    case TListKind::UpperRoman: return QTextListFormat::ListUpperRoman;
  }
  // Reached when Kind holds a value outside the enumerators above.
  return QTextListFormat::ListDisc;
}

TListKind ListKindOf(QTextListFormat::Style Style) {
  switch (Style) {
    case QTextListFormat::ListCircle: return TListKind::Circle;
    case QTextListFormat::ListSquare: return TListKind::Square;
    case QTextListFormat::ListDecimal: return TListKind::Decimal;
    case QTextListFormat::ListLowerAlpha: return TListKind::LowerAlpha;
    case QTextListFormat::ListUpperAlpha: return TListKind::UpperAlpha;
    case QTextListFormat::ListLowerRoman: return TListKind::LowerRoman;
    case QTextListFormat::ListUpperRoman: return TListKind::UpperRoman;
    // ListDisc ends here too, along with styles that have no TListKind of their own.
    default: return TListKind::Disc;
  }
}

Qt::Alignment QtAlignment(TParaAlign A) {
  switch (A) {
    // AlignAbsolute keeps left and right from being swapped in right-to-left paragraphs.
    case TParaAlign::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case TParaAlign::Center: return Qt::AlignHCenter;
    case TParaAlign::Justify: return Qt::AlignJustify;
    default: return Qt::AlignLeft | Qt::AlignAbsolute;
  }
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t Round(double V) { return static_cast<int32_t>(std::lround(V)); }

// The number a format carries when it names an entry of a table of Count.
int32_t NumberOf(const QTextFormat& Format, int Property, size_t Count) {
  // intProperty returns 0 for a property that is not set, which would pass for entry 0; hence the
  // test first.
  if (!Format.hasProperty(Property)) return -1;
  int n = Format.intProperty(Property);
  // The sign is tested before the cast, so a negative number cannot turn into a huge index. With
  // Count 3, 0 to 2 are accepted and 3 gives -1, which tells the caller to work out a style from
  // the look instead.
  return n >= 0 && static_cast<size_t>(n) < Count ? n : -1;
}

int32_t BrushColor(const QTextFormat& Format, int Property, int32_t Otherwise) {
  if (!Format.hasProperty(Property)) return Otherwise;
  QBrush b = Format.brushProperty(Property);
  // A brush that is set but has no pattern counts as no colour, the same as a missing property.
  return b.style() == Qt::NoBrush ? Otherwise : ColorNumber(b.color());
}

// The look of a character format that no style number names; what the
// format does not set comes from Base.
TTextStyle TextStyleOfFormat(const QTextCharFormat& F, const TTextStyle& Base) {
  TTextStyle t = Base;
  QStringList families = F.fontFamilies().toStringList();
  if (!families.isEmpty()) t.FontName = ToStd(families.front());
  if (F.hasProperty(QTextFormat::FontPointSize)) t.Size = Round(F.fontPointSize());
  // The style and effect bits start from zero instead of from Base: a plain format over a bold
  // Base gives a style that is not bold.
  t.FontStyle = 0;
  if (F.fontWeight() >= QFont::Bold) t.FontStyle |= fsBold;
  if (F.fontItalic()) t.FontStyle |= fsItalic;
  if (F.fontUnderline()) t.FontStyle |= fsUnderline;
  if (F.fontStrikeOut()) t.FontStyle |= fsStrikeOut;
  t.Effects = F.fontOverline() ? rveOverline : 0;
  t.Color = BrushColor(F, QTextFormat::ForegroundBrush, t.Color);
  // Background does not fall back to Base either; without a brush it becomes clNone, while the
  // text colour above keeps the one from Base.
  t.BackColor = BrushColor(F, QTextFormat::BackgroundBrush, clNone);
  switch (F.verticalAlignment()) {
    case QTextCharFormat::AlignSubScript: t.VShift = TVShift::Subscript; break;
    case QTextCharFormat::AlignSuperScript: t.VShift = TVShift::Superscript; break;
    default: t.VShift = TVShift::Normal; break;
  }
  // A format that is an anchor just because it has names, without a target address, is not a jump.
  t.Jump = F.isAnchor() && !F.anchorHref().isEmpty();
  return t;
}

// Works out a paragraph style from the look alone, for block formats whose style number is missing
// or out of range.
TParaStyle ParaStyleOf(const QTextBlockFormat& F) {
  TParaStyle p;
  p.Alignment = ParaAlignOf(F.alignment());
  p.LeftIndent = Round(F.leftMargin());
  p.RightIndent = Round(F.rightMargin());
  p.FirstIndent = Round(F.textIndent());
  p.SpaceBefore = Round(F.topMargin());
  p.SpaceAfter = Round(F.bottomMargin());
  // Other line height types do not hold a percentage, so for them LineSpacing keeps the default of
  // TParaStyle.
  if (F.lineHeightType() == QTextBlockFormat::ProportionalHeight) p.LineSpacing = Round(F.lineHeight());
  p.BackColor = BrushColor(F, QTextFormat::BackgroundBrush, clNone);
  p.Tabs = ParaTabsOf(F);
  return p;
}

// ---- building ----

class TBuilder {
public:
  // The builder keeps references, so the note, the target and the palette must outlive it. FLists
  // starts with one null entry for each list of the note, filled when a paragraph first uses that
  // list.
  TBuilder(const TNoteDocument& Doc, QTextDocument& Target, const QPalette& Palette)
      : FDoc(Doc), FTarget(Target), FPalette(Palette), FLists(Doc.Lists.size(), nullptr) {}

  void Build() {
    for (size_t i = 0; i < FDoc.Pictures.size(); ++i) {
      const auto& bytes = FDoc.Pictures[i].Bytes;
      // The resources are in place before the content that names them. This QByteArray constructor
      // copies the bytes, so the text document does not depend on the note staying alive.
      FTarget.addResource(QTextDocument::ImageResource, PictureUrl(i),
                          QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    }
    QTextCursor cursor(&FTarget);
    Content(cursor, FDoc.Blocks, false);
  }

private:
  static QUrl PictureUrl(size_t I) { return QUrl(kPictureScheme + QString::number(I)); }

  // Fills the content that starts at Cursor, which stands in an empty block;
  // InCell: that block is the first of a table cell.
  void Content(QTextCursor& Cursor, const std::vector<TNoteBlock>& Blocks, bool InCell) {
    bool fresh = true;  // the cursor's block is empty and not yet given out
    for (const TNoteBlock& block : Blocks) {
      if (const auto* p = std::get_if<TNoteParagraph>(&block.Value)) {
        Paragraph(Cursor, *p, fresh, InCell);
        fresh = false;
        InCell = false;
      } else {
        Table(Cursor, std::get<TNoteTable>(block.Value));
        fresh = true;
        InCell = false;
      }
    }
  }

  void Paragraph(QTextCursor& Cursor, const TNoteParagraph& P, bool Fresh, bool FirstInCell) {
    // Style, list and picture numbers index the note's tables directly, so they must name existing
    // entries. A negative ListNo is the exception and means the paragraph is in no list.
    const auto& paraStyle = FDoc.Styles.ParaStyles[static_cast<size_t>(P.ParaStyleNo)];
    QTextBlockFormat bf = ParaStyleFormat(paraStyle, P.ParaStyleNo, FPalette);
    if (P.PageBreakBefore) bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    // An empty paragraph has no item to take a font from and uses text style 0, so the note needs
    // at least one text style.
    int32_t firstStyle = P.Items.empty() ? 0 : P.Items.front().StyleNo;
    QTextCharFormat blockChar = TextFormat(firstStyle);
    if (Fresh) {
      Cursor.setBlockFormat(bf);
      // The first block's character format of a cell is where the cell keeps
      // its own format.
      if (!FirstInCell) Cursor.setBlockCharFormat(blockChar);
    } else {
      // The character format goes to the new block as well, so a paragraph without text still has
      // a font to type in.
      Cursor.insertBlock(bf, blockChar);
    }
    if (P.ListNo >= 0) {
      // A reference into FLists, so that the list created below is remembered. If the first and
      // fourth paragraph share a ListNo, the fourth is added to the QTextList made for the first
      // and its numbering goes on from there.
      QTextList*& list = FLists[static_cast<size_t>(P.ListNo)];
      if (list) {
        list->add(Cursor.block());
      } else {
        int32_t styleNo = FDoc.Lists[static_cast<size_t>(P.ListNo)];
        // createList also makes the cursor's block the first member of the new list, so no add is
        // needed here.
        list = Cursor.createList(ListStyleFormat(FDoc.Styles.ListStyles[static_cast<size_t>(styleNo)], styleNo));
      }
    }
    for (const TNoteItem& item : P.Items) {
      QTextCharFormat cf = TextFormat(item.StyleNo);
      if (!item.Link.empty()) {
        cf.setAnchor(true);
        cf.setAnchorHref(ToQString(item.Link));
      }
      if (!item.Anchors.empty()) {
        QStringList names;
        for (const std::string& a : item.Anchors) names << ToQString(a);
        // Link and names can sit on the same item; setting the anchor flag twice does no harm.
        cf.setAnchor(true);
        cf.setAnchorNames(names);
      }
      if (item.Kind == TNoteItemKind::Text) {
        Cursor.insertText(ToQString(item.Text), cf);
      } else if (item.Kind == TNoteItemKind::Line) {
        // The line takes up one object replacement character in the text, and its format says what
        // is drawn there. The reader turns each such character back into one item.
        Cursor.insertText(QString(QChar::ObjectReplacementCharacter), LineFormat(item, cf, FPalette));
      } else {
        QTextImageFormat image;
        // The merge brings the style number, link and anchor names into the image format, where
        // the reader looks for them just as it does for text.
        image.merge(cf);
        image.setName(PictureUrl(item.PictureNo).toString());
        image.setProperty(kPictureFormatProperty, ToQString(FDoc.Pictures[item.PictureNo].Format));
        // A width or height of 0 is left unset instead of written, and the reader turns an unset
        // size back into 0.
        if (item.Width > 0) image.setWidth(item.Width);
        if (item.Height > 0) image.setHeight(item.Height);
        Cursor.insertImage(image);
      }
    }
  }

  // Works in three passes over the cells: formats, merges, then contents. Contents come last so
  // that a merge joins empty cells and does not run their texts together.
  void Table(QTextCursor& Cursor, const TNoteTable& T) {
    QTextTable* table = Cursor.insertTable(T.Rows, T.Cols, TableLookFormat(T, FPalette));
    // Cell formats first: a merge keeps the format of the cell it keeps.
    // The first block's character format of a cell is the cell's own; it
    // also carries the font of the cell's first text, which an empty cell
    // types in.
    for (const TNoteCell& cell : T.Cells) {
      QTextTableCell qcell = table->cellAt(cell.Row, cell.Col);
      // Starts from the format the cell already has, which is why SetCellLook clears what does not
      // apply as well as setting what does.
      QTextTableCellFormat cf = qcell.format().toTableCellFormat();
      SetCellLook(cf, T, cell, FPalette);
      qcell.setFormat(CellFormatTypingIn(TextFormat(FirstStyleNo(cell.Blocks)), cf));
    }
    for (const TNoteCell& cell : T.Cells)
      if (cell.RowSpan > 1 || cell.ColSpan > 1) table->mergeCells(cell.Row, cell.Col, cell.RowSpan, cell.ColSpan);
    for (const TNoteCell& cell : T.Cells) {
      // The cell is looked up again after the merges, so the cursor starts in the merged cell.
      QTextCursor inCell = table->cellAt(cell.Row, cell.Col).firstCursorPosition();
      Content(inCell, cell.Blocks, true);
    }
    // From the last cell, one block forward leads out of the table to the block that follows it.
    // Cursor is the caller's own, so Content carries on from that block.
    Cursor = table->lastCursorPosition();
    Cursor.movePosition(QTextCursor::NextBlock);
  }

  // The text style of the first text of Blocks: the first item's, or the
  // first style when they begin with a table or an empty paragraph.
  static int32_t FirstStyleNo(const std::vector<TNoteBlock>& Blocks) {
    if (Blocks.empty()) return 0;
    const auto* p = std::get_if<TNoteParagraph>(&Blocks.front().Value);
    return p && !p->Items.empty() ? p->Items.front().StyleNo : 0;
  }

  // StyleNo must be a valid index into the text styles. The format also carries the number itself,
  // which lets the reader find the same style again without comparing looks.
  QTextCharFormat TextFormat(int32_t StyleNo) const {
    return TextStyleFormat(FDoc.Styles.TextStyles[static_cast<size_t>(StyleNo)], StyleNo, FPalette);
  }

  const TNoteDocument& FDoc;
  QTextDocument& FTarget;
  const QPalette& FPalette;
  std::vector<QTextList*> FLists;  // the text document's list of each list, once made
};

// ---- reading ----

class TReader {
public:
  // The reader owns its copy of the styles, since reading may add entries for looks that no number
  // names.
  TReader(const QTextDocument& Source, TNoteStyles Styles) : FSource(Source) { FDoc.Styles = std::move(Styles); }

  // The margins come from the root frame, but the back colour is handed in by the caller and not
  // read from the text document. The result is moved out at the end, so a reader serves for one
  // call.
  TNoteDocument Read(int32_t BackColor) {
    // Entry 0 must exist before any text is read, because TextStyleOf takes it as the base for new
    // styles.
    if (FDoc.Styles.TextStyles.empty()) FDoc.Styles.TextStyles.push_back(TTextStyle{});
    if (FDoc.Styles.ParaStyles.empty()) FDoc.Styles.ParaStyles.push_back(TParaStyle{});
    QTextFrame* root = FSource.rootFrame();
    QTextFrameFormat rf = root->frameFormat();
    FDoc.BackColor = BackColor;
    FDoc.LeftMargin = Round(rf.leftMargin());
    FDoc.RightMargin = Round(rf.rightMargin());
    FDoc.TopMargin = Round(rf.topMargin());
    FDoc.BottomMargin = Round(rf.bottomMargin());
    Frame(root, FDoc.Blocks);
    return std::move(FDoc);
  }

private:
  void Frame(QTextFrame* F, std::vector<TNoteBlock>& Out) {
    // The iterator stands either on a child frame or on a block; currentFrame is null for a block.
    for (auto it = F->begin(); !it.atEnd(); ++it) {
      if (QTextFrame* child = it.currentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
          Out.push_back(TNoteBlock{Table(table)});
        else
          Frame(child, Out);  // a plain frame: its content stands in line
      } else {
        Out.push_back(TNoteBlock{Paragraph(it.currentBlock())});
      }
    }
  }

  // The same walk as Frame, for a cell, which is not a QTextFrame but has an iterator of the same
  // kind. A table inside the cell goes back through Table, so nesting may be of any depth.
  void CellContent(const QTextTableCell& Cell, std::vector<TNoteBlock>& Out) {
    for (auto it = Cell.begin(); !it.atEnd(); ++it) {
      if (QTextFrame* child = it.currentFrame()) {
        if (auto* table = qobject_cast<QTextTable*>(child))
          Out.push_back(TNoteBlock{Table(table)});
        else
          Frame(child, Out);
      } else {
        Out.push_back(TNoteBlock{Paragraph(it.currentBlock())});
      }
    }
  }

  TNoteTable Table(QTextTable* Table) {
    TNoteTable t;
    // Rows and Cols are set before ReadTableLook, which limits the heading rows by the one and
    // walks the column widths by the other.
    t.Rows = Table->rows();
    t.Cols = Table->columns();
    ReadTableLook(Table->format(), t);
    for (int r = 0; r < t.Rows; ++r)
      for (int c = 0; c < t.Cols; ++c) {
        QTextTableCell qcell = Table->cellAt(r, c);
        // For a position under a span, cellAt returns the spanning cell with its top left
        // position. If the cell at (0,0) spans two columns, asking for (0,1) gives column 0, which
        // is not 1, so the cell is stored once.
        if (qcell.row() != r || qcell.column() != c) continue;  // covered by a span
        TNoteCell cell;
        cell.Row = r;
        cell.Col = c;
        cell.RowSpan = qcell.rowSpan();
        cell.ColSpan = qcell.columnSpan();
        ReadCellLook(qcell.format().toTableCellFormat(), cell);
        CellContent(qcell, cell.Blocks);
        t.Cells.push_back(std::move(cell));
      }
    return t;
  }

  TNoteParagraph Paragraph(const QTextBlock& Block) {
    TNoteParagraph p;
    QTextBlockFormat bf = Block.blockFormat();
    // A valid number settles the style; the rest of the format is not compared with it. Code that
    // changes the look of a block has to change or clear the number too, or the change is lost on
    // reading. The table size is taken anew for each block because the table can grow during the
    // read.
    p.ParaStyleNo = NumberOf(bf, kParaStyleNoProperty, FDoc.Styles.ParaStyles.size());
    if (p.ParaStyleNo < 0) p.ParaStyleNo = FDoc.Styles.FindOrAddParaStyle(ParaStyleOf(bf));
    if (QTextList* list = Block.textList()) p.ListNo = ListNo(list);
    // The policy is a set of flags, so a break after the block may be set as well without
    // disturbing this test.
    p.PageBreakBefore = (bf.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
    for (auto it = Block.begin(); !it.atEnd(); ++it) {
      QTextFragment fragment = it.fragment();
      if (!fragment.isValid()) continue;
      QTextCharFormat cf = fragment.charFormat();
      // As with paragraphs, a valid number wins over the look, and a new style is looked for or
      // added only without one.
      int32_t styleNo = NumberOf(cf, kStyleNoProperty, FDoc.Styles.TextStyles.size());
      if (styleNo < 0) styleNo = FDoc.Styles.FindOrAddTextStyle(TextStyleOf(cf));
      std::string link = cf.isAnchor() ? ToStd(cf.anchorHref()) : std::string();
      std::vector<std::string> anchors;
      for (const QString& a : cf.anchorNames()) anchors.push_back(ToStd(a));
      QString text = fragment.text();
      // Lines are told by their format and dealt with before pictures and text, as the filter on
      // text below drops the object character they consist of.
      if (IsLineFormat(cf)) {
        TNoteItem line = LineItemOf(cf);
        line.StyleNo = styleNo;
        line.Link = link;
        line.Anchors = anchors;
        // Neighbouring objects with equal formats share one fragment, so a fragment of three
        // characters stands for three lines.
        for (qsizetype i = 0; i < text.size(); ++i) p.Items.push_back(line);
        continue;
      }
      if (cf.isImageFormat()) {
        QTextImageFormat image = cf.toImageFormat();
        int32_t pictureNo = PictureNo(image);
        // An image without usable data is left out of the paragraph, since an item needs a picture
        // number to point to.
        if (pictureNo < 0) continue;
        // One item for each character, as for lines: the same picture twice in a row can arrive as
        // a single fragment.
        for (qsizetype i = 0; i < text.size(); ++i) {
          TNoteItem item;
          item.Kind = TNoteItemKind::Picture;
          item.StyleNo = styleNo;
          item.Link = link;
          item.Anchors = anchors;
          item.PictureNo = static_cast<uint32_t>(pictureNo);
          item.Width = image.hasProperty(QTextFormat::ImageWidth) ? Round(image.width()) : 0;
          item.Height = image.hasProperty(QTextFormat::ImageHeight) ? Round(image.height()) : 0;
          p.Items.push_back(std::move(item));
        }
        continue;
      }
      std::u16string units;
      for (QChar ch : text) {
        char16_t u = ch.unicode();
        // Drops the paragraph separator, the object replacement character, the two noncharacters
        // Qt uses as frame marks, and line ends. A line separator, U+2028, is not in the list, so
        // a line break within a paragraph stays in the text.
        if (u == 0x2029 || u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1 || u == u'\n' || u == u'\r') continue;
        units.push_back(u);
      }
      if (units.empty()) continue;
      if (!p.Items.empty()) {
        TNoteItem& last = p.Items.back();
        // Qt splits fragments wherever formats differ, even in something a note does not store.
        // Runs that agree in style number, link and anchors are joined, so "ab" followed by "cd"
        // becomes one item "abcd". A picture or line in between keeps them apart.
        if (last.Kind == TNoteItemKind::Text && last.StyleNo == styleNo && last.Link == link &&
            last.Anchors == anchors) {
          last.Text += units;
          continue;
        }
      }
      TNoteItem item;
      item.StyleNo = styleNo;
      item.Text = std::move(units);
      // Link and anchors may be moved from here because this is their last use; the loops above
      // copy them for each item.
      item.Link = std::move(link);
      item.Anchors = std::move(anchors);
      p.Items.push_back(std::move(item));
    }
    return p;
  }

  // Lists are numbered in the order they are first met, one number for each QTextList. Two
  // separate lists of the same look get numbers 0 and 1 but share a list style, so their numbering
  // stays separate.
  int32_t ListNo(QTextList* List) {
    auto found = FListNos.find(List);
    if (found != FListNos.end()) return found->second;
    int32_t styleNo = ListStyleNoOf(List->format(), FDoc.Styles);
    auto listNo = static_cast<int32_t>(FDoc.Lists.size());
    FDoc.Lists.push_back(styleNo);
    FListNos.emplace(List, listNo);
    return listNo;
  }

  // The picture of an image, numbered by first use; -1 when the image has
  // no picture behind it.
  int32_t PictureNo(const QTextImageFormat& Image) {
    // The name is the key, so images with the same name share one picture. Numbers follow first
    // use: if a note had three pictures and just the last is still shown, it comes back as picture
    // 0 and the others are gone.
    QString name = Image.name();
    auto found = FPictureNos.find(name);
    if (found != FPictureNos.end()) return found->second;
    QVariant resource = FSource.resource(QTextDocument::ImageResource, QUrl(name));
    TNotePicture picture;
    QByteArray bytes;
    if (resource.userType() == QMetaType::QByteArray) {
      // Raw bytes, as the builder stores them, come back unchanged, and their format name is taken
      // from the image format. They are not encoded again, so repeated saving costs no quality.
      bytes = resource.toByteArray();
      picture.Format = ToStd(Image.stringProperty(kPictureFormatProperty));
    } else if (resource.canConvert<QImage>()) {
      // A decoded image has no original bytes, so it is written out as PNG, which loses nothing.
      QImage image = resource.value<QImage>();
      if (image.isNull()) return -1;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "PNG");
      picture.Format = "PNG";
    } else {
      return -1;
    }
    picture.Bytes.assign(bytes.begin(), bytes.end());
    auto pictureNo = static_cast<int32_t>(FDoc.Pictures.size());
    FDoc.Pictures.push_back(std::move(picture));
    FPictureNos.emplace(name, pictureNo);
    return pictureNo;
  }

  TTextStyle TextStyleOf(const QTextCharFormat& F) const { return TextStyleOfFormat(F, FDoc.Styles.TextStyles[0]); }

  const QTextDocument& FSource;
  TNoteDocument FDoc;
  // Keyed by address, which identifies a list as long as the text document is not changed during
  // the read.
  std::map<QTextList*, int32_t> FListNos;
  std::map<QString, int32_t> FPictureNos;
};

}  // namespace

TParaAlign ParaAlignOf(Qt::Alignment A) {
  // The flags are tested one by one, so AlignAbsolute or a vertical flag alongside makes no
  // difference. Without any of the three flags the result is Left.
  if (A & Qt::AlignRight) return TParaAlign::Right;
  if (A & Qt::AlignHCenter) return TParaAlign::Center;
  if (A & Qt::AlignJustify) return TParaAlign::Justify;
  return TParaAlign::Left;
}


// One number holds both kinds of width: negative is a percentage, positive a fixed width and 0
// leaves it to the layout. So -50 gives 50 percent, 120 gives a fixed 120, and -250 is held to 100
// percent.
QTextLength WidthCodeLength(int32_t Code) {
  if (Code < 0) return QTextLength(QTextLength::PercentageLength, std::min(-Code, 100));
  if (Code > 0) return QTextLength(QTextLength::FixedLength, Code);
  return QTextLength();
}

// The way back from WidthCodeLength, rounded to whole numbers: 33.4 percent gives -33. A length of
// 0 percent gives 0 and so reads as no set width.
int32_t WidthCodeOf(const QTextLength& Length) {
  switch (Length.type()) {
    case QTextLength::PercentageLength: return -std::clamp(Round(Length.rawValue()), 0, 100);
    case QTextLength::FixedLength: return std::max(Round(Length.rawValue()), 0);
    default: return 0;
  }
}

QTextTableFormat TableLookFormat(const TNoteTable& T, const QPalette& Palette) {
  QTextTableFormat tf;
  tf.setBorder(T.BorderWidth);
  tf.setCellPadding(T.CellPadding);
  tf.setCellSpacing(T.CellSpacing);
  if (T.BestWidth != 0) tf.setWidth(WidthCodeLength(T.BestWidth));
  if (T.BackColor != clNone) tf.setBackground(ResolveColor(T.BackColor, Palette));
  // The colour number is stored beside the brush, and ReadTableLook prefers it. It comes back
  // exactly, whatever ResolveColor made of it with this palette, and clNone is kept as well.
  tf.setProperty(kBackColorProperty, T.BackColor);
  if (T.BorderColor != clNone) {
    // Flat lines: the cells' own borders draw the grid.
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setBorderBrush(ResolveColor(T.BorderColor, Palette));
    tf.setBorderCollapse(true);
  }
  tf.setProperty(kBorderColorProperty, T.BorderColor);
  tf.setProperty(kCellBorderProperty, T.CellBorderWidth);
  tf.setHeaderRowCount(T.HeadingRows);
  if (!T.ColumnWidths.empty()) {
    QList<QTextLength> widths;
    for (int32_t w : T.ColumnWidths) widths << WidthCodeLength(w);
    tf.setColumnWidthConstraints(widths);
  }
  return tf;
}

// T.Rows and T.Cols must be filled in already. Formats without the note's own properties are read
// by their Qt properties or get defaults: no border colour and a cell border of 1.
void ReadTableLook(const QTextTableFormat& F, TNoteTable& T) {
  T.BorderWidth = Round(F.border());
  T.CellPadding = Round(F.cellPadding());
  T.CellSpacing = Round(F.cellSpacing());
  T.BestWidth = WidthCodeOf(F.width());
  T.BackColor = F.hasProperty(kBackColorProperty) ? F.intProperty(kBackColorProperty)
                                                  : BrushColor(F, QTextFormat::BackgroundBrush, clNone);
  T.BorderColor = F.hasProperty(kBorderColorProperty) ? F.intProperty(kBorderColorProperty) : clNone;
  T.CellBorderWidth = F.hasProperty(kCellBorderProperty) ? F.intProperty(kCellBorderProperty) : 1;
  // A heading count above the number of rows is cut down, so 5 in a table of 3 rows gives 3.
  T.HeadingRows = std::clamp(F.headerRowCount(), 0, T.Rows);
  T.ColumnWidths.clear();
  const QList<QTextLength> widths = F.columnWidthConstraints();
  bool any = false;
  for (int c = 0; c < T.Cols; ++c) {
    // Columns beyond the constraints get 0, so the list has one entry for each column.
    int32_t code = c < widths.size() ? WidthCodeOf(widths[c]) : 0;
    any = any || code != 0;
    T.ColumnWidths.push_back(code);
  }
  // If no column has a width the list is emptied, the form for which TableLookFormat sets no
  // constraints. With widths 0 and -30 it stays, because the second one counts.
  if (!any) T.ColumnWidths.clear();
}

void SetCellBorders(QTextTableCellFormat& F, const TNoteTable& Table, uint8_t Sides, const QPalette& Palette) {
  // The sides are stored even when nothing is drawn from them, so they are still there if the
  // table later gets a border colour.
  F.setProperty(kCellBordersProperty, Sides);
  if (Table.BorderColor == clNone) {
    // The raised frame has no sides of its own: flat lines drawn before go.
    for (int p : {QTextFormat::TableCellLeftBorder, QTextFormat::TableCellTopBorder, QTextFormat::TableCellRightBorder,
                  QTextFormat::TableCellBottomBorder, QTextFormat::TableCellLeftBorderStyle,
                  QTextFormat::TableCellTopBorderStyle, QTextFormat::TableCellRightBorderStyle,
                  QTextFormat::TableCellBottomBorderStyle, QTextFormat::TableCellLeftBorderBrush,
                  QTextFormat::TableCellTopBorderBrush, QTextFormat::TableCellRightBorderBrush,
                  QTextFormat::TableCellBottomBorderBrush})
      F.clearProperty(p);
    return;
  }
  const QBrush brush(ResolveColor(Table.BorderColor, Palette));
  // Sides is a set of bits. A side whose bit is missing gets width 0, so it is not drawn although
  // brush and style are set for the whole cell.
  auto width = [&](uint8_t Side) { return (Sides & Side) ? Table.CellBorderWidth : 0; };
  F.setLeftBorder(width(cbLeft));
  F.setTopBorder(width(cbTop));
  F.setRightBorder(width(cbRight));
  F.setBottomBorder(width(cbBottom));
  F.setBorderBrush(brush);
  F.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
}

// F may hold an earlier look, so each part is either set or cleared; a colour or alignment the
// cell no longer has would otherwise stay.
void SetCellLook(QTextTableCellFormat& F, const TNoteTable& Table, const TNoteCell& Cell, const QPalette& Palette) {
  if (Cell.BackColor != clNone)
    F.setBackground(ResolveColor(Cell.BackColor, Palette));
  else
    F.clearBackground();
  F.setProperty(kBackColorProperty, Cell.BackColor);
  switch (Cell.VAlign) {
    case TCellVAlign::Top: F.setVerticalAlignment(QTextCharFormat::AlignTop); break;
    case TCellVAlign::Middle: F.setVerticalAlignment(QTextCharFormat::AlignMiddle); break;
    case TCellVAlign::Bottom: F.setVerticalAlignment(QTextCharFormat::AlignBottom); break;
    // With the property cleared, ReadCellLook reports Default again.
    default: F.clearProperty(QTextFormat::TextVerticalAlignment); break;
  }
  SetCellBorders(F, Table, Cell.Borders, Palette);
}

void ReadCellLook(const QTextTableCellFormat& F, TNoteCell& Cell) {
  Cell.BackColor = F.hasProperty(kBackColorProperty) ? F.intProperty(kBackColorProperty)
                                                     : BrushColor(F, QTextFormat::BackgroundBrush, clNone);
  Cell.VAlign = TCellVAlign::Default;
  if (F.hasProperty(QTextFormat::TextVerticalAlignment)) {
    switch (F.verticalAlignment()) {
      case QTextCharFormat::AlignTop: Cell.VAlign = TCellVAlign::Top; break;
      case QTextCharFormat::AlignMiddle: Cell.VAlign = TCellVAlign::Middle; break;
      case QTextCharFormat::AlignBottom: Cell.VAlign = TCellVAlign::Bottom; break;
      // Alignments meant for text, such as superscript, say nothing about the cell and leave it at
      // Default.
      default: break;
    }
  }
  // Bits outside cbAll are masked off, and a cell that never had the property counts as having all
  // its sides.
  Cell.Borders = F.hasProperty(kCellBordersProperty) ? static_cast<uint8_t>(F.intProperty(kCellBordersProperty) & cbAll)
                                                    : cbAll;
}

QTextCharFormat TextStyleFormat(const TTextStyle& Style, int32_t StyleNo, const QPalette& Palette) {
  QTextCharFormat f;
  f.setFontFamilies({ToQString(Style.FontName)});
  // Qt accepts only point sizes above zero, so a size of 0 or less becomes 1.
  f.setFontPointSize(Style.Size > 0 ? Style.Size : 1);
  f.setFontWeight((Style.FontStyle & fsBold) ? QFont::Bold : QFont::Normal);
  f.setFontItalic((Style.FontStyle & fsItalic) != 0);
  f.setFontUnderline((Style.FontStyle & fsUnderline) != 0);
  f.setFontStrikeOut((Style.FontStyle & fsStrikeOut) != 0);
  f.setFontOverline((Style.Effects & rveOverline) != 0);
  QColor text = ResolveColor(Style.Color, Palette);
  // A colour that resolves to an invalid QColor leaves the brush unset, so the format itself
  // imposes no colour.
  if (text.isValid()) f.setForeground(text);
  QColor back = ResolveColor(Style.BackColor, Palette);
  if (back.isValid()) f.setBackground(back);
  switch (Style.VShift) {
    case TVShift::Subscript: f.setVerticalAlignment(QTextCharFormat::AlignSubScript); break;
    case TVShift::Superscript: f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); break;
    default: break;
  }
  f.setProperty(kStyleNoProperty, StyleNo);
  return f;
}

// In a cell's own format, background and vertical alignment mean those of the cell. They are taken
// out of the text's part first: otherwise a cell without colour whose first text is highlighted
// would be filled with the highlight. What Cell sets wins in the merge, and the text's font and
// style number remain.
QTextCharFormat CellFormatTypingIn(const QTextCharFormat& Text, const QTextCharFormat& Cell) {
  QTextCharFormat f = Text;
  f.clearProperty(QTextFormat::BackgroundBrush);
  f.clearProperty(QTextFormat::TextVerticalAlignment);
  f.merge(Cell);
  return f;
}

QList<QTextOption::Tab> QtTabs(const TParaStyle& Style) {
  // The style's tab positions are turned into distances from where the first line starts. With a
  // left indent of 20, a first indent of 10 and a tab at 100, Qt gets 70; ParaTabsOf adds the 30
  // back.
  const double origin = static_cast<double>(Style.LeftIndent) + Style.FirstIndent;
  QList<QTextOption::Tab> out;
  for (const TParaTab& t : Style.Tabs) {
    const double at = t.Position - origin;
    switch (t.Align) {
      case TTabAlign::Center: out.append(QTextOption::Tab(at, QTextOption::CenterTab)); break;
      case TTabAlign::Right: out.append(QTextOption::Tab(at, QTextOption::RightTab)); break;
      case TTabAlign::Decimal: out.append(QTextOption::Tab(at, QTextOption::DelimiterTab, u'.')); break;
      default: out.append(QTextOption::Tab(at, QTextOption::LeftTab)); break;
    }
  }
  return out;
}

// The leaders are a string with one digit for each tab stop, in the same order. From "020", index
// 1 gives code 2 and the others None. A missing string, a stop beyond its end or a character out
// of range also gives None.
TTabLeader TabLeaderOf(const QTextBlockFormat& Format, qsizetype Index) {
  const QString leaders = Format.stringProperty(kTabLeadersProperty);
  if (Index < 0 || Index >= leaders.size()) return TTabLeader::None;
  const int code = leaders[Index].unicode() - u'0';
  return code > 0 && code <= kLastTabLeader ? static_cast<TTabLeader>(code) : TTabLeader::None;
}

std::vector<TParaTab> ParaTabsOf(const QTextBlockFormat& Format) {
  const double origin = Format.leftMargin() + Format.textIndent();
  std::vector<TParaTab> out;
  const QList<QTextOption::Tab> stops = Format.tabPositions();
  for (qsizetype i = 0; i < stops.size(); ++i) {
    const QTextOption::Tab& q = stops[i];
    TParaTab t;
    t.Position = Round(q.position + origin);
    // The leader is looked up by the index in Qt's list, before unusable stops are dropped and
    // NormalTabs has its turn; afterwards the indexes would no longer match the digits.
    t.Leader = TabLeaderOf(Format, i);
    switch (q.type) {
      case QTextOption::CenterTab: t.Align = TTabAlign::Center; break;
      case QTextOption::RightTab: t.Align = TTabAlign::Right; break;
      case QTextOption::DelimiterTab: t.Align = TTabAlign::Decimal; break;
      default: t.Align = TTabAlign::Left; break;
    }
    // Adding the origin can bring a stop to 0 or below, or past the limit; such stops are left
    // out.
    if (t.Position >= 1 && t.Position <= kMaxTabPosition) out.push_back(t);
  }
  return NormalTabs(std::move(out));
}

QTextBlockFormat ParaStyleFormat(const TParaStyle& Style, int32_t StyleNo, const QPalette& Palette) {
  QTextBlockFormat f;
  f.setAlignment(QtAlignment(Style.Alignment));
  f.setLeftMargin(Style.LeftIndent);
  f.setRightMargin(Style.RightIndent);
  f.setTextIndent(Style.FirstIndent);
  f.setTopMargin(Style.SpaceBefore);
  f.setBottomMargin(Style.SpaceAfter);
  f.setLineHeight(Style.LineSpacing, QTextBlockFormat::ProportionalHeight);
  if (!Style.Tabs.empty()) f.setTabPositions(QtTabs(Style));
  QString leaders;
  // Each tab adds a digit, None included as 0, so that digit and stop keep the same index. The
  // string is stored only if at least one tab has a leader.
  for (const TParaTab& t : Style.Tabs) leaders += QChar(u'0' + static_cast<char16_t>(t.Leader));
  if (std::any_of(Style.Tabs.begin(), Style.Tabs.end(), [](const TParaTab& T) { return T.Leader != TTabLeader::None; }))
    f.setProperty(kTabLeadersProperty, leaders);
  QColor back = ResolveColor(Style.BackColor, Palette);
  if (back.isValid()) f.setBackground(back);
  f.setProperty(kParaStyleNoProperty, StyleNo);
  return f;
}

// Uses the number on the format if it is valid; otherwise builds a style from the look and may add
// it to Styles, so the caller's table can grow.
int32_t ListStyleNoOf(const QTextListFormat& Format, TNoteStyles& Styles) {
  int32_t styleNo = NumberOf(Format, kListStyleNoProperty, Styles.ListStyles.size());
  if (styleNo >= 0) return styleNo;
  TListStyle l;
  l.Kind = ListKindOf(Format.style());
  l.Indent = Format.indent();
  l.StartFrom = Format.hasProperty(kListStartProperty) ? Format.intProperty(kListStartProperty) : 1;
  l.Prefix = ToStd(Format.numberPrefix());
  // Qt shows a full stop after the number when no suffix is set, so an unset suffix is read as
  // ".". A suffix explicitly set to nothing stays empty.
  l.Suffix = Format.hasProperty(QTextFormat::ListNumberSuffix) ? ToStd(Format.numberSuffix()) : std::string(".");
  return Styles.FindOrAddListStyle(l);
}

QTextListFormat ListStyleFormat(const TListStyle& Style, int32_t StyleNo) {
  QTextListFormat f;
  f.setStyle(ListMarker(Style.Kind));
  f.setIndent(Style.Indent);
  // The start number goes into a property of the note's own, from which ListStyleNoOf reads it
  // back.
  f.setProperty(kListStartProperty, Style.StartFrom);
  f.setNumberPrefix(ToQString(Style.Prefix));
  f.setNumberSuffix(ToQString(Style.Suffix));
  f.setProperty(kListStyleNoProperty, StyleNo);
  return f;
}

void BuildTextDocument(const TNoteDocument& Doc, QTextDocument& Target, const QPalette& Palette) {
  bool undo = Target.isUndoRedoEnabled();
  // Undo is off during the build, so it records no steps and the user cannot undo into a
  // half-built note. Switching it off also discards the steps recorded before.
  Target.setUndoRedoEnabled(false);
  Target.clear();
  // The margins are set after clear(), which resets the root frame.
  QTextFrameFormat rf = Target.rootFrame()->frameFormat();
  rf.setLeftMargin(Doc.LeftMargin);
  rf.setRightMargin(Doc.RightMargin);
  rf.setTopMargin(Doc.TopMargin);
  rf.setBottomMargin(Doc.BottomMargin);
  Target.rootFrame()->setFrameFormat(rf);
  RegisterLineObject(Target);
  RegisterPictureObject(Target);
  TBuilder(Doc, Target, Palette).Build();
  Target.setUndoRedoEnabled(undo);
  // The build itself marks the document as changed; a freshly loaded note should not count as
  // edited.
  Target.setModified(false);
}

// Does for a single format what the reader does for a fragment, but on the caller's table, which
// may gain a default entry 0 and a new style.
int32_t TextStyleNoOf(const QTextCharFormat& Format, TNoteStyles& Styles) {
  if (Styles.TextStyles.empty()) Styles.TextStyles.push_back(TTextStyle{});
  int32_t n = NumberOf(Format, kStyleNoProperty, Styles.TextStyles.size());
  return n >= 0 ? n : Styles.FindOrAddTextStyle(TextStyleOfFormat(Format, Styles.TextStyles[0]));
}

int32_t ParaStyleNoOf(const QTextBlockFormat& Format, TNoteStyles& Styles) {
  if (Styles.ParaStyles.empty()) Styles.ParaStyles.push_back(TParaStyle{});
  int32_t n = NumberOf(Format, kParaStyleNoProperty, Styles.ParaStyles.size());
  return n >= 0 ? n : Styles.FindOrAddParaStyle(ParaStyleOf(Format));
}

// Numbers on the formats are checked for range, not for meaning. Styles must therefore be the
// table the text document was built with, or one grown from it by adding at the end; with another
// table a valid number would name the wrong style.
TNoteDocument ReadTextDocument(const QTextDocument& Source, TNoteStyles Styles, int32_t BackColor) {
  return TReader(Source, std::move(Styles)).Read(BackColor);
}

}  // namespace qbx
