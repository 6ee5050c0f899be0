// The service record's folder on POSIX systems: private modes, a folder that cannot be written,
// what another user may plant there (a FIFO, a folder of their own), and copies cut off by a hard end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/recorded_run.h"
#include "app/service_record.h"
#include "base/errors.h"
#include "platform/files.h"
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

// What the message says when `f` throws; empty when it does not.
template <typename F>
std::string Refusal(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// Something other than a regular file at the record's name: refused at once, never waited on (a
// FIFO without a reader would hold open() for ever), and told apart from a failure to write.
TEST(RecordFolder, AnythingButARegularFileAtTheRecordsNameIsRefusedWithoutWaiting) {
  enum class Plant { Fifo, FifoWithReader, Socket, Folder };
  for (const Plant plant : {Plant::Fifo, Plant::FifoWithReader, Plant::Socket, Plant::Folder}) {
    SCOPED_TRACE(static_cast<int>(plant));
    test::TempDir dir;
    const ServiceRecord record(dir / "rec");
    ::mkdir(record.folder().c_str(), 0700);
    const std::string name = record.file();
    int reader = -1, socket = -1;
    switch (plant) {
      case Plant::Fifo:
      case Plant::FifoWithReader:
        ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
        if (plant == Plant::FifoWithReader) reader = ::open(name.c_str(), O_RDONLY | O_NONBLOCK);
        break;
      case Plant::Socket: {
        socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        ASSERT_LT(name.size(), sizeof at.sun_path);
        std::memcpy(at.sun_path, name.c_str(), name.size() + 1);
        ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        break;
      }
      case Plant::Folder:
        ASSERT_EQ(::mkdir(name.c_str(), 0700), 0);
        break;
    }
    EXPECT_EQ(Refusal([&] { record.Append("{}"); }), name + " is not a regular file");
    if (plant != Plant::Folder) {
      EXPECT_EQ(Refusal([&] { record.CheckBeforeReading(std::nullopt); }),
                "Cannot write the service record: " + name + " is not a regular file");
    }
    if (reader >= 0) {
      char c;
      EXPECT_EQ(::read(reader, &c, 1), 0) << "nothing written into the FIFO";
      ::close(reader);
    }
    if (socket >= 0) ::close(socket);
  }
}

// Run as root, the program would otherwise write into a folder that another user controls, who
// could plant a FIFO or a link there between two runs.
TEST(RecordFolder, AFolderOfAnotherUserIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user";
  constexpr uid_t kOther = 65534;
  const auto when = ReportClock::time_point(std::chrono::seconds(1714550950));
  for (const char* theirs : {"", "/backups", "/backups/127.0.0.1"}) {
    SCOPED_TRACE(theirs);
    test::TempDir dir;
    const ServiceRecord record(dir / "rec");
    std::filesystem::create_directories(record.folder() + "/backups/127.0.0.1");
    const std::string folder = record.folder() + theirs;
    ASSERT_EQ(::chown(folder.c_str(), kOther, kOther), 0);
    const std::string reason = "Not using a folder of another user: " + folder;
    EXPECT_EQ(Refusal([&] { record.KeepBackup("127.0.0.1", when, "plant.vnd$$$", {1, 2}); }), reason);
    EXPECT_EQ(Refusal([&] { record.CheckBeforeReading("127.0.0.1"); }),
              "Cannot write the service record: " + reason);
    EXPECT_EQ(Refusal([&] { record.CheckBeforeReading(std::nullopt); }),
              "Cannot write the service record: " + reason);
    if (*theirs == '\0') {
      EXPECT_EQ(Refusal([&] { record.Append("{}"); }), reason);
    } else {
      EXPECT_EQ(Refusal([&] { record.Append("{}"); }), "") << "the record itself is in a folder of root's";
    }
    EXPECT_TRUE(std::filesystem::is_empty(record.folder() + "/backups/127.0.0.1"));
    // Root's folders are used: the system's own, like /var/lib.
    ASSERT_EQ(::chown(folder.c_str(), 0, 0), 0);
    EXPECT_EQ(Refusal([&] { record.KeepBackup("127.0.0.1", when, "plant.vnd$$$", {1, 2}); }), "");
  }
}

// A copy cut off by a hard end of the program (here the file-size limit's SIGXFSZ, which ends it
// at a chosen byte of the copy, as kill -9 would) leaves nothing that looks like a kept backup.
TEST(RecordFolder, ACopyCutOffByAHardEndLeavesNoKeptBackup) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary file" : "file without a name");
    test::TempDir dir;
    const ServiceRecord record(dir / "rec");
    const std::string kept = record.folder() + "/backups/127.0.0.1";
    std::filesystem::create_directories(kept);
    const std::vector<std::uint8_t> data(64 * 1024, 0x5a);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      UseNamedTempFiles(named);
      const rlimit noCore{0, 0}, small{1000, 1000};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::signal(SIGXFSZ, SIG_DFL);
      ::setrlimit(RLIMIT_FSIZE, &small);
      try {
        record.KeepBackup("127.0.0.1", ReportClock::now(), "plant.vnd$$$", data);
      } catch (...) {
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was to be cut off";
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
    // history --backups lists names that begin with the time; none is there.
    for (const auto& e : std::filesystem::directory_iterator(kept))
      EXPECT_EQ(e.path().filename().string().front(), '.') << e.path();
    // The next copy is whole, private and under its name.
    const auto when = ReportClock::time_point(std::chrono::seconds(1714550950));
    const std::string path = record.KeepBackup("127.0.0.1", when, "plant.vnd$$$", data);
    EXPECT_EQ(path, kept + "/20240501T080910Z-plant.vnd$$$");
    EXPECT_EQ(test::ReadFile(path), data);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  UseNamedTempFiles(false);
}

}  // namespace
}  // namespace v5
