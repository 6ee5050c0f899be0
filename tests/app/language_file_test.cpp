// Language files read from their bytes: encodings, lines, sections, entries, escapes and errors.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "app/language_file.h"

namespace v5 {
namespace {

using Section = std::map<int, std::string>;
// The UTF-8 bytes that stand in for any byte or code unit that cannot be converted.
const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

// ASCII text as UTF-16LE with its byte-order mark.
std::string Utf16(const std::string& ascii) {
  // The mark FF FE, then each character followed by a zero byte, which is UTF-16 little-endian.
  // This is only right for 7-bit input, so other characters are added by hand.
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::string Utf16Be(const std::string& ascii) {
  // The same with the zero byte first and the mark FE FF, which is big-endian. It is used only to
  // show that such files are refused.
  std::string out = "\xFE\xFF";
  for (char c : ascii) {
    out += '\0';
    out += c;
  }
  return out;
}

// Parsing errors are reported with their line and text as a test failure, and an empty
// LanguageFile is returned so the caller's comparisons still run.
LanguageFile Parsed(const std::string& text) {
  auto r = ParseLanguageFile(text);
  if (const auto* e = std::get_if<LanguageFileError>(&r))
    ADD_FAILURE() << "line " << e->line << ": " << e->text;
  return std::holds_alternative<LanguageFile>(r) ? std::get<LanguageFile>(r) : LanguageFile{};
}

// --- encodings ---

struct DeclaredCase {
  std::string file;
  // std::nullopt means no usable language is declared.
  std::optional<int> langId;
  const char* what;
};

const std::vector<DeclaredCase>& DeclaredCases() {
  // A static vector is built once and shared by two tests. LANGID counts only among the parameter
  // lines before the first line that begins with "[", and the first one wins. It must be decimal,
  // unsigned and from 1 to 65535, with leading zeros allowed. An 8-bit file declaring 1081 is
  // refused, but the same file with a byte-order mark is read. A stray last byte after UTF-16 text
  // is ignored, and NUL bytes at the ends of a line are treated as blanks.
  static const std::vector<DeclaredCase> cases = {
      {"LANGID=1033\n", 1033, "plain"},
      {"  langid  =  1033  \r\n", 1033, "any letter case, blanks around"},
      {"LANGID=00001033", 1033, "leading zeros, no line break"},
      {"; comment\n\nName=English\nLANGID=1049\n[Form1]\n", 1049, "comments and other parameters"},
      {"LANGID=1033\nLANGID=1049\n", 1033, "the first LANGID counts"},
      {"LANGID=1029\n", 1029, "the built-in language is declared like any other"},
      {"Name=x\n", std::nullopt, "missing"},
      {"LANGID=\n", std::nullopt, "empty"},
      {"LANGID=English\n", std::nullopt, "not a number"},
      {"LANGID=0x409\n", std::nullopt, "not decimal"},
      {"LANGID=-1033\n", std::nullopt, "signed"},
      {"LANGID=10 33\n", std::nullopt, "blank inside"},
      {"LANGID=0\n", std::nullopt, "zero"},
      {"LANGID=65536\n", std::nullopt, "not a 16-bit identifier"},
      {"LANGID=99999999999999999999\n", std::nullopt, "far too long"},
      {"[Form1]\nLANGID=1033\n", std::nullopt, "inside a section"},
      {"[x\nLANGID=1033\n", std::nullopt, "after any line beginning with ["},
      {"LANGID 1033\n", std::nullopt, "no ="},
      {"LANGID=1081\n", std::nullopt, "Hindi has no 8-bit code page"},
      {"\xEF\xBB\xBFLANGID=1081\n", 1081, "Hindi in UTF-8 with a byte-order mark"},
      {Utf16("LANGID=1081\r\n"), 1081, "Hindi in UTF-16"},
      {Utf16("LANGID=1033\r\n[Form1]\r\n1=x") + "y", 1033, "odd-length UTF-16"},
      {"\xFF\xFE", std::nullopt, "only a UTF-16 byte-order mark"},
      {"\xEF\xBB\xBF", std::nullopt, "only a UTF-8 byte-order mark"},
      {"", std::nullopt, "empty file"},
      {Utf16Be("LANGID=1033\r\n"), std::nullopt, "UTF-16 big-endian is not read"},
      {std::string("\0\0LANGID=1033\0\n", 15), 1033, "NUL bytes are blanks at the ends"},
  };
  return cases;
}

TEST(LanguageFile, DeclaredLanguageFromTheParametersAlone) {
  for (const auto& c : DeclaredCases()) EXPECT_EQ(DeclaredLanguage(c.file), c.langId) << c.what;
}

// A scan of the file's first bytes decides as the whole file would, or waits for more.
TEST(LanguageFile, EveryStartOfAFileDecidesAsTheWholeFileOrWaits) {
  // A whole-file scan (true) must always be decided. Each prefix, from empty to full, is scanned
  // with false and may still be undecided, but once decided it must name the same language, so a
  // caller can stop reading early.
  for (const auto& c : DeclaredCases()) {
    const ParameterScan whole = ScanParameters(c.file, true);
    EXPECT_TRUE(whole.decided) << c.what;
    EXPECT_EQ(whole.id, c.langId) << c.what;
    for (std::size_t n = 0; n <= c.file.size(); ++n) {
      const ParameterScan start = ScanParameters(std::string_view(c.file).substr(0, n), false);
      if (start.decided) {
        EXPECT_EQ(start.id, c.langId) << c.what << ", first " << n << " bytes";
      }
    }
  }
}

TEST(LanguageFile, TheScanEndsWithTheParameters) {
  const std::string utf16 = Utf16("; English\r\nLANGID=1033\r\n[Form1]\r\n18=x\r\n");
  const std::size_t idLine = Utf16("; English\r\nLANGID=1033\r\n").size();
  // idLine ends after the CR LF of the LANGID line. Removing those four bytes leaves the line
  // without its break. Removing three leaves the CR and half of the LF code unit.
  EXPECT_FALSE(ScanParameters(utf16.substr(0, idLine - 4), false).decided) << "the line is not complete";
  EXPECT_FALSE(ScanParameters(utf16.substr(0, idLine - 3), false).decided) << "half a character";
  EXPECT_EQ(ScanParameters(utf16.substr(0, idLine), false).id, 1033);
  EXPECT_TRUE(ScanParameters(utf16.substr(0, idLine), false).decided);
  // No LANGID: decided by the first section header, whatever follows it.
  const std::string none = "Name=x\r\n[Form1]\r\n";
  // The first 12 bytes stop inside "[Form1]", so the header line is not yet complete.
  EXPECT_FALSE(ScanParameters(none.substr(0, 12), false).decided);
  // Once the first section header is passed, a LANGID after it is ignored.
  EXPECT_EQ(ScanParameters(none + "LANGID=1033\r\n", false).id, std::nullopt);
  EXPECT_TRUE(ScanParameters(none, false).decided);
}

struct EncodingCase {
  int langId;
  // Each row's bytes are placed after "hlsend=" in a file that declares langId.
  std::string file;   // the value line's bytes, after "[$CONSTANTS]" and "hlsend="
  std::string value;  // as UTF-8
  const char* what;
};

// The bytes are converted with the code page of the exact declared identifier. The same byte 0xC6
// gives different letters for 1050 and 3098, and likewise 0xFE for 1068 and 2092. A byte with no
// character in the page becomes kBad.
TEST(LanguageFile, TextInTheCodePageOfTheDeclaredLanguageOrAfterAByteOrderMark) {
  const EncodingCase cases[] = {
      {1029, "P\xF8\xEDli\x9A \x9E\xBE", "Příliš žľ", "Windows-1250"},
      {1050, "\xC6", "Ć", "Croatian reads Windows-1250"},
      {3098, "\xC6", "Ж", "Serbian Cyrillic reads Windows-1251 from the same byte"},
      {1068, "\xFE", "ş", "Azeri Latin reads Windows-1254"},
      {2092, "\xFE", "ю", "Azeri Cyrillic reads Windows-1251"},
      {1049, "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет", "Russian"},
      {1033, "caf\xE9", "café", "Western"},
      {1032, "\xD9", "Ω", "Greek"},
      {1055, "\xFE", "ş", "Turkish"},
      {1037, "\xE0", "א", "Hebrew"},
      {1025, "\xDA", "ع", "Arabic"},
      {1063, "\xE0", "ą", "Baltic"},
      {1054, "\xA1", "ก", "Thai"},
      {1041, "\x93\xFA\x96\x7B", "日本", "Japanese"},
      {2052, "\xD6\xD0\xCE\xC4", "中文", "Chinese, simplified"},
      {1028, "\xA4\xA4\xA4\xE5", "中文", "Chinese, traditional"},
      {1042, "\xC7\xD1", "한", "Korean"},
      {1029, "a\x81z", "a" + kBad + "z", "a byte without a character"},
  };
  for (const auto& c : cases) {
    const std::string file =
        "LANGID=" + std::to_string(c.langId) + "\r\n[$CONSTANTS]\r\nhlsend=" + c.file + "\r\n";
    // ASSERT stops the test here, so a wrong declaration does not lead on to dereferencing an
    // empty result.
    ASSERT_EQ(DeclaredLanguage(file), c.langId) << c.what;
    auto text = LanguageFileText(file, c.langId);
    // An empty result here would make *text below undefined, so this check must stop the test
    // first.
    ASSERT_TRUE(text) << c.what;
    EXPECT_EQ(Parsed(*text).constants["hlsend"], c.value) << c.what;
  }
}

TEST(LanguageFile, ByteOrderMarksDecideOverTheLanguage) {
  // UTF-16LE: "hlsend=Přenos" with ř as U+0159.
  std::string utf16 = Utf16("LANGID=1081\r\n[$CONSTANTS]\r\nhlsend=P");
  // These two bytes are inserted raw because Utf16 only widens 7-bit characters.
  utf16 += std::string("\x59\x01", 2);
  // substr(2) drops the second byte-order mark, so only the one at the start remains.
  utf16 += Utf16("enos").substr(2);
  EXPECT_EQ(Parsed(*LanguageFileText(utf16, 1081)).constants["hlsend"], "Přenos");
  // A UTF-8 byte-order mark lets a language without an 8-bit code page, such as 1081, be read.
  EXPECT_EQ(Parsed(*LanguageFileText("\xEF\xBB\xBFLANGID=1081\n[$CONSTANTS]\nhlsend=नमस्ते\n", 1081))
                .constants["hlsend"],
            "नमस्ते");
  // Windows-1250 bytes in a file that says UTF-8 are not converted from 1250.
  EXPECT_EQ(Parsed(*LanguageFileText("\xEF\xBB\xBF[$CONSTANTS]\nhlsend=\xF8\n", 1029)).constants["hlsend"],
            kBad);
  // A lone surrogate in UTF-16.
  std::string lone = Utf16("[$CONSTANTS]\r\nhlsend=a");
  // The little-endian code unit D800 has no low surrogate after it, so it becomes kBad.
  lone += std::string("\x00\xD8", 2);
  EXPECT_EQ(Parsed(*LanguageFileText(lone, 1033)).constants["hlsend"], "a" + kBad);
  // An 8-bit file of a language without an 8-bit code page cannot be read.
  EXPECT_EQ(LanguageFileText("[$CONSTANTS]\nhlsend=x\n", 1081), std::nullopt);
}

// --- lines, sections, entries ---

struct ParseCase {
  std::string text;
  std::map<std::string, std::string> constants;
  std::map<std::string, Section> sections;
  const char* what;
};

// Section and constant names are trimmed and lowercased. Section entries are keyed by a positive
// number, leading zeros allowed, and values are trimmed and split at the first "=". Lines that are
// not valid entries are skipped without an error, and entries before the first section are
// parameters. "[]" and "[" without "]" open no section, so what follows stays in the current one.
// "[ ]" opens one with an empty name, and a repeated section is merged.
TEST(LanguageFile, LinesSectionsAndEntries) {
  const ParseCase cases[] = {
      {"[Form1]\n00000018=FW file :\n", {}, {{"form1", {{18, "FW file :"}}}}, "eight-digit number"},
      {"[Form1]\n18=a\n", {}, {{"form1", {{18, "a"}}}}, "plain number"},
      {"  \t[Form1]  \n   18   =   a  b   \n",
       {},
       {{"form1", {{18, "a  b"}}}},
       "lines, names and values trimmed"},
      {"[FORM1]\n18=a\n", {}, {{"form1", {{18, "a"}}}}, "section names in any case"},
      {"[  Form1  ]\n18=a\n", {}, {{"form1", {{18, "a"}}}}, "section name trimmed"},
      {"[Form1]\n;18=a\n\n  ; 21=b\n", {}, {}, "comments and empty lines"},
      {"[Form1]\n18=;a\n", {}, {{"form1", {{18, ";a"}}}}, "a value may begin with ;"},
      {"[Form1]\n18=a=b\n", {}, {{"form1", {{18, "a=b"}}}}, "split at the first ="},
      {"[Form1]\n18=\n", {}, {{"form1", {{18, ""}}}}, "empty value"},
      {"[Form1]\n18\n=x\n  =y\n", {}, {}, "no = or no name"},
      {"[Form1]\n0=a\n-5=b\n+5=c\nx5=d\n5x=e\n1.5=f\n00000000=g\n", {}, {}, "not positive numbers"},
      {"[Form1]\n99999999999999999999=a\n", {}, {}, "too long for any window"},
      {"18=a\n[Form1]\n", {}, {}, "entries before the first section are parameters"},
      {"[Form1]\n18=a\n[]\n21=b\n", {}, {{"form1", {{18, "a"}, {21, "b"}}}}, "[] opens no section"},
      {"[Form1]\n18=a\n[Flogin\n21=b\n",
       {},
       {{"form1", {{18, "a"}, {21, "b"}}}},
       "[ without ] opens no section"},
      {"[Form1]\n18=a\n[Flogin]\n2=b\n[form1]\n21=c\n",
       {},
       {{"form1", {{18, "a"}, {21, "c"}}}, {"flogin", {{2, "b"}}}},
       "a repeated section is joined"},
      {"[Form1]\n18=a\n[Flogin]\n18=b\n",
       {},
       {{"form1", {{18, "a"}}}, {"flogin", {{18, "b"}}}},
       "numbers per section"},
      {"[Form9]\n5=a\n", {}, {{"form9", {{5, "a"}}}}, "sections of no window are read"},
      {"[ ]\n5=a\n", {}, {{"", {{5, "a"}}}}, "an empty section name"},
      {"[$CONSTANTS]\nhlsend=Sending\nHLWRITE = Write \n_x9=y\n",
       {{"hlsend", "Sending"}, {"hlwrite", "Write"}, {"_x9", "y"}},
       {},
       "named texts"},
      {"[$constants]\nhlsend=a\n[Form1]\n18=b\n[$Constants]\nhlput=c\n",
       {{"hlsend", "a"}, {"hlput", "c"}},
       {{"form1", {{18, "b"}}}},
       "$CONSTANTS in any case, joined"},
      {"[$CONSTANTS]\n1x\n=y\n", {}, {}, "skipped lines are not checked as names"},
      {"[Form1]\r\n18=a\r\n21=b\r22=c\n\n\r\n23=d",
       {},
       {{"form1", {{18, "a"}, {21, "b"}, {22, "c"}, {23, "d"}}}},
       "CR LF, CR and LF line breaks"},
      {std::string("[Form1]\n18=a\0b\n", 15),
       {},
       {{"form1", {{18, std::string("a\0b", 3)}}}},
       "NUL inside a value"},
  };
  for (const auto& c : cases) {
    LanguageFile f = Parsed(c.text);
    EXPECT_EQ(f.constants, c.constants) << c.what;
    EXPECT_EQ(f.sections, c.sections) << c.what;
  }
}

struct ErrorCase {
  std::string text;
  int line;
  std::string error;
  const char* what;
};

TEST(LanguageFile, TheThreeErrorsWithTheirLineCountedFromZero) {
  const ErrorCase cases[] = {
      {"LANGID=1033\n[Form1]\n18=a\n00000018=b\n", 3, "Duplicate property value translation ID (18)",
       "same number twice"},
      {"[Form1]\n18=a\n[Flogin]\n18=b\n[form1]\n\n; again\n18=c\n", 7,
       "Duplicate property value translation ID (18)", "same number in a repeated section"},
      {"[Form9]\n5=a\n5=b\n", 2, "Duplicate property value translation ID (5)", "in a section of no window"},
      {"[Form1]\n123456789012=a\n00123456789012=b\n", 2,
       "Duplicate property value translation ID (123456789012)", "long numbers"},
      {"[$CONSTANTS]\n1abc=x\n", 1, "Invalid constant name (\"1abc\")", "begins with a digit"},
      {"[$CONSTANTS]\nhl-send=x\n", 1, "Invalid constant name (\"hl-send\")", "a sign"},
      {"[$CONSTANTS]\nhl send=x\n", 1, "Invalid constant name (\"hl send\")", "a blank inside"},
      {"[$CONSTANTS]\nčeský=x\n", 1, "Invalid constant name (\"český\")", "letters beyond ASCII"},
      {"[$CONSTANTS]\nhl\x1B[2Jx=y\n", 1, "Invalid constant name (\"hl\\x1B[2Jx\")",
       "control characters escaped"},
      {"[$CONSTANTS]\nhlsend=a\r\n\r\n; comment\r\nHLSEND=b\r\n", 4, "Duplicate constant name (\"HLSEND\")",
       "same name in another case"},
      {"[$CONSTANTS]\nfoo=a\n[Form1]\n[$CONSTANTS]\nfoo=b\n", 4, "Duplicate constant name (\"foo\")",
       "unknown names count too"},
      {"\n\n\n[Form1]\n18=a\n18=b\n[$CONSTANTS]\n1=x\n", 5, "Duplicate property value translation ID (18)",
       "the first fault is reported"},
  };
  for (const auto& c : cases) {
    auto r = ParseLanguageFile(c.text);
    ASSERT_TRUE(std::holds_alternative<LanguageFileError>(r)) << c.what;
    EXPECT_EQ(std::get<LanguageFileError>(r).line, c.line) << c.what;
    EXPECT_EQ(std::get<LanguageFileError>(r).text, c.error) << c.what;
  }
}

// The line is counted in the converted text: "1=b" is the fifth line, number 4.
TEST(LanguageFile, LineNumberOfAUtf16File) {
  const std::string file = Utf16("LANGID=1033\r\n;x\r\n[Form1]\r\n1=a\r\n1=b\r\n");
  auto r = ParseLanguageFile(*LanguageFileText(file, 1033));
  ASSERT_TRUE(std::holds_alternative<LanguageFileError>(r));
  EXPECT_EQ(std::get<LanguageFileError>(r).line, 4);
}

// A 1 MiB value is kept whole. A 1 MiB line with no "=", and a "[" that never closes, give no
// sections. A name that long is cut in the error text.
TEST(LanguageFile, HostileInputEndsWithoutMessageOrHang) {
  const std::string longLine(1 << 20, 'x');
  EXPECT_EQ(Parsed("[Form1]\n18=" + longLine + "\n").sections["form1"][18], longLine);
  EXPECT_TRUE(Parsed(longLine).sections.empty());
  EXPECT_TRUE(Parsed("[" + longLine).sections.empty());
  // A very long invalid name is cut in the message.
  auto r = ParseLanguageFile("[$CONSTANTS]\n-" + longLine + "=x");
  ASSERT_TRUE(std::holds_alternative<LanguageFileError>(r));
  EXPECT_LT(std::get<LanguageFileError>(r).text.size(), 300u);
  // Many sections, entries and line breaks.
  std::string many;
  // "\r\r" after each entry adds two empty lines, so the 100000 sections also carry 200000 lone-CR
  // breaks.
  for (int i = 1; i <= 100000; ++i) many += "[S" + std::to_string(i) + "]\n" + std::to_string(i) + "=v\n\r\r";
  EXPECT_EQ(Parsed(many).sections.size(), 100000u);
  EXPECT_TRUE(Parsed(std::string(1 << 20, '\0')).sections.empty());
}

// --- escapes ---

struct EscapeCase {
  std::string value, text;
  const char* what;
};

// Escapes are read left to right: "\\" gives a backslash, "\n" gives CR LF, "\t" gives a tab, and
// a backslash with exactly two decimal digits gives that byte. "\123" therefore becomes byte 12
// and then "3". In "\\n" the escaped backslash is consumed first, so n stays. Any other backslash
// is kept as written.
TEST(LanguageFile, EscapesResolvedLeftToRight) {
  const EscapeCase cases[] = {
      {"a\\\\b", "a\\b", "backslash"},
      {"a\\nb", "a\r\nb", "line break as CR LF"},
      {"a\\tb", "a\tb", "tab"},
      {"a\\13b", "a\rb", "two decimal digits"},
      {"\\65\\66", "AB", "letters by code"},
      {"\\00", std::string(1, '\0'), "NUL"},
      {"\\123",
       "\x0C"
       "3",
       "only two digits"},
      {"a\\xb", "a\\xb", "any other backslash stands"},
      {"a\\Nb", "a\\Nb", "capital N is not an escape"},
      {"a\\1b", "a\\1b", "one digit only"},
      {"a\\1", "a\\1", "one digit at the end"},
      {"a\\", "a\\", "backslash at the end"},
      {"\\\\n", "\\n", "an escaped backslash before n"},
      {"\\\\\\n", "\\\r\n", "backslash, then line break"},
      {"MPFS - CF - FW\\nFW - CF - MPFS", "MPFS - CF - FW\r\nFW - CF - MPFS", "two items"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeEscapes(c.value), c.text) << c.what;
    // The same decoding must also apply to section values and to constants read from a file.
    EXPECT_EQ(Parsed("[Form1]\n37=" + c.value + "\n").sections["form1"][37], c.text)
        << c.what << " in a file";
    EXPECT_EQ(Parsed("[$CONSTANTS]\nhlsend=" + c.value + "\n").constants["hlsend"], c.text) << c.what;
  }
}

TEST(LanguageFile, WrittenValuesReadBackAsTheyWere) {
  const std::string texts[] = {
      "plain",    "Příliš žluťoučký", "back\\slash", "\\13 and \\n", "a\r\nb", "lone\nLF",
      "lone\rCR", "tab\there",        " leading",    "trailing ",    "  ",     std::string("\0x", 2),
      "\x1B[31m", "a=b;[c]",          "ends\\",      "\t\r\n",       "",       "\x7F",
  };
  for (const std::string& t : texts) {
    // "\n" reads back as CR LF, so a lone LF or CR can only come back through a two-digit escape.
    const std::string written = EncodeEscapes(t);
    for (char c : written)
      EXPECT_FALSE(static_cast<unsigned char>(c) < ' ') << "control character written for " << t;
    EXPECT_EQ(Parsed("[Form1]\n1=" + written + "\n").sections["form1"][1], t) << written;
  }
  // CR LF becomes "\n", the tab "\t", byte 1 "\01", and the trailing blank "\32", so trimming on
  // read cannot remove it.
  EXPECT_EQ(EncodeEscapes("a\\b\r\nc\td\x01 "), "a\\\\b\\nc\\td\\01\\32");
}

// Tab, CR and LF stay. Other C0 controls, DEL and the two-byte C1 control C2 9B each become kBad.
// The no-break space C2 A0 stays, and so does a final lone C2 byte.
TEST(LanguageFile, ControlCharactersButTabAndLineBreaksReplaced) {
  EXPECT_EQ(ReplaceControls("a\tb\r\nc\nd\re"), "a\tb\r\nc\nd\re");
  EXPECT_EQ(ReplaceControls("\x1B[2J"), kBad + "[2J");
  EXPECT_EQ(ReplaceControls(std::string("a\0b\x01\x7F", 5)), "a" + kBad + "b" + kBad + kBad);
  EXPECT_EQ(ReplaceControls("\xC2\x9B"
                            "1m \xC2\xA0 \xC2"),
            kBad + "1m \xC2\xA0 \xC2");  // C1 CSI; NBSP stays
  EXPECT_EQ(ReplaceControls("Příliš žluťoučký"), "Příliš žluťoučký");
}

// CR LF, LF and a lone CR each end an item. A break at the very end adds no empty item, an empty
// line between items is kept, and an empty text gives no items.
TEST(LanguageFile, ListItemsOnePerLine) {
  using Items = std::vector<std::string>;
  EXPECT_EQ(SplitLines("a\r\nb"), (Items{"a", "b"}));
  EXPECT_EQ(SplitLines("a\r\nb\r\n"), (Items{"a", "b"}));
  EXPECT_EQ(SplitLines("a\r\n\r\nb"), (Items{"a", "", "b"}));
  EXPECT_EQ(SplitLines("a\nb\rc"), (Items{"a", "b", "c"}));
  EXPECT_EQ(SplitLines("one"), (Items{"one"}));
  EXPECT_EQ(SplitLines(""), Items{});
}

}  // namespace
}  // namespace v5
