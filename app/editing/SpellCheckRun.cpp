// SpellCheckRun: the walk through the document's words and the answers to
// each word reported.
#include "app/editing/SpellCheckRun.h"

#include <QTextDocument>

#include "app/editing/LiveSpelling.h"
#include "app/editing/NoteEditor.h"
#include "platform/SpellChecker.h"

namespace qbx {

// Walks the document's words from FPos to the end of the range and stops at a word the checker
// refuses or, when asked to, at a repeated one. FindNext records the stop in FStart, FLength,
// FWord and FRepeated; an answer then edits the text or the word lists, pushes an undo step and
// sets FPos for the next FindNext. Without an answer FPos stays in front of the word, so FindNext
// would report it again. FStart is -1 before the first stop and after a FindNext that returns
// false, and the answers then do nothing.
TSpellCheckRun::TSpellCheckRun(TNoteEditor& Editor, plat::TSpellChecker& Checker, TSpellCheckKind Kind)
    : FEditor(Editor), FChecker(Checker), FCaret(Editor.textCursor()) {
  const QTextCursor c = Editor.textCursor();
  // Smart has to be settled before the switch, where it would fall to the default case and check
  // the whole document in spite of a selection.
  if (Kind == TSpellCheckKind::Smart) Kind = c.hasSelection() ? TSpellCheckKind::Selected : TSpellCheckKind::All;
  FCaret.clearSelection();
  FCaret.setPosition(c.position());
  switch (Kind) {
    case TSpellCheckKind::Selected:
      FPos = c.selectionStart();
      FEnd = QTextCursor(Editor.document());
      FEnd.setPosition(c.selectionEnd());
      FToDocumentEnd = false;
      break;
    case TSpellCheckKind::FromCaret:
      FPos = c.position();
      break;
    default:
      FPos = 0;
      break;
  }
}

// Asked for afresh at each step, because edits move the end. characterCount() includes the closing
// paragraph mark, so an empty document gives 1 - 1 = 0.
int TSpellCheckRun::RangeEnd() const {
  return FToDocumentEnd ? FEditor.document()->characterCount() - 1 : FEnd.position();
}

// Works through a cursor of its own, and Qt shifts the live cursors FCaret and FEnd along with the
// edit. Length 0 only inserts and an empty Text only deletes; Undo and Change use these two cases
// for repetitions.
void TSpellCheckRun::ReplaceText(int Start, int Length, const QString& Text) {
  QTextCursor c(FEditor.document());
  c.setPosition(Start);
  c.setPosition(Start + Length, QTextCursor::KeepAnchor);
  c.insertText(Text);
}

bool TSpellCheckRun::FindNext() {
  FStart = -1;
  for (;;) {
    // Read again on each turn, since a replacement made below shifts the text after it. Indexes
    // into this text serve as cursor positions.
    const QString text = FEditor.document()->toRawText();
    const std::u16string_view view = SpellText(text);
    const plat::TSpellParser parser(view, FChecker.Options());
    plat::TSpellWord w;
    if (!parser.Next(static_cast<size_t>(FPos), static_cast<size_t>(RangeEnd()), w)) return false;
    const int start = static_cast<int>(w.Start), length = static_cast<int>(w.Length);
    const QString word = text.mid(start, length);
    // The lookup takes the exact word, case included, and comes before the other checks, so such a
    // word is replaced without a stop.
    auto all = FChangeAll.find(word);
    if (all != FChangeAll.end()) {
      ReplaceText(start, length, all->second);
      // Going past the replacement leaves it unchecked, and keeps the loop from meeting the same
      // word forever when the replacement equals it.
      FPos = start + static_cast<int>(all->second.size());
      continue;
    }
    plat::TSpellWord previous;
    // A repetition is reported even when the word is spelled right; WordAcceptable is then not
    // asked.
    const bool repeated = (FChecker.Options() & plat::soPromptRepeated) && parser.IsRepeated(w, previous);
    if (repeated || !FChecker.WordAcceptable(word.toStdString(), parser.FollowedByPeriod(w))) {
      FStart = start;
      FLength = length;
      FRepeated = repeated;
      FPrevEnd = repeated ? static_cast<int>(previous.Start + previous.Length) : -1;
      // A repetition is shown as both words with what stands between them.
      const int shownStart = repeated ? static_cast<int>(previous.Start) : start;
      FWord = text.mid(shownStart, start + length - shownStart);
      QTextCursor sel(FEditor.document());
      sel.setPosition(shownStart);
      sel.setPosition(start + length, QTextCursor::KeepAnchor);
      FEditor.setTextCursor(sel);
      return true;
    }
    FPos = start + length;
  }
}

void TSpellCheckRun::Ignore() {
  if (FStart < 0) return;
  FUndo.push_back({TAction::Ignore, FStart, FWord, FWord, FStart});
  FPos = FStart + FLength;
}

// Refused for a repetition, where FWord holds both words and the blanks between them and so is no
// single word to ignore.
void TSpellCheckRun::IgnoreAll() {
  if (FStart < 0 || FRepeated) return;
  FUndo.push_back({TAction::IgnoreAll, FStart, FWord, FWord, FStart});
  FChecker.IgnoreForRun(FWord.toStdString());
  FPos = FStart + FLength;
}

void TSpellCheckRun::Change(const QString& Replacement) {
  if (FStart < 0) return;
  if (FRepeated) {
    // The blanks before the repetition go with it.
    QString removed = FEditor.document()->toRawText().mid(FPrevEnd, FStart + FLength - FPrevEnd);
    // In "the cat sat  sat" the first "sat" ends at 11 and the second covers 13 to 15, so 5
    // characters go from 11 on and the walk resumes there.
    FUndo.push_back({TAction::DeleteRepeat, FPrevEnd, removed, QString(), FStart});
    ReplaceText(FPrevEnd, FStart + FLength - FPrevEnd, QString());
    FPos = FPrevEnd;
    return;
  }
  FUndo.push_back({TAction::Change, FStart, FWord, Replacement, FStart});
  ReplaceText(FStart, FLength, Replacement);
  // The replacement is checked again.
  FPos = FStart;
}

// Edits only the word reported; FindNext replaces the later ones from FChangeAll as it reaches
// them.
void TSpellCheckRun::ChangeAll(const QString& Replacement) {
  if (FStart < 0 || FRepeated) return;
  FChangeAll[FWord] = Replacement;
  FUndo.push_back({TAction::ChangeAll, FStart, FWord, Replacement, FStart});
  ReplaceText(FStart, FLength, Replacement);
  FPos = FStart;
}

bool TSpellCheckRun::Add() {
  plat::TCustomDictionary* dic = FChecker.ActiveCustomDictionary();
  if (FStart < 0 || FRepeated || !dic) return false;
  FUndo.push_back({TAction::Add, FStart, FWord, FWord, FStart});
  dic->AddIgnore(FWord.toStdString());
  if (DictionaryChanged) DictionaryChanged();
  FPos = FStart + FLength;
  return true;
}

// An empty replacement is refused here, while Change takes one and deletes the word.
bool TSpellCheckRun::AutoCorrect(const QString& Replacement) {
  plat::TCustomDictionary* dic = FChecker.ActiveCustomDictionary();
  if (FStart < 0 || FRepeated || !dic || Replacement.isEmpty()) return false;
  dic->AddAutoCorrect(FWord.toStdString(), Replacement.toStdString());
  if (DictionaryChanged) DictionaryChanged();
  FUndo.push_back({TAction::AutoCorrect, FStart, FWord, Replacement, FStart});
  ReplaceText(FStart, FLength, Replacement);
  FPos = FStart;
  return true;
}

void TSpellCheckRun::Undo() {
  if (FUndo.empty()) return;
  // A copy, because pop_back destroys the element that back() refers to.
  const TUndoStep s = FUndo.back();
  FUndo.pop_back();
  switch (s.Action) {
    case TAction::IgnoreAll:
      FChecker.RemoveIgnoredForRun(s.Old.toStdString());
      break;
    case TAction::Add:
      if (auto* dic = FChecker.ActiveCustomDictionary()) dic->RemoveIgnore(s.Old.toStdString());
      if (DictionaryChanged) DictionaryChanged();
      break;
    case TAction::AutoCorrect:
      if (auto* dic = FChecker.ActiveCustomDictionary()) dic->RemoveAutoCorrect(s.Old.toStdString(), s.New.toStdString());
      if (DictionaryChanged) DictionaryChanged();
      ReplaceText(s.Start, static_cast<int>(s.New.size()), s.Old);
      break;
    case TAction::ChangeAll:
      FChangeAll.erase(s.Old);
      ReplaceText(s.Start, static_cast<int>(s.New.size()), s.Old);
      break;
    case TAction::Change:
      ReplaceText(s.Start, static_cast<int>(s.New.size()), s.Old);
      break;
    case TAction::DeleteRepeat:
      ReplaceText(s.Start, 0, s.Old);
      break;
    case TAction::Ignore:
      break;
  }
  // The word of the step is reported again.
  FPos = s.Action == TAction::DeleteRepeat ? s.Start : s.ResumeAt;
  // With the removed part back at 11, as in the example in Change, the walk steps back to 8, where
  // the first "sat" begins.
  if (s.Action == TAction::DeleteRepeat) {
    // Back to the first of the two words, so that the repetition is found again.
    const QString text = FEditor.document()->toRawText();
    while (FPos > 0 && !plat::IsSpellDelimiter(SpellText(text), static_cast<size_t>(FPos - 1))) --FPos;
  }
}

void TSpellCheckRun::Finish() {
  QTextCursor c(FEditor.document());
  c.setPosition(FCaret.position());
  FEditor.setTextCursor(c);
}

}  // namespace qbx
