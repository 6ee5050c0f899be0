// The fault-injection table: at each step of each operation the simulated device goes silent,
// resets the connection or answers garbage, and the disk is full or the folder read-only when a
// file is written. Every row checks that the command ends within its bound, that the log or a
// message says what happened, that the window takes the next command, and that no earlier file is
// lost or left half-written. Limits are shortened; the row's bound says how long it may take.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "config/config_fixture.h"
#include "firmware/package.h"
#include "sim/probe_responder.h"
#include "sim/tftp_server.h"
#include "support/file_faults.h"

namespace v5::test {
namespace {

using sim::Fault;
using sim::ProbeResponder;
using sim::TftpServer;
using sim::TftpServerOptions;

enum class Op {
  Probe,        // the presence probe before a configuration upload
  Login,        // the login command
  ConfigWrite,  // a memory write of the configuration upload
  BackupRead,   // a memory read of the backup taken before it
  TftpRequest,  // the firmware upload's write request
  TftpData,     // a data block of the firmware upload
  BackupFile,   // writing the backup file
  PackageFile,  // writing a firmware package ("Crypt")
};
enum class Step { Only, First, Middle, Last };
// A reset is the connection reset (RST) on the command link, the port-unreachable report to the
// probe, and the error packet that ends a TFTP transfer.
enum class Kind { Silent, Reset, Garbage, DiskFull, ReadOnly };

struct Row {
  const char* name;
  Op op;
  Step step;
  Kind kind;
  int boundMs;       // the command ends within this
  bool recovers;     // the command still ends with its success line
  const char* says;  // found in a log line or a message
};

// Limits of every row: a silent device is noticed after 1 s on the command link and the probe,
// after 250 ms per TFTP wait (21 write requests, or 11 waits for a data block).
constexpr int kReplyMs = 1000;
constexpr int kTftpMs = 250;

// Garbage as a device might send it: readable text where a packet belongs. On the command link its
// header announces 0x312F (12591) data bytes.
const Bytes kGarbage = {'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '4', '0', '0', '\r', '\n', '\r', '\n'};

// The configuration upload writes 41 chunks (3 of 91..310, 38 of 390..4095) and its backup reads 41
// times; the firmware image travels in 6 blocks.
constexpr std::size_t kChunks = 41, kReads = 41;
constexpr std::uint16_t kBlocks = 6;
constexpr std::size_t kImageSize = 5 * 512 + 100;

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

std::size_t Nth(Step step, std::size_t count) {
  return step == Step::First ? 1 : step == Step::Middle ? count / 2 + 1 : count;
}

const Row kRows[] = {
    // name                   op               step          kind            bound   recovers  says
    {"ProbeSilent", Op::Probe, Step::Only, Kind::Silent, 5000, false, "Vandu5.1 na: 127.0.0.1 nedostupný"},
    {"ProbeReset", Op::Probe, Step::Only, Kind::Reset, 5000, false, "Vandu5.1 na 127.0.0.1 : nedostupný"},
    {"ProbeGarbage", Op::Probe, Step::Only, Kind::Garbage, 10000, true, "Vandu5.1 na 127.0.0.1 : OK"},
    {"LoginSilent", Op::Login, Step::Only, Kind::Silent, 6000, false, "Read timed out."},
    {"LoginReset", Op::Login, Step::Only, Kind::Reset, 5000, false, "reset"},
    {"LoginGarbage", Op::Login, Step::Only, Kind::Garbage, 5000, false, "Reply too long: 12591"},
    {"ConfigFirstSilent", Op::ConfigWrite, Step::First, Kind::Silent, 10000, false, "Read timed out."},
    {"ConfigFirstReset", Op::ConfigWrite, Step::First, Kind::Reset, 10000, false, "reset"},
    {"ConfigFirstGarbage", Op::ConfigWrite, Step::First, Kind::Garbage, 10000, false, "Reply too long"},
    {"ConfigMiddleSilent", Op::ConfigWrite, Step::Middle, Kind::Silent, 10000, false, "Read timed out."},
    {"ConfigMiddleReset", Op::ConfigWrite, Step::Middle, Kind::Reset, 10000, false, "reset"},
    {"ConfigMiddleGarbage", Op::ConfigWrite, Step::Middle, Kind::Garbage, 10000, false, "Reply too long"},
    {"ConfigLastSilent", Op::ConfigWrite, Step::Last, Kind::Silent, 10000, false, "Read timed out."},
    {"ConfigLastReset", Op::ConfigWrite, Step::Last, Kind::Reset, 10000, false, "reset"},
    {"ConfigLastGarbage", Op::ConfigWrite, Step::Last, Kind::Garbage, 10000, false, "Reply too long"},
    {"BackupFirstSilent", Op::BackupRead, Step::First, Kind::Silent, 10000, false, "Read timed out."},
    {"BackupFirstReset", Op::BackupRead, Step::First, Kind::Reset, 10000, false, "reset"},
    {"BackupFirstGarbage", Op::BackupRead, Step::First, Kind::Garbage, 10000, false, "Reply too long"},
    {"BackupMiddleSilent", Op::BackupRead, Step::Middle, Kind::Silent, 10000, false, "Read timed out."},
    {"BackupMiddleReset", Op::BackupRead, Step::Middle, Kind::Reset, 10000, false, "reset"},
    {"BackupMiddleGarbage", Op::BackupRead, Step::Middle, Kind::Garbage, 10000, false, "Reply too long"},
    {"BackupLastSilent", Op::BackupRead, Step::Last, Kind::Silent, 10000, false, "Read timed out."},
    {"BackupLastReset", Op::BackupRead, Step::Last, Kind::Reset, 10000, false, "reset"},
    {"BackupLastGarbage", Op::BackupRead, Step::Last, Kind::Garbage, 10000, false, "Reply too long"},
    // 21 requests of 250 ms each.
    {"TftpRequestSilent", Op::TftpRequest, Step::Only, Kind::Silent, 20000, false, "Error #0 - "},
    {"TftpRequestReset", Op::TftpRequest, Step::Only, Kind::Reset, 20000, false, "Error #0 - reset"},
    {"TftpRequestGarbage", Op::TftpRequest, Step::Only, Kind::Garbage, 10000, true, "Update FW -> OK"},
    // 11 waits of 250 ms for the block that goes unanswered.
    {"TftpFirstSilent", Op::TftpData, Step::First, Kind::Silent, 15000, false, "Error #0 - "},
    {"TftpFirstReset", Op::TftpData, Step::First, Kind::Reset, 10000, false, "Error #0 - reset"},
    {"TftpFirstGarbage", Op::TftpData, Step::First, Kind::Garbage, 10000, true, "Update FW -> OK"},
    {"TftpMiddleSilent", Op::TftpData, Step::Middle, Kind::Silent, 15000, false, "Error #0 - "},
    {"TftpMiddleReset", Op::TftpData, Step::Middle, Kind::Reset, 10000, false, "Error #0 - reset"},
    {"TftpMiddleGarbage", Op::TftpData, Step::Middle, Kind::Garbage, 10000, true, "Update FW -> OK"},
    {"TftpLastSilent", Op::TftpData, Step::Last, Kind::Silent, 15000, false, "Error #0 - "},
    {"TftpLastReset", Op::TftpData, Step::Last, Kind::Reset, 10000, false, "Error #0 - reset"},
    {"TftpLastGarbage", Op::TftpData, Step::Last, Kind::Garbage, 10000, true, "Update FW -> OK"},
    {"BackupFileDiskFull", Op::BackupFile, Step::Only, Kind::DiskFull, 10000, false, "File too large"},
    {"BackupFileReadOnly", Op::BackupFile, Step::Only, Kind::ReadOnly, 10000, false, "Permission denied"},
    {"PackageFileDiskFull", Op::PackageFile, Step::Only, Kind::DiskFull, 5000, false, "File too large"},
    {"PackageFileReadOnly", Op::PackageFile, Step::Only, Kind::ReadOnly, 5000, false, "Permission denied"},
};

Bytes FirmwareImage() {
  Bytes b(kImageSize);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 11 + (i >> 9));
  return b;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename());
  std::sort(out.begin(), out.end());
  return out;
}

class FaultTable : public ::testing::TestWithParam<Row> {
 protected:
  FaultTable() : memory(device, cfgmap::kFirstModelSize) {
    deviceImage = PatternImage(cfgmap::kFirstModelSize, 99);
    memory.Load(deviceImage);
    memory.SetStatusByte(0x5A);
    device.SetCredentials("jan", "heslo");
    f.s().op.UserName = "jan";
    f.s().op.Password = "heslo";
    f.s().link.connectTimeoutMs = kReplyMs;
    f.s().link.replyTimeoutMs = kReplyMs;
    f.s().link.probeWaitMs = kReplyMs;
    f.s().tftpWaits = {kTftpMs, kTftpMs};

    // The files of an earlier day: the configuration, its backup, a package and the package that
    // "Crypt" will replace.
    config = dir.Write("plant.vnd", FirstModelFile());
    earlierBackup = FirstModelFile(4);
    earlierBackup[600] ^= 0xFF;
    dir.Write("plant.vnd$$$", earlierBackup);
    dir.Write("fw.bin", BuildFirmwarePackage("2.0", 45000, FirmwareImage()));
    dir.Write("fw.hex", FirmwareImage());
    earlierPackage = BuildFirmwarePackage("1.0.00", 44000, Bytes(10, 7));
    dir.Write("fw_FW1000.bin", earlierPackage);
    before = Snapshot();

    f.w.chcf.SetChecked(true);
    f.w.cfname.SetText(config);
    f.w.chzal.SetChecked(true);
    f.w.Fname.SetText(dir / "fw.bin");
    f.w.Padmin.SetVisible(GetParam().op == Op::PackageFile);
  }

