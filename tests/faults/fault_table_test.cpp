// The fault-injection table: at each step of each operation the simulated device goes silent,
// resets the connection or answers garbage, and the disk is full or the folder read-only when a
// file is written. Every row checks that the command ends within its bound, that the log or a
// message says what happened, that the window takes the next command, and that no earlier file is
// lost or left half-written. Limits are shortened; the row's bound says how long it may take.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/form_storage.h"
#include "config/config_fixture.h"
#include "firmware/package.h"
#include "platform/net.h"
#include "sim/http_server.h"
#include "sim/probe_responder.h"
#include "sim/tftp_server.h"
#include "support/file_faults.h"
#include "support/full_listener.h"
#include "support/socket_errors.h"

namespace v5::test {
namespace {

using sim::Fault;
using sim::HttpRawEnd;
using sim::HttpRequestFault;
using sim::HttpServer;
using sim::ProbeResponder;
using sim::TftpServer;
using sim::TftpServerOptions;

enum class Op {
  Probe,                 // the presence probe before a configuration upload
  Login,                 // the login command
  ConfigWrite,           // a memory write of the configuration upload
  BackupRead,            // a memory read of the backup taken before it
  TftpRequest,           // the firmware upload's write request
  TftpData,              // a data block of the firmware upload
  BackupFile,            // writing the backup file
  PackageFile,           // writing a firmware package ("Crypt")
  WebRequest,            // the web image upload's request: its connection, its body going out
  WebReply,              // the reply to it: the status line, the header lines, the body
  SendAllWebFirst,       // "Pošli vše" in the order web image, configuration, firmware
  SendAllFirmwareFirst,  // in the order firmware, configuration, web image, with the restart
  SettingsFile,          // writing the settings file when the window closes
};
// For the send-all sequence, Middle is its middle step, the configuration upload (failing at its
// middle chunk).
enum class Step { Only, First, Middle, Last, Connection, Body, StatusLine, Headers };
// A reset is the connection reset (RST) on the command link and the web connection, the
// port-unreachable report to the probe, and the error packet that ends a TFTP transfer. A read-only
// folder holds a read-only settings file; ReadOnlyDiskFull is a read-only folder with a writable
// settings file, which can only be rewritten where it stands, on a full disk.
enum class Kind { Silent, Reset, Garbage, DiskFull, ReadOnly, ReadOnlyDiskFull };

struct Row {
  const char* name;
  Op op;
  Step step;
  Kind kind;
  int boundMs;       // the command ends within this
  bool recovers;     // the command still ends with its success line
  const char* says;  // found in a log line or a message; <reset> stands for the system's words
};

// What a row may say, with the system's own words for a reset connection in place of <reset>. Where
// a receive takes a reset for an orderly close (wine), the words of a closed connection too: which
// of the two comes depends on whether the reset meets a send or a receive.
std::vector<std::string> SystemWords(const Row& row) {
  std::string says = row.says;
  const std::string mark = "<reset>";
  const auto at = says.find(mark);
  if (at == std::string::npos) return {says};
  std::vector<std::string> words{says.replace(at, mark.size(), SocketErrorText(test::kConnectionReset))};
  if (test::PeerResetReadsAsClose()) {
    const bool web = row.op == Op::WebRequest || row.op == Op::WebReply;
    words.push_back(web ? "Error encountered during POST: Connection closed"
                        : "Connection Closed Gracefully.");
  }
  return words;
}

// Limits of every row: a silent device is noticed after 1 s on the command link and the probe,
// after 250 ms per TFTP wait (21 write requests, or 11 waits for a data block), after 500 ms while
// the web connection is made or its request goes out, and after 1 s for the web reply.
constexpr int kReplyMs = 1000;
constexpr int kTftpMs = 250;
constexpr int kWebConnectMs = 500, kWebStallMs = 500, kWebReplyMs = 1000;

// Garbage as a device might send it: readable text where a packet belongs. On the command link its
// header announces 0x312F (12591) data bytes.
const Bytes kGarbage = {'H', 'T', 'T', 'P', '/', '1', '.', '0', ' ', '4', '0', '0', '\r', '\n', '\r', '\n'};
// On the web connection: a command-link packet and terminal controls where HTTP belongs.
const std::string kWebGarbage{"#IA\x01\x2F\x31\xFF\x1B[2J\r\n\r\n", 16};

// The configuration upload writes 41 chunks (3 of 91..310, 38 of 390..4095) and its backup reads 41
// times; the firmware image travels in 6 blocks.
constexpr std::size_t kChunks = 41, kReads = 41;
constexpr std::uint16_t kBlocks = 6;
constexpr std::size_t kImageSize = 5 * 512 + 100;
// The web image: a small one, and for the rows that stop the request's body one larger than the
// socket buffers hold, faulted after its first MB.
constexpr std::size_t kWebImageSize = 3000, kLargeWebImageSize = 16u << 20, kWebFaultAfter = 1u << 20;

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
    {"LoginReset", Op::Login, Step::Only, Kind::Reset, 5000, false, "<reset>"},
    {"LoginGarbage", Op::Login, Step::Only, Kind::Garbage, 5000, false, "Reply too long: 12591"},
    {"ConfigFirstSilent", Op::ConfigWrite, Step::First, Kind::Silent, 10000, false, "Read timed out."},
    {"ConfigFirstReset", Op::ConfigWrite, Step::First, Kind::Reset, 10000, false, "<reset>"},
    {"ConfigFirstGarbage", Op::ConfigWrite, Step::First, Kind::Garbage, 10000, false, "Reply too long"},
    {"ConfigMiddleSilent", Op::ConfigWrite, Step::Middle, Kind::Silent, 10000, false, "Read timed out."},
    {"ConfigMiddleReset", Op::ConfigWrite, Step::Middle, Kind::Reset, 10000, false, "<reset>"},
    {"ConfigMiddleGarbage", Op::ConfigWrite, Step::Middle, Kind::Garbage, 10000, false, "Reply too long"},
    {"ConfigLastSilent", Op::ConfigWrite, Step::Last, Kind::Silent, 10000, false, "Read timed out."},
    {"ConfigLastReset", Op::ConfigWrite, Step::Last, Kind::Reset, 10000, false, "<reset>"},
    {"ConfigLastGarbage", Op::ConfigWrite, Step::Last, Kind::Garbage, 10000, false, "Reply too long"},
    {"BackupFirstSilent", Op::BackupRead, Step::First, Kind::Silent, 10000, false, "Read timed out."},
    {"BackupFirstReset", Op::BackupRead, Step::First, Kind::Reset, 10000, false, "<reset>"},
    {"BackupFirstGarbage", Op::BackupRead, Step::First, Kind::Garbage, 10000, false, "Reply too long"},
    {"BackupMiddleSilent", Op::BackupRead, Step::Middle, Kind::Silent, 10000, false, "Read timed out."},
    {"BackupMiddleReset", Op::BackupRead, Step::Middle, Kind::Reset, 10000, false, "<reset>"},
    {"BackupMiddleGarbage", Op::BackupRead, Step::Middle, Kind::Garbage, 10000, false, "Reply too long"},
    {"BackupLastSilent", Op::BackupRead, Step::Last, Kind::Silent, 10000, false, "Read timed out."},
    {"BackupLastReset", Op::BackupRead, Step::Last, Kind::Reset, 10000, false, "<reset>"},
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
    // The connection made within 500 ms, the body going out without a byte taken for 500 ms, the
    // reply within 1 s.
    {"WebConnectionSilent", Op::WebRequest, Step::Connection, Kind::Silent, 5000, false,
     "Error encountered during POST: Connect timed out."},
    // A reset while the connection is made is reported as "Socket Error # 104 ...", after it as
    // "Socket Error: ...", each in the system's own words (<reset>).
    {"WebConnectionReset", Op::WebRequest, Step::Connection, Kind::Reset, 5000, false, "<reset>"},
    {"WebConnectionGarbage", Op::WebRequest, Step::Connection, Kind::Garbage, 5000, false,
     "Error encountered during POST: Bad reply: bad version"},
    {"WebBodySilent", Op::WebRequest, Step::Body, Kind::Silent, 5000, false,
     "Error encountered during POST: Write timed out."},
    {"WebBodyReset", Op::WebRequest, Step::Body, Kind::Reset, 5000, false,
     "Error encountered during POST: Socket Error: <reset>"},
    {"WebBodyGarbage", Op::WebRequest, Step::Body, Kind::Garbage, 5000, false,
     "Error encountered during POST: Bad reply: bad version"},
    {"WebStatusLineSilent", Op::WebReply, Step::StatusLine, Kind::Silent, 5000, false,
     "Error encountered during POST: Read timed out."},
    {"WebStatusLineReset", Op::WebReply, Step::StatusLine, Kind::Reset, 5000, false,
     "Error encountered during POST: Socket Error: <reset>"},
    {"WebStatusLineGarbage", Op::WebReply, Step::StatusLine, Kind::Garbage, 5000, false,
     "Error encountered during POST: Bad reply: bad version"},
    {"WebHeadersSilent", Op::WebReply, Step::Headers, Kind::Silent, 5000, false,
     "Error encountered during POST: Read timed out."},
    {"WebHeadersReset", Op::WebReply, Step::Headers, Kind::Reset, 5000, false,
     "Error encountered during POST: Socket Error: <reset>"},
    {"WebHeadersGarbage", Op::WebReply, Step::Headers, Kind::Garbage, 5000, false,
     "Error encountered during POST: Bad reply: bad field"},
    {"WebBodyReplySilent", Op::WebReply, Step::Body, Kind::Silent, 5000, false,
     "Error encountered during POST: Read timed out."},
    {"WebBodyReplyReset", Op::WebReply, Step::Body, Kind::Reset, 5000, false,
     "Error encountered during POST: Socket Error: <reset>"},
    {"WebBodyReplyGarbage", Op::WebReply, Step::Body, Kind::Garbage, 5000, false,
     "Error encountered during POST: Bad reply: bad chunk"},
    // The configuration step fails: the web image went before it in the one order, the firmware in
    // the other; the steps after it do not run, and the message says why.
    {"SendAllWebFirstSilent", Op::SendAllWebFirst, Step::Middle, Kind::Silent, 15000, false,
     "Read timed out."},
    {"SendAllWebFirstReset", Op::SendAllWebFirst, Step::Middle, Kind::Reset, 15000, false, "<reset>"},
    {"SendAllWebFirstGarbage", Op::SendAllWebFirst, Step::Middle, Kind::Garbage, 15000, false,
     "Reply too long"},
    {"SendAllFirmwareFirstSilent", Op::SendAllFirmwareFirst, Step::Middle, Kind::Silent, 15000, false,
     "Read timed out."},
    {"SendAllFirmwareFirstReset", Op::SendAllFirmwareFirst, Step::Middle, Kind::Reset, 15000, false,
     "<reset>"},
    {"SendAllFirmwareFirstGarbage", Op::SendAllFirmwareFirst, Step::Middle, Kind::Garbage, 15000, false,
     "Reply too long"},
    {"SettingsFileDiskFull", Op::SettingsFile, Step::Only, Kind::DiskFull, 5000, false,
     "Unable to write to "},
    {"SettingsFileReadOnly", Op::SettingsFile, Step::Only, Kind::ReadOnly, 5000, false,
     "Unable to write to "},
    {"SettingsFileInPlaceDiskFull", Op::SettingsFile, Step::Only, Kind::ReadOnlyDiskFull, 5000, false,
     "Unable to write to "},
};

// The reason each row's failed command records, for the rows whose command is recorded (a Send
// button): a silent device that had answered is a transfer that timed out, a reset or garbled
// reply a failed link.
const std::map<std::string, const char*> kReasons = [] {
  std::map<std::string, const char*> m = {
      {"ProbeSilent", "no-answer"},
      {"ProbeReset", "no-answer"},
      {"ProbeGarbage", "none"},
      {"TftpRequestSilent", "no-answer"},
      {"TftpRequestReset", "device-refused"},
      {"TftpRequestGarbage", "none"},
      {"BackupFileDiskFull", "backup-failed"},
      {"BackupFileReadOnly", "backup-failed"},
      {"WebConnectionSilent", "no-answer"},
      {"WebConnectionReset", "link-failed"},
  };
  const std::pair<const char*, const char*> kinds[] = {
      {"Silent", "transfer-failed"}, {"Reset", "link-failed"}, {"Garbage", "link-failed"}};
  for (const char* op :
       {"Login", "ConfigFirst", "ConfigMiddle", "ConfigLast", "BackupFirst", "BackupMiddle", "BackupLast",
        "WebBody", "WebStatusLine", "WebHeaders", "WebBodyReply", "SendAllWebFirst", "SendAllFirmwareFirst"})
    for (const auto& [kind, reason] : kinds) m.emplace(std::string(op) + kind, reason);
  m.emplace("WebConnectionGarbage", "link-failed");
  for (const char* block : {"TftpFirst", "TftpMiddle", "TftpLast"}) {
    m.emplace(std::string(block) + "Silent", "transfer-failed");
    m.emplace(std::string(block) + "Reset", "device-refused");
    m.emplace(std::string(block) + "Garbage", "none");
  }
  return m;
}();

// The last line of the service record, or null.
nlohmann::json LastRecordLine(const std::string& file) {
  std::ifstream in(file);
  std::string last;
  for (std::string line; std::getline(in, line);) last = line;
  return last.empty() ? nlohmann::json() : nlohmann::json::parse(last);
}

Bytes FirmwareImage() {
  Bytes b(kImageSize);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 11 + (i >> 9));
  return b;
}

