// FileImport: files read into the note at the caret by the import command,
// by the entry of the import filter that was chosen: text in the code page
// of the interface language, in the console code page that goes with it,
// or as UTF-16 ("Unicode"), with a detection between the first and the
// last; the editor's own documents; and the kinds of the other entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qbx {

class TNoteEditor;

// What an entry of the import filter reads; entries 10 and on are the
// Office import converters.
enum class TImportKind { Html, TextAuto, TextAnsi, TextUnicode, Rvf, Rtf, Xml, TextOem, NoteBase, Converter, None };

// The kind of the filter entry FilterIndex (counted from 1).
TImportKind ImportKindOf(int32_t FilterIndex);

// Whether Bytes is UTF-16 text: a byte order mark, or, without one, an
// even length with zero bytes at odd places, as ASCII text in UTF-16LE has.
bool IsUnicodeText(std::string_view Bytes);
// UTF-16 text: little-endian unless a byte order mark says otherwise (the
// mark is dropped); a last odd byte is left out.
std::u16string UnicodeText(std::string_view Bytes);

// The console code page that goes with the ANSI code page AnsiCodePage:
// 866 for 1251 (Cyrillic), 852 for 1250 (Central European), else 437.
uint32_t OemCodePageOf(uint32_t AnsiCodePage);

// Inserts the text file FileName at Editor's caret as one edit, read as
// Kind (one of the text kinds) says, ANSI text in AnsiCodePage; its line
// ends start new paragraphs. False when the file cannot be read or its
// bytes are not text of that code page; the note then stays as it was.
bool InsertTextFile(TNoteEditor& Editor, const std::string& FileName, TImportKind Kind, uint32_t AnsiCodePage);

// Inserts the note document file FileName (the editor's own stream, as an
// ".rvf" file holds it) at Editor's caret as one edit; its styles join the
// editor's styles tables, equal ones shared. False when the file cannot be
// read or is not a whole document; the note then stays as it was.
bool InsertNoteFile(TNoteEditor& Editor, const std::string& FileName);

// Inserts the RTF file FileName at Editor's caret as one edit. False when the
// file cannot be read or is not RTF; the note then stays as it was.
bool InsertRtfFile(TNoteEditor& Editor, const std::string& FileName);

// Inserts the note document in XML FileName (as the XML export writes it,
// its pictures files beside it) at Editor's caret as one edit; its styles
// join the editor's styles tables. False when the file or one of its
// pictures cannot be read, or the XML is not a sound note document (see
// XmlReader.h); the note then stays as it was.
bool InsertXmlFile(TNoteEditor& Editor, const std::string& FileName);

}  // namespace qbx
