// vandu5-cli beyond the single device: discover, runs over several devices with their summary and
// report, verify-conf, and Ctrl-C, against simulated devices on 127.0.0.2 .. 127.0.0.9.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "config/image.h"
#include "firmware/package.h"
#include "platform/files.h"
#include "base/outside_text.h"
#include "sim/device.h"
#include "support/cli_child.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"
#include "vandu5_version.h"

namespace v5::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Exit code and captured standard output and standard error of one run of the command-line
// program, filled by Cli through RunCapture.
struct Result {
  int rc;
  std::string out, err;
};

// Splits with getline at '\n', so a trailing newline yields no empty last line and empty text
// yields no lines at all; "a\nb\n" gives {"a", "b"}.
Lines SplitLines(const std::string& text) {
  Lines out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The lines of one device in a run's output, without its prefix.
Lines LinesOf(const std::string& output, const std::string& address) {
  Lines out;
  for (const std::string& line : SplitLines(output))
    if (line.rfind(address + "\t", 0) == 0) out.push_back(line.substr(address.size() + 1));
  return out;
}

// The summary lines at the end of standard error: address and outcome, the seconds checked for form.
std::vector<std::pair<std::string, std::string>> Summary(const std::string& err) {
  static const std::regex line(R"(^(127\.0\.0\.\d)\t(OK|CHYBA|not started|interrupted)\t\d+\.\d\t[a-z-]+$)");
  std::vector<std::pair<std::string, std::string>> out;
  for (const std::string& l : SplitLines(err)) {
    std::smatch m;
    if (std::regex_match(l, m, line)) out.push_back({m[1], m[2]});
  }
  return out;
}

// Every device's configuration memory differs, so a backup or a write that reaches the wrong device
// shows.
Bytes DeviceMemory(int lastByte) {
  // Bytes run from 1 to 253 and are never zero. Two devices differ at every offset because 13
  // shares no factor with 253; at offset 0, device .2 holds (0 + 26) % 253 + 1 = 27 and device .3
  // holds 40.
  Bytes b(4096);
  for (std::size_t i = 0; i < b.size(); ++i)
    b[i] = static_cast<std::uint8_t>((i * 7 + lastByte * 13) % 253 + 1);
  return b;
}

// A configuration the program accepts: bytes 1..251, every sensor type 'K', byte 0 set to 7 and
// bytes 1..8 set to "Vandu5.1". It differs from every DeviceMemory, so the ranges the upload
// writes can be told from those it leaves alone.
Bytes ConfigFile() {
  Bytes b(4096);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((i * 31 + 17) % 251 + 1);
  for (int i = 0; i < cfgmap::kSensorCount; ++i) b[cfgmap::kSensorTypes + i] = 'K';
  b[0] = 7;
  std::copy_n("Vandu5.1", 8, b.begin() + 1);
  return b;
}

// The backup of a device whose memory is `memory` and whose status byte is `status`.
Bytes BackupOf(const Bytes& memory, std::uint8_t status) {
  // Bytes 56..4094 come from the device and bytes 0..55 and 4095 stay zero. Byte 0 is then set to
  // 4, bytes 1..8 to the name and byte 10 to the status byte. This is exactly the backup file that
  // the send-conf tests compare against.
  Bytes b(4096, 0);
  std::copy(memory.begin() + 56, memory.begin() + 4095, b.begin() + 56);
  b[0] = 4;
  std::copy_n("Vandu5.1", 8, b.begin() + 1);
  b[10] = status;
  return b;
}

// Eight addresses: .2, .7 and .9 healthy, .3 silent, .4 refusing the login, .5 dropping the link at
// the fifth memory write, .6 slow, and nothing at all on .8.
struct FleetTest : ::testing::Test {
  // No simulated device is started here, so this address never answers a probe and Dev(kAbsent)
  // throws.
  static constexpr int kAbsent = 8;

  // The order matters: StartDevices must run before Dev finds anything, and each device's memory
  // and status byte are loaded before any run. The password file ends in a newline, so the program
  // must drop it to log in.
  FleetTest() {
    std::vector<std::string> addresses;
    std::vector<sim::DeviceSetup> setups;
    for (int i = 2; i <= 9; ++i) {
      if (i == kAbsent) continue;
      addresses.push_back(Address(i));
      // The third field is the password each device accepts. Device .4 gets one that differs from
      // the password file, so every login there is refused.
      setups.push_back({4096, "tech", i == 4 ? "jine" : "tajne"});
    }
    devices = sim::StartDevices(addresses, setups);
    for (int i = 2; i <= 9; ++i) {
      if (i == kAbsent) continue;
      Dev(i).memory.Load(DeviceMemory(i));
      Dev(i).memory.SetStatusByte(static_cast<std::uint8_t>(i));
    }
    // .3 ignores probes, which is how the tests get a device that is there but does not answer.
    Dev(3).probe.SetMode(sim::ProbeResponder::Mode::Silent);
    // The link to .5 drops at the fifth memory write, after its backup has been read.
    Dev(5).memory.DropAtWrite(5);
    SlowDown(40);
    password = dir.Write("pw", "tajne\n");
    config = dir.Write("plant.vnd", ConfigFile());
  }

  static std::string Address(int lastByte) { return "127.0.0." + std::to_string(lastByte); }
  // Linear search by address. It throws for .8 and any address outside .2..9, so a test can never
  // silently get the wrong device.
  sim::SimulatedDevice& Dev(int lastByte) {
    for (auto& d : devices)
      if (d->address == Address(lastByte)) return *d;
    throw std::out_of_range("no device at " + Address(lastByte));
  }
  // Clears .6's faults first, so a second call, such as InterruptTest's SlowDown(100), replaces
  // the delay instead of stacking a second one on the 40 ms.
  void SlowDown(int msPerWrite) {
    sim::Fault slow;
    slow.kind = sim::Fault::Kind::Delay;
    slow.group = 'X';
    slow.command = 'W';
    slow.delayMs = msPerWrite;
    Dev(6).commands.ClearFaults();
    Dev(6).commands.AddFault(slow);
  }
  std::vector<std::string> Options() const {
    // The ports of the first device are given once for every address, so all simulated devices
    // must use the same port numbers on their own addresses. Element 5 is the password file's
    // path, which OnePasswordFromStandardInputServesEveryDevice overwrites with "-".
    const sim::DevicePorts p = devices.front()->Ports();
    return {"--ports",
            "cmd=" + std::to_string(p.command) + ",probe=" + std::to_string(p.probe) +
                ",tftp=" + std::to_string(p.tftp) + ",http=" + std::to_string(p.http),
            "--user",
            "tech",
            "--password-file",
            password};
  }
  // `prefix` goes before the program on the shell's line.
  Result Cli(const std::string& args, const std::string& prefix = "") const {
    // The prefix goes before the program, for example "timeout -s KILL 60 ". Options are quoted
    // here, but args go in as written, so callers quote paths themselves.
    std::string line = prefix + VANDU5_CLI;
    for (const auto& o : Options()) line += " " + Quoted(o);
    Result r;
    r.rc = RunCapture(line + " " + args, &r.out, &r.err);
    return r;
  }
  static std::string Hosts(std::initializer_list<int> lastBytes) {
    std::string out;
    for (int b : lastBytes) out += (out.empty() ? "" : ",") + Address(b);
    return out;
  }
  // The report checked by Python's own JSON reader: exact keys in order, file hashes, moments; one
  // line per device with what the test compares.
  std::string ReadReport(const std::string& path) const {
    // The script is written into the test folder and run on the report with the program's version.
    // Any failed assertion makes a nonzero exit, which the EXPECT below reports with Python's
    // traceback. On standard output each device gets "address|command|outcome|backup or -|last log
    // line"; on standard error it gets "address|reason".
    const std::string script = dir.Write("check.py", R"(
import hashlib, json, re, sys
keys = ["address", "user", "program", "version", "command", "files", "backup", "kept", "start", "end",
        "outcome", "ok", "reason", "log"]
reasons = ["none", "no-answer", "login-refused", "login-cancelled", "no-credentials", "file-missing",
           "file-unreadable", "file-invalid", "device-refused", "transfer-failed", "link-failed",
           "backup-failed", "verify-differs", "interrupted", "not-started"]
moment = re.compile(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$")
for line in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(line)
    assert list(o) == keys, list(o)
    assert o["ok"] == (o["outcome"] == "OK") and (o["reason"] == "none") == o["ok"], o
    assert o["reason"] in reasons and (o["reason"] == "not-started") == (o["outcome"] == "not started"), o
    assert o["user"] in ("tech", "service") and o["program"] == "vandu5-cli" and o["version"] == sys.argv[2], o
    # A kept copy is a copy of the backup written.
    assert o["kept"] is None or "\ufffd" in o["kept"] or open(o["kept"], "rb").read() == open(o["backup"], "rb").read(), o
    print(o["address"], o["reason"], sep="|", file=sys.stderr)
    for f in o["files"]:
        assert ("version" in f) == f["path"].endswith((".bin", ".hex")), f
        if "\ufffd" in f["path"]:
            continue  # a name that was not UTF-8 no longer names the file
        assert f["sha256"] == hashlib.sha256(open(f["path"], "rb").read()).hexdigest(), f
    if o["outcome"] == "not started":
        assert o["start"] is None and o["end"] is None and o["log"] == [], o
    else:
        assert moment.match(o["start"]) and moment.match(o["end"]) and o["start"] <= o["end"], o
    last = o["log"][-1] if o["log"] else "-"
    print(o["address"], o["command"], o["outcome"], o["backup"] or "-", last, sep="|")
)");
    std::string out, err;
    const int rc = RunCapture(
        "/usr/bin/python3 " + Quoted(script) + " " + Quoted(path) + " " + VANDU5_VERSION, &out, &err);
    EXPECT_EQ(rc, 0) << err;
    // Overwritten on each read, even a failed one, so a test compares the reasons of its latest
    // report only.
    reasons = err;
    return out;
  }
  // Mutable because ReadReport is const but records the reasons for the test to compare
  // afterwards.
  mutable std::string reasons;  // "address|reason" lines of the last report read

  TempDir dir;
  std::vector<std::unique_ptr<sim::SimulatedDevice>> devices;
  // Both are paths inside dir: password names the password file, not the password, and config
  // names the configuration file.
  std::string password, config;
};

TEST_F(FleetTest, DiscoverListsExactlyTheAnsweringDevices) {
  Result r = Cli("discover 127.0.0.0/28 --wait 1");
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out,
            "127.0.0.2 Vandu5.1 127.0.0.2\n127.0.0.4 Vandu5.1 127.0.0.4\n127.0.0.5 Vandu5.1 127.0.0.5\n"
            "127.0.0.6 Vandu5.1 127.0.0.6\n127.0.0.7 Vandu5.1 127.0.0.7\n127.0.0.9 Vandu5.1 127.0.0.9\n");
  EXPECT_EQ(r.err, "");
  // One probe each, and nothing else.
  for (auto& d : devices) {
    // Discovery sends a single 'D' datagram to each device and never opens a command connection.
    EXPECT_EQ(d->probe.Received(), (std::vector<Bytes>{{'D'}})) << d->address;
    EXPECT_TRUE(d->commands.Requests().empty()) << d->address;
  }

  // The answer "A\r\nB\x1b\n" is shown on one line: each break becomes " / " and ESC is escaped,
  // which gives "A / B\x1B / ". The range includes silent .3, yet one answer is enough for exit
  // code 0.
  Dev(2).probe.SetAnswer({'A', '\r', '\n', 'B', 0x1b, '\n'});
  r = Cli("discover 127.0.0.2-127.0.0.3 --wait 0.5");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out, "127.0.0.2 A / B\\x1B / \n");

  // When no device answers, discovery exits with 1 and prints nothing.
  r = Cli("discover 127.0.0.3/32 --wait 0.5");  // the silent one alone
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "");

  // A send error is reported and the scan goes on (the loopback broadcast address refuses).
  r = Cli("discover 127.255.255.254/31 --wait 0.2");
  // The /31 covers .254 and .255. Only the send to .255 fails, and its error goes to standard
  // error without stopping the scan.
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "127.255.255.255: Permission denied\n");
}

