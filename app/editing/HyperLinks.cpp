// HyperLinks: the link routines over the editor's runs.
#include "app/editing/HyperLinks.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

#include "app/editing/EditorFormatting.h"
#include "app/editing/NoteEditor.h"
#include "app/editing/NoteTextDocument.h"

namespace qbx {

namespace {

// One item of the text as links see it: the characters of one paragraph
// that share one format, or a single picture.
struct TRun {
  // End is exclusive: it is the position just after the run's last character.
  int Start = 0, End = 0;
  QTextCharFormat Format;
  bool Picture() const { return Format.isImageFormat(); }
};

// The run holding the character at Position; none at a paragraph's end.
std::optional<TRun> RunAt(const QTextDocument& Doc, int Position) {
  if (Position < 0) return std::nullopt;
  QTextBlock block = Doc.findBlock(Position);
  // A block's length counts its paragraph separator, so the last position is refused. A paragraph
  // "ab" at 0 has length 3: positions 0 and 1 pass, 2 gives none.
  if (!block.isValid() || Position >= block.position() + block.length() - 1) return std::nullopt;
  std::vector<QTextFragment> fragments;
  size_t at = SIZE_MAX;
  for (auto it = block.begin(); !it.atEnd(); ++it) {
    QTextFragment f = it.fragment();
    if (!f.isValid()) continue;
    if (f.position() <= Position && Position < f.position() + f.length()) at = fragments.size();
    fragments.push_back(f);
  }
  if (at == SIZE_MAX) return std::nullopt;
  TRun run{fragments[at].position(), fragments[at].position() + fragments[at].length(), fragments[at].charFormat()};
  // Neighbouring pictures with equal formats can share one fragment, so a picture's run is cut to
  // the single character asked for.
  if (run.Picture()) return TRun{Position, Position + 1, run.Format};
  // Qt may keep one look in several fragments: they are one item.
  for (size_t i = at; i > 0 && fragments[i - 1].charFormat() == run.Format; --i) run.Start = fragments[i - 1].position();
  // Whole formats are compared, target and bookmark names included, so two adjoining links with
  // different targets stay separate runs.
  for (size_t i = at + 1; i < fragments.size() && fragments[i].charFormat() == run.Format; ++i)
    run.End = fragments[i].position() + fragments[i].length();
  return run;
}

// The runs on both sides of the caret, within its paragraph.
std::optional<TRun> RunBefore(const QTextDocument& Doc, int Caret) {
  QTextBlock block = Doc.findBlock(Caret);
  // At a paragraph's start the character before the caret is the previous paragraph's separator,
  // which belongs to no run.
  if (!block.isValid() || Caret <= block.position()) return std::nullopt;
  return RunAt(Doc, Caret - 1);
}
std::optional<TRun> RunAfter(const QTextDocument& Doc, int Caret) { return RunAt(Doc, Caret); }

bool IsLinkStyle(TNoteEditor& Editor, const QTextCharFormat& Format) {
  const int32_t n = TextStyleNoOf(Format, Editor.Styles());
  const auto& styles = Editor.Styles().TextStyles;
  // The style's Jump flag alone decides, not the anchor in the format. The bounds are checked
  // first because the number found may not index the list.
  return n >= 0 && static_cast<size_t>(n) < styles.size() && styles[static_cast<size_t>(n)].Jump;
}

bool IsLinkText(TNoteEditor& Editor, const std::optional<TRun>& Run) {
  return Run && !Run->Picture() && IsLinkStyle(Editor, Run->Format);
}

// A format that is an anchor only for its bookmark gives an empty target.
QString TargetOf(const QTextCharFormat& Format) { return Format.isAnchor() ? Format.anchorHref() : QString(); }

// The anchor lands at From and the caret at To, whichever way an earlier selection was made.
void Select(TNoteEditor& Editor, int From, int To) {
  QTextCursor c = Editor.textCursor();
  c.setPosition(From);
  c.setPosition(To, QTextCursor::KeepAnchor);
  Editor.setTextCursor(c);
}

// The format of typed text once Format's link ends: the plain variant of
// its style, no target and no bookmark.
QTextCharFormat PlainAfterLink(TNoteEditor& Editor, const QTextCharFormat& Format) {
  const int32_t plain = GetNonHypertextStyleNo(Editor.Styles(), TextStyleNoOf(Format, Editor.Styles()));
  QTextCharFormat f = Restyled(Format, Editor, plain);
  // All three anchor properties go: a leftover target would lengthen the link with each typed
  // character, and a leftover name would spread the bookmark over the new text.
  f.clearProperty(QTextFormat::AnchorHref);
  f.clearProperty(QTextFormat::AnchorName);
  f.setAnchor(false);
  return f;
}

bool StartsWithNoCase(const QString& S, const char* Prefix) {
  return S.startsWith(QLatin1String(Prefix), Qt::CaseInsensitive);
}

}  // namespace

QString EncodeTarget(const QString& Target) {
  QString out = Target;
  out.remove(QChar('\r'));
  out.remove(QChar('\n'));
  return out;
}

bool IsEmailAddress(const QString& S) {
  const qsizetype at = S.indexOf('@');
  // The first "@" is held against the last full stop: in "a.b@host" they stand at 3 and 1, so it
  // is no address.
  return at >= 0 && S.lastIndexOf('.') > at;
}

bool IsLinkAddress(const QString& S) {
  static const char* const kStarts[] = {"http://", "ftp://", "file://", "gopher://", "mailto:", "local://", "https://",
                                        "news:",   "telnet:", "wais:",  "www.",      "ftp."};
  const QString lowered = S.toLower();
  for (const char* p : kStarts) {
    const QLatin1String prefix(p);
    if (lowered.startsWith(prefix) && lowered.size() > prefix.size()) return true;
  }
  return false;
}

bool IsLinkDelimiter(QChar C, bool CloseBracket, bool Dot) {
  switch (C.unicode()) {
    case u'"': case u'\'': case u'(': case u',': case u':': case u';': case u'<': case u'>': case u'[': case u'{':
    case 0x2018: case 0x2019: case 0x201C: case 0x201D:
      return true;
    case u')': case u']':
      return CloseBracket;
    case u'.':
      return Dot;
    default:
      return false;
  }
}

QString ApplyLinkPrefix(QString Text, int Position) {
  for (const char* p : kLinkPrefixes) {
    const QLatin1String prefix(p);
    if (Text.startsWith(prefix)) Text.remove(0, prefix.size());
  }
  // Any other position only strips the known prefixes and adds none.
  if (Position >= 1 && Position <= static_cast<int>(kLinkPrefixes.size()))
    Text.prepend(QLatin1String(kLinkPrefixes[static_cast<size_t>(Position - 1)]));
  return Text;
}

bool CurrentStyleIsLink(TNoteEditor& Editor) { return IsLinkStyle(Editor, Editor.currentCharFormat()); }

QString LinkTargetAtCaret(TNoteEditor& Editor) {
  const QTextDocument& doc = *Editor.document();
  const int caret = Editor.textCursor().position();
  // Between two links the one before the caret wins. A run without a target is passed over, so the
  // one after it can still answer.
  for (const auto& run : {RunBefore(doc, caret), RunAfter(doc, caret)}) {
    if (run && (IsLinkText(Editor, run) || run->Picture()) && !TargetOf(run->Format).isEmpty())
      return TargetOf(run->Format);
  }
  return QString();
}

bool SelectCurrentLink(TNoteEditor& Editor, QString& Target) {
  const QTextDocument& doc = *Editor.document();
  // An existing selection is left as it is; only its targets are read below.
  if (!Editor.textCursor().hasSelection()) {
    const int caret = Editor.textCursor().position();
    const std::optional<TRun> before = RunBefore(doc, caret), after = RunAfter(doc, caret);
    if (IsLinkText(Editor, before)) {
      Select(Editor, before->Start, before->End);
    } else if (IsLinkText(Editor, after)) {
      Select(Editor, after->Start, after->End);
    } else if (after && after->Picture()) {
      // For pictures the order is reversed: the one after the caret is preferred. It needs no
      // target to be selected, so a picture can be given its first one.
      Select(Editor, after->Start, after->End);
    } else if (before && before->Picture()) {
      Select(Editor, before->Start, before->End);
    }
  }
  // textCursor() returns a copy, so it is fetched again here to see what Select has just changed.
  const QTextCursor sel = Editor.textCursor();
  Target.clear();
  if (!sel.hasSelection()) return false;
  bool first = true;
  for (const TTextPiece& p : TextPiecesOf(doc, sel.selectionStart(), sel.selectionEnd())) {
    const QString t = TargetOf(p.Format);
    if (first) {
      Target = t;
      first = false;
    } else if (t != Target) {
      // Plain text counts as an empty target, so a link selected together with plain text also
      // ends here with none.
      Target.clear();
      break;
    }
  }
  return true;
}

void ExpandSelectionToLinks(TNoteEditor& Editor) {
  const QTextDocument& doc = *Editor.document();
  const QTextCursor sel = Editor.textCursor();
  int from = sel.selectionStart(), to = sel.selectionEnd();
  // The first item is the one after the start, the last the one before the
  // end; without a selection both are the item at the caret.
  std::optional<TRun> first, last;
  if (from < to) {
    first = RunAt(doc, from);
    // The end is exclusive, so the last selected character is at to - 1. With links at [2, 5) and
    // [5, 8), a selection from 3 to 7 looks at 3 and 6 and grows to 2 to 8.
    last = RunAt(doc, to - 1);
  } else {
    first = RunBefore(doc, from);
    // The run after the caret counts only when there is none before it, as at a paragraph's start.
    // A plain run before the caret is kept, and nothing is widened.
    if (!first) first = RunAfter(doc, from);
    last = first;
  }
  if (IsLinkText(Editor, first)) from = std::min(from, first->Start);
  if (IsLinkText(Editor, last)) to = std::max(to, last->End);
  Select(Editor, from, to);
}

QString GetSelectionTarget(TNoteEditor& Editor) {
  const QTextCursor sel = Editor.textCursor();
  for (const TTextPiece& p : TextPiecesOf(*Editor.document(), sel.selectionStart(), sel.selectionEnd())) {
    const QString t = TargetOf(p.Format);
    if (!t.isEmpty()) return t;
  }
  return QString();
}

void SetSelectionTarget(TNoteEditor& Editor, const QString& Target) {
  const QTextCursor sel = Editor.textCursor();
  // A cursor of its own makes the changes, so the editor's selection stays in place for the
  // caller. Formatting moves no text, so the positions of the remaining pieces stay valid.
  QTextCursor edit(Editor.document());
  edit.beginEditBlock();
  for (const TTextPiece& p : TextPiecesOf(*Editor.document(), sel.selectionStart(), sel.selectionEnd())) {
    QTextCharFormat f = p.Format;
    if (Target.isEmpty()) {
      f.clearProperty(QTextFormat::AnchorHref);
      // Links and bookmarks share the anchor flag. It must stay set while the piece has a bookmark
      // name, or the bookmark would go with the target.
      f.setAnchor(!f.anchorNames().isEmpty());
    } else {
      f.setAnchor(true);
      f.setAnchorHref(Target);
    }
    edit.setPosition(p.Start);
    edit.setPosition(p.End, QTextCursor::KeepAnchor);
    // This replaces the whole format, which is why f starts as a copy of the piece's own.
    edit.setCharFormat(f);
  }
  edit.endEditBlock();
}

bool DetectHyperlink(TNoteEditor& Editor, const TFormatSettings& Settings) {
  QTextCursor caret = Editor.textCursor();
  if (caret.hasSelection()) return false;
  const QTextDocument& doc = *Editor.document();
  const int end = caret.position();
  const std::optional<TRun> run = RunBefore(doc, end);
  if (!run || run->Picture() || IsLinkStyle(Editor, run->Format)) return false;
  const QTextBlock block = caret.block();
  // Block text is indexed from the paragraph's start, hence the subtraction. Only text of the run
  // before the caret is searched, so a format change also bounds the word.
  const QString before = block.text().mid(run->Start - block.position(), end - run->Start);
  // The word: from the last space on; other white space belongs to it.
  const qsizetype space = before.lastIndexOf(' ');
  int from = run->Start + static_cast<int>(space + 1), to = end;
  QString word = before.mid(space + 1);
  if (!word.isEmpty() && IsLinkDelimiter(word.front(), true, false)) {
    word.remove(0, 1);
    ++from;
  }
  bool dropped = false;
  if (!word.isEmpty()) {
    const QChar last = word.back();
    if (IsLinkDelimiter(last, false, true) || (last == ')' && !word.contains('(')) ||
        (last == '}' && !word.contains('{')) || (last == ']' && !word.contains('['))) {
      word.chop(1);
      --to;
      dropped = true;
    }
  }
  const bool link = IsLinkAddress(word);
  if (word.isEmpty() || (!link && !IsEmailAddress(word))) return false;
  // Taken before the selection changes, since moving the cursor resets the format for typed text.
  const QTextCharFormat remembered = Editor.currentCharFormat();
  QTextCursor step(Editor.document());
  // Edit blocks nest per document, so the block inside SetSelectionTarget, opened by another
  // cursor, joins this one.
  step.beginEditBlock();  // one undo step
  Select(Editor, from, to);
  TNoteStyles& styles = Editor.Styles();
  ApplyStyleConversion(Editor, [&](int32_t StyleNo) { return GetHypertextStyleNo(styles, StyleNo, Settings); });
  SetSelectionTarget(Editor, EncodeTarget(link ? word : "mailto:" + word));
  step.endEditBlock();
  caret = Editor.textCursor();
  caret.setPosition(dropped ? to + 1 : to);
  Editor.setTextCursor(caret);
  // This must follow setTextCursor, which takes the typing format from the text at the caret;
  // otherwise the next character could continue the new link.
  Editor.setCurrentCharFormat(remembered);
  return true;
}

void LeaveLinkStyle(TNoteEditor& Editor) {
  const QTextCursor caret = Editor.textCursor();
  if (caret.hasSelection()) return;
  const QTextCharFormat current = Editor.currentCharFormat();
  if (!IsLinkStyle(Editor, current)) return;
  const std::optional<TRun> run = RunBefore(*Editor.document(), caret.position());
  // Inside a link the run ends beyond the caret, and typing there must go on as part of the link.
  if (!run || run->Picture() || run->End != caret.position()) return;
  // A typing style that differs from the run's was not taken over from this link, so it is left
  // alone.
  if (TextStyleNoOf(run->Format, Editor.Styles()) != TextStyleNoOf(current, Editor.Styles())) return;
  Editor.setCurrentCharFormat(PlainAfterLink(Editor, current));
}

void ReadHyperlinks(TNoteEditor& Editor, int From, int To) {
  QTextCursor edit(Editor.document());
  bool joined = false;
  for (const TTextPiece& p : TextPiecesOf(*Editor.document(), From, To)) {
    const QString target = TargetOf(p.Format);
    const QString encoded = EncodeTarget(target);
    if (encoded == target) continue;
    if (!joined) {
      // The join is made at the first real change only, so a read without line breaks in its
      // targets leaves the undo stack alone. It reaches the latest undo step, so the insertion
      // must have come immediately before.
      edit.joinPreviousEditBlock();
      joined = true;
    }
    QTextCharFormat f = p.Format;
    f.setAnchorHref(encoded);
    edit.setPosition(p.Start);
    edit.setPosition(p.End, QTextCursor::KeepAnchor);
    edit.setCharFormat(f);
  }
  if (joined) edit.endEditBlock();
}

TLinkAction ResolveLinkTarget(const QString& Target, const std::string& BaseFolder, bool Jump) {
  TLinkAction a;
  if (StartsWithNoCase(Target, "local://")) {
    const QString rest = Target.mid(8);
    // The first "#" splits: "12#Intro#2" gives note 12 and bookmark "Intro#2".
    const qsizetype hash = rest.indexOf('#');
    bool ok = false;
    const int32_t tag = (hash < 0 ? rest : rest.left(hash)).toInt(&ok);
    a.Kind = TLinkAction::TKind::GoToNote;
    a.Tag = ok ? tag : 0;
    if (hash >= 0) a.Bookmark = rest.mid(hash + 1).toStdString();
    return a;
  }
  a.Target = Target;
  if (Jump && StartsWithNoCase(Target, "file://")) {
    QString rest = Target.mid(7);
    // A full path holds a drive (":\") or, on this system, starts at the root.
    if (!rest.contains(QLatin1String(":\\")) && !rest.startsWith('/')) {
      // One leading backslash goes before the others become slashes, or "\docs" would put a double
      // slash after the folder.
      if (rest.startsWith('\\')) rest.remove(0, 1);
      rest.replace('\\', '/');
      QString folder = QString::fromStdString(BaseFolder);
      // An empty folder gets no slash, which would turn the relative path into one from the root.
      if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
      a.Target = folder + rest;
      a.LocalFile = true;
    }
  }
  return a;
}

namespace {

void CollectBookmarks(const std::vector<TNoteBlock>& Blocks, std::vector<std::string>& Out) {
  for (const TNoteBlock& block : Blocks) {
    if (const auto* p = std::get_if<TNoteParagraph>(&block.Value)) {
      for (const TNoteItem& item : p->Items) Out.insert(Out.end(), item.Anchors.begin(), item.Anchors.end());
    } else {
      // Cells hold blocks of their own, so the walk recurses and a table's bookmarks come out
      // between those of its neighbours.
      for (const TNoteCell& cell : std::get<TNoteTable>(block.Value).Cells) CollectBookmarks(cell.Blocks, Out);
    }
  }
}

}  // namespace

std::vector<std::string> DocumentBookmarks(const TNoteDocument& Doc) {
  std::vector<std::string> out;
  CollectBookmarks(Doc.Blocks, out);
  return out;
}

bool GoToBookmark(TNoteEditor& Editor, const QString& Name) {
  const QTextDocument& doc = *Editor.document();
  // Walking the blocks in sequence also passes through those in table cells, so no recursion is
  // needed here.
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.isValid()) continue;
      for (const QString& a : f.charFormat().anchorNames()) {
        if (a.compare(Name, Qt::CaseInsensitive) != 0) continue;
        QTextCursor c(Editor.document());
        // The caret goes to the start of the fragment, and the first match in document order wins
        // when names repeat.
        c.setPosition(f.position());
        Editor.setTextCursor(c);
        Editor.ensureCursorVisible();
        return true;
      }
    }
  }
  return false;
}

}  // namespace qbx
