// The service record's folder on POSIX systems: private modes, and a folder that cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/ServiceRecord.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using namespace std::chrono;

TEST(RecordFolder, PrivateFolderWholeLinesAndCopiesThatNeverReplaceAnother) {
  test::TempDir dir;
  const ServiceRecord record(dir / "state/vandu5");
  record.Append("{\"a\":1}");
  record.Append("{\"a\":2}");
  const std::vector<std::uint8_t> text = test::ReadFile(record.file());
  EXPECT_EQ(std::string(text.begin(), text.end()), "{\"a\":1}\n{\"a\":2}\n");
  struct stat st {};
  ASSERT_EQ(::stat(record.folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(record.file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const auto when = ReportClock::time_point(seconds(1714550950));
  const std::vector<std::uint8_t> first{1, 2, 3}, second{4}, third{5};
  const std::string a = record.KeepBackup("../x", when, "plant.vnd$$$", first);
  const std::string b = record.KeepBackup("../x", when, "plant.vnd$$$", second);
  const std::string c = record.KeepBackup("../x", when, "plant.vnd$$$", third);
  const std::string base = record.folder() + "/backups/.._x/20240501T080910Z";
  EXPECT_EQ(a, base + "-plant.vnd$$$");
  EXPECT_EQ(b, base + "-2-plant.vnd$$$");
  EXPECT_EQ(c, base + "-3-plant.vnd$$$");
  EXPECT_EQ(test::ReadFile(a), first);
  EXPECT_EQ(test::ReadFile(b), second);
  EXPECT_EQ(test::ReadFile(c), third);
}

TEST(RecordFolder, AFolderThatCannotBeWrittenIsAnErrorWithItsReason) {
  test::TempDir dir;
  dir.Write("file", "x");
  EXPECT_THROW(ServiceRecord(dir / "file").Append("{}"), std::runtime_error);
  EXPECT_THROW(ServiceRecord(dir / "file/below").Append("{}"), std::runtime_error);
  if (::geteuid() != 0) {
    ::mkdir((dir / "ro").c_str(), 0500);
    EXPECT_THROW(ServiceRecord(dir / "ro/vandu5").Append("{}"), std::runtime_error);
  }
}

}  // namespace
}  // namespace v5
