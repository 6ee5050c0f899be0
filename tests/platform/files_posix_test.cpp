// Writing files in one step on POSIX systems: permission bits under a umask, locks of temporary
// files, and what a signal in the middle of a write leaves behind.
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

#include "base/errors.h"
#include "platform/files.h"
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

// A temporary file goes with the program when SIGINT, SIGTERM or SIGHUP ends it in the middle of a
// write; a program with a handler of its own keeps it, and removes the file through
// RemovePendingTempFiles.
// The signal that a test sends in the middle of a write: the file size limit stops the write after
// its first bytes, and the handler of the limit's signal raises it.
int g_midWriteSignal = 0;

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

}  // namespace
}  // namespace v5
