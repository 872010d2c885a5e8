// NoteFormatting: the style conversions behind every formatting command.
//
// A command never changes a style in place. It names a conversion code; each
// text (or paragraph) style number it touches is converted into the number
// of a style that differs by that command's change, an equal style of the
// table being reused before a new one is appended. So equal looks share one
// number, and a user style applied twice gives the style made the first time.
//
// Colours stay colour numbers here (system colours negative, clNone for
// none), so that matching and the stored styles compare those numbers; they
// are resolved to the palette only for drawing.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "app/editing/NoteDocument.h"

namespace qbx {

// Text style conversion codes.
inline constexpr int32_t cvFontName = 5;    // font-name box changed
inline constexpr int32_t cvFontSize = 7;    // font-size box left, clicked or Enter
inline constexpr int32_t cvTextColor = 8;   // a text colour picked
inline constexpr int32_t cvTextBgColor = 9; // a text background colour picked
inline constexpr int32_t cvOverline = 10;   // "Overline"
inline constexpr int32_t cvUserStyle = 13;  // style list, Style submenu, reset
inline constexpr int32_t cvMakeLink = 16;   // text becomes a link
inline constexpr int32_t cvMakePlain = 17;  // a link becomes plain text
// The plain font commands convert through the same scheme: a style bit set
// or cleared as the command's item is checked, the vertical shift, and one
// step through the size box's list.
inline constexpr int32_t cvBold = 20, cvItalic = 21, cvUnderline = 22, cvStrikeOut = 23;
inline constexpr int32_t cvSubscript = 24, cvSuperscript = 25;
inline constexpr int32_t cvGrowFont = 26, cvShrinkFont = 27;
// Paragraph style conversion codes: the paragraph background colour, and
// the four alignments.
inline constexpr int32_t cvParaBackColor = 4;
inline constexpr int32_t cvAlignLeft = 20, cvAlignCenter = 21, cvAlignRight = 22, cvAlignJustify = 23;
// The indent commands move a paragraph's left indent by one step; a
// decrease stops at no indent.
inline constexpr int32_t cvIncreaseIndent = 24, cvDecreaseIndent = 25;
inline constexpr int32_t kIndentStep = 24;  // pixels, the width of a list's marker column
// List style conversion codes: Bullets and Numbering. A paragraph outside a
// list (list style -1) joins a list of the command's kind; one in a list of
// that kind leaves it; one in a list of the other kind takes the other kind
// at its nesting level.
inline constexpr int32_t cvBullets = 30, cvNumbering = 31;

// The user styles' "no font of its own" mark.
inline constexpr const char* kAnyFont = "-";

// The font sizes of the size box; grow and shrink step through them.
inline constexpr std::array<int32_t, 17> kFontSizes = {6, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The largest size the size box applies. Qt lays out and draws a run of a
// few thousand points slowly and the styles table would keep any number the
// user types; 1000 points fill a page with one character already.
inline constexpr int32_t kMaxFontSize = 1000;

// What the conversions read besides the style: the editor defaults and user
// styles of the settings, and the link colours.
struct TFormatSettings {
  std::string EditorFontName = "Tahoma";
  int32_t EditorFontSize = 10;
  int32_t DefTextColor = clBtnText;
  std::array<TUserStyle, 10> UserStyles;  // user styles 1 to 10
  int32_t LinkColor = 0xFF0000, LinkBkColor = clNone;
  int32_t LinkHoverColor = 0xFF0000, LinkHoverBkColor = clNone;
};

// What the controls held when the command asked for its conversion.
struct TConversionInputs {
  std::string FontName;         // the font-name box's text (code 5)
  int32_t ChosenFontSize = 10;  // code 7
  int32_t SelectedColor = clNone;  // codes 8, 9 and paragraph code 4
  bool OverlineChecked = false;    // code 10
  bool Checked = false;            // codes 20 to 25: the item's checked state
  int32_t StyleIndex = 0;          // the style list's item index (code 13)
};

// The number that text style StyleNo of Styles becomes under code UserData;
// Styles grows by the new style when no equal one exists. A code that
// conversions do not know, or a StyleNo outside the table, gives StyleNo.
int32_t ConvertTextStyle(TNoteStyles& Styles, int32_t StyleNo, int32_t UserData, const TConversionInputs& In,
                         const TFormatSettings& Settings);
// The same for paragraph styles; only code 4 changes the style.
int32_t ConvertParaStyle(TNoteStyles& Styles, int32_t StyleNo, int32_t UserData, const TConversionInputs& In);

// The list style that list style StyleNo (-1: no list) becomes under code
// UserData, found or appended; -1 for no list. A code that list conversions
// do not know, or a StyleNo outside the table, gives StyleNo.
int32_t ConvertListStyle(TNoteStyles& Styles, int32_t StyleNo, int32_t UserData);

// The link (or plain) variant of text style StyleNo, found or appended.
int32_t GetHypertextStyleNo(TNoteStyles& Styles, int32_t StyleNo, const TFormatSettings& Settings);
int32_t GetNonHypertextStyleNo(TNoteStyles& Styles, int32_t StyleNo);

// The font style bits that the Bold, Italic, Underline and Strike out
// buttons show for a style.
inline uint32_t StyleButtons(const TTextStyle& Style) {
  return Style.FontStyle & (fsBold | fsItalic | fsUnderline | fsStrikeOut);
}
// The first user style (1 to 10) that Style matches with the buttons
// showing Buttons; 0 for none.
int32_t MatchUserStyle(const TTextStyle& Style, uint32_t Buttons, const TFormatSettings& Settings);

// The size the size box's text asks for: its number, clamped to
// kMaxFontSize; 0 when the text is not a number of digits only (the box then
// shows 10 and 10 is applied).
int32_t FontSizeFromText(const std::string& Text);

}  // namespace qbx
