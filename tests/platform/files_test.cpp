// Writing files in one step, names of one file, and reading with a size limit.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"
#include "support/system_texts.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::TempDir;

// Named or unnamed temporary files for one test.
class TempFileKind {
 public:
  explicit TempFileKind(bool named) { UseNamedTempFiles(named); }
  ~TempFileKind() { UseNamedTempFiles(false); }
  TempFileKind(const TempFileKind&) = delete;
  TempFileKind& operator=(const TempFileKind&) = delete;
};

// The temporary file is made when the pending file is: a folder that cannot take the file fails
// then, before any work; a pending file never committed leaves the earlier file and nothing else.
TEST(PendingFile, FailsAtOnceWhereTheFileCannotBeMadeAndLeavesNothingUncommitted) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    TempFileKind kind(named);
    TempDir d;
    d.Write("plain", "a file");
    std::filesystem::create_directory(d / "sub");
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
// The same questions by spelling (before a run, when its files may not exist yet) and by what the
// file system says now (after it, whatever the spelling: letter case, a bind mount).
TEST(NamesSameFile, ByResolvedNameAndByInode) {
  TempDir d;
  const std::string conf = d.Write("plant.vnd", "x");
  d.Write("other.vnd", "x");
  std::filesystem::create_directory(d / "sub");
  std::filesystem::create_hard_link(conf, d / "hard.vnd");
  std::filesystem::create_symlink(conf, d / "soft.vnd");
  std::filesystem::create_directory_symlink(d.path(), d / "again");
  struct Case {
    std::string a, b;
    bool same, sameNow;
  } cases[] = {
      {conf, conf, true, true},
      {conf, d / "./sub/../plant.vnd", true, true},
      {conf, d / "hard.vnd", true, true},
      {conf, d / "soft.vnd", true, true},
      {conf, d / "again/plant.vnd", true, true},
      {conf, d / "other.vnd", false, false},
      {d / "new.vnd$$$", d / "sub/../new.vnd$$$", true, true},
      {d / "new.vnd$$$", d / "again/new.vnd$$$", true, true},
      {d / "none/x", d / "none/./x", true, true},
      {d / "new.vnd$$$", d / "new.vnd", false, false},
      {d / "new.vnd$$$", d / "again/NEW.vnd$$$", false, true},
      {d / "new.vnd$$$", d / "sub/new.vnd$$$", false, false},
      {conf, "", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamesSameFile(c.a, c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(IsSameFileNow(c.a, c.b), c.sameNow) << c.a << " " << c.b;
    EXPECT_EQ(IsSameFileNow(c.b, c.a), c.sameNow) << c.b << " " << c.a;
  }
  // One that exists and one that does not, in another letter case: the same wherever the file
  // system ignores case, and taken as the same everywhere.
  EXPECT_TRUE(IsSameFileNow(conf, d / "again/PLANT.vnd"));

  const std::string folder = d / "sub";
  for (const bool now : {false, true}) {
    const auto within = [now](const std::string& path, const std::string& f) {
      return now ? LiesWithinNow(path, f) : LiesWithin(path, f);
    };
    EXPECT_TRUE(within(d / "sub/x/y", folder));
    EXPECT_TRUE(within(d / "again/sub/y", folder + "/"));
    EXPECT_TRUE(within(folder, folder));
    EXPECT_FALSE(within(d / "subway", folder));
    EXPECT_FALSE(within(d / "sub/../x", folder));
    EXPECT_FALSE(within(conf, folder));
  }
}

TEST(ReadWholeFileUpTo, RefusesAFileOverTheLimitBeforeReading) {
  TempDir d;
  const std::string path = d.Write("f", Bytes(100, 9));
  EXPECT_EQ(ReadWholeFileUpTo(path, 100), Bytes(100, 9));
  EXPECT_EQ(ReadWholeFileUpTo(path, 99), std::nullopt);
  EXPECT_EQ(ReadWholeFileUpTo(d.Write("empty", Bytes{}), 0), Bytes{});
  // A file far beyond the limit is refused without its bytes being read (it has none on disk).
  const std::string huge = d / "huge";
  std::filesystem::resize_file(d.Write("huge", Bytes{}), 1ull << 40);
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

// Names beyond ASCII and paths beyond Windows' old limit of 260 characters: the atomic save (a
// second one replaces the first, no temporary file stays), reading, listing, a new file that is not
// written over, the lock and the appended record, and the replaced settings file.
TEST(FileNames, UnicodeNamesAndLongPathsWorkForEveryFileStep) {
  TempDir d;
  const std::string deep =
      d / (std::string(90, 'a') + "/" + std::string(90, 'b') + "/" + std::string(90, 'c'));
  MakeFolders(deep + "/");
  ASSERT_TRUE(FolderExists(deep));
  struct Case {
    std::string folder, name;
  };
  const Case cases[] = {
      {d.path(), "Příliš žluťoučký kůň.vnd"},
      {d.path(), "Съешь же ещё.vnd"},
      {d.path(), "zařízení 📟🔧.vnd"},
      {deep, "dlouhá cesta.vnd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.folder + "/" + c.name;
    if (c.folder == deep) {
      EXPECT_GT(path.size(), 260u);
    }
    WriteFileAtomic(path, Bytes{1, 2, 3});
    WriteFileAtomic(path, Bytes{4, 5});
    EXPECT_EQ(ReadWholeFile(path), (Bytes{4, 5}));
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(StatusOf(path).size, 2u);
    const std::string kept = c.folder + "/kept " + c.name;
    EXPECT_EQ(CreateNewFile(kept, Bytes{9}), std::nullopt);
    const auto again = CreateNewFile(kept, Bytes{8});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->error, EEXIST);
    EXPECT_EQ(ReadWholeFile(kept), Bytes{9});
    const std::string record = c.folder + "/record " + c.name;
    {
      FileLock lock(record);
      EXPECT_TRUE(lock.Held());
    }
    EXPECT_EQ(AppendLocked(record, "one\n"), std::nullopt);
    EXPECT_EQ(AppendLocked(record, "two\n"), std::nullopt);
    EXPECT_EQ(ReadSmallFile(record, 100), "one\ntwo\n");
    ReplaceFileContents(record, "three\n");
    EXPECT_EQ(ReadSmallFile(record, 100), "three\n");
    const std::vector<std::string> names = ListFileNames(c.folder);
    for (const std::string& n : {c.name, "kept " + c.name, "record " + c.name})
      EXPECT_EQ(std::count(names.begin(), names.end(), n), 1) << n;
    for (const std::string& n : names) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
  }
}

// A name typed or chosen on Windows splits at "\" and at a drive's ":" as well as at "/"; on Linux
// those are characters of a name.
TEST(FileNames, LastComponentAndFolderPartSplitWhereTheSystemSplitsPaths) {
  struct Case {
    const char* path;
    const char* name;  // on Linux
    const char* folder;
    const char* windowsName;
    const char* windowsFolder;
  } cases[] = {
      {"a.vnd", "a.vnd", "", "a.vnd", ""},
      {"/w/plant.vnd$$$", "plant.vnd$$$", "/w/", "plant.vnd$$$", "/w/"},
      {"C:\\work\\a.vnd", "C:\\work\\a.vnd", "", "a.vnd", "C:\\work\\"},
      {"sub\\..\\..\\..\\..\\x.vnd", "sub\\..\\..\\..\\..\\x.vnd", "", "x.vnd", "sub\\..\\..\\..\\..\\"},
      {"C:a.vnd", "C:a.vnd", "", "a.vnd", "C:"},
      {"d/e\\f.vnd", "e\\f.vnd", "d/", "f.vnd", "d/e\\"},
      {"dir/", "", "dir/", "", "dir/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileName(c.path), test::kWindowsPaths ? c.windowsName : c.name);
    EXPECT_EQ(ExtractFilePath(c.path), test::kWindowsPaths ? c.windowsFolder : c.folder);
  }
  EXPECT_EQ(ExtractFileExt("C:\\w.x\\a"), test::kWindowsPaths ? "" : ".x\\a");
}

// A device's address as part of a name: the same name on both systems, never a folder above, never
// a name Windows keeps for a device, never two addresses that Windows takes for one name.
TEST(FileNames, AddressAsPartOfAName) {
  const std::pair<const char*, const char*> rows[] = {
      {"198.51.100.5", "198.51.100.5"},
      {"plc-7.example", "plc-7.example"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"..", "__"},
      {".", "_"},
      {"...", "___"},
      {"", "_"},
      {"a/b\\c d\n", "a_b_c_d_"},
      {"fe80::1%eth0", "fe80__1_eth0"},
      {"*?<>|\"", "______"},
      // One character, however many bytes: "á", "č" and "😀" each become one "_", a stray byte too.
      {"háček", "h__ek"},
      {"ž", "_"},
      {"x\xF0\x9F\x98\x80y", "x_y"},
      {"x\xFFy", "x_y"},
      // Trailing dots, which Windows drops.
      {"host.", "host_"},
      {"host..", "host__"},
      {"a.b.c", "a.b.c"},
      // Windows' device names, in any case and with any extension.
      {"CON", "_CON"},
      {"con", "_con"},
      {"nul.lan", "_nul.lan"},
      {"Aux.a.b", "_Aux.a.b"},
      {"PRN", "_PRN"},
      {"COM1", "_COM1"},
      {"com9.plant", "_com9.plant"},
      {"LPT5", "_LPT5"},
      {"lpt1.", "lpt1_"},
      {"nul:", "nul_"},
      {"COM0", "COM0"},
      {"COM10", "COM10"},
      {"LPT", "LPT"},
      {"CONSOLE", "CONSOLE"},
      {"xcon", "xcon"},
      {"con-1.lan", "con-1.lan"},
  };
  for (const auto& [address, safe] : rows) EXPECT_EQ(SafeAddress(address), safe) << address;
}

}  // namespace
}  // namespace v5
