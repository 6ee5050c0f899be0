// Clearing the ARP entry with a stand-in for the system's tool: a shell script made executable.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "device/authorise.h"
#include "platform/process.h"
#include "support/fake_window.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------- ARP

// A stand-in for the system's ARP tool, put where the process adapter starts it from. It appends its
// arguments and the value of V5_ARP_MARK (empty when the variable did not reach it) to a marker file.
struct FakeArp {
  FakeArp() : tool(dir.Write("arp", Script(dir / "calls"))) { EXPECT_EQ(::chmod(tool.c_str(), 0755), 0); }
  static std::string Script(const std::string& calls) {
    return "#!/bin/sh\necho \"$@ [${V5_ARP_MARK-}]\" >> '" + calls + "'\n";
  }
  std::string Calls() const {
    Bytes b = test::ReadFile(dir / "calls");
    return std::string(b.begin(), b.end());
  }
  // The tool runs detached; waits for its first mark.
  std::string AwaitCalls() const {
    for (int i = 0; i < 500 && Calls().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return Calls();
  }
  test::TempDir dir;
  std::string tool;
  ScopedArpTool place{tool};
};

TEST(ClearArpEntry, RunsTheToolOnlyForADottedAddress) {
  FakeArp arp;
  test::FakeWindow f;
  const char* notAddresses[] = {"localhost", "127.0.0.1 ", "-a",        "1.2.3",     "1.2.3.4.5",
                                "256.1.1.1", "",           "010.1.1.1", "127.0.0.01"};
  for (const char* address : notAddresses) {
    f.w.TargetSystemEdit.SetText(address);
    ClearArpEntry(f.s());
  }
  f.w.TargetSystemEdit.SetText("127.0.0.1");
  ClearArpEntry(f.s());
  EXPECT_EQ(arp.AwaitCalls(), "-d 127.0.0.1 []\n");
  const std::size_t runs = std::size(notAddresses) + 1;
  EXPECT_EQ(f.Only("log"), Lines(runs, "Clear ARP"));
  EXPECT_EQ(f.services.processMessagesCalls, static_cast<int>(runs));
  EXPECT_EQ(f.services.events[0], "log: Clear ARP");
  EXPECT_EQ(f.services.events[1], "events");
}

// Neither a tool of the same name first on PATH nor anything else of the caller's environment
// decides what runs or reaches it.
TEST(ClearArpEntry, StartsTheToolByItsPathWithAnEmptyEnvironment) {
  FakeArp arp;
  test::TempDir elsewhere;
  const std::string impostor =
      elsewhere.Write("arp", "#!/bin/sh\necho impostor >> '" + (arp.dir / "calls") + "'\n");
  ASSERT_EQ(::chmod(impostor.c_str(), 0755), 0);
  const char* path = std::getenv("PATH");
  test::ScopedEnv searchPath("PATH", (elsewhere.path() + ":" + (path ? path : "")).c_str());
  test::ScopedEnv mark("V5_ARP_MARK", "caller");
  test::FakeWindow f;
  f.w.TargetSystemEdit.SetText("127.0.0.1");
  ClearArpEntry(f.s());
  EXPECT_EQ(arp.AwaitCalls(), "-d 127.0.0.1 []\n");
}

TEST(ClearArpEntry, MissingToolIsNoError) {
  test::TempDir empty;
  ScopedArpTool missing(empty / "arp");
  test::FakeWindow f;
  f.w.TargetSystemEdit.SetText("127.0.0.1");
  EXPECT_TRUE(f.form.RunHandler([&] { ClearArpEntry(f.s()); }));
  EXPECT_EQ(f.Only("log"), Lines{"Clear ARP"});
  EXPECT_TRUE(f.services.messages.empty());
}

}  // namespace
}  // namespace v5
