// HyperLinks: links in a note's text. A link is a run of text in a link
// style (a text style with Jump set), or a picture, whose character format
// carries the link's target as its anchor address. The targets the program
// itself reads:
//   "local://" and a note's stable number (Tag), optionally "#" and the
//     name of a bookmark in that note: a link between notes;
//   "file://" and a path, full or relative to the note base's folder;
//   anything else (web, "mailto:" ...): handed to the desktop.
//
// This file holds the routines over the editor's text: selecting the link at
// the caret, reading and setting the targets of a selection, turning a typed
// web or e-mail address into a link, leaving the link style after a link,
// and deciding what following a target does.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/editing/NoteDocument.h"
#include "app/editing/NoteFormatting.h"

namespace qbx {

class TNoteEditor;

// The known prefixes, positions 1 to 10 (index 0 to 9); the dialog's prefix
// buttons use positions 1 to 5.
inline constexpr std::array<const char*, 10> kLinkPrefixes = {
    "http://", "mailto:", "local://", "file://", "ftp://", "gopher://", "https://", "news:", "telnet:", "wais:"};

// The target with every carriage return and line feed removed.
QString EncodeTarget(const QString& Target);
// Holds "@" and its last "." comes after the "@".
bool IsEmailAddress(const QString& S);
// Lowered, starts with a link prefix (or "www.", "ftp.") and is longer than it.
bool IsLinkAddress(const QString& S);
// Whether C ends a typed address: the quotes, "(", ",", ":", ";", "<", ">",
// "[", "{" and the curly quotes; ")" and "]" answer CloseBracket and "."
// answers Dot.
bool IsLinkDelimiter(QChar C, bool CloseBracket, bool Dot);
// Text with every known prefix at its start (positions 1 to 10 in turn,
// exact letter case) cut off, then prefix Position (1 to 10) put in front.
QString ApplyLinkPrefix(QString Text, int Position);

// Whether the text style at the caret (of the typed text) is a link style.
bool CurrentStyleIsLink(TNoteEditor& Editor);
// The target of the link at the caret: the run before the caret, else the
// one after it, when it is a link; empty when the caret is at no link.
QString LinkTargetAtCaret(TNoteEditor& Editor);

// SelectCurrentLink: without a selection, selects the link run at the caret
// (the run before it, else the one after it in the same paragraph), else a
// picture at the caret. True when a selection exists then; Target is the
// target every text and picture of the selection shares, empty when two
// differ.
bool SelectCurrentLink(TNoteEditor& Editor, QString& Target);
// Widens the selection (the caret without one) to whole links at both ends.
void ExpandSelectionToLinks(TNoteEditor& Editor);
// The first non-empty target in the selection; empty when there is none.
QString GetSelectionTarget(TNoteEditor& Editor);
// Every run of the selection gets Target (empty: no target), as one undo step.
void SetSelectionTarget(TNoteEditor& Editor, const QString& Target);

// DetectHyperlink: before a Tab, Enter or Space is typed, the word before
// the caret becomes a link when it is a web or e-mail address (a delimiter
// at either end left out). True when a link was made.
bool DetectHyperlink(TNoteEditor& Editor, const TFormatSettings& Settings);
// LeaveLinkStyle: at the end of a link, typed text takes the plain variant
// of the link's style and no target.
void LeaveLinkStyle(TNoteEditor& Editor);

// RichViewEdit1ReadHyperlink for a document read into [From, To) (pasted,
// dropped or imported): every link's target is stored as EncodeTarget of
// it, joined to the insertion's undo step.
void ReadHyperlinks(TNoteEditor& Editor, int From, int To);

// What following a target does.
struct TLinkAction {
  enum class TKind { GoToNote, Open } Kind = TKind::Open;
  int32_t Tag = 0;       // GoToNote: the note's stable number, 0 when none
  std::string Bookmark;  // GoToNote: the bookmark, may be empty
  QString Target;        // Open: what the desktop opens
  bool LocalFile = false;  // Open: Target is a path of this system
};
// Target followed by Ctrl+click (Jump) or by "Open Link" (not Jump, which
// hands a "file://" target over unchanged). BaseFolder: the folder of the
// note base file. A relative "file://" path is taken below BaseFolder.
TLinkAction ResolveLinkTarget(const QString& Target, const std::string& BaseFolder, bool Jump);

// The names of the bookmarks of Doc in document order, table cells included.
std::vector<std::string> DocumentBookmarks(const TNoteDocument& Doc);

// Puts the caret at the bookmark named Name (letter case ignored), table
// cells included; false when the document has none of that name.
bool GoToBookmark(TNoteEditor& Editor, const QString& Name);

}  // namespace qbx
