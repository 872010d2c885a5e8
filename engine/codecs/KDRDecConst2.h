// Message texts of the cipher library: the errors of the protection chain, the
// string formats and the ciphers, and the fixed texts of operations that the
// library declares without implementing them.
#pragma once

namespace kdr {

// Protection chain.
inline constexpr const char* sProtectionCircular =
    "Circular Protection detected, Protection Object is invalid.";

// String formats.
inline constexpr const char* sStringFormatExists = "String Format \"%d\" not exists.";
inline constexpr const char* sInvalidStringFormat = "Input is not an valid %s Format.";
inline constexpr const char* sInvalidFormatString = "Input can not be convert to %s Format.";

inline constexpr const char* sFormatNameCopy = "copy Input to Output";
inline constexpr const char* sFormatNameHEX = "Hexadecimal";
inline constexpr const char* sFormatNameHEXL = "Hexadecimal lowercase";
inline constexpr const char* sFormatNameMIME64 = "MIME Base 64";
inline constexpr const char* sFormatNameUU = "UU Coding";
inline constexpr const char* sFormatNameXX = "XX Coding";

// Ciphers.
inline constexpr const char* sCipherNotInitialized =
    "%s is not initialized call Init() or InitKey() before.";

// Operations declared without an implementation.
inline constexpr const char* sNotImplementedHEX = "Not Implemented 2";
inline constexpr const char* sNotImplementedHEXL = "Not implemented 3";
inline constexpr const char* sNotImplementedUU = "Not implemented 5";
inline constexpr const char* sNotImplementedXX = "Not implemented 6";
inline constexpr const char* sNotImplementedWipe = "Not implemented 12";
inline constexpr const char* sNotImplementedSelfTest = "Not implemented 14";

inline constexpr const char* sTestVectorCipher = "TCipher.TestVector not implemented";
inline constexpr const char* sTestVectorMD4 = "THash_MD4.TestVector not implemented 28";
inline constexpr const char* sTestVectorRipeMD128 = "THash_RipeMD128.TestVector not implemented 30";
inline constexpr const char* sTestVectorRipeMD256 = "THash_RipeMD256.TestVector not implemented 31";

// A file that CodeFile or CalcFile cannot open.
inline constexpr const char* sFileOpenError = "Cannot open file \"%s\". %s";

}  // namespace kdr
