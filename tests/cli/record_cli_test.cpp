// The service record as a technician and a script meet it: uploads with backups and their history,
// kept backups byte for byte, a package of another device refused, credentials from the options,
// and several programs appending at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "config/config_fixture.h"
#include "firmware/package.h"
#include "platform/files.h"
#include "platform/secrets.h"
#include "platform/shell_quote.h"
#include "sim/device.h"
#include "sim/tftp_server.h"
#include "support/cli_child.h"
#include "support/fake_window.h"
#include "support/lock_waiters.h"
#include "support/system_texts.h"
#include "support/temp_dir.h"

namespace v5::test {
namespace {

using json = nlohmann::json;

// Reads the record as JSON Lines, one parsed object per line in file order. A missing file gives
// an empty vector because the stream reads nothing; a line that is not JSON makes json::parse
// throw, so tests only call this where every line should be whole.
std::vector<json> RecordLines(const std::string& file) {
  std::vector<json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
  return out;
}

std::string Text(const std::string& path) {
  const auto b = ReadFile(path);
  return std::string(b.begin(), b.end());
}

// Builds the value of --ports from the four ports the simulated device listens on, in the form
// "cmd=…,probe=…,tftp=…,http=…".
std::string PortsOf(const sim::SimulatedDevice& d) {
  const sim::DevicePorts p = d.Ports();
  return "cmd=" + std::to_string(p.command) + ",probe=" + std::to_string(p.probe) +
         ",tftp=" + std::to_string(p.tftp) + ",http=" + std::to_string(p.http);
}

// A password no other text of a run holds.
const std::string kSecret = "Qz7#kP";

struct RecordTest : ::testing::Test {
  RecordTest() {
    devices = sim::StartDevices({"127.0.0.1"}, {{4096, "tech", kSecret}});
    // A known pattern in memory gives the backup a content the test can tell apart from a later
    // load with another pattern.
    Dev().memory.Load(PatternImage(4096, 3));
    password = dir.Write("pw", kSecret + "\n");
    config = dir.Write("plant.vnd", FirstModelFile());
  }
  sim::SimulatedDevice& Dev() { return *devices.front(); }
  // Every single-device run with the fixture's device, credentials and record folder; the caller's
  // arguments come last, so they carry the command and its options.
  CliResult Run(const std::string& args) {
    return Cli("--host 127.0.0.1 --ports " + PortsOf(Dev()) + " --user tech --password-file " +
               Quoted(password) + " --record-dir " + Quoted(record) + " " + args);
  }
  TempDir dir;
  std::vector<std::unique_ptr<sim::SimulatedDevice>> devices;
  // record is built from dir, which works only because dir is declared before it and members are
  // initialised in declaration order.
  std::string password, config, record = dir / "record";
};

TEST_F(RecordTest, TwoUploadsWithBackupsShowInTheHistoryAndTheirBackupsAreKeptByteForByte) {
  std::vector<std::vector<std::uint8_t>> written;
  for (int i = 0; i < 2; ++i) {
    // The second round loads other memory so that its backup differs from the first, which the
    // check after the loop relies on.
    if (i == 1) Dev().memory.Load(PatternImage(4096, 9));  // the first upload's result, say
    const CliResult r = Run("send-conf --backup " + Quoted(config));
    ASSERT_EQ(r.rc, 0) << r.out << r.err;
    // The backup is the configuration's name with "$$$" appended; it is read after each run
    // because the next run overwrites it.
    written.push_back(ReadFile(config + "$$$"));
  }
  const auto lines = RecordLines(record + "/service-record.jsonl");
  ASSERT_EQ(lines.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const json& l = lines[i];
    EXPECT_EQ(l["program"], "vandu5-cli");
    EXPECT_EQ(l["command"], "send-conf");
    EXPECT_EQ(l["address"], "127.0.0.1");
    EXPECT_EQ(l["user"], "tech");
    EXPECT_EQ(l["outcome"], "OK");
    EXPECT_EQ(l["ok"], true);
    EXPECT_EQ(l["reason"], "none");
    EXPECT_EQ(l["files"][0]["role"], "configuration");
    EXPECT_EQ(l["files"][0]["path"], config);
    EXPECT_EQ(l["files"][0]["size"], 4096);
    EXPECT_EQ(l["files"][0]["sha256"], Sha256Hex(ReadFile(config)));
    EXPECT_EQ(l["backup"]["path"], config + "$$$");
    EXPECT_EQ(l["backup"]["sha256"], Sha256Hex(written[i]));
    const std::string kept = l["backup"]["kept"];
    // rfind with position 0 only matches at the start, so this checks that the kept copy lies
    // under the record's backups folder for this address.
    EXPECT_EQ(kept.rfind(record + "/backups/127.0.0.1/", 0), 0u) << kept;
    // The kept copy still holds that round's bytes although the "$$$" file beside the
    // configuration has been overwritten since.
    EXPECT_EQ(ReadFile(kept), written[i]);
  }
  EXPECT_NE(written[0], written[1]);

  const CliResult h = Cli("--record-dir " + Quoted(record) + " history --host 127.0.0.1");
  EXPECT_EQ(h.rc, 0);
  std::istringstream rows(h.out);
  int count = 0;
  // Rows are matched to record lines by position: row 0 must name the kept backup of the first
  // record line, row 1 that of the second.
  for (std::string row; std::getline(rows, row); ++count) {
    EXPECT_NE(row.find("127.0.0.1  tech  send-conf  OK  -  plant.vnd  " +
                       ShellPath(std::string(lines[count]["backup"]["kept"]))),
              std::string::npos)
        << row;
  }
  EXPECT_EQ(count, 2) << h.out;
  // A filter for an address with no records prints nothing at all, not even a header.
  EXPECT_EQ(Cli("--record-dir " + Quoted(record) + " history --host 127.0.0.9").out, "");
  const CliResult b = Cli("--record-dir " + Quoted(record) + " history --backups");
  // --backups prints one line per kept backup, so two uploads give two lines.
  EXPECT_EQ(std::count(b.out.begin(), b.out.end(), '\n'), 2) << b.out;
  // --json hands the record back as it is stored, byte for byte.
  EXPECT_EQ(Cli("--record-dir " + Quoted(record) + " history --json").out,
            Text(record + "/service-record.jsonl"));

  // The password is nowhere: not in the record, the kept backups' names, the report.
  const std::string report = dir / "run.jsonl";
  // A third upload, run over --hosts so that it also writes a report, in which the password can
  // then be searched for.
  Cli("--hosts 127.0.0.1 --ports " + PortsOf(Dev()) + " --user tech --password-file " + Quoted(password) +
      " --record-dir " + Quoted(record) + " --report " + Quoted(report) + " send-conf --backup " +
      Quoted(config));
  EXPECT_EQ(Text(record + "/service-record.jsonl").find(kSecret), std::string::npos);
  EXPECT_EQ(Text(report).find(kSecret), std::string::npos);
  EXPECT_EQ(b.out.find(kSecret), std::string::npos);
  // The run over several devices appended its own line to the same record, making three.
  EXPECT_EQ(RecordLines(record + "/service-record.jsonl").size(), 3u);
}

// Folders of kept backups named by this version and by earlier ones, which kept every byte of a
// name beyond ASCII as its own "_": history --host finds both, and no other device's.
TEST(RecordHistory, BackupsOfAHostAreFoundUnderThisAndEarlierFolderNames) {
  TempDir dir;
  const std::string record = dir / "record";
  // Three backup folders: two whose names a non-ASCII host could be stored under, and one of an
  // unrelated address that must not match.
  std::filesystem::create_directories(FsPath(record + "/backups/_.lan"));
  std::filesystem::create_directories(FsPath(record + "/backups/__.lan"));
  std::filesystem::create_directories(FsPath(record + "/backups/192.0.2.10"));
  dir.Write("record/backups/_.lan/20240502T080910Z-new.vnd$$$", "new");
  dir.Write("record/backups/__.lan/20240501T080910Z-old.vnd$$$", "old!");
  dir.Write("record/backups/192.0.2.10/20240503T080910Z-other.vnd$$$", "other");
  // Started with its words as they are (not through the system's shell, which on Windows reads a
  // command line in the ANSI code page, where this address is not one character).
  TempDir io;
  // Child passes each argument as given, so the bytes of the host name reach the program
  // unchanged.
  Child child({"--record-dir", record, "history", "--backups", "--host", "\xC5\xBE.lan", "--json"}, io);
  ASSERT_TRUE(child.Started());
  CliResult h;
  h.rc = child.Wait();
  h.out = child.Out();
  h.err = child.Err();
  EXPECT_EQ(h.rc, 0) << h.err;
  std::vector<json> rows;
  std::istringstream lines(h.out);
  for (std::string line; std::getline(lines, line);) rows.push_back(json::parse(line));
  // Only the two folders of the non-ASCII host are listed; the sizes 3 and 4 tell which file each
  // row stands for.
  ASSERT_EQ(rows.size(), 2u) << h.out;
  EXPECT_EQ(rows[0]["address"], "_.lan");
  EXPECT_EQ(rows[0]["size"], 3);
  EXPECT_EQ(rows[1]["address"], "__.lan");
  EXPECT_EQ(rows[1]["size"], 4);
}

// A configuration named with the system's own separators keeps only its last part in the kept name.
TEST_F(RecordTest, AKeptBackupIsNamedAfterTheFilesLastPartOnly) {
  std::string path = config;
  // On Windows the configuration is named with backslashes, so the last part has to be split off
  // at the system's own separator.
  if (kWindowsPaths) std::replace(path.begin(), path.end(), '/', '\\');
  const CliResult r = Run("send-conf --backup " + Quoted(path));
  ASSERT_EQ(r.rc, 0) << r.err;
  const auto lines = RecordLines(record + "/service-record.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  const std::string kept = lines[0]["backup"]["kept"];
  const std::size_t folder = kept.find("/backups/127.0.0.1/");
  ASSERT_NE(folder, std::string::npos) << kept;
  const std::string name = kept.substr(folder + 19);  // YYYYMMDDTHHMMSSZ-plant.vnd$$$
  // A 16-character timestamp plus "-plant.vnd$$$" (13 characters) makes 29; a kept name that
  // carried any folder of the path would be longer.
  EXPECT_EQ(name.size(), 29u) << kept;
  EXPECT_EQ(name.substr(16), "-plant.vnd$$$") << kept;
}

TEST_F(RecordTest, BrokenLinesAreSkippedWithOneWarning) {
  ASSERT_EQ(Run("send-conf " + Quoted(config)).rc, 0);
  { std::ofstream(record + "/service-record.jsonl", std::ios::app) << "{broken\n[1,2]\n"; }
  // A failed run is recorded too, so the record ends with a good line after the broken ones.
  ASSERT_EQ(Run("send-conf " + Quoted(dir / "missing.vnd")).rc, 1);
  const CliResult h = Cli("--record-dir " + Quoted(record) + " history");
  EXPECT_EQ(h.rc, 0);
  EXPECT_EQ(std::count(h.out.begin(), h.out.end(), '\n'), 2) << h.out;
  EXPECT_NE(h.out.find("CHYBA  file-missing  missing.vnd"), std::string::npos) << h.out;
  // Both bad lines are counted in a single warning, which must be all of stderr.
  EXPECT_EQ(h.err.rfind("warning: 2 broken or foreign lines skipped in ", 0), 0u) << h.err;
  EXPECT_EQ(std::count(h.err.begin(), h.err.end(), '\n'), 1);
}

TEST_F(RecordTest, ARecordThatCannotBeWrittenChangesNothingButOneMessage) {
  // A plain file where the record folder should be, so the folder cannot be created.
  dir.Write("taken", "a file where the folder belongs");
  const CliResult r =
      Cli("--host 127.0.0.1 --ports " + PortsOf(Dev()) + " --user tech --password-file " + Quoted(password) +
          " --record-dir " + Quoted(dir / "taken") + " send-conf --backup " + Quoted(config));
  // The upload itself still succeeds: only the record is lost, and the only sign of that is one
  // message line.
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.err.rfind("message: Cannot write the service record: ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST_F(RecordTest, AFailedRunEndsWithItsReasonAndIsRecorded) {
  // Memory that differs from the configuration, so that verify-conf finds differences.
  Dev().memory.Load(PatternImage(4096, 5));  // not the file: verify-conf finds differences
  const struct {
    std::string args, password;
    const char* reason;
  } rows[] = {
      {"send-conf " + Quoted(dir / "none.vnd"), kSecret, "file-missing"},
      {"send-conf " + Quoted(config), "nope", "login-refused"},
      {"verify-conf " + Quoted(config), kSecret, "verify-differs"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.reason);
    // The password file is rewritten for each row; "nope" makes the device refuse the login.
    dir.Write("pw", row.password + "\n");
    const CliResult r = Run(row.args);
    EXPECT_EQ(r.rc, 1);
    ASSERT_NE(r.err.rfind("failed: "), std::string::npos) << r.err;
    // The last "failed: " must be the end of stderr and carry exactly the row's reason.
    EXPECT_EQ(r.err.substr(r.err.rfind("failed: ")), std::string("failed: ") + row.reason + "\n") << r.err;
    // The same reason is stored in the record line this run appended.
    EXPECT_EQ(RecordLines(record + "/service-record.jsonl").back()["reason"], row.reason);
  }
}

// Each file a run names is recorded with its size and hash, whether the upload read it whole, held
// it whole, or never began (the device refused the login first); over several devices as well.
TEST_F(RecordTest, EachFileIsRecordedWithTheSizeAndHashOfItsBytes) {
  std::vector<std::uint8_t> image(300000);
  // A pattern that does not repeat every 256 bytes; at i = 1024, for example, 7168 + 1 = 7169 is
  // stored as 7169 mod 256 = 1.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + (i >> 10));
  const std::string firmware = dir.Write("plant_FW12.bin", BuildFirmwarePackage("1.2", 45000, image));
  // The firmware package has already been written, so starting the same bytes with "MPFS" only
  // makes the web image.
  std::copy_n("MPFS", 4, image.begin());
  const std::string web = dir.Write("web.bin", image);
  const struct {
    const char* what;
    std::string args, password;
    std::vector<std::string> files;
  } rows[] = {
      {"firmware sent", "send-fw " + Quoted(firmware), kSecret, {firmware}},
      {"firmware refused", "send-fw " + Quoted(firmware), "nope", {firmware}},
      {"web image sent", "send-mpfs " + Quoted(web), kSecret, {web}},
      {"web image never begun", "send-mpfs " + Quoted(web), "nope", {web}},
      {"all three",
       "send-all --fw " + Quoted(firmware) + " --conf " + Quoted(config) + " --mpfs " + Quoted(web),
       kSecret,
       {firmware, config, web}},
      {"all three over a fleet",
       "--hosts 127.0.0.1 send-all --fw " + Quoted(firmware) + " --conf " + Quoted(config) + " --mpfs " +
           Quoted(web),
       kSecret,
       {firmware, config, web}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    dir.Write("pw", row.password + "\n");
    std::string args = row.args;
    // Rows that begin with --hosts are run without the fixture's --host, because Run would add
    // one.
    const CliResult r = args.rfind("--hosts", 0) == 0
                            ? Cli("--ports " + PortsOf(Dev()) + " --user tech --password-file " +
                                  Quoted(password) + " --record-dir " + Quoted(record) + " " + args)
                            : Run(args);
    EXPECT_EQ(r.rc, row.password == kSecret ? 0 : 1) << r.err;
    const json line = RecordLines(record + "/service-record.jsonl").back();
    // The record lists one entry per file named, in the order firmware, configuration, web image,
    // whether or not the upload began.
    ASSERT_EQ(line["files"].size(), row.files.size()) << line.dump();
    for (std::size_t i = 0; i < row.files.size(); ++i) {
      const std::vector<std::uint8_t> bytes = ReadFile(row.files[i]);
      EXPECT_EQ(line["files"][i]["path"], row.files[i]);
      EXPECT_EQ(line["files"][i]["size"], bytes.size()) << row.files[i];
      EXPECT_EQ(line["files"][i]["sha256"], Sha256Hex(bytes)) << row.files[i];
    }
  }
}

// A package tagged for another model: refused without --force (nothing reaches the device), sent
// with it; in a run over several devices refused once, before any device.
TEST(SafeDefaults, AnotherModelsPackageIsSentOnlyWithForce) {
  TempDir dir;
  sim::TftpServerOptions o;
  o.user = "tech";
  o.password = "tajne";
  // Only a TFTP server is started: a firmware upload needs no other port, and its request count
  // shows whether anything was sent.
  sim::TftpServer server(o);
  std::vector<std::uint8_t> package = BuildFirmwarePackage("1.2", 45000, std::vector<std::uint8_t>(700, 9));
  // Overwrites the six bytes after the first with another name, so the package is tagged for
  // another model.
  std::copy_n("Other5", 6, package.begin() + 1);
  const std::string file = dir.Write("other.bin", package);
  const std::string base = "--host 127.0.0.1 --ports tftp=" + std::to_string(server.Port()) +
                           " --user tech --password-file " + Quoted(dir.Write("pw", "tajne")) +
                           " --record-dir " + Quoted(dir / "rec") + " ";
  CliResult r = Cli(base + "send-fw " + Quoted(file));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "message: Toto není FW pro Vandu5\nfailed: file-invalid\n");
  // The refusal comes before any request reaches the server.
  EXPECT_EQ(server.Requests(), 0);

  r = Cli(base + "send-fw --force " + Quoted(file));
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  EXPECT_EQ(server.Requests(), 1);

  // send-all with the same package is refused as well, although the configuration and the web
  // image are acceptable.
  r = Cli(base + "send-all --fw " + Quoted(file) + " --conf " + Quoted(dir.Write("p.vnd", FirstModelFile())) +
          " --mpfs " + Quoted(dir.Write("w.bin", "MPFS\x02\x01")));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "message: Toto není FW pro Vandu5\nfailed: file-invalid\n");
  EXPECT_EQ(server.Requests(), 1);

  // Two addresses, neither of which is started: the package is judged once, before the run over
  // the devices begins.
  r = Cli("--hosts 127.0.0.1,127.0.0.2 --ports tftp=" + std::to_string(server.Port()) +
          " --user tech --password-file " + Quoted(dir / "pw") + " --record-dir " + Quoted(dir / "rec") +
          " send-fw " + Quoted(file));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("message: Toto není FW pro Vandu5\n", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("0 OK, 0 CHYBA, 2 not started, 0 interrupted\n"), std::string::npos) << r.err;
  EXPECT_EQ(server.Requests(), 1);
}

// While another program holds the record's lock, a fleet of eight and a window command wait for it;
// once it is free, every line arrives whole.
TEST(RecordLock, EightDevicesAndAWindowCommandQueueBehindAHeldLock) {
  TempDir dir;
  std::vector<std::string> addresses;
  std::vector<sim::DeviceSetup> setups;
  for (int i = 2; i <= 10; ++i) {
    addresses.push_back("127.0.0." + std::to_string(i));
    setups.push_back({4096, "tech", "tajne"});
  }
  auto devices = sim::StartDevices(addresses, setups);
  addresses.pop_back();  // 127.0.0.10 is the window's
  const std::string record = dir / "rec", config = dir.Write("plant.vnd", FirstModelFile());
  std::filesystem::create_directory(record);
  const std::string file = record + "/service-record.jsonl";
  // The lock is held through an optional so that the test can release it at a chosen moment with
  // reset.
  std::optional<FileLock> held(std::in_place, file);
  ASSERT_TRUE(held->Held());

  std::string hosts;
  for (const auto& a : addresses) hosts += (hosts.empty() ? "" : ",") + a;
  CliResult fleet{};
  // The CLI blocks on the lock, so it runs on its own thread while the test watches the waiters.
  std::thread cli([&] {
    // --jobs 8 lets all eight devices of the fleet run at once, so each of them waits on the lock
    // at the same time.
    fleet = Cli("--hosts " + hosts + " --jobs 8 --ports " + PortsOf(*devices.front()) +
                " --user tech --password-file " + Quoted(dir.Write("pw", "tajne")) + " --record-dir " +
                Quoted(record) + " send-conf --backup " + Quoted(config));
  });
  // The window is set up for a configuration upload with the same record folder and credentials,
  // against 127.0.0.10.
  FakeWindow window;
  window.form.SetRecordFolder(record);
  window.w.chcf.SetChecked(true);
  window.w.cfname.SetText(config);
  window.s().op.UserName = "tech";
  window.s().op.Password = "tajne";
  DeviceEndpoints e;
  const sim::DevicePorts p = devices.front()->Ports();
  e.command = p.command;
  e.probe = p.probe;
  window.UseDevice("127.0.0.10", e);
  // The window's command runs on a thread of its own, since it too blocks on the held lock.
  std::thread gui([&] { window.form.RunCommand([&] { window.form.LMDButton4Click(); }); });

  // Nine waiters: the fleet's eight devices and the window.
  // Bounded, so that a fleet run that ended early fails the test instead of holding it forever.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (LockWaiters(file) < 9 && std::chrono::steady_clock::now() < giveUp)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(LockWaiters(file), 9);
  // Nothing reached the record while the lock was held.
  EXPECT_EQ(Text(file), "");
  held.reset();
  cli.join();
  gui.join();
  EXPECT_EQ(fleet.rc, 0) << fleet.err;
  const auto lines = RecordLines(file);
  // Eight lines from the fleet and one from the window, all of them parsing as JSON.
  ASSERT_EQ(lines.size(), 9u);
  int fromWindow = 0;
  for (const json& l : lines) {
    EXPECT_EQ(l["ok"], true) << l;
    // The window's line is the one whose program is "vandu5", not "vandu5-cli".
    fromWindow += l["program"] == "vandu5";
  }
  EXPECT_EQ(fromWindow, 1);
  const std::string text = Text(file);
  // The file ends with a newline, so its last line is complete.
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace v5::test