TEST_F(FleetTest, SendConfUpdatesEveryHealthyDeviceAndReportsEachFailure) {
  const std::string report = dir / "run.jsonl";
  Result r = Cli("--hosts " + Hosts({2, 3, 4, 5, 6, 7, 8, 9}) + " --jobs 4 --report " + Quoted(report) +
                 " send-conf --backup " + Quoted(config));
  // Exit code 1 because some devices fail, even though four devices succeed with four jobs running
  // at once.
  EXPECT_EQ(r.rc, 1) << r.err;

  const Bytes file = ConfigFile();
  for (int i : {2, 6, 7, 9}) {
    SCOPED_TRACE(Address(i));
    // Backups are named from the configuration file's stem plus the device address, so parallel
    // devices never share a backup file.
    const std::string backup = dir / ("plant." + Address(i) + ".vnd$$$");
    // Exactly the single device's lines, none of another device's among them.
    EXPECT_EQ(LinesOf(r.out, Address(i)),
              (Lines{"Vandu5.1 na " + Address(i) + " : OK", "Update Conf ->", "Zaloha : " + backup,
                     "Write konfig : 91 310", "Write zbytek : 390 4095", "Aktualizace konfigu ...",
                     "Update Conf -> OK"}));
    EXPECT_EQ(ReadFile(backup), BackupOf(DeviceMemory(i), static_cast<std::uint8_t>(i)));
    const Bytes got = Dev(i).memory.Contents();
    // The ends are exclusive: bytes 91..309 and 390..4094 come from the file, while 310..389 keep
    // the device's own memory.
    EXPECT_TRUE(std::equal(got.begin() + 91, got.begin() + 310, file.begin() + 91));
    EXPECT_TRUE(std::equal(got.begin() + 390, got.begin() + 4095, file.begin() + 390));
    EXPECT_TRUE(std::equal(got.begin() + 310, got.begin() + 390, DeviceMemory(i).begin() + 310));
  }
  // A device that is there but silent and an address with nothing on it produce different first
  // lines.
  EXPECT_EQ(LinesOf(r.out, "127.0.0.3").front(), "Vandu5.1 na 127.0.0.3 : neodpovídá");
  EXPECT_EQ(LinesOf(r.out, "127.0.0.4"), (Lines{"Vandu5.1 na 127.0.0.4 : OK", "Login error"}));
  EXPECT_EQ(LinesOf(r.out, "127.0.0.8"), (Lines{"Vandu5.1 na 127.0.0.8 : nedostupný"}));
  // Each failure on its own line, then in the summary.
  EXPECT_EQ(LinesOf(r.err, "127.0.0.5").front(), "message: Connection Closed Gracefully.");
  // A silent device and a refused login both stop before any memory write.
  for (int i : {3, 4}) EXPECT_TRUE(Dev(i).memory.Writes().empty()) << i;
  EXPECT_TRUE(FileExists(dir / "plant.127.0.0.5.vnd$$$"));  // taken before the link dropped
  for (int i : {3, 4, 8}) EXPECT_FALSE(FileExists(dir / ("plant." + Address(i) + ".vnd$$$"))) << i;
  EXPECT_FALSE(FileExists(config + "$$$"));
  // Every line of standard output carries a device prefix, so output from parallel jobs is never
  // left unattributed.
  for (const std::string& line : SplitLines(r.out))
    EXPECT_TRUE(std::regex_search(line, std::regex(R"(^127\.0\.0\.[2-9]\t)"))) << line;

  // The summary follows the order of --hosts, not the order in which the four jobs finished.
  EXPECT_EQ(Summary(r.err), (std::vector<std::pair<std::string, std::string>>{{"127.0.0.2", "OK"},
                                                                              {"127.0.0.3", "CHYBA"},
                                                                              {"127.0.0.4", "CHYBA"},
                                                                              {"127.0.0.5", "CHYBA"},
                                                                              {"127.0.0.6", "OK"},
                                                                              {"127.0.0.7", "OK"},
                                                                              {"127.0.0.8", "CHYBA"},
                                                                              {"127.0.0.9", "OK"}}));
  const std::string b = dir / "plant.";
  // One report line per device in --hosts order. For .5, the last log line is the write during
  // which the link dropped, and its backup is still named. For .3, the log wording differs from
  // its standard output.
  EXPECT_EQ(ReadReport(report), "127.0.0.2|send-conf|OK|" + b +
                                    "127.0.0.2.vnd$$$|Update Conf -> OK\n"
                                    "127.0.0.3|send-conf|CHYBA|-|Vandu5.1 na: 127.0.0.3 nedostupný\n"
                                    "127.0.0.4|send-conf|CHYBA|-|Login error\n"
                                    "127.0.0.5|send-conf|CHYBA|" +
                                    b +
                                    "127.0.0.5.vnd$$$|Write konfig : 91 310\n"
                                    "127.0.0.6|send-conf|OK|" +
                                    b +
                                    "127.0.0.6.vnd$$$|Update Conf -> OK\n"
                                    "127.0.0.7|send-conf|OK|" +
                                    b +
                                    "127.0.0.7.vnd$$$|Update Conf -> OK\n"
                                    "127.0.0.8|send-conf|CHYBA|-|Vandu5.1 na 127.0.0.8 : nedostupný\n"
                                    "127.0.0.9|send-conf|OK|" +
                                    b + "127.0.0.9.vnd$$$|Update Conf -> OK\n");
  // The silent .3 and the absent .8 both get the reason "no-answer".
  EXPECT_EQ(reasons,
            "127.0.0.2|none\n127.0.0.3|no-answer\n127.0.0.4|login-refused\n127.0.0.5|link-failed\n"
            "127.0.0.6|none\n127.0.0.7|none\n127.0.0.8|no-answer\n127.0.0.9|none\n");
  EXPECT_NE(r.err.find("\n4 OK, 4 CHYBA, 0 not started, 0 interrupted\n"), std::string::npos) << r.err;
  const Bytes text = ReadFile(report);
  // Neither the password file's path nor the password itself may appear anywhere in the report.
  EXPECT_EQ(std::search(text.begin(), text.end(), password.begin(), password.end()), text.end());
  const std::string secret = "tajne";
  EXPECT_EQ(std::search(text.begin(), text.end(), secret.begin(), secret.end()), text.end());
}

