// history on Linux: a record the user may not read, and the README's restore command as a shell
// reads it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace v5::test {
namespace {

TEST(HistoryPosix, ARecordTheUserMayNotReadIsSaidAndEndsWithOne) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir dir;
  MakeFolder(dir / "record");
  const std::string file = dir.Write("record/service-record.jsonl", "{}\n");
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  const CliResult h = Cli("--record-dir " + Quoted(dir / "record") + " history");
  EXPECT_EQ(h.rc, 1);
  EXPECT_EQ(h.err, "message: Cannot read the service record " + file + ": Permission denied\n");
}

// The README shows how to put a kept backup back; typed into a shell, its file argument must name
// the kept file, "$$$" and all.
TEST(HistoryPosix, TheReadmesRestoreCommandNamesTheKeptFileInAShell) {
  std::ifstream readme(std::string(VANDU5_SOURCE_DIR) + "/README.md");
  std::string argument;
  for (std::string line; std::getline(readme, line);) {
    std::smatch m;
    if (std::regex_search(line, m, std::regex(R"(send-conf (~/\S*backups/\S*))"))) argument = m[1];
  }
  ASSERT_FALSE(argument.empty()) << "no restore command in the README";
  std::string out;
  EXPECT_EQ(RunCapture("sh -c " + Quoted("printf %s " + argument), &out, nullptr, {{{"HOME", "/h"}}}), 0);
  EXPECT_EQ(out, "/h/.local/state/vandu5/backups/192.168.1.5/20250301T081500Z-plant.vnd$$$");
}

}  // namespace
}  // namespace v5::test
