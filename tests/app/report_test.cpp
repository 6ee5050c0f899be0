// The run report: one JSON object per device with exactly its keys, UTC moments, file hashes, and
// a file that is either the whole new report or the old one.
#include "app/report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using namespace std::chrono;

// A moment in milliseconds since the Unix epoch, so At(0) is 1970-01-01 00:00 UTC.
ReportClock::time_point At(std::int64_t ms) {
  return ReportClock::time_point(milliseconds(ms));
}

TEST(ReportMoments, UtcWithMilliseconds) {
  EXPECT_EQ(IsoUtc(At(0)), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(IsoUtc(At(1714550950123)), "2024-05-01T08:09:10.123Z");
  EXPECT_EQ(IsoUtc(At(951782400999)), "2000-02-29T00:00:00.999Z");
  // -1 ms rounds toward the past, to the last millisecond of 1969, not toward zero.
  EXPECT_EQ(IsoUtc(At(-1)), "1969-12-31T23:59:59.999Z");
}

TEST(ReportLines, ExactlyTheKeysInTheirOrderWithNulls) {
  DeviceReport d;
  d.address = "192.0.2.1";
  d.user = "tech";
  d.program = "vandu5-cli";
  d.version = "2.0.0";
  d.command = "send-all";
  // The third field decides the version key. With false and no version the key is left out
  // (plant.vnd, gone.vnd); with true the version is written, or null when there is none (fw.hex
  // below). A missing hash is written as null.
  d.files = {{"fw.bin", "cd34", true, "1.0.00"},
             {"plant.vnd", "ab12", false, std::nullopt},
             {"gone.vnd", std::nullopt, false, std::nullopt}};
  d.backup = "plant.192.0.2.1.vnd$$$";
  d.kept = "/state/backups/192.0.2.1/20240501T080910Z-plant.192.0.2.1.vnd$$$";
  d.start = At(1714550950123);
  d.end = At(1714550951000);
  d.outcome = DeviceOutcome::Ok;
  d.reason = Reason::None;
  d.log = {"Vandu5.1 na 192.0.2.1 : OK", "Update Conf -> OK"};
  EXPECT_EQ(ReportLine(d),
            R"({"address":"192.0.2.1","user":"tech","program":"vandu5-cli","version":"2.0.0",)"
            R"("command":"send-all","files":[{"path":"fw.bin","sha256":"cd34","version":"1.0.00"},)"
            R"({"path":"plant.vnd","sha256":"ab12"},{"path":"gone.vnd","sha256":null}],)"
            R"("backup":"plant.192.0.2.1.vnd$$$",)"
            R"("kept":"/state/backups/192.0.2.1/20240501T080910Z-plant.192.0.2.1.vnd$$$",)"
            R"("start":"2024-05-01T08:09:10.123Z","end":"2024-05-01T08:09:11.000Z","outcome":"OK",)"
            R"("ok":true,"reason":"none","log":["Vandu5.1 na 192.0.2.1 : OK","Update Conf -> OK"]})");

  DeviceReport none;
  none.address = "192.0.2.2";
  none.program = "vandu5-cli";
  none.version = "2.0.0";
  none.command = "send-fw";
  none.files = {{"fw.hex", "ef56", true, std::nullopt}};
  // Unset fields come out as null and the log as []. The default outcome is not started, with ok
  // false.
  EXPECT_EQ(ReportLine(none),
            R"({"address":"192.0.2.2","user":null,"program":"vandu5-cli","version":"2.0.0",)"
            R"("command":"send-fw","files":[{"path":"fw.hex","sha256":"ef56","version":null}],)"
            R"("backup":null,"kept":null,"start":null,"end":null,)"
            R"("outcome":"not started","ok":false,"reason":"not-started","log":[]})");
}

TEST(ReportLines, OutcomesAndTextThatIsNotUtf8) {
  DeviceReport d;
  // One report is reused, and only the outcome changes between checks.
  for (auto [outcome, text] : {std::pair{DeviceOutcome::Ok, "OK"}, std::pair{DeviceOutcome::Failed, "CHYBA"},
                               std::pair{DeviceOutcome::NotStarted, "not started"},
                               std::pair{DeviceOutcome::Interrupted, "interrupted"}}) {
    d.outcome = outcome;
    EXPECT_NE(ReportLine(d).find(std::string("\"outcome\":\"") + text + "\""), std::string::npos);
  }
  d.files = {{"pl\xff.vnd", std::nullopt, false, std::nullopt}};
  d.log = {"Zaloha : pl\xff.vnd$$$",
           "Chyba p\xc5\x99"
           "enosu \"dat\"\n"};
  const std::string line = ReportLine(d);
  // The stray 0xFF becomes U+FFFD, while the valid two-byte character stays as it is.
  EXPECT_NE(line.find("\"pl\xef\xbf\xbd.vnd\""), std::string::npos) << line;
  EXPECT_NE(line.find("\"Chyba p\xc5\x99"
                      "enosu \\\"dat\\\"\\n\""),
            std::string::npos)
      << line;
  // Quotes and the newline are escaped, so each report stays one line.
  EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST(ReportFiles, Sha256OfTheContents) {
  test::TempDir dir;
  EXPECT_EQ(FileSha256(dir.Write("abc", "abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(FileSha256(dir.Write("empty", "")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(FileSha256(dir / "missing"), std::nullopt);
  EXPECT_EQ(FileSha256(dir.path()), std::nullopt);  // a folder is not a file
}

TEST(ReportFiles, ANamedPipeIsNotAFile) {
  // Opening it to read would wait for a writer that never comes.
  test::TempDir dir;
  test::MakeNamedPipe(dir / "pipe");
  EXPECT_EQ(FileSha256(dir / "pipe"), std::nullopt);
}

TEST(ReportFiles, WrittenWholeInPlaceOfTheOldOne) {
  test::TempDir dir;
  const std::string path = dir.Write("run.jsonl", "old report\n");
  DeviceReport a, b;
  a.address = "192.0.2.1";
  b.address = "192.0.2.2";
  PendingFile file(path);
  // The old contents are replaced, not appended to: one line per device, each ending in a newline.
  WriteReport(file, {a, b});
  const auto bytes = test::ReadFile(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ReportLine(a) + "\n" + ReportLine(b) + "\n");
  // Only the report is left in the folder, so no temporary file remains after the write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  // A target whose folder does not exist fails when the PendingFile is made, before anything is
  // written.
  EXPECT_ANY_THROW(PendingFile(dir / "no/such/folder/run.jsonl"));
}

}  // namespace
}  // namespace v5
