// SpellCheckRun: one check of a note's spelling. It walks the words of the
// editor's document in its range (the selection, from the caret, all of it,
// or the selection when there is one and else all: the smart choice), stops
// at each word the checker does not accept and, with soPromptRepeated, at a
// word repeated at once, and carries out what the user answers: ignore,
// ignore all, change, change all, add, auto-correct, undo. Every change is
// an edit of the document; the caret goes back where it was at the end.
#pragma once

#include <QString>
#include <QTextCursor>

#include <functional>
#include <map>
#include <vector>

namespace plat {
class TSpellChecker;
}

namespace qbx {

class TNoteEditor;

// The check kinds, as numbered by the spelling commands.
enum class TSpellCheckKind : int { Selected = 0, FromCaret = 1, All = 2, Smart = 3 };

class TSpellCheckRun {
public:
  // Editor and Checker: not owned; they outlive the run.
  TSpellCheckRun(TNoteEditor& Editor, plat::TSpellChecker& Checker, TSpellCheckKind Kind);

  // Goes on to the next word to report, selects it and returns true; false
  // when none is left in the range.
  bool FindNext();
  // The word reported and whether it repeats the word before it (a
  // repetition is reported as both words and what stands between them).
  const QString& Word() const { return FWord; }
  bool Repeated() const { return FRepeated; }

  // The answers; each leaves the run before its next FindNext. For a
  // repeated word Ignore keeps the repetition and Change deletes it.
  void Ignore();
  void IgnoreAll();
  void Change(const QString& Replacement);
  void ChangeAll(const QString& Replacement);
  // False when there is no active custom dictionary.
  bool Add();
  bool AutoCorrect(const QString& Replacement);
  bool CanUndo() const { return !FUndo.empty(); }
  void Undo();
  // The caret back where it stood when the run began.
  void Finish();

  // Called after Add or AutoCorrect changed the custom dictionary.
  std::function<void()> DictionaryChanged;

private:
  enum class TAction { Ignore, IgnoreAll, Change, ChangeAll, Add, AutoCorrect, DeleteRepeat };
  struct TUndoStep {
    TAction Action;
    int Start;        // where the word (for DeleteRepeat: the removed part) began
    QString Old, New; // the text before and after
    int ResumeAt;     // where the check went on from before the step
  };

  int RangeEnd() const;
  // Replaces Length characters at Start by Text, as one edit.
  void ReplaceText(int Start, int Length, const QString& Text);

  TNoteEditor& FEditor;             // not owned
  plat::TSpellChecker& FChecker;    // not owned
  QTextCursor FCaret;               // where the caret stood; follows edits
  QTextCursor FEnd;                 // the range's end; follows edits (null: the document's end)
  bool FToDocumentEnd = true;
  int FPos = 0;                     // where the walk goes on
  // The word reported.
  int FStart = -1, FLength = 0, FPrevEnd = -1;
  QString FWord;
  bool FRepeated = false;
  std::map<QString, QString> FChangeAll;
  std::vector<TUndoStep> FUndo;
};

}  // namespace qbx
