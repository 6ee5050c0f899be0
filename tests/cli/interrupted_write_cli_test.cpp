// A package write that ends half way leaves no temporary file behind; a configuration upload cut
// off by a second Ctrl-C says what the device holds and where its earlier configuration is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "config/image.h"
#include "platform/files.h"
#include "sim/device.h"
#include "support/cli_child.h"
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

// A second Ctrl-C during send-conf --backup, before the first write of the configuration (the
// backup's reads are slow) and after it (the writes are slow).
TEST(InterruptedWriteCli, ASecondCtrlCSaysWhatTheDeviceHoldsAndRecordsTheKeptBackup) {
  struct Case {
    const char* name;
    char slowCommand;     // 'R' memory reads, 'W' memory writes
    const char* waitFor;  // the device has served this command when the Ctrl-Cs come
    bool deviceWritten;
  } cases[] = {
      {"during the backup", 'R', "XR", false},
      {"during the upload", 'W', "XW", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir d;
    auto devices = sim::StartDevices({"127.0.0.2"}, {{4096, "tech", "tajne"}});
    sim::SimulatedDevice& dev = *devices.front();
    dev.commands.AddFault(
        {.kind = sim::Fault::Kind::Delay, .group = 'X', .command = c.slowCommand, .delayMs = 100});
    Bytes file(4096);
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i % 251 + 1);
    for (int i = 0; i < cfgmap::kSensorCount; ++i) file[cfgmap::kSensorTypes + i] = 'K';
    file[0] = 7;
    std::copy_n("Vandu5.1", 8, file.begin() + 1);
    const std::string config = d.Write("plant.vnd", file), record = d / "record";
    const sim::DevicePorts p = dev.Ports();
    test::Child child({"--host", "127.0.0.2", "--ports",
                       "cmd=" + std::to_string(p.command) + ",probe=" + std::to_string(p.probe), "--user",
                       "tech", "--password-file", d.Write("pw", "tajne\n"), "--record-dir", record,
                       "send-conf", "--backup", config},
                      d);
    ASSERT_TRUE(child.Started());
    const auto served = [&] {
      const auto done = dev.memory.Commands();
      return std::find(done.begin(), done.end(), c.waitFor) != done.end();
    };
    for (int i = 0; i < 2000 && !served(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(served());
    child.Interrupt();
    ASSERT_TRUE(child.WaitForErr("Ctrl-C:", 20000));
    child.Interrupt();
    EXPECT_EQ(child.Wait(), 130);
    EXPECT_EQ(dev.memory.Writes().empty(), !c.deviceWritten);

    const Bytes recordBytes = test::ReadFile(record + "/service-record.jsonl");
    const std::string line(recordBytes.begin(), recordBytes.end());
    EXPECT_NE(line.find("\"outcome\":\"interrupted\""), std::string::npos) << line;
    std::smatch kept;
    const bool named = std::regex_search(line, kept, std::regex("\"kept\":\"([^\"]+)\""));
    EXPECT_EQ(named, c.deviceWritten) << line;
    std::string expected;
    if (c.deviceWritten) {
      ASSERT_TRUE(named);
      // The record's copy is the backup, byte for byte.
      EXPECT_EQ(test::ReadFile(kept[1]), test::ReadFile(config + "$$$"));
      expected =
          "message: Interrupted: the device may hold part of the new configuration; its earlier "
          "configuration is kept in " +
          std::string(kept[1]) + "\n";
    } else {
      EXPECT_NE(line.find("\"backup\":null"), std::string::npos) << line;
      expected = "message: Interrupted: the device was not changed\n";
    }
    const std::string err = child.Err();
    ASSERT_GE(err.size(), expected.size());
    EXPECT_EQ(err.substr(err.find("message: Interrupted")), expected + "failed: interrupted\n") << err;
  }
}

}  // namespace
}  // namespace v5
