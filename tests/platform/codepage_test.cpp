// Code pages of language identifiers, and decoding that never fails.
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "app/langid.h"

namespace v5 {
namespace {

// Tests that AnsiCodePage maps a language identifier to a Windows code page or to none. It also
// checks that every code page it can return decodes through DecodeToUtf8 under the name
// CodePageName gives it. Finally it checks that DecodeToUtf8 never fails on bad input: each unit
// it cannot convert becomes kBad. The expected strings are built by concatenating kBad, so one
// kBad stands for exactly one rejected unit. Only an unknown source encoding makes decoding return
// nothing.
const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

// One row of the identifier table: an empty codePage means the identifier has no ANSI code page,
// and what is printed when the row fails.
struct CodePageCase {
  int langId;
  std::optional<int> codePage;
  const char* what;
};

// Rows such as 2074 and 3098 share a primary language yet expect 1250 and 1251. So the script must
// be looked up by the whole identifier before falling back to the primary language, as 2057 and
// 3082 do to reach 1252.
TEST(AnsiCodePage, ByWholeIdentifierWhereTheScriptDecidesElseByPrimaryLanguage) {
  const CodePageCase cases[] = {
      {1029, 1250, "Czech"},
      {1045, 1250, "Polish"},
      {1038, 1250, "Hungarian"},
      {1033, 1252, "English, United States"},
      {2057, 1252, "English, United Kingdom: primary language"},
      {3082, 1252, "Spanish, modern sort: primary language"},
      {1031, 1252, "German"},
      {1049, 1251, "Russian"},
      {1058, 1251, "Ukrainian"},
      {1032, 1253, "Greek"},
      {1055, 1254, "Turkish"},
      {1037, 1255, "Hebrew"},
      {1025, 1256, "Arabic"},
      {1065, 1256, "Persian"},
      {1061, 1257, "Estonian"},
      {1063, 1257, "Lithuanian"},
      {1066, 1258, "Vietnamese"},
      {1054, 874, "Thai"},
      {1041, 932, "Japanese"},
      {2052, 936, "Chinese, PRC"},
      {4100, 936, "Chinese, Singapore"},
      {1028, 950, "Chinese, Taiwan"},
      {3076, 950, "Chinese, Hong Kong"},
      {1042, 949, "Korean"},
      {1050, 1250, "Croatian"},
      {2074, 1250, "Serbian, Latin"},
      {3098, 1251, "Serbian, Cyrillic"},
      {10266, 1251, "Serbian, Cyrillic, Serbia"},
      {5146, 1250, "Bosnian, Latin"},
      {8218, 1251, "Bosnian, Cyrillic"},
      {1068, 1254, "Azeri, Latin"},
      {2092, 1251, "Azeri, Cyrillic"},
      {1091, 1254, "Uzbek, Latin"},
      {2115, 1251, "Uzbek, Cyrillic"},
      {1081, std::nullopt, "Hindi: Unicode only"},
      {1079, std::nullopt, "Georgian: Unicode only"},
      {1067, std::nullopt, "Armenian: Unicode only"},
      {2128, std::nullopt, "Mongolian, traditional script, though Cyrillic Mongolian has one"},
      {1104, 1251, "Mongolian, Cyrillic"},
      {0x03FF, std::nullopt, "unknown primary language"},
      {0, std::nullopt, "no language"},
      {65536, std::nullopt, "not a 16-bit identifier"},
  };
  // The label and the identifier go with every failure, so a broken row can be found among the
  // many checked in one loop.
  for (const auto& c : cases) EXPECT_EQ(AnsiCodePage(c.langId), c.codePage) << c.what << " " << c.langId;
}

TEST(AnsiCodePage, EveryCodePageInTheTableIsKnownToIconv) {
  std::set<int> codePages;
  // Scans every nonzero 16-bit identifier rather than just the table rows, so the count of 14
  // covers code pages reachable from any identifier.
  for (int id = 1; id <= 0xFFFF; ++id)
    if (auto cp = AnsiCodePage(id)) codePages.insert(*cp);
  EXPECT_EQ(codePages.size(), 14u);
  // Decoding a plain "A" proves only that the converter accepts the name CodePageName builds; a
  // failure would come back as nullopt, not as "A".
  for (int cp : codePages) EXPECT_EQ(DecodeToUtf8("A", CodePageName(cp).c_str()), "A") << cp;
}

struct DecodeCase {
  std::string bytes;
  const char* from;
  // Width in bytes of one code unit: 1 for the single- and double-byte code pages and UTF-8, 2 for
  // UTF-16LE, where an odd trailing byte is dropped.
  std::size_t unit;
  std::string utf8;
  const char* what;
};

TEST(DecodeToUtf8, UnitsThatDoNotConvertBecomeReplacementCharacters) {
  const DecodeCase cases[] = {
      {"P\xF8\xEDli\x9A", "CP1250", 1, "Příliš", "Windows-1250"},
      {"a\x81z", "CP1250", 1, "a" + kBad + "z", "byte without a character in the code page"},
      // Windows' own tables fill such holes with C1 controls or private-use characters.
      {"a\x81\x8D\x8F\x90\x9Dz", "CP1252", 1, "a" + kBad + kBad + kBad + kBad + kBad + "z",
       "holes of Windows-1252"},
      {"\xDB\xFC", "CP874", 1, kBad + kBad, "holes of Windows-874"},
      {"\xD9", "CP1255", 1, kBad, "hole of Windows-1255"},
      {"\x80", "CP1252", 1, "€", "the euro sign is no hole"},
      {"\xC6", "CP1251", 1, "Ж", "Windows-1251"},
      {"\x93\xFA\x96\x7B", "CP932", 1, "日本", "double-byte code page"},
      {"ab\x93", "CP932", 1, "ab" + kBad, "lead byte at the end"},
      {"\x93 ", "CP932", 1, kBad + " ", "lead byte without a trail byte: the next byte stands alone"},
      {std::string("a\0b", 3), "CP1252", 1, std::string("a\0b", 3), "NUL byte passes"},
      {std::string("A\0\x1B\x01", 4), "UTF-16LE", 2, "Aě", "UTF-16LE"},
      {std::string("A\0B", 3), "UTF-16LE", 2, "A", "odd length: the last byte is dropped"},
      {std::string("A\0\x00\xD8"
                   "B\0",
                   6),
       "UTF-16LE", 2, "A" + kBad + "B", "lone high surrogate"},
      {std::string("A\0\x00\xDC"
                   "B\0",
                   6),
       "UTF-16LE", 2, "A" + kBad + "B", "lone low surrogate"},
      {std::string("A\0\x00\xD8", 4), "UTF-16LE", 2, "A" + kBad, "high surrogate at the end"},
      {std::string("\x3D\xD8\x00\xDE", 4), "UTF-16LE", 2, "😀", "surrogate pair"},
      {"a\xC3z\xFF", "UTF-8", 1, "a" + kBad + "z" + kBad, "bytes that are not UTF-8"},
      {"a\xF5\x97\x93\x8Cz", "UTF-8", 1, "a" + kBad + kBad + kBad + kBad + "z", "lead byte past U+10FFFF"},
      {"\xF4\x90\x80\x80", "UTF-8", 1, kBad + kBad + kBad + kBad, "code point past U+10FFFF"},
      {"\xED\xA0\x80.", "UTF-8", 1, kBad + kBad + kBad + ".", "surrogate"},
      {"\xE0\x80\xAF.", "UTF-8", 1, kBad + kBad + kBad + ".", "overlong form"},
      {"", "UTF-16LE", 2, "", "nothing"},
  };
  // Every row must succeed with a value; only the unknown encoding name below yields nullopt, so
  // bad bytes and a bad encoding stay distinguishable.
  for (const auto& c : cases) EXPECT_EQ(DecodeToUtf8(c.bytes, c.from, c.unit), c.utf8) << c.what;
  EXPECT_EQ(DecodeToUtf8("a", "NO-SUCH-CODE-PAGE"), std::nullopt);
}

TEST(DecodeToUtf8, LongInputAcrossTheOutputBuffer) {
  std::string bytes, expected;
  // 100000 repetitions give 200000 input bytes and an output of 100000 pairs, each one character
  // then one replacement. Any point where output continues in pieces must keep that pairing exact.
  for (int i = 0; i < 100000; ++i) {
    bytes += "\xE8\x81";
    expected += "č" + kBad;
  }
  EXPECT_EQ(DecodeToUtf8(bytes, "CP1250"), expected);
}

}  // namespace
}  // namespace v5