// The hosts file mixes comments, a blank line and leading spaces. The commented-out .5 must get no
// TFTP request.
TEST_F(FleetTest, SendFwFromAHostsFileAndProbeOverEveryAddress) {
  const Bytes image(3000, 0x5C);
  const std::string package = dir.Write("fw.bin", BuildFirmwarePackage("1.2", 45000, image));
  const std::string hosts = dir.Write("hosts", "# line A\n127.0.0.2\n\n  127.0.0.4\n#127.0.0.5\n127.0.0.6\n");
  Result r = Cli("--hosts @" + Quoted(hosts) + " --jobs 2 send-fw " + Quoted(package));
  EXPECT_EQ(r.rc, 1) << r.err;
  EXPECT_EQ(
      LinesOf(r.out, "127.0.0.2"),
      (Lines{"Update FW ->", "Cíl :127.0.0.2", "Odesílání souboru :fw.bin", "- - -", "Požadavek na zápis - 0",
             "Posílám data", "Soubor úspěšně odeslán", "Update FW -> OK", "Spojení zrušeno"}));
  // Each healthy device receives exactly the image carried inside the package, not the package
  // itself.
  for (int i : {2, 6}) EXPECT_EQ(Dev(i).tftp.Image(), image) << i;
  const Lines refused = LinesOf(r.out, "127.0.0.4");
  EXPECT_NE(std::find(refused.begin(), refused.end(), "Chyba přihlášení"), refused.end()) << r.out;
  EXPECT_EQ(Dev(5).tftp.Requests(), 0);
  EXPECT_EQ(Summary(r.err), (std::vector<std::pair<std::string, std::string>>{
                                {"127.0.0.2", "OK"}, {"127.0.0.4", "CHYBA"}, {"127.0.0.6", "OK"}}));

  // A map ignores order here. Probe counts .4 and .5 as OK because their faults (the password and
  // the dropped write) lie beyond what probe reaches in this run.
  r = Cli("--hosts " + Hosts({2, 3, 4, 5, 6, 7, 8, 9}) + " --jobs 32 probe");
  EXPECT_EQ(r.rc, 1);
  std::map<std::string, std::string> outcome;
  for (const auto& [a, o] : Summary(r.err)) outcome[a] = o;
  EXPECT_EQ(outcome, (std::map<std::string, std::string>{{"127.0.0.2", "OK"},
                                                         {"127.0.0.3", "CHYBA"},
                                                         {"127.0.0.4", "OK"},
                                                         {"127.0.0.5", "OK"},
                                                         {"127.0.0.6", "OK"},
                                                         {"127.0.0.7", "OK"},
                                                         {"127.0.0.8", "CHYBA"},
                                                         {"127.0.0.9", "OK"}}));
  // Two hosts in reverse order keep that order in the summary.
  r = Cli("--hosts " + Hosts({9, 2}) + " probe");
  EXPECT_EQ(r.rc, 0);
  for (int i : {9, 2}) EXPECT_EQ(LinesOf(r.out, Address(i)), (Lines{"Vandu5.1 na " + Address(i) + " : OK"}));
  EXPECT_EQ(Summary(r.err),
            (std::vector<std::pair<std::string, std::string>>{{"127.0.0.9", "OK"}, {"127.0.0.2", "OK"}}));
  // With no failures, standard error holds only the two summary lines and the totals line.
  EXPECT_EQ(SplitLines(r.err).size(), 3u);
  EXPECT_TRUE(r.err.ends_with("\n2 OK, 0 CHYBA, 0 not started, 0 interrupted\n")) << r.err;
}