  std::map<std::string, Bytes> Snapshot() const {
    std::map<std::string, Bytes> out;
    for (const auto& name : Listing(dir.path())) out[name] = ReadFile(dir / name);
    return out;
  }

  void Aim(std::uint16_t tftp, std::uint16_t probePort) {
    DeviceEndpoints e;
    e.command = device.Port();
    e.tftp = tftp;
    e.probe = probePort;
    f.UseDevice("127.0.0.1", e);
  }

  // The operator's command of the row's operation; true when it ended with its success line.
  bool Press() {
    f.services.events.clear();
    f.services.messages.clear();
    f.w.log.lines.clear();
    const Op op = GetParam().op;
    if (op == Op::PackageFile) {
      f.services.openAnswers.push_back(dir / "fw.hex");
      f.form.RunCommand([&] { f.form.LMDButton2Click(); });
      return f.services.messages == std::vector<std::string>{"OK"};
    }
    if (op == Op::TftpRequest || op == Op::TftpData) {
      f.services.loginAnswers.push_back({true, "jan", "heslo"});
      f.form.RunCommand([&] { f.form.LMDButton1Click(); });
      return std::count(f.log().begin(), f.log().end(), "Update FW -> OK") == 1;
    }
    f.form.RunCommand([&] { f.form.LMDButton4Click(); });
    return std::count(f.log().begin(), f.log().end(), "Update Conf -> OK") == 1;
  }

