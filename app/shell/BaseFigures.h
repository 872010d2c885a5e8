// BaseFigures: the texts of the Database menu's figures about the open
// note base, and the names of the engine's ciphers as the menu and the
// note base properties list them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/NoteBase.h"

namespace qbx {

class TLanguages;

// The menu items of the figures, in the order BaseFigureTexts gives them.
inline constexpr const char* kBaseFigureItems[] = {"NodesItem",    "CompressionItem", "AttachmentsItem",
                                                   "IconsItem",    "FileSizeItem",    "ModifiedItem",
                                                   "MaxUsersItem", "EncryptionItem"};

// The ciphers in the order of the properties list from its item 1; item 0
// is no encryption. Item i + 1 names the engine's cipher number i.
inline constexpr const char* kCipherNames[] = {"Rijndael (AES), 128 bit", "Rijndael (AES), 256 bit", "Single DES",
                                               "Triple DES",              "Blowfish, 448 bit",       "Twofish, 128 bit",
                                               "Twofish, 256 bit",        "Square"};
inline constexpr int32_t kCipherCount = 8;

// The list item of an engine cipher number (-1 without a password); 0 for
// none and for a number outside the list.
int32_t CipherListItem(int32_t Cipher);

// A file size by the mask "!000 000 000;0; ": the digits in groups of three
// right-aligned in nine places, blank where no digit falls ("    12 345");
// a longer number keeps every digit, grouped the same way.
std::string FormatFileSize(int64_t Size);

// Each item's language text, a blank and its value; "???" for nodes and
// compression that could not be read, the text alone for an unknown size,
// "-" for an unknown date, "None" for no encryption.
std::vector<std::string> BaseFigureTexts(const TBaseFigures& Figures, const TLanguages& Languages);

}  // namespace qbx
