// A small RTF reader for the export tests: groups, control words, the font
// and colour tables, \u and \' characters, paragraphs with their alignment,
// runs with their character formatting, table cells and rows, HYPERLINK
// fields and embedded pictures. It reads what a word processor's reader
// would need to show the text and its look, and fails (Ok false) on
// unbalanced groups or text after the document's group.
#pragma once

#include <QColor>
#include <QString>

#include <cctype>

#include <cstdint>
#include <string>
#include <vector>

namespace qbx::test {

// A stretch of characters with one look. TState also keeps one as the formatting now in force,
// which Char copies into new runs.
struct TRtfRun {
  std::u16string Text;
  bool Bold = false, Italic = false, Underline = false;
  // Half points: 24 is 12 points, the size RTF takes when none is given.
  int32_t HalfPoints = 24;
  QColor Color, Back;  // invalid: automatic
  std::string Font;
  std::string Link;  // the HYPERLINK field's target around the run
};

// Enters the document's list only when \par or \cell ends it.
struct TRtfPara {
  char Align = 'l';  // l r c j
  bool InTable = false;
  bool EndsCell = false;
  std::vector<TRtfRun> Runs;
  std::u16string Text() const {
    std::u16string t;
    for (const TRtfRun& r : Runs) t += r.Text;
    return t;
  }
};

// A WidthGoal of 1440 is one inch.
struct TRtfPicture {
  std::string Kind;  // "png" or "jpeg"
  std::vector<uint8_t> Bytes;
  int32_t WidthGoal = 0, HeightGoal = 0;  // twips
};

// Ok turns true only at the very end of reading; after a failure the other fields hold what was
// read until then.
struct TRtfDocument {
  bool Ok = false;
  std::vector<std::string> Fonts;
  std::vector<QColor> Colors;  // entry 0: automatic (invalid)
  std::vector<TRtfPara> Paras;
  std::vector<TRtfPicture> Pictures;
  int32_t Rows = 0;
};

// Walks the text once with a stack of group states: braces push and pop a state, control words
// change the top one, and each character goes to where the top state's Dest sends it. Tables,
// field instructions and pictures are gathered in the reader's own fields and stored when their
// entry or group ends, so later words can refer to them. A reader reads one text, once.
class TRtfReader {
public:
  // Keeps a reference, so the string must live until Read is done.
  explicit TRtfReader(const std::string& Text) : FText(Text) {}

  TRtfDocument Read() {
    // FPos stays at 0, so the loop reads this opening brace as the first group.
    if (FText.compare(0, 6, "{\\rtf1") != 0) return FDoc;
    // A state below the outermost group, so EndGroup still finds a parent when that group closes.
    FStack.push_back(TState{});
    FPara = TRtfPara{};
    size_t depth = 0;
    bool ended = false;
    while (FPos < FText.size()) {
      const char c = FText[FPos];
      // After the outermost group only line breaks may follow; anything else leaves Ok false.
      if (ended) {
        if (c != '\n' && c != '\r') return FDoc;
        ++FPos;
        continue;
      }
      if (c == '{') {
        ++FPos;
        ++depth;
        // A group starts with a copy of its parent's state; popping it brings the parent's
        // formatting back.
        FStack.push_back(FStack.back());
        // Marks that the next word may name a destination; the first word or character in the
        // group ends this.
        FStack.back().GroupStart = true;
      } else if (c == '}') {
        ++FPos;
        if (depth == 0) return FDoc;
        EndGroup();
        --depth;
        if (depth == 0) ended = true;
      } else if (c == '\\') {
        ControlWord();
        FStack.back().GroupStart = false;
      } else if (c == '\n' || c == '\r') {
        // Line breaks in the source are not text and leave GroupStart as it is.
        ++FPos;
      } else {
        ++FPos;
        // Through uint8_t, so a byte above 0x7F does not turn negative and widen to a wrong
        // character.
        Char(static_cast<char16_t>(static_cast<uint8_t>(c)));
        FStack.back().GroupStart = false;
      }
    }
    if (!ended) return FDoc;
    FDoc.Ok = true;
    return FDoc;
  }

private:
  enum class TDest { Body, FontTable, FontName, ColorTable, Skip, Picture, FieldInst, FieldResult };
  struct TState {
    TDest Dest = TDest::Body;
    bool GroupStart = false;
    TRtfRun Run;
    int32_t UnicodeSkip = 1;
    int32_t FontNo = -1;  // in the font table
    bool Starred = false;  // after \*: a destination a reader may skip
  };

