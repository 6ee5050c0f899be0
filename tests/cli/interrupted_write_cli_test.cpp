// A package write that ends half way leaves no temporary file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::RunCapture;
using test::TempDir;

// The file size limit stops the write after its first 4 KiB. The program turns the limit's signal
// into a failed write, whether the shell left the signal at its default or ignored it.
TEST(InterruptedWriteCli, MakePackageLeavesNoTemporaryFile) {
  struct Case {
    const char* name;
    const char* shell;  // before the program starts
    int rc;
  };
  const Case cases[] = {
      {"signal at its default", "ulimit -f 4", 1},
      {"signal ignored", "ulimit -f 4; trap '' XFSZ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    const std::string hex = d.Write("fw.hex", std::string(1 << 20, 'h'));
    std::string out, err;
    const int rc = RunCapture(std::string("sh -c \"") + c.shell + "; exec " + VANDU5_CLI + " make-package '" +
                                  hex + "' --version 1.0\"",
                              &out, &err);
    EXPECT_EQ(rc, c.rc) << err;
    EXPECT_NE(err.find("Cannot write file"), std::string::npos) << err;
    EXPECT_EQ(d.Names(), std::vector<std::string>{"fw.hex"});
  }
}

// A temporary file that a hard end left behind goes at the next write of the same package.
TEST(InterruptedWriteCli, LeftoverGoesAtTheNextWrite) {
  TempDir d;
  const std::string hex = d.Write("fw.hex", std::string(1000, 'h'));
  d.Write("fw_FW10.bin.tmp-Q7x2Lk", "partial");
  d.Write("other.bin.tmp-Q7x2Lk", "not ours");
  std::string out;
  EXPECT_EQ(
      RunCapture(std::string(VANDU5_CLI) + " make-package " + test::Quoted(hex) + " --version 1.0", &out), 0);
  EXPECT_EQ(d.Names(), (std::vector<std::string>{"fw.hex", "fw_FW10.bin", "other.bin.tmp-Q7x2Lk"}));
}

}  // namespace
}  // namespace v5
