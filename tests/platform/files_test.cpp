// Writing files in one step: permission bits, temporary files that an interruption leaves behind,
// and reading with a size limit.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::TempDir;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs `body` with the named temporary files and the umask given, whichever way it ends.
class Conditions {
 public:
  Conditions(bool named, mode_t mask) : saved_(::umask(mask)) { UseNamedTempFiles(named); }
  ~Conditions() {
    ::umask(saved_);
    UseNamedTempFiles(false);
  }

 private:
  mode_t saved_;
};

TEST(WriteFileAtomic, FinalPermissionBits) {
  struct Case {
    std::optional<mode_t> replaced;  // nothing: no earlier file
    std::optional<unsigned> asked;
    mode_t umask;
    mode_t result;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 022, 0644}, {std::nullopt, std::nullopt, 027, 0640},
      {std::nullopt, std::nullopt, 077, 0600}, {0600, std::nullopt, 022, 0600},
      {0664, std::nullopt, 077, 0664},         {0644, 0600, 022, 0600},
      {std::nullopt, 0640, 0, 0640},           {0755, std::nullopt, 022, 0755},
  };
  for (bool named : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (named ? "named " : "unnamed ") << std::oct << c.replaced.value_or(0)
                                      << " " << c.asked.value_or(0) << " " << c.umask);
      TempDir d;
      const std::string target = d / "out.bin";
      if (c.replaced) {
        d.Write("out.bin", "old");
        ::chmod(target.c_str(), *c.replaced);
      }
      {
        Conditions conditions(named, c.umask);
        WriteFileAtomic(target, Bytes{1, 2, 3}, c.asked);
      }
      EXPECT_EQ(test::ReadFile(target), (Bytes{1, 2, 3}));
      EXPECT_EQ(ModeOf(target), c.result) << std::oct << ModeOf(target);
      EXPECT_EQ(d.Names(), std::vector<std::string>{"out.bin"});
    }
  }
}

// A temporary file that a hard end (SIGKILL) left behind goes at the next write of the same target;
// one that a running write holds, or that belongs to another target, stays.
TEST(WriteFileAtomic, LeftoversOfTheSameTargetAreRemoved) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    TempDir d;
    for (const char* name :
         {"pkg.bin.tmp-a1B2c3", "pkg.bin.tmp-Z9y8X7", "pkg.bin.tmp-held00", "other.bin.tmp-a1B2c3",
          "pkg.bin.tmp-a1B2c3d", "pkg.bin.tmpa1B2c3", "pkg.bin.tmp-a.B2c3"})
      d.Write(name, "leftover");
    // A write of the same target in progress elsewhere holds its file locked.
    const int held = ::open((d / "pkg.bin.tmp-held00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    {
      Conditions conditions(named, 022);
      WriteFileAtomic(d / "pkg.bin", Bytes{7});
    }
    ::close(held);
    EXPECT_EQ(d.Names(),
              (std::vector<std::string>{"other.bin.tmp-a1B2c3", "pkg.bin", "pkg.bin.tmp-a.B2c3",
                                        "pkg.bin.tmp-a1B2c3d", "pkg.bin.tmp-held00", "pkg.bin.tmpa1B2c3"}));
  }
}

// The signal that a test sends in the middle of a write: the file size limit stops the write after
// its first bytes, and the handler of the limit's signal raises it.
int g_midWriteSignal = 0;

// A temporary file goes with the program when SIGINT, SIGTERM or SIGHUP ends it in the middle of a
// write; a program with a handler of its own keeps it, and removes the file through
// RemovePendingTempFiles.
TEST(WriteFileAtomic, NothingIsLeftWhenASignalEndsTheProgramMidWrite) {
  struct Case {
    bool named;
    int signal;
    bool ownHandler;
  };
  const Case cases[] = {{true, SIGTERM, false}, {true, SIGINT, false},   {true, SIGHUP, false},
                        {true, SIGTERM, true},  {false, SIGTERM, false}, {false, SIGINT, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.named ? "named, " : "unnamed, ") << strsignal(c.signal)
                                    << (c.ownHandler ? ", own handler" : ""));
    TempDir d;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
      if (c.ownHandler) {
        struct sigaction sa {};
        sa.sa_handler = [](int) {
          RemovePendingTempFiles();
          ::_exit(3);
        };
        ::sigaction(c.signal, &sa, nullptr);
      }
      g_midWriteSignal = c.signal;
      ::signal(SIGXFSZ, [](int) { ::raise(g_midWriteSignal); });
      const rlimit limit{4096, 4096};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      UseNamedTempFiles(c.named);
      try {
        WriteFileAtomic(d / "big.bin", Bytes(1u << 20, 0x5A));
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (c.ownHandler)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    EXPECT_EQ(d.Names(), std::vector<std::string>{});
  }
}