  bool Says(const std::string& text) const {
    for (const auto& l : f.log())
      if (l.find(text) != std::string::npos) return true;
    for (const auto& m : f.services.messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

  // The backup the device's memory gives.
  Bytes NewBackup() const {
    Bytes b(deviceImage.size(), 0);
    std::copy(deviceImage.begin() + 56, deviceImage.end() - 1, b.begin() + 56);
    Stamp(b, cfgmap::kFirstSignature, 4);
    b[10] = 0x5A;
    return b;
  }

  sim::CommandServer device;
  sim::ConfigMemory memory;
  Bytes deviceImage, earlierBackup, earlierPackage;
  FakeWindow f;
  TempDir dir;
  std::string config;
  std::map<std::string, Bytes> before;
};

TEST_P(FaultTable, EndsInTimeSaysWhatHappenedAndLosesNothing) {
  const Row& row = GetParam();
  SCOPED_TRACE(row.name);

  std::optional<ProbeResponder> probe(std::in_place);
  std::uint16_t closedProbePort;
  {
    ProbeResponder gone;
    closedProbePort = gone.Port();
  }
  TftpServerOptions tftp;
  tftp.user = "jan";
  tftp.password = "heslo";
  const Fault::Kind linkKind = row.kind == Kind::Silent  ? Fault::Kind::Silent
                               : row.kind == Kind::Reset ? Fault::Kind::Reset
                                                         : Fault::Kind::Garbage;
  auto linkFault = [&](char group, char command, std::size_t nth) {
    Fault fault;
    fault.kind = linkKind;
    fault.group = group;
    fault.command = command;
    fault.from = nth;
    fault.count = 1;
    fault.bytes = kGarbage;
    device.AddFault(fault);
  };
  const std::uint16_t block = static_cast<std::uint16_t>(Nth(row.step, kBlocks));
  switch (row.op) {
    case Op::Probe:
      if (row.kind == Kind::Silent) probe->SetMode(ProbeResponder::Mode::Silent);
      if (row.kind == Kind::Garbage) probe->SetAnswer(kGarbage);
      break;
    case Op::Login:
      linkFault('I', 'A', 1);
      break;
    case Op::ConfigWrite:
      linkFault('X', 'W', Nth(row.step, kChunks));
      break;
    case Op::BackupRead:
      linkFault('X', 'R', Nth(row.step, kReads));
      break;
    case Op::TftpRequest:
      for (int n = 0; n < 21; ++n) {
        if (row.kind == Kind::Reset) tftp.requestErrors[n] = {0, "reset"};
      }
      if (row.kind == Kind::Silent) tftp.silentRequests = 1000;
      if (row.kind == Kind::Garbage) tftp.requestGarbage[0] = kGarbage;
      break;
    case Op::TftpData:
      if (row.kind == Kind::Silent) tftp.silentFromBlock = block;
      if (row.kind == Kind::Reset) tftp.blockErrors[block] = {0, "reset"};
      if (row.kind == Kind::Garbage) tftp.blockGarbage[block] = kGarbage;
      break;
    case Op::BackupFile:
    case Op::PackageFile:
      break;
  }
  auto server = std::make_unique<TftpServer>(tftp);
  Aim(server->Port(), row.op == Op::Probe && row.kind == Kind::Reset ? closedProbePort : probe->Port());

  // The row's command, under the disk's fault when it has one.
  bool succeeded = false;
  const auto start = std::chrono::steady_clock::now();
  {
    std::optional<FileSizeLimit> full;
    std::optional<ReadOnlyFolder> readOnly;
    if (row.kind == Kind::DiskFull) full.emplace(1000);
    if (row.kind == Kind::ReadOnly) readOnly.emplace(dir.path());
    succeeded = Press();
  }
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

  // Within its bound, saying what happened.
  EXPECT_LT(tookMs, row.boundMs);
  EXPECT_EQ(succeeded, row.recovers);
  if (succeeded && (row.op == Op::TftpRequest || row.op == Op::TftpData))
    EXPECT_EQ(server->Image(), FirmwareImage());
  EXPECT_TRUE(Says(row.says)) << "not said: " << row.says << "\nlog:\n"
                              << ::testing::PrintToString(f.log())
                              << "\nmessages: " << ::testing::PrintToString(f.services.messages);

  // Nothing half-done in the window: no command running, the normal cursor, no progress bar, the
  // link closed.
  EXPECT_FALSE(f.form.Busy());
  EXPECT_FALSE(f.services.busyCursor);
  EXPECT_FALSE(f.w.ProgressBar1.Visible());
  EXPECT_FALSE(f.s().link.IsOpen());

  // No earlier file lost or half-written, nothing left beside them: the backup is the earlier one or
  // the whole new one, a new package is whole.
  std::map<std::string, Bytes> now = Snapshot();
  const bool backupTaken = row.op == Op::ConfigWrite || (row.op == Op::Probe && row.recovers);
  std::map<std::string, Bytes> expected = before;
  if (backupTaken) expected["plant.vnd$$$"] = NewBackup();
  if (row.op == Op::PackageFile && succeeded) expected["fw_FW1000.bin"] = now["fw_FW1000.bin"];
  for (const auto& [name, bytes] : expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(now.count(name), 1u);
    EXPECT_TRUE(now[name] == bytes);
  }
  EXPECT_EQ(now.size(), expected.size());

  // The next command goes through once the device and the disk behave.
  device.ClearFaults();
  probe->SetMode(ProbeResponder::Mode::Answer);
  probe->SetAnswer({'V', '5'});
  TftpServerOptions plain;
  plain.user = "jan";
  plain.password = "heslo";
  server = std::make_unique<TftpServer>(plain);
  Aim(server->Port(), probe->Port());
  EXPECT_TRUE(Press()) << ::testing::PrintToString(f.log()) << ::testing::PrintToString(f.services.messages);
  if (row.op == Op::TftpRequest || row.op == Op::TftpData) EXPECT_EQ(server->Image(), FirmwareImage());
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace v5::test