std::string WebImage(std::size_t size) {
  std::string b = "MPFS\x02\x01";
  for (std::size_t i = b.size(); i < size; ++i) b += static_cast<char>(i * 29 + (i >> 10));
  return b;
}

// The settings file of an earlier day, with the notes someone added by hand.
std::string EarlierSettings() {
  std::string notes;
  for (int i = 0; i < 24; ++i)
    notes += "; switch cabinet " + std::to_string(i) + ": checked, nothing to report\r\n";
  return "[TForm1]\r\nFormVersion=0\r\nJmeno=jan\r\nchclog_Checked=False\r\n[TLoginDialog]\r\nFormVersion="
         "0\r\n" +
         notes;
}

// A window that stays where it is: what the settings save asks of it.
class StillWindow : public PlacedWindow {
 public:
  WindowPlacement Placement() const override {
    WindowPlacement p;
    p.normPos = {10, 20, 810, 620};
    p.screenWidth = 1920;
    p.screenHeight = 1080;
    return p;
  }
  void SetNormalRect(const WindowRect&) override {}
  void SetShow(WindowShow) override {}
};

bool IsSendAll(Op op) {
  return op == Op::SendAllWebFirst || op == Op::SendAllFirmwareFirst;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(FsPath(folder)))
    out.push_back(Utf8Path(e.path().filename()));
  std::sort(out.begin(), out.end());
  return out;
}

