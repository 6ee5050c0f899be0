// history over records written by hand: the order of lines out of order, lines this program wrote
// printed byte for byte and foreign ones as JSON readers take them, lines nested too deep or too long
// skipped, the calendar of --since, a record that cannot be read, and the kept backups' order.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "app/service_record.h"
#include "platform/files.h"
#include "platform/shell_quote.h"
#include "support/temp_dir.h"

namespace v5::test {
namespace {

// A line as the program writes it: a configuration upload to `address`, `minute` minutes into a day.
std::string WrittenLine(int minute, const std::string& address, bool ok = true) {
  // Every field but the start minute, the address and the outcome is fixed, so lines written by
  // this helper differ only where the order and filter tests look. The file name holds a quote and
  // a non-ASCII letter, and the log holds a tab and a control byte, so the byte-for-byte
  // comparisons also cover how RecordLine escapes them.
  RecordEntry e;
  e.start = std::chrono::sys_days{std::chrono::year{2025} / 3 / 1} + std::chrono::minutes{minute};
  e.end = e.start + std::chrono::seconds{4};
  e.program = "vandu5-cli";
  e.version = "2.0.0";
  e.user = "tech";
  e.address = address;
  e.command = "send-conf";
  e.files = {{"configuration", "/work/plant \"α\".vnd", 4096, std::string(64, 'a'), std::nullopt}};
  e.outcome = ok ? DeviceOutcome::Ok : DeviceOutcome::Failed;
  e.reason = ok ? Reason::None : Reason::LoginRefused;
  e.log = {"Update Conf -> OK", "tab\there, control \x01 and é"};
  return RecordLine(e);
}

// Each test gets its own TempDir. Record rewrites the whole service-record.jsonl on every call, so
// each row of a loop sees only its own lines.
struct HistoryTest : ::testing::Test {
  void Record(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    dir.Write("record/service-record.jsonl", text);
  }
  CliResult History(const std::string& args = "") {
    return Cli("--record-dir " + Quoted(dir / "record") + " history " + args);
  }
  // The address column of each row.
  static std::vector<std::string> Addresses(const std::string& out) {
    // Takes the first three whitespace-separated words of a row as date, time and address and
    // drops the rest. Reading stops at the first row that lacks three words.
    std::vector<std::string> got;
    std::istringstream rows(out);
    for (std::string date, time, address, rest; rows >> date >> time >> address && std::getline(rows, rest);)
      got.push_back(address);
    return got;
  }
  // dir is constructed before this body runs, so the record folder is made inside it.
  HistoryTest() { MakeFolder(dir / "record"); }
  TempDir dir;
};

// Rows are sorted by minute, and lines of the same minute keep their place in the record. In "out
// of order" the minutes 30, 10, 20, 10, 50, 40 give b, d, c, a, f, e: b and d share minute 10, and
// b comes first because it is earlier in the record.
TEST_F(HistoryTest, LinesComeOldestFirstAndThoseOfOneMomentInTheRecordsOrder) {
  const struct {
    const char* what;
    std::vector<std::pair<int, std::string>> lines;  // minute, address: in the record's order
    std::string host;
    std::vector<std::string> shown;
  } rows[] = {
      {"in order", {{1, "a"}, {2, "b"}, {2, "c"}, {7, "d"}}, "", {"a", "b", "c", "d"}},
      {"out of order",
       {{30, "a"}, {10, "b"}, {20, "c"}, {10, "d"}, {50, "e"}, {40, "f"}},
       "",
       {"b", "d", "c", "a", "f", "e"}},
      {"the last one older", {{10, "a"}, {20, "b"}, {30, "c"}, {5, "d"}}, "", {"d", "a", "b", "c"}},
      {"one moment out of order", {{10, "a"}, {20, "b"}, {10, "c"}, {20, "d"}}, "", {"a", "c", "b", "d"}},
      {"one device's", {{30, "x"}, {10, "y"}, {20, "x"}, {5, "y"}, {25, "x"}}, "x", {"x", "x", "x"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> lines;
    std::vector<std::pair<int, std::string>> shown;  // minute, line: those of the device asked for
    for (const auto& [minute, address] : row.lines) {
      lines.push_back(WrittenLine(minute, address == "x" ? "192.0.2.9" : address));
      if (row.host.empty() || address == row.host) shown.emplace_back(minute, lines.back());
    }
    Record(lines);
    const std::string host = row.host.empty() ? "" : "--host 192.0.2.9";
    const CliResult table = History(host);
    EXPECT_EQ(table.rc, 0) << table.err;
    std::vector<std::string> expected;
    for (const auto& a : row.shown) expected.push_back(a == "x" ? "192.0.2.9" : a);
    EXPECT_EQ(Addresses(table.out), expected) << table.out;

    // As stored, in the same order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // stable_sort keeps the record's order among equal minutes, so this expected text follows the
    // same order as the table.
    std::string json;
    for (const auto& l : shown) json += l.second + "\n";
    const CliResult asJson = History(host + " --json");
    // --json must reproduce the program's own lines exactly, escapes included.
    EXPECT_EQ(asJson.out, json);
    EXPECT_EQ(asJson.err, "");
  }
}

TEST_F(HistoryTest, ARowShowsUserCommandOutcomeReasonFilesAndTheKeptBackupAsAShellWord) {
  // The "$$$" in the kept path would be expanded by a shell, so the row must print it through
  // ShellPath.
  const std::string kept = dir.path() + "/record/backups/192.0.2.9/20250301T000100Z-plant.vnd$$$";
  std::string withKept = WrittenLine(1, "192.0.2.9");
  // The 13 characters are "backup":null. If the written line lacked them, find would return npos
  // and replace would throw, which fails the test.
  withKept.replace(withKept.find("\"backup\":null"), 13,
                   "\"backup\":{\"path\":\"/w/plant.vnd$$$\",\"sha256\":\"00\",\"kept\":\"" + kept + "\"}");
  Record({withKept, WrittenLine(2, "192.0.2.9", false)});
  const CliResult h = History();
  EXPECT_EQ(h.rc, 0) << h.err;
  std::istringstream rows(h.out);
  std::string first, second;
  std::getline(rows, first);
  std::getline(rows, second);
  // The spacing checks that the reason column is padded to the width of "login-refused". A "-"
  // therefore lines up with it, and the files column starts at the same place in both rows.
  EXPECT_NE(
      first.find("  192.0.2.9  tech  send-conf  OK     -              plant \"α\".vnd  " + ShellPath(kept)),
      std::string::npos)
      << first;
  EXPECT_NE(second.find("  192.0.2.9  tech  send-conf  CHYBA  login-refused  plant \"α\".vnd  -"),
            std::string::npos)
      << second;
}

// A line whose first key holds `depth` - 1 arrays inside each other: `depth` levels in all.
std::string Nested(std::size_t depth) {
  // The outer object plus depth - 1 arrays make depth levels. Nested(16) puts 15 '[' and 15 ']'
  // before the fields of the written line, whose opening brace is dropped.
  const std::string line = WrittenLine(3, "192.0.2.7");
  return "{\"x\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "," + line.substr(1);
}

TEST_F(HistoryTest, JsonPrintsWrittenLinesAsStoredAndForeignOnesAsJsonReadersTakeThem) {
  const std::string written = WrittenLine(1, "192.0.2.1");
  const std::string spaced = "{ \"z\" : 1, " + WrittenLine(2, "192.0.2.2").substr(1);
  std::string compact = spaced;
  compact.replace(0, 11, "{\"z\":1,");
  const struct {
    const char* what;
    std::string line, printed;  // printed: nothing when skipped
  } rows[] = {
      {"written by the program", written, written},
      {"a byte order mark", "\xEF\xBB\xBF" + written, written},
      {"blanks, and a key of its own first", spaced, compact},
      {"sixteen levels", Nested(16), Nested(16)},
      {"seventeen levels", Nested(17), ""},
      {"200,000 levels", std::string(200000, '[') + std::string(200000, ']'), ""},
      {"200,000 levels, never closed", std::string(200000, '{'), ""},
      {"longer than any line the program writes",
       "{\"pad\":\"" + std::string(kRecordLineLimit, 'p') + "\"," + written.substr(1), ""},
      {"not an object", "[1,2]", ""},
  };
  // Each row is followed by a valid line. That line must still print whether the row is kept or
  // skipped, and stderr must carry a warning exactly when the row is skipped. A byte order mark is
  // dropped; 16 levels pass, while 17 levels, over-long lines and non-objects are skipped.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string last = WrittenLine(9, "192.0.2.3");
    Record({row.line, last});
    const CliResult h = History("--json");
    EXPECT_EQ(h.rc, 0);
    EXPECT_EQ(h.out, (row.printed.empty() ? "" : row.printed + "\n") + last + "\n");
    EXPECT_EQ(h.err.empty(), !row.printed.empty()) << h.err;
    if (row.printed.empty()) {
      EXPECT_EQ(h.err.rfind("warning: 1 broken or foreign line skipped in ", 0), 0u) << h.err;
    }
  }
}

// 2000 is a leap year because it divides by 400, and 1900 is not. Month lengths are checked (April
// and June have 30 days). Fields need two-digit months and days joined by dashes, so 2025-1-01 and
// 20250101 fail with status 2.
TEST_F(HistoryTest, SinceTakesOnlyDaysOfTheCalendar) {
  Record({WrittenLine(1, "192.0.2.1")});
  const struct {
    const char* date;
    int rc;
  } rows[] = {
      {"2024-02-29", 0}, {"2000-02-29", 0}, {"2025-12-31", 0}, {"2025-04-30", 0}, {"2025-01-01", 0},
      {"2024-13-45", 2}, {"2023-02-29", 2}, {"1900-02-29", 2}, {"2025-04-31", 2}, {"2025-00-10", 2},
      {"2025-01-00", 2}, {"2025-1-01", 2},  {"2025-01-32", 2}, {"20250101", 2},   {"2025-06-31", 2},
  };
  for (const auto& row : rows) {
    const CliResult h = History(std::string("--since ") + row.date);
    EXPECT_EQ(h.rc, row.rc) << row.date << ": " << h.err;
    if (row.rc == 2) {
      EXPECT_EQ(h.err.rfind("usage: --since: expected YYYY-MM-DD, got ", 0), 0u) << h.err;
    }
  }
}

TEST_F(HistoryTest, ARecordThatCannotBeReadIsSaidAndEndsWithOne) {
  // A record file that does not exist yet is not an error.
  EXPECT_EQ(History().rc, 0) << "no record yet: nothing to show";
  // A folder at the record's path makes reading fail with "Is a directory". Both the table and
  // --json then print nothing on stdout and end with 1.
  MakeFolder(dir / "record/service-record.jsonl");
  for (const char* args : {"", "--json"}) {
    const CliResult h = History(args);
    EXPECT_EQ(h.rc, 1);
    EXPECT_EQ(h.out, "");
    EXPECT_EQ(h.err, "message: Cannot read the service record " + dir.path() +
                         "/record/service-record.jsonl: Is a directory\n");
  }
}

TEST_F(HistoryTest, KeptBackupsComeNewestFirstAlsoWithinOneSecond) {
  const std::string folder = dir / "record/backups/192.0.2.4/";
  MakeFolders(folder);
  // Within one second the number after the time is compared as a number, higher first: 10 before 3
  // before 2, and a name with no number last. An earlier second follows all of them.
  for (const char* name :
       {"20250301T081500Z-plant.vnd$$$", "20250301T081500Z-2-plant.vnd$$$", "20250301T081459Z-2-plant.vnd$$$",
        "20250301T081500Z-10-plant.vnd$$$", "20250301T081500Z-3-2-x.vnd$$$"})
    dir.Write(std::string("record/backups/192.0.2.4/") + name, "x");
  const CliResult h = History("--backups");
  EXPECT_EQ(h.rc, 0) << h.err;
  std::vector<std::string> paths;
  std::istringstream rows(h.out);
  // Each row ends with two spaces followed by the path, which is printed as a shell word.
  for (std::string row; std::getline(rows, row);) paths.push_back(row.substr(row.rfind("  ") + 2));
  std::vector<std::string> expected;
  for (const char* name : {"20250301T081500Z-10-plant.vnd$$$", "20250301T081500Z-3-2-x.vnd$$$",
                           "20250301T081500Z-2-plant.vnd$$$", "20250301T081500Z-plant.vnd$$$",
                           "20250301T081459Z-2-plant.vnd$$$"})
    expected.push_back(ShellPath(folder + name));
  EXPECT_EQ(paths, expected) << h.out;
}

}  // namespace
}  // namespace v5::test