// The web image and the whole sequence go through the same run: each healthy device gets exactly
// the files, each failing one says why, and no device's failure reaches another.
TEST_F(FleetTest, SendMpfsAndSendAllReachEveryHealthyDevice) {
  std::string web = "MPFS\x02\x01";
  // A 2500-byte web image whose header "MPFS\x02\x01" is followed by derived bytes. The device
  // receives it with "\r\n" appended.
  for (std::size_t i = web.size(); i < 2500; ++i) web += static_cast<char>(i * 37 + (i >> 8));
  const std::string webFile = dir.Write("web.bin", web);
  Result r = Cli("--hosts " + Hosts({2, 3, 4, 7}) + " --jobs 4 send-mpfs " + Quoted(webFile));
  EXPECT_EQ(r.rc, 1) << r.err;
  for (int i : {2, 7}) {
    EXPECT_EQ(LinesOf(r.out, Address(i)), (Lines{"Vandu5.1 na " + Address(i) + " : OK", "Update MPFS ->",
                                                 "MPFS uložen", "Update MPFS -> OK"}));
    const auto upload = Dev(i).http.LastUpload();
    ASSERT_TRUE(upload) << i;
    EXPECT_EQ(upload->content, web + "\r\n") << i;
  }
  // Neither the silent device nor the refused login gets an upload.
  for (int i : {3, 4}) EXPECT_FALSE(Dev(i).http.LastUpload()) << i;
  EXPECT_EQ(Summary(r.err),
            (std::vector<std::pair<std::string, std::string>>{
                {"127.0.0.2", "OK"}, {"127.0.0.3", "CHYBA"}, {"127.0.0.4", "CHYBA"}, {"127.0.0.7", "OK"}}));

  const Bytes image(2000, 0x3A);
  const std::string package = dir.Write("fw.bin", BuildFirmwarePackage("1.3", 45000, image));
  // send-all carries all three files in one run per device, and .5's dropped link must stop only
  // .5.
  r = Cli("--hosts " + Hosts({2, 5, 7}) + " send-all --fw " + Quoted(package) + " --conf " + Quoted(config) +
          " --mpfs " + Quoted(webFile));
  EXPECT_EQ(r.rc, 1) << r.err;
  for (int i : {2, 7}) {
    const Lines lines = LinesOf(r.out, Address(i));
    for (const char* done : {"Update MPFS -> OK", "Update Conf -> OK", "Update FW -> OK"})
      EXPECT_NE(std::find(lines.begin(), lines.end(), done), lines.end()) << i << " " << done;
    EXPECT_EQ(Dev(i).tftp.Image(), image) << i;
  }
  const Lines dropped = LinesOf(r.out, "127.0.0.5");
  // .5 never reaches the end of its configuration upload.
  EXPECT_EQ(std::find(dropped.begin(), dropped.end(), "Update Conf -> OK"), dropped.end()) << r.out;
  EXPECT_EQ(Summary(r.err), (std::vector<std::pair<std::string, std::string>>{
                                {"127.0.0.2", "OK"}, {"127.0.0.5", "CHYBA"}, {"127.0.0.7", "OK"}}));
}