class FaultTable : public ::testing::TestWithParam<Row> {
 protected:
  TempDir dir;      // the folder of the files and of the executable (the settings file)
  TempDir records;  // the service record
  FakeWindow f;
  FaultTable() : f(dir.path() + "/"), memory(device, cfgmap::kFirstModelSize) {
    f.form.SetRecordFolder(records.path());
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
    HttpLimits& web = f.s().IdHTTP1.limits;
    web.connectMs = kWebConnectMs;
    web.writeStallMs = kWebStallMs;
    web.replyMs = kWebReplyMs;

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
    const bool large = GetParam().op == Op::WebRequest && GetParam().step == Step::Body;
    dir.Write("web.bin", WebImage(large ? kLargeWebImageSize : kWebImageSize));
    settings = dir.Write(kSettingsFile, EarlierSettings());
    before = Snapshot();

    f.w.chcf.SetChecked(true);
    f.w.cfname.SetText(config);
    f.w.chzal.SetChecked(true);
    f.w.Fname.SetText(dir / "fw.bin");
    f.w.mpfsname.SetText(dir / "web.bin");
    f.w.Padmin.SetVisible(GetParam().op == Op::PackageFile);
    if (GetParam().op == Op::SendAllFirmwareFirst) {
      f.w.Rporadi.SetItemIndex(1);
      f.w.Lres.SetChecked(true);
    }
  }

