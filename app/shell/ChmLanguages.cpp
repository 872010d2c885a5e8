// ChmLanguages: the language list of the compiled help export and the
// languages' code pages.
#include "app/shell/ChmLanguages.h"

#include "platform/AnsiText.h"

namespace qbx {
namespace {

// Holds the language list and maps a language identifier to an ANSI code page. ChmLanguage turns a
// list position into a row, and that row's Id is what ChmLanguageCodePage takes. Row order
// matters: the setting CHMDefaultLang keeps a position, so inserting or moving a row changes what
// a stored number means. An identifier does not point back to one row, since Sesotho and Sutu both
// have 1072. The array's size is fixed by kChmLanguageCount, so removing a row without lowering it
// still compiles and leaves a last row with a null Name.
const TChmLanguage kLanguages[kChmLanguageCount] = {
    {"None", 0},
    {"Afrikaans", 1078},
    {"Albanian", 1052},
    {"Amharic (Ethiopia)", 1118},
    {"Arabic (Algeria)", 5121},
    {"Arabic (Bahrain)", 15361},
    {"Arabic (Egypt)", 3073},
    {"Arabic (Iraq)", 2049},
    {"Arabic (Jordan)", 11265},
    {"Arabic (Kuwait)", 13313},
    {"Arabic (Lebanon)", 12289},
    {"Arabic (Libya)", 4097},
    {"Arabic (Morocco)", 6145},
    {"Arabic (Oman)", 8193},
    {"Arabic (Qatar)", 16385},
    {"Arabic (Saudi Arabia)", 1025},
    {"Arabic (Syria)", 10241},
    {"Arabic (Tunisia)", 7169},
    {"Arabic (U.A.E.)", 14337},
    {"Arabic (Yemen)", 9217},
    {"Armenian", 1067},
    {"Assamese", 1101},
    {"Azeri (Cyrillic)", 2092},
    {"Azeri (Latin)", 1068},
    {"Basque", 1069},
    {"Belarusian", 1059},
    {"Bengali (Bangladesh)", 2117},
    {"Bengali (India)", 1093},
    {"Bosnian (Bosnia/Herzegovina)", 5146},
    {"Bulgarian", 1026},
    {"Burmese", 1109},
    {"Catalan", 1027},
    {"Chinese (Hong Kong S.A.R.)", 3076},
    {"Chinese (Macau S.A.R.)", 5124},
    {"Chinese (PRC)", 2052},
    {"Chinese (Singapore)", 4100},
    {"Chinese (Taiwan)", 1028},
    {"Croatian", 1050},
    {"Croatian (Bosnia/Herzegovina)", 4122},
    {"Czech", 1029},
    {"Danish", 1030},
    {"Divehi", 1125},
    {"Dutch (Belgium)", 2067},
    {"Dutch (Netherlands)", 1043},
    {"Edo", 1126},
    {"English (Australia)", 3081},
    {"English (Belize)", 10249},
    {"English (Canada)", 4105},
    {"English (Caribbean)", 9225},
    {"English (India)", 16393},
    {"English (Ireland)", 6153},
    {"English (Jamaica)", 8201},
    {"English (New Zealand)", 5129},
    {"English (Philippines)", 13321},
    {"English (South Africa)", 7177},
    {"English (Trinidad)", 11273},
    {"English (United Kingdom)", 2057},
    {"English (United States)", 1033},
    {"English (Zimbabwe)", 12297},
    {"Estonian", 1061},
    {"Faroese", 1080},
    {"Farsi", 1065},
    {"Filipino", 1124},
    {"Finnish", 1035},
    {"French (Belgium)", 2060},
    {"French (Cameroon)", 11276},
    {"French (Canada)", 3084},
    {"French (Congo, DRC)", 9228},
    {"French (Cote d'Ivoire)", 12300},
    {"French (France)", 1036},
    {"French (Luxembourg)", 5132},
    {"French (Mali)", 13324},
    {"French (Monaco)", 6156},
    {"French (Morocco)", 14348},
    {"French (Senegal)", 10252},
    {"French (Switzerland)", 4108},
    {"French (West Indies)", 7180},
    {"Frisian (Netherlands)", 1122},
    {"FYRO Macedonian", 1071},
    {"Gaelic Ireland", 2108},
    {"Gaelic Scotland", 1084},
    {"Galician", 1110},
    {"Georgian", 1079},
    {"German (Austria)", 3079},
    {"German (Germany)", 1031},
    {"German (Liechtenstein)", 5127},
    {"German (Luxembourg)", 4103},
    {"German (Switzerland)", 2055},
    {"Greek", 1032},
    {"Guarani (Paraguay)", 1140},
    {"Gujarati", 1095},
    {"Hebrew", 1037},
    {"Hindi", 1081},
    {"Hungarian", 1038},
    {"Icelandic", 1039},
    {"Igbo (Nigeria)", 1136},
    {"Indonesian", 1057},
    {"Italian (Italy)", 1040},
    {"Italian (Switzerland)", 2064},
    {"Japanese", 1041},
    {"Kannada", 1099},
    {"Kashmiri", 1120},
    {"Kazakh", 1087},
    {"Khmer", 1107},
    {"Konkani", 1111},
    {"Korean", 1042},
    {"Kyrgyz (Cyrillic)", 1088},
    {"Lao", 1108},
    {"Latin", 1142},
    {"Latvian", 1062},
    {"Lithuanian", 1063},
    {"Malay (Brunei Darussalam)", 2110},
    {"Malay (Malaysia)", 1086},
    {"Malayalam", 1100},
    {"Maltese", 1082},
    {"Manipuri", 1112},
    {"Maori (New Zealand)", 1153},
    {"Marathi", 1102},
    {"Mongolian (Cyrillic)", 1104},
    {"Mongolian (Mongolia)", 2128},
    {"Nepali", 1121},
    {"Norwegian (Bokmal)", 1044},
    {"Norwegian (Nynorsk)", 2068},
    {"Oriya", 1096},
    {"Polish", 1045},
    {"Portuguese (Brazil)", 1046},
    {"Portuguese (Portugal)", 2070},
    {"Punjabi", 1094},
    {"Rhaeto-Romanic", 1047},
    {"Romanian", 1048},
    {"Romanian (Moldova)", 2072},
    {"Russian", 1049},
    {"Russian (Moldova)", 2073},
    {"Sami Lappish", 1083},
    {"Sanskrit", 1103},
    {"Serbian (Cyrillic)", 3098},
    {"Serbian (Latin)", 2074},
    {"Sesotho", 1072},
    {"Sindhi", 1113},
    {"Sinhalese (Sri Lanka)", 1115},
    {"Slovak", 1051},
    {"Slovenian", 1060},
    {"Somali", 1143},
    {"Sorbian", 1070},
    {"Spanish (Argentina)", 11274},
    {"Spanish (Bolivia)", 16394},
    {"Spanish (Chile)", 13322},
    {"Spanish (Colombia)", 9226},
    {"Spanish (Costa Rica)", 5130},
    {"Spanish (Dominican Republic)", 7178},
    {"Spanish (Ecuador)", 12298},
    {"Spanish (El Salvador)", 17418},
    {"Spanish (Guatemala)", 4106},
    {"Spanish (Honduras)", 18442},
    {"Spanish (International Sort)", 3082},
    {"Spanish (Mexico)", 2058},
    {"Spanish (Nicaragua)", 19466},
    {"Spanish (Panama)", 6154},
    {"Spanish (Paraguay)", 15370},
    {"Spanish (Peru)", 10250},
    {"Spanish (Puerto Rico)", 20490},
    {"Spanish (Traditional Sort)", 1034},
    {"Spanish (Uruguay)", 14346},
    {"Spanish (Venezuela)", 8202},
    {"Sutu", 1072},
    {"Swahili", 1089},
    {"Swedish", 1053},
    {"Swedish (Finland)", 2077},
    {"Syriac", 1114},
    {"Tajik", 1064},
    {"Tamil", 1097},
    {"Tatar", 1092},
    {"Telugu", 1098},
    {"Thai", 1054},
    {"Tibetan", 1105},
    {"Tsonga", 1073},
    {"Tswana", 1074},
    {"Turkish", 1055},
    {"Turkmen", 1090},
    {"Ukrainian", 1058},
    {"Urdu", 1056},
    {"Uzbek (Cyrillic)", 2115},
    {"Uzbek", 1091},
    {"Venda", 1075},
    {"Vietnamese", 1066},
    {"Welsh", 1106},
    {"Xhosa", 1076},
    {"Yiddish", 1085},
    {"Zulu", 1077},
};

}  // namespace

// Returns a reference into the constant table, so it stays valid for the whole run and the caller
// owns nothing.
const TChmLanguage& ChmLanguage(int32_t Index) {
  // Positions outside the list give "None" instead of failing. A combo box with nothing selected
  // reports -1, which therefore means no language, identifier 0.
  if (Index < 0 || Index >= kChmLanguageCount) return kLanguages[0];
  return kLanguages[Index];
}

// Looks the identifier up twice: first whole, for languages where the region or script decides the
// page, then by its primary language alone. The order matters, because the second switch would
// give some of the first group another page. For example, Russian is 1049 or 0x0419, matches
// nothing in the first switch, and 0x0419 & 0x3FF is 0x19, so it gets 1251. Identifier 0 matches
// neither switch and gets the system's page.
uint16_t ChmLanguageCodePage(uint32_t LanguageId) {
  // Languages whose code page depends on the script or the country first.
  switch (LanguageId) {
    case 0x082C:  // Azeri (Cyrillic)
    case 0x0843:  // Uzbek (Cyrillic)
    // This one has to be caught here: its low ten bits are 0x1A, shared with Croatian, and the
    // second switch would answer 1250.
    case 0x0C1A:  // Serbian (Cyrillic)
      return 1251;
    // The table writes identifiers in decimal and these cases in hexadecimal; 1068 there is 0x042C
    // here. Primary languages 0x2C and 0x43 do not appear in the second switch, so another region
    // of either would get the system's page.
    case 0x042C:  // Azeri (Latin)
    case 0x0443:  // Uzbek (Latin)
      return 1254;
    // Chinese is decided by region alone, simplified script with 936 and traditional with 950. Its
    // primary language 0x04 has no case below, so a Chinese identifier not listed here falls to
    // the system's page.
    case 0x0804:  // Chinese (PRC)
    case 0x1004:  // Chinese (Singapore)
      return 936;
    case 0x0404:  // Chinese (Taiwan)
    case 0x0C04:  // Chinese (Hong Kong S.A.R.)
    case 0x1404:  // Chinese (Macau S.A.R.)
      return 950;
    // Without this case the low bits 0x50 would match Mongolian (Cyrillic) below and give 1251,
    // which cannot hold the traditional script.
    case 0x0850:  // Mongolian in its own script
      return static_cast<uint16_t>(plat::AnsiCodePage);
    default:
      break;
  }
  // The low ten bits of a Windows language identifier are the primary language and the bits above
  // them the region. The mask lets one case serve all regions: Arabic (Egypt), 3073 or 0x0C01, and
  // Arabic (Iraq), 2049 or 0x0801, both become 0x01.
  switch (LanguageId & 0x3FF) {
    case 0x01:  // Arabic
    case 0x20:  // Urdu
    case 0x29:  // Farsi
      return 1256;
    case 0x02:  // Bulgarian
    case 0x19:  // Russian
    case 0x22:  // Ukrainian
    case 0x23:  // Belarusian
    case 0x28:  // Tajik
    case 0x2F:  // Macedonian
    case 0x3F:  // Kazakh
    case 0x40:  // Kyrgyz
    case 0x44:  // Tatar
    // Reached by 0x0450 but not by 0x0850, which the first switch has already answered.
    case 0x50:  // Mongolian (Cyrillic)
      return 1251;
    case 0x05:  // Czech
    case 0x0E:  // Hungarian
    case 0x15:  // Polish
    case 0x18:  // Romanian
    // Three languages share this number. Serbian in Cyrillic has left through the first switch, so
    // what arrives here is written in the Latin alphabet: Bosnian, 5146 or 0x141A, gets 1250.
    case 0x1A:  // Croatian, Serbian (Latin), Bosnian
    case 0x1B:  // Slovak
    case 0x1C:  // Albanian
    case 0x24:  // Slovenian
    case 0x42:  // Turkmen
      return 1250;
    case 0x08: return 1253;  // Greek
    case 0x0D:               // Hebrew
    case 0x3D:               // Yiddish
      return 1255;
    // The same page as Azeri and Uzbek in Latin script, which are matched by their whole
    // identifiers above.
    case 0x1F: return 1254;  // Turkish
    case 0x25:               // Estonian
    case 0x26:               // Latvian
    case 0x27:               // Lithuanian
      return 1257;
    case 0x2A: return 1258;  // Vietnamese
    case 0x1E: return 874;   // Thai
    case 0x11: return 932;   // Japanese
    case 0x12: return 949;   // Korean
    // Western European, African and Pacific languages written in the Latin alphabet.
    case 0x03: case 0x06: case 0x07: case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0F:
    // A language added to the table needs its low ten bits listed in one of these groups, or its
    // texts will use the system's page and so differ from one machine to another.
    case 0x10: case 0x13: case 0x14: case 0x16: case 0x17: case 0x1D: case 0x21: case 0x2D:
    case 0x2E: case 0x30: case 0x31: case 0x32: case 0x33: case 0x34: case 0x35: case 0x36:
    case 0x38: case 0x3B: case 0x3C: case 0x3E: case 0x41: case 0x52: case 0x56: case 0x62:
    case 0x64: case 0x66: case 0x70: case 0x74: case 0x76: case 0x77:
      return 1252;
    default:
      // Languages written only in Unicode scripts: the system's page.
      return static_cast<uint16_t>(plat::AnsiCodePage);
  }
}

}  // namespace qbx
