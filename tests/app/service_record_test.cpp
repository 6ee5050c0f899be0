// The service record's lines, paths and folder: the keys in their order, the cap that cuts log
// lines first, addresses that never leave the backup folder, copies that never replace another.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/recorded_run.h"
#include "app/service_record.h"
#include "platform/files.h"
#include "support/system_texts.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using namespace std::chrono;

RecordEntry Entry() {
  RecordEntry e;
  e.start = ReportClock::time_point(milliseconds(1714550950123));
  e.end = ReportClock::time_point(milliseconds(1714550951000));
  e.program = "vandu5-cli";
  e.version = "2.0.0";
  e.user = "tech";
  e.address = "192.0.2.10";
  e.command = "send-conf";
  e.files = {{"configuration", "/w/plant.vnd", 4096, "ab", std::nullopt},
             {"firmware", "/w/fw.bin", std::nullopt, std::nullopt, std::nullopt}};
  e.backup = WrittenBackup{"/w/plant.vnd$$$", "cd", "/s/backups/192.0.2.10/20240501T080910Z-plant.vnd$$$"};
  e.outcome = DeviceOutcome::Failed;
  e.reason = Reason::DeviceRefused;
  e.log = {"Update Conf ->", "Chyba"};
  return e;
}

TEST(RecordLines, ExactlyTheKeysInTheirOrder) {
  EXPECT_EQ(
      RecordLine(Entry()),
      R"({"start":"2024-05-01T08:09:10.123Z","end":"2024-05-01T08:09:11.000Z","program":"vandu5-cli",)"
      R"("version":"2.0.0","user":"tech","address":"192.0.2.10","command":"send-conf","files":[)"
      R"({"role":"configuration","path":"/w/plant.vnd","size":4096,"sha256":"ab"},)"
      R"({"role":"firmware","path":"/w/fw.bin","size":null,"sha256":null,"version":null}],)"
      R"("backup":{"path":"/w/plant.vnd$$$","sha256":"cd","kept":"/s/backups/192.0.2.10/20240501T080910Z-plant.vnd$$$"},)"
      R"("outcome":"CHYBA","ok":false,"reason":"device-refused","log":["Update Conf ->","Chyba"]})");
}

TEST(RecordLines, AnOverlongLogIsCutToTheLimitAndSaysSo) {
  RecordEntry e = Entry();
  e.log.assign(3000, std::string(500, 'x'));
  const std::string line = RecordLine(e);
  EXPECT_LT(line.size(), kRecordLineLimit);
  const auto j = nlohmann::json::parse(line);
  const auto& log = j["log"];
  ASSERT_GT(log.size(), 1000u);
  EXPECT_EQ(log.back(), "[" + std::to_string(3001 - log.size()) + " log lines cut]");
  EXPECT_EQ(j["address"], "192.0.2.10");  // everything else whole
}

// The folder of an address's kept backups as this version names it, then as earlier versions did,
// so that history still finds what they kept.
TEST(RecordPaths, KeptBackupFoldersOfThisAndEarlierVersions) {
  const std::pair<const char*, std::vector<std::string>> rows[] = {
      {"198.51.100.5", {"198.51.100.5"}},
      {"plc-7.example", {"plc-7.example"}},
      {"../../etc", {".._.._etc"}},
      {"..", {"__"}},
      {".", {"_"}},
      {"a/b\\c d\n", {"a_b_c_d_"}},
      {"", {"_"}},
      {"ž", {"_", "__"}},
      {"CON", {"_CON", "CON"}},
      {"nul.lan", {"_nul.lan", "nul.lan"}},
      {"host.", {"host_", "host."}},
  };
  for (const auto& [address, names] : rows) EXPECT_EQ(KeptBackupFolderNames(address), names) << address;
}