  // Stores what a destination gathered. Inner groups inherit Dest, so comparing with the parent
  // makes sure this happens once, at the destination's outermost group.
  void EndGroup() {
    TState done = FStack.back();
    FStack.pop_back();
    if (done.Dest == TDest::Picture && FStack.back().Dest != TDest::Picture) {
      FPicture.Bytes = Hex(FPictureHex);
      FDoc.Pictures.push_back(FPicture);
      FPictureHex.clear();
    }
    if (done.Dest == TDest::FieldInst && FStack.back().Dest != TDest::FieldInst) {
      // HYPERLINK "target"
      const size_t q1 = FInst.find('"'), q2 = FInst.rfind('"');
      // Takes what stands between the first and the last quote. In HYPERLINK "a" they are at 10
      // and 12, so one character from 11 is taken; without two quotes the link is empty.
      FLink = q1 != std::u16string::npos && q2 > q1 ? QString::fromStdU16String(FInst.substr(q1 + 1, q2 - q1 - 1)).toStdString() : "";
      FInst.clear();
    }
    // The instruction's group closes before the result begins, so the link stays set for the
    // result's text and ends with it.
    if (done.Dest == TDest::FieldResult && FStack.back().Dest != TDest::FieldResult) FLink.clear();
    if (done.Dest == TDest::FontName && FStack.back().Dest == TDest::FontTable) {
      std::string name(FFontName.begin(), FFontName.end());
      if (!name.empty() && name.back() == ';') name.pop_back();
      if (done.FontNo >= 0) {
        // Font numbers may come in any order: \f2 first makes three entries, the first two still
        // empty.
        if (FDoc.Fonts.size() <= static_cast<size_t>(done.FontNo)) FDoc.Fonts.resize(static_cast<size_t>(done.FontNo) + 1);
        FDoc.Fonts[static_cast<size_t>(done.FontNo)] = name;
      }
      FFontName.clear();
    }
  }

  // Pairs up digits: "4a" gives 4 * 16 + 10 = 74. Spaces and other characters are skipped, and a
  // last digit without a partner is dropped.
  static std::vector<uint8_t> Hex(const std::string& Digits) {
    std::vector<uint8_t> out;
    int half = -1;
    for (char c : Digits) {
      int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (v < 0) continue;
      if (half < 0) {
        half = v;
      } else {
        out.push_back(static_cast<uint8_t>(half << 4 | v));
        half = -1;
      }
    }
    return out;
  }

