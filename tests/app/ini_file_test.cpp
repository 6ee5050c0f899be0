// The settings file editor: input bytes and one read or write, against the exact bytes expected.
#include "app/ini_file.h"

#include <gtest/gtest.h>

namespace v5 {
namespace {

// One row: the bytes of the file before, one write of section, key and value, and the exact bytes
// expected after.
struct WriteCase {
  const char* what;
  std::string in;
  const char *section, *key;
  std::string value;
  std::string out;
};

// Section and key names match in any letter case, and the spelling already in the file is kept. A
// replaced line is rewritten as "Key=value" with its own line break. A new key goes after the last
// key line of the first matching section, ahead of any comments or blank lines that follow, or
// right under the header when the section has none. An unknown section is appended at the end. A
// new file or one with no break gets CR LF, while the LF rows add LF. A final line that lacks a
// break, or ends in a lone CR, is completed before anything is added after it.
TEST(IniFile, WritesPlaceValuesAndKeepEveryOtherByte) {
  const WriteCase cases[] = {
      {"new file: section and key with CR LF", "", "TForm1", "Jmeno", "jan", "[TForm1]\r\nJmeno=jan\r\n"},
      {"new key after the last key line, LF file", "[A]\nx=1\n", "A", "y", "2", "[A]\nx=1\ny=2\n"},
      {"in place, keeping the key's case and the section's", "[tform1]\r\nJMENO=old\r\nx=1\r\n", "TForm1",
       "Jmeno", "new", "[tform1]\r\nJMENO=new\r\nx=1\r\n"},
      {"in place: blanks around the key go, the line keeps its own break",
       "[A]\r\n  Key = old value \nz=1\r\n", "A", "key", "v", "[A]\r\nKey=v\nz=1\r\n"},
      {"comments and blank lines after the last key stay after the new one",
       "[A]\r\nx=1\r\n; about B\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3",
       "[A]\r\nx=1\r\nz=3\r\n; about B\r\n\r\n[B]\r\ny=2\r\n"},
      {"section without keys: right under its header", "[A]\r\n; only a comment\r\n[B]\r\n", "A", "k", "v",
       "[A]\r\nk=v\r\n; only a comment\r\n[B]\r\n"},
      {"a commented key is not the key", "[A]\r\n;k=1\r\n", "A", "k", "2", "[A]\r\nk=2\r\n;k=1\r\n"},
      {"new section at the end, unknown ones kept", "; settings\r\n[Other]\r\nq=\"x\"\r\n", "TForm1", "k",
       "v", "; settings\r\n[Other]\r\nq=\"x\"\r\n[TForm1]\r\nk=v\r\n"},
      {"last line without a break gets one before a new key", "[A]\r\nx=1", "A", "y", "2",
       "[A]\r\nx=1\r\ny=2\r\n"},
      {"last line without a break gets one before a new section", "[A]\nx=1", "B", "y", "2",
       "[A]\nx=1\n[B]\ny=2\n"},
      {"a CR alone at the end is the start of the break: a new key completes it", "[A]\nk=1\r", "A", "y",
       "2", "[A]\nk=1\r\ny=2\n"},
      {"... and a new section too", "[A]\nk=1\r", "B", "y", "2", "[A]\nk=1\r\n[B]\ny=2\n"},
      {"only line without a break: CR LF", "; c", "A", "k", "v", "; c\r\n[A]\r\nk=v\r\n"},
      {"replacing a last line that ends in a CR keeps the CR", "[A]\r\nx=1\r", "A", "x", "22",
       "[A]\r\nx=22\r"},
      {"replacing the last line keeps it without a break", "[A]\r\nx=1", "A", "x", "22", "[A]\r\nx=22"},
      {"a key in the middle leaves the last line as it is", "[A]\r\nx=1\r\n[B]\r\ny=2", "A", "z", "3",
       "[A]\r\nx=1\r\nz=3\r\n[B]\r\ny=2"},
      {"first of two equal keys is replaced", "[A]\r\nk=1\r\nk=2\r\n", "A", "K", "9",
       "[A]\r\nk=9\r\nk=2\r\n"},
      {"first of two equal sections takes the new key", "[A]\r\nx=1\r\n[B]\r\n[a]\r\nk=2\r\n", "A", "k", "9",
       "[A]\r\nx=1\r\nk=9\r\n[B]\r\n[a]\r\nk=2\r\n"},
      {"key outside any section is not the section's", "k=1\r\n[A]\r\n", "A", "k", "2",
       "k=1\r\n[A]\r\nk=2\r\n"},
      {"quoted both ends: one more pair of double quotes", "", "A", "f", "\"C:\\x y.bin\"",
       "[A]\r\nf=\"\"C:\\x y.bin\"\"\r\n"},
      {"single quotes both ends", "", "A", "f", "'a'", "[A]\r\nf=\"'a'\"\r\n"},
      {"different quotes: as it is", "", "A", "f", "\"a'", "[A]\r\nf=\"a'\r\n"},
      {"one quote alone: as it is", "", "A", "f", "\"", "[A]\r\nf=\"\r\n"},
      {"blanks at either end: inside double quotes", "", "A", "f", " a b\t", "[A]\r\nf=\" a b\t\"\r\n"},
      {"empty value", "[A]\r\nHeslo=tajne\r\n", "A", "Heslo", "", "[A]\r\nHeslo=\r\n"},
      {"Windows-1250 bytes", "", "A", "f", "Záloha ěščř Ł", "[A]\r\nf=Z\xE1loha \xEC\x9A\xE8\xF8 \xA3\r\n"},
      {"8-bit bytes elsewhere in the file stay as they are", "[\xC8]\r\nn=\xE8\x81\r\n[A]\r\n", "A", "k", "v",
       "[\xC8]\r\nn=\xE8\x81\r\n[A]\r\nk=v\r\n"},
  };
  // Each row starts from a fresh IniFile, so rows do not affect each other.
  for (const auto& c : cases) {
    IniFile ini(c.in);
    EXPECT_TRUE(ini.WriteString(c.section, c.key, c.value)) << c.what;
    EXPECT_EQ(ini.Bytes(), c.out) << c.what;
  }
}

// Each value is refused when the text has a character with no Windows-1250 byte, contains CR, LF
// or NUL, or is invalid UTF-8. Either a line break or an untranslated byte would otherwise change
// what the file holds.
TEST(IniFile, TextTheFileCannotHoldIsNotWritten) {
  const std::string file = "[A]\r\nf=/earlier/path.bin\r\n";
  const std::string values[] = {
      "/home/\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C/fw.bin",  // Cyrillic: no Windows-1250 byte
      "a\nExpert=1",                                    // would start a line of its own
      "a\rb",
      std::string("a\0b", 3),
      "bad UTF-8 \xE8",
  };
  for (const auto& v : values) {
    IniFile ini(file);
    // Refused both when replacing the existing key f and when adding the new key g.
    EXPECT_FALSE(ini.WriteString("A", "f", v)) << v;
    EXPECT_FALSE(ini.WriteString("A", "g", v)) << v;
    // A refused write must leave every byte of the file as it was.
    EXPECT_EQ(ini.Bytes(), file) << v;
  }
}

// Writing replaces the hexadecimal 0x10 with decimal: -1 is written with its sign, and the largest
// int is written in full.
TEST(IniFile, IntegersAreWrittenInDecimal) {
  IniFile ini("[A]\r\nn=0x10\r\n");
  ini.WriteInteger("A", "n", -1);
  ini.WriteInteger("A", "m", 2147483647);
  EXPECT_EQ(ini.Bytes(), "[A]\r\nn=-1\r\nm=2147483647\r\n");
}

struct ReadCase {
  const char* what;
  std::string file;
  const char *section, *key;
  // std::nullopt means the key was not found, which is distinct from an empty value found as "".
  std::optional<std::string> raw;
};

// Reading trims blanks and tabs around the value, removes one pair of matching single or double
// quotes, then cuts the result to 2047 characters. The quoted 3000-character row therefore still
// gives 2047. Only the first section of a name is searched, so "first of two sections" finds
// nothing even though a later [A] holds k.
TEST(IniFile, ReadsTrimUnquoteAndCut) {
  const std::string a3000(3000, 'a'), a2047(2047, 'a');
  const ReadCase cases[] = {
      {"blanks trimmed, inner ones kept", "[A]\r\nk=  v  w \t\r\n", "A", "k", "v  w"},
      {"no trailing CR", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"double quotes removed", "[A]\nk= \"a b\" \n", "A", "k", "a b"},
      {"single quotes removed", "[A]\nk='a b'\n", "A", "k", "a b"},
      {"one pair only", "[A]\nk=\"\"C:\\x\"\"\n", "A", "k", "\"C:\\x\""},
      {"unmatched quotes stay", "[A]\nk=\"a'\n", "A", "k", "\"a'"},
      {"a lone quote stays", "[A]\nk=\"\n", "A", "k", "\""},
      {"empty quotes give empty", "[A]\nk=\"\"\n", "A", "k", ""},
      {"empty value is a value", "[A]\nk=\n", "A", "k", ""},
      {"missing key", "[A]\nk=1\n", "A", "x", std::nullopt},
      {"missing section", "[B]\nk=1\n", "A", "k", std::nullopt},
      {"key before any section", "k=1\n[A]\n", "A", "k", std::nullopt},
      {"key in the next section", "[A]\n[B]\nk=1\n", "A", "k", std::nullopt},
      {"names in any letter case", "[tFoRm1]\nEXPERT=1\n", "TForm1", "Expert", "1"},
      {"blanks around the key", "[A]\n  k  = v\n", "A", "k", "v"},
      {"equals signs in the value", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"first of two keys", "[A]\nk=1\nk=2\n", "A", "k", "1"},
      {"first of two sections", "[A]\nx=1\n[A]\nk=2\n", "A", "k", std::nullopt},
      {"a commented key is no key", "[A]\n;k=1\n", "A", "k", std::nullopt},
      {"last line without a break", "[A]\nk=v", "A", "k", "v"},
      {"last line ending in a CR alone", "[A]\nk=v\r", "A", "k", "v"},
      {"cut to 2047 characters", "[A]\nk=" + a3000 + "\n", "A", "k", a2047},
      {"cut after the quotes are removed", "[A]\nk=\"" + a3000 + "\"\n", "A", "k", a2047},
  };
  // ReadRaw is called on a temporary IniFile built from the row's file.
  for (const auto& c : cases) EXPECT_EQ(IniFile(c.file).ReadRaw(c.section, c.key), c.raw) << c.what;
}

// ReadString turns the Windows-1250 bytes into UTF-8. An empty value is returned as "" rather than
// the default, and only a missing key gives the default.
TEST(IniFile, TextsAreWindows1250AndMissingKeysGiveTheDefault) {
  const IniFile ini("[A]\r\nf=Z\xE1loha \xEC\x9A\xE8\xF8\r\ne=\r\nu=\x98\r\n");
  EXPECT_EQ(ini.ReadString("A", "f", "d"), "Záloha ěščř");
  EXPECT_EQ(ini.ReadString("A", "e", "d"), "");
  EXPECT_EQ(ini.ReadString("A", "x", "d"), "d");
  EXPECT_EQ(ini.ReadString("A", "u", "d"), "\xEF\xBF\xBD");  // a byte without a character
}

// Each value, including ones that look like quotes, comments, sections or key lines, or that have
// blanks at either end, must come back exactly after a new write and an in-place rewrite. The
// [Other] section before it must stay readable.
TEST(IniFile, WrittenTextsReadBackUnchanged) {
  const std::string values[] = {"\"/tmp/a b.bin\"",
                                "'x'",
                                "\"",
                                "\"\"",
                                "a \"b\" c",
                                "Příliš žluťoučký kůň",
                                "",
                                "x=y",
                                "; not a comment",
                                "[not a section]",
                                " leading blank",
                                "trailing tab\t",
                                " ",
                                " \"quoted\" "};
  // The file is rebuilt for every value, so the first WriteString always adds a new [A] section
  // and the second replaces the line it added.
  for (const auto& v : values) {
    IniFile ini("; head\n[Other]\nk=1\n");
    ASSERT_TRUE(ini.WriteString("A", "k", v)) << v;
    ASSERT_TRUE(ini.WriteString("A", "k", v)) << v;  // and once more in place
    EXPECT_EQ(ini.ReadString("A", "k", "?"), v) << v;
    EXPECT_EQ(ini.ReadString("Other", "k", "?"), "1") << v;
  }
}

// The value is trimmed and unquoted as for reads, then accepted as signed decimal within int, or
// as 0x hexadecimal of at most 32 bits. The 32 bits are taken as an int, so 0xFFFFFFFF gives -1.
// An empty text, other text, a fraction, a blank inside, a sign after 0x or a number out of range
// gives the default.
TEST(IniFile, IntegersDecimalOrHexadecimalElseTheDefault) {
  struct Case {
    std::string value;
    int expected;
  } cases[] = {
      {"1", 1},
      {"0x1", 1},
      {"0X1f", 31},
      {"0xFFFFFFFF", -1},
      {"-3", -3},
      {"+4", 4},
      {" 7 ", 7},
      {"\"5\"", 5},
      {"0", 0},
      {"2147483647", 2147483647},
      {"0x", -99},
      {"0xG", -99},
      {"0x-1", -99},
      {"0x100000000", -99},
      {"yes", -99},
      {"1.0", -99},
      {"12abc", -99},
      {"", -99},
      {"+-1", -99},
      {"-", -99},
      {"2147483648", -99},
      {"1 2", -99},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IniFile("[A]\nn=" + c.value + "\n").ReadInteger("A", "n", -99), c.expected) << c.value;
  // A missing key also gives the default.
  EXPECT_EQ(IniFile("[A]\n").ReadInteger("A", "n", 42), 42);
}

}  // namespace
}  // namespace v5
