#include "platform/outside_text.h"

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
