// The service record and the report against what the file system can plant on POSIX systems: a
// FIFO at the record's name, and a report named through a bind mount of the run's folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "config/config_fixture.h"
#include "platform/files.h"
#include "sim/device.h"
#include "support/temp_dir.h"

namespace v5::test {
namespace {

// A password no other text of a run holds.
const std::string kSecret = "Qz7#kP";

struct PlantedRecordTest : ::testing::Test {
  PlantedRecordTest() {
    devices = sim::StartDevices({"127.0.0.1"}, {{4096, "tech", kSecret}});
    devices.front()->memory.Load(PatternImage(4096, 3));
    password = dir.Write("pw", kSecret + "\n");
    config = dir.Write("plant.vnd", FirstModelFile());
  }
  std::string Ports() const {
    const sim::DevicePorts p = devices.front()->Ports();
    return "--ports cmd=" + std::to_string(p.command) + ",probe=" + std::to_string(p.probe) +
           ",tftp=" + std::to_string(p.tftp) + ",http=" + std::to_string(p.http);
  }
  std::string Credentials() const { return " --user tech --password-file " + Quoted(password) + " "; }
  // vandu5-cli with `args`, ended should it hang (exit 124) so that a fault fails instead of hanging.
  CliResult Cli(const std::string& args) const {
    CliResult r;
    r.rc = RunCapture("timeout 60 " + std::string(VANDU5_CLI) + " " + args, &r.out, &r.err);
    return r;
  }
  TempDir dir;
  std::vector<std::unique_ptr<sim::SimulatedDevice>> devices;
  std::string password, config;
};

// A FIFO at the record's name held the program in open() after the device had been updated.
TEST_F(PlantedRecordTest, AFifoAtTheRecordsNameIsRefusedOnceAndHoldsNothingUp) {
  const std::string record = dir / "rec";
  ::mkdir(record.c_str(), 0700);
  const std::string fifo = record + "/service-record.jsonl";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string message = "Cannot write the service record: " + fifo + " is not a regular file\n";
  struct Case {
    std::string args;
    int rc;
  } cases[] = {
      {"--host 127.0.0.1 " + Ports() + Credentials() + "send-conf --backup " + Quoted(config), 0},
      {"--hosts 127.0.0.1 " + Ports() + Credentials() + "--report " + Quoted(dir / "run.jsonl") +
           " send-conf --backup " + Quoted(config),
       0},
      {"history", 1},
      {"history --json", 1},
      {"history --backups", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const CliResult r = Cli("--record-dir " + Quoted(record) + " " + c.args);
    EXPECT_EQ(r.rc, c.rc) << r.out << r.err;
    EXPECT_EQ(r.err.find("message: " + message), r.err.rfind("message: " + message)) << "said once";
    EXPECT_NE(r.err.find("message: " + message), std::string::npos) << r.err;
  }
  EXPECT_TRUE(FileExists(dir / "run.jsonl")) << "the run over several devices wrote its report";
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The report is checked again just before it is put in place: through a bind mount of the run's
// folder, a name that passed the first check (the file did not exist yet) leads to the backup or the
// record the run has made meanwhile. The file stays, and no report is written.
TEST_F(PlantedRecordTest, AReportThroughABindMountNeverReplacesAFileOfTheRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  if (RunCapture("unshare -m true", nullptr) != 0) GTEST_SKIP() << "no mount namespace here";
  std::filesystem::create_directories(dir / "view");
  std::filesystem::create_directories(dir / "rec2");
  struct Case {
    const char* report;   // in view/, which shows the run's folder
    const char* madeNow;  // the file of the run it would have replaced, in the run's folder
  } cases[] = {
      {"plant.127.0.0.1.vnd$$$", "plant.127.0.0.1.vnd$$$"},
      {"rec2/service-record.jsonl", "rec2/service-record.jsonl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    std::filesystem::remove(dir / c.madeNow);
    const std::string script =
        dir.Write("run.sh", "mount --bind " + Quoted(dir.path()) + " " + Quoted(dir / "view") +
                                " || exit 99\nexec " + std::string(VANDU5_CLI) + " --hosts 127.0.0.1 " +
                                Ports() + Credentials() + "--record-dir " + Quoted(dir / "rec2") +
                                " --report " + Quoted(dir / (std::string("view/") + c.report)) +
                                " send-conf --backup " + Quoted(config) + "\n");
    CliResult r;
    r.rc = RunCapture("timeout 60 unshare -m sh " + Quoted(script), &r.out, &r.err);
    EXPECT_EQ(r.rc, 1) << r.out << r.err;
    const std::string said =
        "message: Cannot write the report: " + (dir / (std::string("view/") + c.report)) +
        " is a file of this run\n";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("1 OK, 0 CHYBA"), std::string::npos) << r.err;
    // What the run made is whole: a backup of the device's memory, a record line.
    const std::vector<std::uint8_t> kept = ReadFile(dir / c.madeNow);
    ASSERT_FALSE(kept.empty());
    if (std::string(c.madeNow).ends_with("$$$")) {
      EXPECT_EQ(kept.size(), 4096u);
    } else {
      EXPECT_EQ(kept.front(), '{');
      EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1);
    }
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace v5::test
