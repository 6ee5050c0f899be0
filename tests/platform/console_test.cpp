// The console's raw input as the password file is read through it: bytes exactly as stored (no line
// ends turned round, no end at a Ctrl-Z), any file name, and the system's reason for a missing file.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "support/temp_dir.h"

namespace v5 {
namespace {

std::string ReadAll(RawInput& in, std::size_t piece) {
  std::string all;
  char buf[8];
  for (long n; (n = in.Read(buf, std::min(piece, sizeof buf))) > 0;)
    all.append(buf, static_cast<std::size_t>(n));
  return all;
}

TEST(RawInputTest, GivesTheBytesAsStoredUnderAnyName) {
  test::TempDir dir;
  const char raw[] = "tajn\xC3\xA9\r\n\x1A\0rest\n";
  const std::string bytes(raw, sizeof raw - 1);
  for (const char* name : {"plain", "Přístroj-Прибор-\xF0\x9F\x98\x80"}) {
    RawInput in(dir.Write(name, bytes));
    EXPECT_EQ(in.Failure(), "") << name;
    EXPECT_EQ(ReadAll(in, 3), bytes) << name;
    char buf[4];
    EXPECT_EQ(in.Read(buf, sizeof buf), 0) << "at the end";
  }
}

TEST(RawInputTest, AMissingFileGivesTheSystemsReason) {
  test::TempDir dir;
  RawInput in(dir / "missing");
  EXPECT_EQ(in.Failure(), std::strerror(ENOENT));
  char buf[4];
  EXPECT_EQ(in.Read(buf, sizeof buf), -1);
}

}  // namespace
}  // namespace v5
