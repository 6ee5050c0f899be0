#include "base/outside_text.h"

#include <gtest/gtest.h>

namespace v5 {
namespace {

TEST(OutsideText, ControlsInvalidBytesAndBackslashAreEscaped) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text", "plain text"},
      {"bad\nUpdate FW -> OK\n\x1b[2J", "bad\\nUpdate FW -> OK\\n\\x1B[2J"},
      {"a\rb\tc", "a\\rb\\tc"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"del\x7F", "del\\x7F"},
      {"C:\\dir\\x", "C:\\\\dir\\\\x"},
      {"Zálohování ěščř", "Zálohování ěščř"},                // valid UTF-8 stays
      {"\xC2\x85next\xC2\x9B", "\\xC2\\x85next\\xC2\\x9B"},  // C1 controls (NEL, CSI)
      {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},                      // U+00A0 is printable
      {"cp1250 \xE8\xE1", "cp1250 \\xE8\\xE1"},              // not UTF-8
      {"\xC0\xAF overlong", "\\xC0\\xAF overlong"},
      {"\xED\xA0\x80 surrogate", "\\xED\\xA0\\x80 surrogate"},
      {"cut \xE2\x82", "cut \\xE2\\x82"},  // sequence cut at the end
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeOutside(c.in), c.out) << c.in;
    EXPECT_EQ(OutsideName(c.in), c.out) << c.in;
  }
}

TEST(OutsideText, SeparatorsAndFormatCharactersAreWrittenAsCodePoints) {
  struct Case {
    std::string in, out;
  } cases[] = {
      // The window's text widget breaks a line at these two.
      {"500 x\u2028Update MPFS -> OK", "500 x\\u2028Update MPFS -> OK"},
      {"a\u2029b", "a\\u2029b"},
      // Bidirectional controls turn the rest of a line around.
      {"\u202EKO <- SPFM", "\\u202EKO <- SPFM"},
      {"\u2066x\u2069\u200E\u200F\u061C", "\\u2066x\\u2069\\u200E\\u200F\\u061C"},
      // Invisible ones: soft hyphen, zero widths, joiners, byte order mark, tags.
      {"a\u00ADb\u200Bc\u200C\u200D\uFEFF", "a\\u00ADb\\u200Bc\\u200C\\u200D\\uFEFF"},
      {"\U000E0001\U000E0041\U000E007F", "\\U000E0001\\U000E0041\\U000E007F"},
      {"\U0001D173\U0001BCA0\U000110BD", "\\U0001D173\\U0001BCA0\\U000110BD"},
      // Added in Unicode 15.0: the Egyptian hieroglyph format controls up to U+1343F.
      {"\U00013439\U0001343F", "\\U00013439\\U0001343F"},
      // Their neighbours are shown as they are.
      {"\u2027\u202F\u205F\u2065\uFFFC\U00013440\U000E0080",
       "\u2027\u202F\u205F\u2065\uFFFC\U00013440\U000E0080"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeOutside(c.in), c.out) << c.in;
  // An escaped character counts as one.
  std::string marks;
  for (int i = 0; i < 201; ++i) marks += "\u200F";
  std::string shown;
  for (int i = 0; i < 200; ++i) shown += "\\u200F";
  EXPECT_EQ(OutsideText(marks), shown + "\u2026");
}

TEST(OneLine, EveryLineBreakBecomesASlash) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Spojuji\r\nUpdate FW -> OK", "Spojuji / Update FW -> OK"},
      {"a\nb\rc\r\rd", "a / b / c /  / d"},
      {"a\vb\fc\u0085d", "a / b / c / d"},
      {"x\u2028Update MPFS -> OK\u2029", "x / Update MPFS -> OK / "},
      {"a\uFDD0b\uFDD1c\uFDD2", "a / b / c\uFDD2"},
      // Nothing else changes: tabs, joiners and marks of a translation, bytes that are not UTF-8.
      {"a\tb\u200C\u200D\u200E\u200F \xE2\x80", "a\tb\u200C\u200D\u200E\u200F \xE2\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(OneLine(c.in), c.out) << c.in;
}

TEST(OutsideText, DeviceAndFileTextsAreCutAfter200CharactersFileNamesNever) {
  const std::string exact(200, 'a');
  EXPECT_EQ(OutsideText(exact), exact);
  EXPECT_EQ(OutsideText(exact + "b"), exact + "\u2026");
  // Characters, not bytes: 201 two-byte letters are cut after the 200th.
  std::string letters;
  for (int i = 0; i < 201; ++i) letters += "č";
  EXPECT_EQ(OutsideText(letters), letters.substr(0, 400) + "\u2026");
  // An escaped byte counts as one character.
  EXPECT_EQ(OutsideText(std::string(201, '\n')), [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "\\n";
    return s + "\u2026";
  }());
  EXPECT_EQ(OutsideName(std::string(5000, 'n')), std::string(5000, 'n'));
}

}  // namespace
}  // namespace v5