  std::map<std::string, Bytes> Snapshot() const {
    std::map<std::string, Bytes> out;
    for (const auto& name : Listing(dir.path())) out[name] = ReadFile(dir / name);
    return out;
  }

  void Aim(std::uint16_t tftp, std::uint16_t probePort, std::uint16_t http) {
    DeviceEndpoints e;
    e.command = device.Port();
    e.tftp = tftp;
    e.probe = probePort;
    e.http = http;
    f.UseDevice("127.0.0.1", e);
  }

  long Count(const std::string& line) const { return std::count(f.log().begin(), f.log().end(), line); }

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
      return Count("Update FW -> OK") == 1;
    }
    if (op == Op::WebRequest || op == Op::WebReply) {
      f.form.RunCommand([&] { f.form.LMDButton3Click(); });
      return Count("Update MPFS -> OK") == 1;
    }
    if (IsSendAll(op)) {
      f.form.RunCommand([&] { f.form.LMDButton5Click(); });
      return Count("Update MPFS -> OK") == 1 && Count("Update Conf -> OK") == 1 &&
             Count("Update FW -> OK") == 1 &&
             Count("--- END ---") == (op == Op::SendAllFirmwareFirst ? 1 : 0);
    }
    if (op == Op::SettingsFile) {
      // Read when the window is shown, written when it closes.
      StillWindow window;
      f.form.RestoreSettings(window);
      f.form.SaveSettings(window, false);
      return f.services.messages.empty();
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
  std::string config, settings;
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
  auto web = std::make_unique<HttpServer>(sim::HttpServerOptions{0, "jan", "heslo", false});
  std::optional<FullListener> unanswered;  // takes no connection
  const HttpRawEnd rawEnd = row.kind == Kind::Silent  ? HttpRawEnd::Hold
                            : row.kind == Kind::Reset ? HttpRawEnd::Reset
                                                      : HttpRawEnd::Close;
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
    case Op::WebRequest:
      if (row.step == Step::Connection && row.kind == Kind::Silent) {
        unanswered.emplace();
      } else {
        HttpRequestFault fault;
        fault.kind = row.kind == Kind::Silent  ? HttpRequestFault::Kind::Silent
                     : row.kind == Kind::Reset ? HttpRequestFault::Kind::Reset
                                               : HttpRequestFault::Kind::Garbage;
        fault.atConnection = row.step == Step::Connection;
        fault.bodyBytes = kWebFaultAfter;
        fault.garbage = kWebGarbage;
        web->SetRequestFault(fault);
      }
      break;
    case Op::WebReply: {
      // What the device gets out before it fails: nothing, the status line, or the header and the
      // body's first chunk.
      std::vector<std::string> pieces;
      if (row.step == Step::Headers) pieces = {"HTTP/1.0 200 OK\r\n"};
      if (row.step == Step::Body)
        pieces = {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nc\r\n<html><body>\r\n"};
      if (row.kind == Kind::Garbage) pieces.push_back(kWebGarbage);
      web->SetRawReply(pieces, 0, rawEnd);
      break;
    }
    case Op::SendAllWebFirst:
    case Op::SendAllFirmwareFirst:
      linkFault('X', 'W', Nth(row.step, kChunks));
      break;
    case Op::BackupFile:
    case Op::PackageFile:
    case Op::SettingsFile:
      break;
  }
  auto server = std::make_unique<TftpServer>(tftp);
  Aim(server->Port(), row.op == Op::Probe && row.kind == Kind::Reset ? closedProbePort : probe->Port(),
      unanswered ? unanswered->Port() : web->Port());

  // The row's command, under the disk's fault when it has one.
  bool succeeded = false;
  const auto start = std::chrono::steady_clock::now();
  {
    std::optional<FileSizeLimit> full;
    std::optional<ReadOnlyFolder> readOnly;
    if (row.kind == Kind::DiskFull || row.kind == Kind::ReadOnlyDiskFull) full.emplace(1000);
    if (row.kind == Kind::ReadOnly || row.kind == Kind::ReadOnlyDiskFull) readOnly.emplace(dir.path());
    // A read-only folder of the program holds a read-only settings file.
    const bool lockSettings = row.op == Op::SettingsFile && row.kind == Kind::ReadOnly;
    if (lockSettings) ::chmod(settings.c_str(), 0444);
    succeeded = Press();
    if (lockSettings) ::chmod(settings.c_str(), 0644);
  }
  const auto tookMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();

  // Within its bound, saying what happened.
  EXPECT_LT(tookMs, row.boundMs);
  EXPECT_EQ(succeeded, row.recovers);
  if (succeeded && (row.op == Op::TftpRequest || row.op == Op::TftpData)) {
    EXPECT_EQ(server->Image(), FirmwareImage());
  }
  const std::vector<std::string> says = SystemWords(row);
  EXPECT_TRUE(std::any_of(says.begin(), says.end(), [&](const std::string& w) { return Says(w); }))
      << "not said: " << ::testing::PrintToString(says) << "\nlog:\n"
      << ::testing::PrintToString(f.log()) << "\nmessages: " << ::testing::PrintToString(f.services.messages);
  if (row.op == Op::SettingsFile) {
    EXPECT_EQ(f.services.messages, std::vector<std::string>{"Unable to write to " + settings});
  }
  // The record says the same, with the reason of the failure the code met.
  const bool recorded = row.op != Op::PackageFile && row.op != Op::SettingsFile;
  const std::string recordFile = records / "service-record.jsonl";
  if (recorded) {
    ASSERT_EQ(kReasons.count(row.name), 1u);
    const nlohmann::json line = LastRecordLine(recordFile);
    ASSERT_TRUE(line.is_object());
    EXPECT_EQ(line["ok"], row.recovers);
    // A reset while the connection is made fails the connect, one just after it the request.
    if (std::string(row.name) == "WebConnectionReset" && line["reason"] == "no-answer")
      EXPECT_EQ(line["reason"], "no-answer");
    else
      EXPECT_EQ(line["reason"], kReasons.at(row.name));
    EXPECT_EQ(line["outcome"], row.recovers ? "OK" : "CHYBA");
  } else {
    EXPECT_FALSE(FileExists(recordFile));
  }

  // A failed step of the send-all sequence ends it: the steps after it do not run, and nothing
  // claims a success that did not happen.
  if (IsSendAll(row.op) && !succeeded) {
    EXPECT_EQ(Count("Update Conf -> OK"), 0);
    if (row.op == Op::SendAllWebFirst) {
      EXPECT_EQ(Count("Update MPFS -> OK"), 1);
      EXPECT_EQ(Count("Update FW ->"), 0);
      EXPECT_EQ(server->Requests(), 0);
    } else {
      EXPECT_EQ(Count("Update FW -> OK"), 1);
      EXPECT_EQ(Count("Update MPFS ->"), 0);
      EXPECT_EQ(Count("Reset"), 0);
      EXPECT_TRUE(web->Requests().empty());
      for (const auto& r : device.Requests()) {
        EXPECT_FALSE(r.group == 'X' && r.command == 'B') << "restarted";
      }
    }
  }

  // Nothing half-done in the window: no command running, the normal cursor, no progress bar, the
  // link closed.
  EXPECT_FALSE(f.form.Busy());
  EXPECT_FALSE(f.services.busyCursor);
  EXPECT_FALSE(f.w.ProgressBar1.Visible());
  EXPECT_FALSE(f.s().link.IsOpen());
  EXPECT_FALSE(f.s().IdHTTP1.Connected());

  // No earlier file lost or half-written, nothing left beside them: the backup is the earlier one or
  // the whole new one, a new package is whole.
  std::map<std::string, Bytes> now = Snapshot();
  const bool backupTaken =
      row.op == Op::ConfigWrite || IsSendAll(row.op) || (row.op == Op::Probe && row.recovers);
  std::map<std::string, Bytes> expected = before;
  if (backupTaken) expected["plant.vnd$$$"] = NewBackup();
  if (row.op == Op::PackageFile && succeeded) expected["fw_FW1000.bin"] = now["fw_FW1000.bin"];
  if (row.op == Op::SettingsFile && succeeded) expected[kSettingsFile] = now[kSettingsFile];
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
  web = std::make_unique<HttpServer>(sim::HttpServerOptions{0, "jan", "heslo", false});
  Aim(server->Port(), probe->Port(), web->Port());
  EXPECT_TRUE(Press()) << ::testing::PrintToString(f.log()) << ::testing::PrintToString(f.services.messages);
  if (recorded) {
    const nlohmann::json line = LastRecordLine(recordFile);
    EXPECT_EQ(line["ok"], true);
    EXPECT_EQ(line["reason"], "none");
  }
  if (row.op == Op::TftpRequest || row.op == Op::TftpData || IsSendAll(row.op)) {
    EXPECT_EQ(server->Image(), FirmwareImage());
  }
  if (row.op == Op::SettingsFile) {
    // The whole new file, longer than what the full disk took.
    const Bytes saved = ReadFile(settings);
    EXPECT_GT(saved.size(), 1000u);
    const std::string text(saved.begin(), saved.end());
    EXPECT_NE(text.find("FormVersion=0\r\nJmeno=jan\r\nchclog_Checked=False\r\nFlags=0\r\n"),
              std::string::npos)
        << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace v5::test