TEST_F(FleetTest, VerifyConfFindsWhatLandedAndWhatChanged) {
  const Bytes file = ConfigFile();
  // With --verify, send-conf reads the memory back after writing and reports the result as its
  // last line.
  Result r = Cli("--host 127.0.0.2 send-conf --verify " + Quoted(config));
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out).back(), "Verify Conf -> OK");

  // The upload left the calibration block in place; with --ad it counts.
  Result ad = Cli("--host 127.0.0.2 verify-conf --ad " + Quoted(config));
  EXPECT_EQ(ad.rc, 1);
  EXPECT_EQ(SplitLines(ad.out), (Lines{"Vandu5.1 na 127.0.0.2 : OK", "Verify Conf ->", "differs: 310-389",
                                       "Verify Conf -> CHYBA"}));

  Bytes landed = Dev(7).memory.Contents();
  // Bytes 91..4094 come from the file, with byte 1000 flipped. Bytes 0..90 remain the device's own
  // and are not reported, so only 1000-1000 differs.
  std::copy(file.begin() + 91, file.begin() + 4095, landed.begin() + 91);
  landed[1000] ^= 0xFF;
  Dev(7).memory.Load(landed);
  // A device holding the whole file verifies as OK.
  Dev(9).memory.Load(file);
  r = Cli("--hosts " + Hosts({7, 9}) + " verify-conf " + Quoted(config));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(LinesOf(r.out, "127.0.0.7"), (Lines{"Vandu5.1 na 127.0.0.7 : OK", "Verify Conf ->",
                                                "differs: 1000-1000", "Verify Conf -> CHYBA"}));
  EXPECT_EQ(LinesOf(r.out, "127.0.0.9").back(), "Verify Conf -> OK");
  // verify-conf only reads: it makes no memory write even when it finds a difference.
  EXPECT_TRUE(Dev(7).memory.Writes().empty());
}

