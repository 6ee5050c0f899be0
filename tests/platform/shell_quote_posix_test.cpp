// The words PosixShellWord writes are read back by a shell as the text they stand for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/shell_quote.h"

namespace v5::test {
namespace {

// Has bash print the word with printf %s and pipe it through od, so the result is the hex of what
// the shell read the word as; the whole command is quoted again to reach bash -c as one argument,
// and a failed popen leaves the result empty.
std::string ShellEcho(const std::string& word) {
  const std::string command = "printf %s " + word + " | od -An -tx1 -v";
  std::string hex;
  if (FILE* p = ::popen(("bash -c " + PosixShellWord(command)).c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) hex += buf;
    ::pclose(p);
  }
  return hex;
}

// Lays out bytes as od -An -tx1 -v does: a space and two lowercase hex digits per byte, sixteen to
// a line, a newline after the last; "ab" gives " 61 62\n".
std::string Hex(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char b[4];
    std::snprintf(b, sizeof b, " %02x", static_cast<unsigned char>(text[i]));
    out += b;
    if (i % 16 == 15 || i + 1 == text.size()) out += '\n';
  }
  return out;
}

TEST(ShellQuotePosix, ABashReadsEachWordBackAsTheName) {
  for (const std::string name : {"plant.vnd$$$", "a b", "a'b", "a$'b\"c`d\\e", "~x", "#x", "{", "a\nb\tc\x01",
                                 "bad\xff\xfex", "a\u202eb", "'$(touch nope)'", "*", "a;b|c&d"}) {
    EXPECT_EQ(ShellEcho(PosixShellWord(name)), Hex(name)) << PosixShellWord(name);
  }
}

}  // namespace
}  // namespace v5::test
