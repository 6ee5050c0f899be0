// Paths printed for pasting into a shell: the words of a POSIX shell as `ls --quoting-style=shell-escape`
// writes them, and the words of cmd.exe.
#include "platform/shell_quote.h"

#include <gtest/gtest.h>

namespace v5::test {
namespace {

TEST(ShellQuote, PosixWordsAreWrittenAsLsWritesThem) {
  // The expected words are what GNU ls prints for files of these names under a UTF-8 locale.
  const struct {
    std::string name, word;
  } rows[] = {
      {"", "''"},
      {"abc", "abc"},
      {"a%b+c,d:e@f]g_h-i.j/k", "a%b+c,d:e@f]g_h-i.j/k"},
      {"café", "café"},
      {"x#", "x#"},
      {"x~", "x~"},
      {"a{", "a{"},
      {"a}b", "a}b"},
      {"-x", "-x"},
      {"plant.vnd$$$", "'plant.vnd$$$'"},
      {"/home/a b/20250301T081500Z-plant.vnd$$$", "'/home/a b/20250301T081500Z-plant.vnd$$$'"},
      {"#x", "'#x'"},
      {"~x", "'~x'"},
      {"{", "'{'"},
      {"}", "'}'"},
      {"*", "'*'"},
      {"?", "'?'"},
      {"a=b", "'a=b'"},
      {"a[b", "'a[b'"},
      {"a!b", "'a!b'"},
      {"a^b", "'a^b'"},
      {"a\"b", "'a\"b'"},
      {"a\\b", "'a\\b'"},
      {"a'b", "\"a'b\""},
      {"'", "\"'\""},
      {"'a b'", "\"'a b'\""},
      {"a'é", "\"a'é\""},
      {"a$'b", "'a$'\\''b'"},
      {"a'{b", "'a'\\''{b'"},
      {"a'~", "'a'\\''~'"},
      {"a'#", "'a'\\''#'"},
      {"a\nb", "'a'$'\\n''b'"},
      {"a\tb", "'a'$'\\t''b'"},
      {"\t", "''$'\\t'"},
      {"\x01"
       "b",
       "''$'\\001''b'"},
      {"a\x01\x02", "'a'$'\\001\\002'"},
      {"a\t\tb", "'a'$'\\t\\t''b'"},
      {"a\x7f"
       "b",
       "'a'$'\\177''b'"},
      {"a\x1b[31m", "'a'$'\\033''[31m'"},
      {"a'\tb", "'a'\\'''$'\\t''b'"},
      {"bad\xffx", "'bad'$'\\377''x'"},
      {"\xff\xfe", "''$'\\377\\376'"},
      // Invisible format characters are never shown raw (ls would).
      {"a\u202e"
       "b",
       "'a'$'\\342\\200\\256''b'"},
  };
  for (const auto& row : rows) EXPECT_EQ(PosixShellWord(row.name), row.word) << row.name;
}

TEST(ShellQuote, CmdWordsAreQuotedWhereCmdGivesACharacterAMeaning) {
  const struct {
    std::string name, word;
  } rows[] = {
      {"", "\"\""},
      {"C:\\Users\\tech\\AppData\\Local\\vandu5\\backups\\192.0.2.5\\20250301T081500Z-plant.vnd$$$",
       "C:\\Users\\tech\\AppData\\Local\\vandu5\\backups\\192.0.2.5\\20250301T081500Z-plant.vnd$$$"},
      {"C:\\Documents and Settings\\a.vnd", "\"C:\\Documents and Settings\\a.vnd\""},
      {"a&b", "\"a&b\""},
      {"a|b", "\"a|b\""},
      {"a^b", "\"a^b\""},
      {"a(1).vnd", "\"a(1).vnd\""},
      {"a,b;c=d", "\"a,b;c=d\""},
      {"a%b%", "\"a%b%\""},
      {"a>b", "\"a>b\""},
      {"a\"&calc&\"b", "\"a\"\"&calc&\"\"b\""},
      {"a\x1b[2Jb", "\"a\\x1B[2Jb\""},
      {"a\x1b"
       "b\xff",
       "a\\x1Bb\\xFF"},
  };
  for (const auto& row : rows) EXPECT_EQ(CmdWord(row.name), row.word) << row.name;
}

}  // namespace
}  // namespace v5::test