TEST_F(FleetTest, OnePasswordFromStandardInputServesEveryDevice) {
  std::vector<std::string> args = Options();
  // Element 5 follows --password-file in Options, so the password is read from standard input once
  // and must serve three devices running at once.
  args[5] = "-";  // --password-file -
  for (std::string a : {"--hosts", "127.0.0.2,127.0.0.7,127.0.0.9", "--jobs", "3", "backup"})
    args.push_back(a);
  args.push_back(config);
  Child child(args, dir, password);
  EXPECT_EQ(child.Wait(), 0) << child.Out() << child.Err();
  for (int i : {2, 7, 9}) EXPECT_TRUE(FileExists(dir / ("plant." + Address(i) + ".vnd$$$"))) << i;
}

TEST_F(FleetTest, TheReportReplacesTextThatIsNotUtf8) {
  // The file name holds the byte 0xFF. The report writes it as U+FFFD (EF BF BD), while the backup
  // on disk keeps the raw byte.
  const std::string odd = dir.Write("pl\xff.vnd", ConfigFile());
  const std::string report = dir / "run.jsonl";
  Result r = Cli("--hosts 127.0.0.2 --report " + Quoted(report) + " backup " + Quoted(odd));
  EXPECT_EQ(r.rc, 0) << r.err;
  const std::string lines = ReadReport(report);  // Python's reader refuses invalid UTF-8
  EXPECT_NE(lines.find("pl\xef\xbf\xbd.127.0.0.2.vnd$$$"), std::string::npos) << lines;
  EXPECT_TRUE(FileExists(dir / "pl\xff.127.0.0.2.vnd$$$"));
}

TEST_F(FleetTest, UsageErrorsTouchNoDevice) {
  const std::string hosts = dir.Write("twice", "127.0.0.2\n127.0.0.2\n");
  // An empty err means only the "usage: " prefix is checked. Every case must exit with 2, print
  // nothing on standard output and reach no device.
  struct Case {
    std::string args, err;
  } cases[] = {
      {"--hosts 127.0.0.2,127.0.0.2 probe", "usage: --hosts: 127.0.0.2 is given twice\n"},
      {"--hosts @" + Quoted(hosts) + " probe", "usage: --hosts: line 2: 127.0.0.2 is given twice\n"},
      {"--hosts @" + Quoted(dir / "none") + " probe", ""},
      {"--hosts 127.0.0.2,plant probe", "usage: --hosts: \"plant\" is not an IPv4 address\n"},
      {"--hosts 127.0.0.2 --jobs 0 probe", ""},
      {"--hosts 127.0.0.2 --jobs 33 probe", ""},
      {"--hosts 127.0.0.2 --host 127.0.0.2 probe", "usage: --host and --hosts exclude each other\n"},
      {"--host 127.0.0.2 --jobs 2 probe", "usage: --jobs and --report belong to a run with --hosts\n"},
      {"--host 127.0.0.2 --report r.jsonl probe",
       "usage: --jobs and --report belong to a run with --hosts\n"},
      {"--hosts 127.0.0.2 conf-info " + Quoted(config),
       "usage: --hosts runs device commands only, not conf-info\n"},
      {"--hosts 127.0.0.2 send-conf", "usage: expected exactly one configuration file\n"},
      {"--hosts 127.0.0.2 probe --attempts 0", ""},
      {"--host 127.0.0.2 send-conf --eth --verify " + Quoted(config),
       "usage: send-conf: --verify cannot follow --eth\n"},
      {"discover 127.0.0.0/21", "usage: discover: /21 is larger than /22\n"},
      {"discover 127.0.0.0-127.0.4.0", ""},
      {"discover 127.0.0.2/32 --wait -1", ""},
      {"discover", ""},
      // Numbers and dots are an address or a mistake, never a name to look up.
      {"--host 999.1.1.1 probe", "usage: --host: \"999.1.1.1\" is not an IPv4 address\n"},
      {"--host 010.1.1.1 probe", "usage: --host: \"010.1.1.1\" is not an IPv4 address\n"},
      {"--host 1.2.3 probe", "usage: --host: \"1.2.3\" is not an IPv4 address\n"},
      {"--host 1.2.3.4.5 probe", "usage: --host: \"1.2.3.4.5\" is not an IPv4 address\n"},
      {"--host 0x7f.1 probe", "usage: --host: \"0x7f.1\" is not an IPv4 address\n"},
      {"--host 0X7F.0.0.1 probe", "usage: --host: \"0X7F.0.0.1\" is not an IPv4 address\n"},
      {"--host 127.0.0.0x1 probe", "usage: --host: \"127.0.0.0x1\" is not an IPv4 address\n"},
      {"--hosts 127.0.0.2,010.1.1.1 probe", "usage: --hosts: \"010.1.1.1\" is not an IPv4 address\n"},
      {"--hosts 999.1.1.1 probe", "usage: --hosts: \"999.1.1.1\" is not an IPv4 address\n"},
      {"--hosts 1.2.3 probe", "usage: --hosts: \"1.2.3\" is not an IPv4 address\n"},
      {"discover 010.1.1.1/32", "usage: discover: \"010.1.1.1\" is not an IPv4 address\n"},
      {"discover 1.2.3-1.2.3.4", "usage: discover: \"1.2.3\" is not an IPv4 address\n"},
      {"discover 127.0.0.1-999.1.1.1", "usage: discover: \"999.1.1.1\" is not an IPv4 address\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = Cli(c.args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, "");
    if (!c.err.empty())
      EXPECT_EQ(r.err, c.err);
    else
      EXPECT_EQ(r.err.rfind("usage: ", 0), 0u) << r.err;
  }
  for (auto& d : devices) {
    EXPECT_TRUE(d->probe.Received().empty()) << d->address;
    EXPECT_TRUE(d->commands.Requests().empty()) << d->address;
  }
}

// A report that would replace a file that the run reads or writes is refused before any device:
// the file itself under another spelling, a hard link to it, or a backup the run is about to write.
TEST_F(FleetTest, TheReportMayNameNoFileOfTheRun) {
  // Each case names as report a file the run reads or would write, including the backup it is
  // about to make. Each must be refused with exit code 2, leaving the named file as it was and
  // every device untouched.
  const std::string package = dir.Write("fw.bin", BuildFirmwarePackage("1.2", 45000, Bytes(300, 0x5C)));
  const std::string web = dir.Write("web.bin", std::string("MPFS\x02\x01") + std::string(100, 'w'));
  const std::string hosts = dir.Write("hosts", "127.0.0.2\n127.0.0.7\n");
  const std::string credential = dir.Write("service", "S\n");
  const std::string programCredential = dir.Write("Vandu5_FW.credential", "S\n");
  // hard.vnd becomes the same file as the configuration under another name, so a comparison of
  // spellings alone would miss it.
  std::filesystem::create_hard_link(config, dir / "hard.vnd");
  const std::string sendConf = "send-conf --backup " + Quoted(config);
  const std::string sendAll =
      "send-all --fw " + Quoted(package) + " --conf " + Quoted(config) + " --mpfs " + Quoted(web);
  const std::string twoHosts = "--hosts 127.0.0.2,127.0.0.7 ";
  struct Case {
    std::string args, report;
  } cases[] = {
      {twoHosts + sendConf, config},
      {twoHosts + sendConf, dir / "plant.127.0.0.7.vnd$$$"},
      {twoHosts + "backup " + Quoted(config), dir / "plant.127.0.0.2.vnd$$$"},
      {twoHosts + "verify-conf " + Quoted(config), dir / "hard.vnd"},
      {twoHosts + "verify-conf " + Quoted(config), dir / "sub/../plant.vnd"},
      {twoHosts + "send-fw " + Quoted(package), package},
      {twoHosts + "send-mpfs " + Quoted(web), web},
      {twoHosts + sendAll + " --backup", dir / "plant.127.0.0.2.vnd$$$"},
      {twoHosts + sendAll, web},
      {twoHosts + "probe", password},
      {"--hosts @" + Quoted(hosts) + " probe", hosts},
      {twoHosts + "--expert --service-credential-file " + Quoted(credential) + " send-fw " + Quoted(package),
       credential},
      {twoHosts + "--app-dir " + Quoted(dir.path()) + " probe", programCredential},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args + " --report " + c.report);
    // The file's existence and bytes are taken before the run so the test can show that the
    // refusal wrote nothing.
    const bool existed = FileExists(c.report);
    const Bytes before = existed ? ReadFile(c.report) : Bytes{};
    Result r = Cli("--report " + Quoted(c.report) + " " + c.args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "usage: --report: " + OutsideName(c.report) + " is also a file of this run\n");
    EXPECT_EQ(FileExists(c.report), existed);
    if (existed) {
      EXPECT_EQ(ReadFile(c.report), before);
    }
  }
  for (auto& d : devices) {
    EXPECT_TRUE(d->probe.Received().empty()) << d->address;
    EXPECT_TRUE(d->commands.Requests().empty()) << d->address;
  }
}

