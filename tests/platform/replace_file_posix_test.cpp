// Replacing a file the user set up by hand on POSIX systems: permissions, owners, links of other
// users, and failures (a file-size limit, a folder that cannot be written) that leave it whole.
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::TempDir;

std::string Text(const std::string& path) {
  const auto b = test::ReadFile(path);
  return std::string(b.begin(), b.end());
}

int Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::size_t Entries(const std::string& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

// Runs `body` in a child process, as an unprivileged user when the tests run as root (whose writes
// no permission stops), and gives its exit status.
int InChild(bool unprivileged, const std::function<bool()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (unprivileged && ::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(3);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Replaces(const std::string& path, const std::string& data) {
  try {
    ReplaceFileContents(path, data);
    return true;
  } catch (const CommandError&) {
    return false;
  }
}

TEST(ReplaceFile, NewAndReplacedFilesKeepTheirPermissions) {
  TempDir d;
  const std::string f = d / "Vandu5_FW.ini";
  ReplaceFileContents(f, "one");
  EXPECT_EQ(Text(f), "one");
  ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
  ReplaceFileContents(f, "two, longer");
  EXPECT_EQ(Text(f), "two, longer");
  EXPECT_EQ(Mode(f), 0640);
  ReplaceFileContents(f, "3");
  EXPECT_EQ(Text(f), "3");
  EXPECT_EQ(Entries(d.path()), 1u);
}

TEST(ReplaceFile, PermissionsStayWithinTheLimitGiven) {
  TempDir d;
  const mode_t umaskBefore = ::umask(0);
  const std::string made = d / "new.ini";
  ReplaceFileContents(made, "secret", 0600);
  EXPECT_EQ(Mode(made), 0600);
  const std::string earlier = d.Write("earlier.ini", "old");
  ASSERT_EQ(::chmod(earlier.c_str(), 0644), 0);
  ReplaceFileContents(earlier, "secret", 0600);
  EXPECT_EQ(Mode(earlier), 0600);
  ASSERT_EQ(::chmod(earlier.c_str(), 0400 | 0200), 0);
  ReplaceFileContents(earlier, "again", 0600);
  EXPECT_EQ(Mode(earlier), 0600);
  ::umask(umaskBefore);
}

// A link planted in a folder that others can write, when the program runs as root: only root can
// give files to another user, so this runs as root only. Another user's plain file beside the
// program is theirs as much: root would replace it with a file of its own.
TEST(ReplaceFile, ALinkOrTargetOfAnotherUserIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files to another user";
  constexpr uid_t kOther = 65534;
  struct Case {
    const char* what;
    bool otherLink, otherTarget, otherLinkOnTheWay, plainFile;
  } cases[] = {
      {"another user's file", false, true, false, false},
      {"another user's link", true, false, false, false},
      {"another user's link in a chain", false, false, true, false},
      {"another user's plain file", false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d;
    std::filesystem::create_directory(d / "theirs");
    const std::string link = d / "Vandu5_FW.ini";
    const std::string target =
        c.plainFile ? d.Write("Vandu5_FW.ini", "theirs") : d.Write("theirs/private.txt", "theirs");
    if (c.otherTarget) {
      ASSERT_EQ(::chown(target.c_str(), kOther, kOther), 0);
    }
    std::string leadsTo = "theirs/private.txt";
    if (c.otherLinkOnTheWay) {
      std::filesystem::create_symlink("private.txt", d / "theirs/on-the-way");
      ASSERT_EQ(::lchown((d / "theirs/on-the-way").c_str(), kOther, kOther), 0);
      leadsTo = "theirs/on-the-way";
    }
    if (!c.plainFile) std::filesystem::create_symlink(leadsTo, link);
    if (c.otherLink) {
      ASSERT_EQ(::lchown(link.c_str(), kOther, kOther), 0);
    }
    const std::vector<std::string> before = d.Names();

    EXPECT_THROW(ReplaceFileContents(link, "[TForm1]\r\nJmeno=root\r\n"), CommandError);
    EXPECT_EQ(Text(target), "theirs");
    if (!c.plainFile) {
      EXPECT_EQ(std::filesystem::read_symlink(link).string(), leadsTo);
    } else {
      struct stat st {};
      ASSERT_EQ(::stat(target.c_str(), &st), 0);
      EXPECT_EQ(st.st_uid, kOther);
    }
    EXPECT_EQ(d.Names(), before);
    EXPECT_EQ(Entries(d / "theirs"), c.otherLinkOnTheWay ? 2u
                                     : c.plainFile       ? 0u
                                                         : 1u)
        << "no temporary file left behind";
  }
}

TEST(ReplaceFile, AWriteThatFailsMidwayLeavesTheEarlierFileWhole) {
  TempDir d;
  const std::string f = d.Write("Vandu5_FW.ini", "[TForm1]\r\nExpert=1\r\n");
  // A size limit makes the write fail as a full disk would.
  EXPECT_EQ(InChild(false,
                    [&] {
                      ::signal(SIGXFSZ, SIG_IGN);
                      rlimit small{64, 64};
                      ::setrlimit(RLIMIT_FSIZE, &small);
                      return Replaces(f, std::string(1000, 'x'));
                    }),
            1);
  EXPECT_EQ(Text(f), "[TForm1]\r\nExpert=1\r\n");
  EXPECT_EQ(Entries(d.path()), 1u) << "no temporary file left behind";
}

TEST(ReplaceFile, AReadOnlyFileStaysAsItIs) {
  TempDir d;
  ASSERT_EQ(::chmod(d.path().c_str(), 0777), 0);
  const std::string f = d.Write("Vandu5_FW.ini", "locked");
  ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
  EXPECT_EQ(InChild(true, [&] { return Replaces(f, "changed"); }), 1);
  EXPECT_EQ(Text(f), "locked");
  EXPECT_EQ(Entries(d.path()), 1u);
}

TEST(ReplaceFile, WithoutRoomForATemporaryFileTheFileIsWrittenInPlace) {
  TempDir d;
  ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
  std::filesystem::create_directory(d / "exe");
  const std::string f = d.Write("exe/Vandu5_FW.ini", "a much longer earlier content");
  ASSERT_EQ(::chmod(f.c_str(), 0666), 0);
  const std::string g = d.Write("exe/other.ini", "kept");
  ASSERT_EQ(::chmod(g.c_str(), 0644), 0);
  ASSERT_EQ(::chmod((d / "exe").c_str(), 0555), 0);  // the folder is not writable, the file is
  EXPECT_EQ(InChild(true, [&] { return Replaces(f, "short"); }), 0);
  EXPECT_EQ(Text(f), "short");
  // With neither writable, nothing is written.
  EXPECT_EQ(InChild(true, [&] { return Replaces(g, "changed") || Replaces(d / "exe/new.ini", "x"); }), 1);
  EXPECT_EQ(Text(g), "kept");
  ::chmod((d / "exe").c_str(), 0755);
}

TEST(ReplaceFile, AnInPlaceWriteThatFailsLeavesTheEarlierFileWhole) {
  TempDir d;
  ASSERT_EQ(::chmod(d.path().c_str(), 0755), 0);
  std::filesystem::create_directory(d / "exe");
  const std::string earlier = "[TForm1]\r\nExpert=1\r\n" + std::string(200, ';');
  const std::string f = d.Write("exe/Vandu5_FW.ini", earlier);
  ASSERT_EQ(::chmod(f.c_str(), 0666), 0);
  ASSERT_EQ(::chmod((d / "exe").c_str(), 0555), 0);  // only an in-place write is possible
  // The disk takes 100 bytes more: the new contents start differently and are longer.
  EXPECT_EQ(InChild(true,
                    [&] {
                      ::signal(SIGXFSZ, SIG_IGN);
                      rlimit small{100, 100};
                      ::setrlimit(RLIMIT_FSIZE, &small);
                      return Replaces(f, "[TForm1]\r\nFlags=0\r\n" + std::string(1000, 'x'));
                    }),
            1);
  EXPECT_EQ(Text(f), earlier);
  ::chmod((d / "exe").c_str(), 0755);
  EXPECT_EQ(Entries(d / "exe"), 1u);
}

TEST(ReadSmallFile, MissingIsEmptyOtherFailuresAreErrors) {
  TempDir d;
  EXPECT_EQ(ReadSmallFile(d / "none.ini", 10), "");
  EXPECT_EQ(ReadSmallFile(d.Write("ten.ini", "0123456789"), 10), "0123456789");
  EXPECT_THROW(ReadSmallFile(d.Write("eleven.ini", "0123456789A"), 10), CommandError);
  EXPECT_THROW(ReadSmallFile(d.path(), 10), CommandError);
}

}  // namespace
}  // namespace v5