// A kept backup's name is the last part of the name given, in the address's folder: a folder part
// (on Windows also after "\" or a drive's ":") cannot lead anywhere else.
TEST(RecordBackups, KeptUnderTheLastPartOfTheNameInsideTheAddressFolder) {
  test::TempDir dir;
  const ServiceRecord record(dir / "record");
  const auto when = ReportClock::time_point(seconds(1714550950));
  struct Case {
    const char* address;
    const char* name;
    const char* kept;  // under backups/
    const char* windowsKept;
  } cases[] = {
      {"192.0.2.10", "/w/plant.vnd$$$", "192.0.2.10/20240501T080910Z-plant.vnd$$$", nullptr},
      {"192.0.2.10", "../../../../x.vnd$$$", "192.0.2.10/20240501T080910Z-x.vnd$$$", nullptr},
      {"CON", "a.vnd$$$", "_CON/20240501T080910Z-a.vnd$$$", nullptr},
      {"host.", "a.vnd$$$", "host_/20240501T080910Z-a.vnd$$$", nullptr},
      {"192.0.2.11", "sub\\..\\..\\..\\..\\y.vnd$$$",
       "192.0.2.11/20240501T080910Z-sub\\..\\..\\..\\..\\y.vnd$$$", "192.0.2.11/20240501T080910Z-y.vnd$$$"},
      {"192.0.2.12", "C:z.vnd$$$", "192.0.2.12/20240501T080910Z-C:z.vnd$$$",
       "192.0.2.12/20240501T080910Z-z.vnd$$$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string kept =
        record.folder() + "/backups/" + (test::kWindowsPaths && c.windowsKept ? c.windowsKept : c.kept);
    EXPECT_EQ(record.KeepBackup(c.address, when, c.name, {7}), kept);
    EXPECT_EQ(ReadWholeFile(kept), (Bytes{7}));
  }
  // Nothing landed anywhere else.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(FsPath(dir.path())))
    if (e.is_regular_file()) ++files;
  EXPECT_EQ(files, std::size(cases));
  for (const char* name : {"", ".", "..", "w/..", "w/"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(record.KeepBackup("192.0.2.10", when, name, {7}), std::runtime_error);
  }
}

TEST(RecordUsers, ServiceInExpertModeOrForTheServiceCredential) {
  EXPECT_EQ(RecordUser("tech", false, std::string("#")), "tech");
  EXPECT_EQ(RecordUser("#", false, std::string("#")), "service");
  EXPECT_EQ(RecordUser("tech", true, std::nullopt), "service");
  EXPECT_EQ(RecordUser("", false, std::nullopt), std::nullopt);
}

// Kept backups of files named beyond ASCII: each copy under its own name, read back whole, listed,
// and in a record folder whose own name is not ASCII either.
TEST(RecordBackups, NamesInCzechCyrillicAndEmojiAreKeptAsTheyAre) {
  test::TempDir dir;
  const ServiceRecord record(dir / "stav 📁 záznamů");
  const auto when = ReportClock::time_point(seconds(1714550950));
  for (const std::string name : {"Příliš žluťoučký kůň.vnd$$$", "Съешь же ещё.vnd$$$", "zařízení 📟.vnd$$$"}) {
    SCOPED_TRACE(name);
    const std::string first = record.KeepBackup("192.0.2.10", when, name, {1, 2});
    const std::string second = record.KeepBackup("192.0.2.10", when, name, {3});
    const std::string folder = record.folder() + "/backups/192.0.2.10/";
    EXPECT_EQ(first, folder + "20240501T080910Z-" + name);
    EXPECT_EQ(second, folder + "20240501T080910Z-2-" + name);
    EXPECT_EQ(ReadWholeFile(first), (Bytes{1, 2}));
    EXPECT_EQ(ReadWholeFile(second), (Bytes{3}));
    const std::vector<std::string> names = ListFileNames(folder);
    EXPECT_EQ(std::count(names.begin(), names.end(), "20240501T080910Z-" + name), 1);
  }
  EXPECT_EQ(ListFileNames(record.folder() + "/backups/192.0.2.10").size(), 6u);
}

// Cron and some service managers start programs without HOME: the record then goes where the
// settings folder goes, under the account's home.
TEST(RecordFolders, TheEnvironmentThenTheAccountsHome) {
  const struct {
    const char *state, *home, *account;
    std::optional<std::string> folder;
  } rows[] = {
      {"/s", "/home/tech", "/home/tech", "/s/vandu5"},
      {"relative", "/home/tech", "/home/acct", "/home/tech/.local/state/vandu5"},
      {"", "/home/tech", "/home/acct", "/home/tech/.local/state/vandu5"},
      {"", "", "/home/acct", "/home/acct/.local/state/vandu5"},
      {"", "relative", "/home/acct", "/home/acct/.local/state/vandu5"},
      {"", "", "", std::nullopt},
      {"", "", "relative", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.state) + "|" + r.home + "|" + r.account);
    EXPECT_EQ(RecordFolderFor(r.state, UserEnvironment{"", r.home, r.account}), r.folder);
  }
}

// No folder at all: the runs are not recorded, and the first one says so, once.
TEST(RecordFolders, NoFolderIsSaidOnce) {
  std::vector<std::string> said;
  RecordSink sink(std::string(), "vandu5-cli", [&said](const std::string& text) { said.push_back(text); });
  EXPECT_TRUE(sink.Active());
  sink.Write(Entry());
  EXPECT_EQ(sink.Keep("192.0.2.10", ReportClock::now(), "plant.vnd$$$", {1}), std::nullopt);
  sink.Write(Entry());
  EXPECT_EQ(said, std::vector<std::string>{"Cannot write the service record: no record folder"});
  RecordSink none(std::nullopt, "vandu5-cli", [&said](const std::string& text) { said.push_back(text); });
  EXPECT_FALSE(none.Active());
  none.Write(Entry());
  EXPECT_EQ(said.size(), 1u) << "--no-record says nothing";
}

}  // namespace
}  // namespace v5