// The report's folder is tried before the first device, not after the last.
TEST_F(FleetTest, AReportThatCannotBeMadeEndsTheRunBeforeAnyDevice) {
  // The folder "none" does not exist. This is a failure to create the file, exit code 1, not a
  // usage error, and no device may be contacted.
  const std::string report = dir / "none/run.jsonl";
  Result r = Cli("--hosts 127.0.0.2,127.0.0.7 --report " + Quoted(report) + " send-conf " + Quoted(config));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "message: Cannot create file \"" + report + "\": No such file or directory\n");
  for (auto& d : devices) {
    EXPECT_TRUE(d->probe.Received().empty()) << d->address;
    EXPECT_TRUE(d->commands.Requests().empty()) << d->address;
  }
}

// A named pipe as the command's file neither hangs the run (its hash is not read) nor reaches a
// device: each device refuses it as a single-device run does.
TEST_F(FleetTest, ANamedPipeAsTheCommandsFileIsRefusedLikeASingleDeviceRunDoes) {
  const std::string pipe = dir / "fw.bin";
  // Opening a named pipe for reading waits for a writer that never comes, so any step that reads
  // the file would hang the run.
  MakeNamedPipe(pipe);
  const std::string report = dir / "run.jsonl";
  // A run that hung would be ended here, and fail the test instead of holding it.
  const std::string guard = "timeout -s KILL 60 ";
  // The guard kills a hung run after 60 seconds, so the test fails instead of holding up the
  // suite.
  const Result single = Cli("--host 127.0.0.2 send-fw " + Quoted(pipe), guard);
  const Result fleet =
      Cli("--hosts 127.0.0.2 --report " + Quoted(report) + " send-fw " + Quoted(pipe), guard);
  EXPECT_EQ(single.rc, 1) << single.err;
  EXPECT_EQ(fleet.rc, 1) << fleet.err;
  // In a fleet run the device prints exactly the lines of a single-device run, behind its prefix.
  EXPECT_EQ(LinesOf(fleet.out, "127.0.0.2"), SplitLines(single.out));
  EXPECT_EQ(SplitLines(single.err).front(), "message: Soubor neexistuje: " + pipe);
  EXPECT_EQ(LinesOf(fleet.err, "127.0.0.2").front(), SplitLines(single.err).front());
  EXPECT_EQ(Dev(2).tftp.Requests(), 0);
  const Bytes text = ReadFile(report);
  // The pipe's hash is recorded as null rather than read.
  EXPECT_NE(std::string(text.begin(), text.end()).find("\"sha256\":null"), std::string::npos);
}