  void ControlWord() {
    ++FPos;  // the backslash
    if (FPos >= FText.size()) return;
    const char c = FText[FPos];
    // A backslash before a character that is no letter is a one-character control with no number.
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++FPos;
      if (c == '\\' || c == '{' || c == '}') Char(static_cast<char16_t>(c));
      if (c == '*') FStack.back().Starred = true;
      // Two hex digits must still follow; they give one byte in code page 1252.
      if (c == '\'' && FPos + 2 <= FText.size()) {
        const std::vector<uint8_t> b = Hex(FText.substr(FPos, 2));
        FPos += 2;
        if (!b.empty()) Char(b[0] < 0x80 ? b[0] : Cp1252(b[0]));
      }
      return;
    }
    std::string word;
    while (FPos < FText.size() && std::isalpha(static_cast<unsigned char>(FText[FPos]))) word += FText[FPos++];
    bool hasArg = false;
    int64_t arg = 0;
    bool negative = false;
    if (FPos < FText.size() && FText[FPos] == '-') {
      negative = true;
      ++FPos;
    }
    while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
      hasArg = true;
      arg = arg * 10 + (FText[FPos++] - '0');
    }
    if (negative) arg = -arg;
    // One space after a control word belongs to it; a second one would be text.
    if (FPos < FText.size() && FText[FPos] == ' ') ++FPos;
    Word(word, hasArg, static_cast<int32_t>(arg));
  }

  static char16_t Cp1252(uint8_t b) {
    static const char16_t k80[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                     0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};
    // From 0xA0 on the byte equals its Unicode number: 0xE9 is U+00E9. Below that the table
    // decides, with 0 for bytes that have no character.
    return b < 0xA0 ? k80[b - 0x80] : b;
  }

  // The order of the tests matters: skipped groups, starred words and pictures are dealt with
  // first, and the font and colour tables claim their words before the general ones.
  void Word(const std::string& W, bool HasArg, int32_t Arg) {
    TState& s = FStack.back();
    if (s.Dest == TDest::Skip) return;
    if (s.Starred) {
      // The star counts for the next word only. Of the starred destinations just fldinst is read;
      // the others are skipped with their groups.
      s.Starred = false;
      s.Dest = W == "fldinst" ? TDest::FieldInst : TDest::Skip;
      return;
    }
    if (s.Dest == TDest::Picture) {
      if (W == "pngblip") FPicture.Kind = "png";
      if (W == "jpegblip") FPicture.Kind = "jpeg";
      if (W == "picwgoal") FPicture.WidthGoal = Arg;
      if (W == "pichgoal") FPicture.HeightGoal = Arg;
      return;
    }
    if (W == "fonttbl") s.Dest = TDest::FontTable;
    else if (W == "colortbl") {
      s.Dest = TDest::ColorTable;
      FColor = QColor(0, 0, 0);
      FColorSet = false;
    } else if (s.Dest == TDest::FontTable && W == "f") {
      // Inside the font table \f declares a font's number and the name follows; elsewhere the same
      // word selects a font.
      s.FontNo = Arg;
      s.Dest = TDest::FontName;
    } else if (s.Dest == TDest::ColorTable) {
      // Any word in an entry makes it a real colour; an entry with nothing before its semicolon
      // stays automatic.
      FColorSet = true;
      if (W == "red") FColor.setRed(Arg);
      if (W == "green") FColor.setGreen(Arg);
      if (W == "blue") FColor.setBlue(Arg);
    } else if (W == "pict") {
      s.Dest = TDest::Picture;
      FPicture = TRtfPicture{};
    } else if (W == "fldinst") s.Dest = TDest::FieldInst;
    else if (W == "fldrslt") s.Dest = TDest::FieldResult;
    else if (W == "par") EndPara(false);
    else if (W == "cell") EndPara(true);
    else if (W == "row") ++FDoc.Rows;
    else if (W == "pard") FPara = TRtfPara{};
    else if (W == "intbl") FPara.InTable = true;
    else if (W == "ql" || W == "qr" || W == "qc" || W == "qj") FPara.Align = W[1];
    else if (W == "plain") s.Run = TRtfRun{};
    else if (W == "b") s.Run.Bold = !HasArg || Arg != 0;
    else if (W == "i") s.Run.Italic = !HasArg || Arg != 0;
    else if (W == "ul") s.Run.Underline = !HasArg || Arg != 0;
    else if (W == "fs") s.Run.HalfPoints = Arg;
    else if (W == "f") s.Run.Font = static_cast<size_t>(Arg) < FDoc.Fonts.size() ? FDoc.Fonts[static_cast<size_t>(Arg)] : "";
    else if (W == "cf") s.Run.Color = ColorAt(Arg);
    else if (W == "chcbpat") s.Run.Back = ColorAt(Arg);
    else if (W == "uc") s.UnicodeSkip = Arg;
    else if (W == "u") {
      Char(static_cast<char16_t>(static_cast<int16_t>(Arg)));
      // The fallback characters after \u are skipped.
      for (int32_t i = 0; i < s.UnicodeSkip && FPos < FText.size(); ++i) {
        // A \'xx fallback is four bytes but counts as one character.
        if (FText[FPos] == '\\' && FPos + 1 < FText.size() && FText[FPos + 1] == '\'') FPos += 4;
        else ++FPos;
      }
    } else if (W == "tab") Char(u'\t');
    else if (W == "line") Char(u'\u2028');
    else if (s.GroupStart && !Known(W)) s.Dest = TDest::Skip;  // an unknown destination
  }

  // Words that may open a group without making it a destination to skip. Without "rtf" here the
  // outermost group itself, and so the whole text, would be skipped.
  static bool Known(const std::string& W) {
    for (const char* k : {"rtf", "f", "fs", "b", "i", "ul", "strike", "sub", "super", "cf", "chcbpat", "field", "trowd", "plain",
                          "pard", "pntext", "li", "ri", "fi", "sb", "sa",
                          // what stands in for a nested table's cell and row ends
                          "nonesttables"})
      if (W == k) return true;
    return false;
  }

  QColor ColorAt(int32_t No) const {
    // Colour 0 and numbers outside the table give an invalid colour, which means automatic.
    return No > 0 && static_cast<size_t>(No) < FDoc.Colors.size() ? FDoc.Colors[static_cast<size_t>(No)] : QColor();
  }

  void Char(char16_t C) {
    TState& s = FStack.back();
    switch (s.Dest) {
      case TDest::Body:
      case TDest::FieldResult: {
        TRtfRun run = s.Run;
        run.Link = FLink;
        // Text of the same look joins the last run, even across groups, so the runs do not depend
        // on how the writer grouped the text.
        if (FPara.Runs.empty() || !SameLook(FPara.Runs.back(), run)) {
          run.Text.clear();
          FPara.Runs.push_back(run);
        }
        FPara.Runs.back().Text += C;
        break;
      }
      case TDest::FontName: FFontName += static_cast<char>(C); break;
      case TDest::ColorTable:
        // The semicolon closes an entry, so the order of the semicolons gives the colours their
        // numbers.
        if (C == ';') {
          FDoc.Colors.push_back(FColorSet ? FColor : QColor());
          FColor = QColor(0, 0, 0);
          FColorSet = false;
        }
        break;
      case TDest::Picture: FPictureHex += static_cast<char>(C); break;
      case TDest::FieldInst: FInst += C; break;
      // The font table outside its names, and skipped groups, drop their characters.
      default: break;
    }
  }

  // Compares all but the text; a formatting field added to TRtfRun has to be added here, or runs
  // that differ in it would merge.
  static bool SameLook(const TRtfRun& A, const TRtfRun& B) {
    return A.Bold == B.Bold && A.Italic == B.Italic && A.Underline == B.Underline && A.HalfPoints == B.HalfPoints &&
           A.Color == B.Color && A.Back == B.Back && A.Font == B.Font && A.Link == B.Link;
  }

  void EndPara(bool Cell) {
    FPara.EndsCell = Cell;
    FDoc.Paras.push_back(FPara);
    // Kept aside because the fresh paragraph below resets them; the runs must not carry over.
    const char align = FPara.Align;
    const bool inTable = FPara.InTable;
    FPara = TRtfPara{};
    // A paragraph's properties carry over until \pard.
    FPara.Align = align;
    FPara.InTable = inTable;
  }

  const std::string& FText;
  size_t FPos = 0;
  TRtfDocument FDoc;
  std::vector<TState> FStack;
  TRtfPara FPara;
  TRtfPicture FPicture;
  std::string FPictureHex;
  std::u16string FInst;
  std::string FLink;
  std::string FFontName;
  QColor FColor;
  bool FColorSet = false;
};

}  // namespace qbx::test