// The temporary file is made when the pending file is: a folder that cannot take the file fails
// then, before any work; a pending file never committed leaves the earlier file and nothing else.
TEST(PendingFile, FailsAtOnceWhereTheFileCannotBeMadeAndLeavesNothingUncommitted) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    Conditions conditions(named, 022);
    TempDir d;
    d.Write("plain", "a file");
    ::mkdir((d / "sub").c_str(), 0700);
    for (const std::string& bad : {d / "none/run.jsonl", d / "plain/run.jsonl", d / "sub"}) {
      try {
        PendingFile file(bad);
        ADD_FAILURE() << bad << " accepted";
      } catch (const CommandError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + bad + "\": ", 0), 0u) << e.what();
      }
    }
    const std::string target = d.Write("run.jsonl", "earlier");
    { PendingFile abandoned(target); }
    EXPECT_EQ(test::ReadFile(target), (Bytes{'e', 'a', 'r', 'l', 'i', 'e', 'r'}));
    {
      PendingFile file(target);
      d.Write("run.jsonl", "changed meanwhile");
      file.Commit(Bytes{1, 2});
      EXPECT_THROW(file.Commit(Bytes{3}), CommandError);
    }
    EXPECT_EQ(test::ReadFile(target), (Bytes{1, 2}));
    EXPECT_EQ(d.Names(), (std::vector<std::string>{"plain", "run.jsonl", "sub"}));
  }
}

// Two names of one file, however the second is spelled; a folder and what lies in it.
TEST(NamesSameFile, ByResolvedNameAndByInode) {
  TempDir d;
  const std::string conf = d.Write("plant.vnd", "x");
  d.Write("other.vnd", "x");
  ::mkdir((d / "sub").c_str(), 0700);
  ASSERT_EQ(::link(conf.c_str(), (d / "hard.vnd").c_str()), 0);
  ASSERT_EQ(::symlink(conf.c_str(), (d / "soft.vnd").c_str()), 0);
  ASSERT_EQ(::symlink(d.path().c_str(), (d / "again").c_str()), 0);
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {conf, conf, true},
      {conf, d / "./sub/../plant.vnd", true},
      {conf, d / "hard.vnd", true},
      {conf, d / "soft.vnd", true},
      {conf, d / "again/plant.vnd", true},
      {conf, d / "other.vnd", false},
      {d / "new.vnd$$$", d / "sub/../new.vnd$$$", true},
      {d / "new.vnd$$$", d / "again/new.vnd$$$", true},
      {d / "none/x", d / "none/./x", true},
      {d / "new.vnd$$$", d / "new.vnd", false},
      {conf, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NamesSameFile(c.a, c.b), c.same) << c.a << " " << c.b;

  const std::string folder = d / "sub";
  EXPECT_TRUE(LiesWithin(d / "sub/x/y", folder));
  EXPECT_TRUE(LiesWithin(d / "again/sub/y", folder + "/"));
  EXPECT_TRUE(LiesWithin(folder, folder));
  EXPECT_FALSE(LiesWithin(d / "subway", folder));
  EXPECT_FALSE(LiesWithin(d / "sub/../x", folder));
  EXPECT_FALSE(LiesWithin(conf, folder));
}

TEST(ReadWholeFileUpTo, RefusesAFileOverTheLimitBeforeReading) {
  TempDir d;
  const std::string path = d.Write("f", Bytes(100, 9));
  EXPECT_EQ(ReadWholeFileUpTo(path, 100), Bytes(100, 9));
  EXPECT_EQ(ReadWholeFileUpTo(path, 99), std::nullopt);
  EXPECT_EQ(ReadWholeFileUpTo(d.Write("empty", Bytes{}), 0), Bytes{});
  // A file far beyond the limit is refused without its bytes being read (it has none on disk).
  const std::string huge = d / "huge";
  ASSERT_EQ(::truncate(d.Write("huge", Bytes{}).c_str(), 1ll << 40), 0);
  EXPECT_EQ(ReadWholeFileUpTo(huge, 64u << 20), std::nullopt);
  EXPECT_THROW(ReadWholeFileUpTo(d / "missing", 10), std::exception);
}

// The head of a file whatever its size against the count, and of a file whose size says nothing (the
// kernel's files have size 0 and contents all the same).
TEST(ReadFileHead, GivesUpToCountBytesAndTheSize) {
  TempDir d;
  for (const std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 20000u}) {
    Bytes content(size);
    for (std::size_t i = 0; i < size; ++i) content[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    const std::string path = d.Write("f" + std::to_string(size), content);
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, size, size + 1, std::size_t{4} << 20}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, count " + std::to_string(count));
      std::uint64_t got = 99;
      const Bytes head = ReadFileHead(path, count, &got);
      EXPECT_EQ(got, size);
      EXPECT_EQ(head,
                Bytes(content.begin(), content.begin() + static_cast<std::ptrdiff_t>(std::min(size, count))));
    }
  }
  std::uint64_t size = 99;
  const Bytes status = ReadFileHead("/proc/self/status", 1 << 20, &size);
  EXPECT_EQ(size, 0u);
  ASSERT_GT(status.size(), 100u);
  EXPECT_EQ(status.back(), '\n');
  EXPECT_EQ(ReadFileHead("/proc/self/status", 10), Bytes(status.begin(), status.begin() + 10));
}

}  // namespace
}  // namespace v5