// Ctrl-C during a run over .6 (slow), .2 and .7, one device at a time.
struct InterruptTest : FleetTest {
  // Replaces the 40 ms delay with 100 ms. With .6 first and one job, each interrupt lands during
  // .6's upload.
  InterruptTest() { SlowDown(100); }
  // Starts the program and waits up to 20 s for .6's login and two writes, so the interrupt always
  // lands mid-upload.
  std::unique_ptr<Child> Start(const std::string& report, bool backup = false) {
    std::vector<std::string> args = Options();
    for (std::string a : {"--hosts", "127.0.0.6,127.0.0.2,127.0.0.7", "--jobs", "1", "--report"})
      args.push_back(a);
    args.push_back(report);
    args.push_back("send-conf");
    if (backup) args.push_back("--backup");
    args.push_back(config);
    auto child = std::make_unique<Child>(args, dir);
    EXPECT_TRUE(child->Started());
    // The login and two memory writes: the upload is under way.
    EXPECT_TRUE(Dev(6).commands.WaitForRequests(3, 20000));
    return child;
  }
};

// One Ctrl-C: .6 completes all 41 writes and succeeds, .2 and .7 are never contacted, and the exit
// code is 1 because devices were left unstarted.
TEST_F(InterruptTest, TheFirstLetsTheRunningUploadFinishAndStartsNothingNew) {
  const std::string report = dir / "run.jsonl";
  auto child = Start(report);
  child->Interrupt();
  EXPECT_EQ(child->Wait(), 1);
  EXPECT_EQ(LinesOf(child->Out(), "127.0.0.6").back(), "Update Conf -> OK");
  EXPECT_EQ(Dev(6).memory.Writes().size(), 41u);
  EXPECT_NE(child->Err().find("Ctrl-C: no further device is started"), std::string::npos) << child->Err();
  for (int i : {2, 7}) {
    EXPECT_TRUE(Dev(i).probe.Received().empty()) << i;
    EXPECT_TRUE(Dev(i).commands.Requests().empty()) << i;
  }
  EXPECT_EQ(Summary(child->Err()),
            (std::vector<std::pair<std::string, std::string>>{
                {"127.0.0.6", "OK"}, {"127.0.0.2", "not started"}, {"127.0.0.7", "not started"}}));
  EXPECT_EQ(ReadReport(report),
            "127.0.0.6|send-conf|OK|-|Update Conf -> OK\n"
            "127.0.0.2|send-conf|not started|-|-\n"
            "127.0.0.7|send-conf|not started|-|-\n");
}

TEST_F(InterruptTest, TheSecondEndsAtOnceAndStillWritesTheReport) {
  const std::string report = dir / "run.jsonl";
  auto child = Start(report, true);
  // The backup is written before the first memory write.
  ASSERT_TRUE(child->WaitForOut("Write konfig", 20000));
  child->Interrupt();
  // Waiting for the program's own notice keeps the two interrupts from arriving as one.
  ASSERT_TRUE(child->WaitForErr("Ctrl-C:", 20000));
  child->Interrupt();
  // 130 is the shell convention of 128 plus SIGINT's number 2 for a run ended by Ctrl-C.
  EXPECT_EQ(child->Wait(), 130);
  EXPECT_LT(Dev(6).memory.Writes().size(), 41u);
  EXPECT_EQ(Summary(child->Err()),
            (std::vector<std::pair<std::string, std::string>>{
                {"127.0.0.6", "interrupted"}, {"127.0.0.2", "not started"}, {"127.0.0.7", "not started"}}));
  const std::string lines = ReadReport(report);
  // The backup already written is named, although the device's command never ended.
  EXPECT_EQ(lines.rfind("127.0.0.6|send-conf|interrupted|" + dir / "plant.127.0.0.6.vnd$$$|", 0), 0u)
      << lines;
  EXPECT_NE(lines.find("127.0.0.2|send-conf|not started|-|-\n127.0.0.7|send-conf|not started|-|-\n"),
            std::string::npos);
  std::size_t files = 0;
  // Counts entries whose names start with "run.jsonl", so a temporary file written beside the
  // report would show up as a second entry.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    files += e.path().filename().string().rfind("run.jsonl", 0) == 0;
  EXPECT_EQ(files, 1u);  // no temporary report left beside it
}

// Without --hosts, one Ctrl-C only announces that the upload will finish. The run then ends with
// exit code 0 and all 41 writes.
TEST_F(InterruptTest, ASingleDeviceUploadIsNotCutOffByOneCtrlC) {
  std::vector<std::string> args = Options();
  for (std::string a : {"--host", "127.0.0.6", "send-conf"}) args.push_back(a);
  args.push_back(config);
  Child child(args, dir);
  ASSERT_TRUE(Dev(6).commands.WaitForRequests(3, 20000));
  child.Interrupt();
  EXPECT_EQ(child.Wait(), 0);
  EXPECT_EQ(SplitLines(child.Out()).back(), "Update Conf -> OK");
  EXPECT_EQ(Dev(6).memory.Writes().size(), 41u);
  EXPECT_EQ(child.Err(), "Ctrl-C: the running operation finishes first (Ctrl-C again stops at once)\n");
}

}  // namespace
}  // namespace v5::test
