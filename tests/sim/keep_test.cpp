#include "sim/keep.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace v5::sim {
namespace {

using test::ReadFile;
using test::TempDir;

std::vector<std::uint8_t> B(const std::string& s) {
  return {s.begin(), s.end()};
}

// The lines a keeper says, errors marked.
struct Lines {
  std::vector<std::string> said;
  ArrivalKeeper::Say Sink() {
    return [this](const std::string& line, bool error) { said.push_back((error ? "error: " : "") + line); };
  }
};

// Each kind counts its own arrivals; the memory's one file holds the latest write.
TEST(ArrivalKeeper, EachKindNumbersItsArrivalsAndTheMemoryKeepsItsLatest) {
  TempDir dir;
  // A folder name outside every ANSI code page, given without its trailing separator.
  const std::string folder = dir / "Přístroj-Прибор";
  ASSERT_EQ(MakeFolder(folder), 0);
  Lines lines;
  ArrivalKeeper keeper(folder, lines.Sink());
  const struct {
    KeptKind kind;
    std::string bytes, name;
  } arrivals[] = {
      {KeptKind::Firmware, "first image", "firmware-1.bin"},
      {KeptKind::Memory, "memory after one write", "config-memory.bin"},
      {KeptKind::WebImage, "MPFS web", "web-image-1.bin"},
      {KeptKind::Firmware, "second image", "firmware-2.bin"},
      {KeptKind::Memory, "memory after two", "config-memory.bin"},
  };
  for (const auto& a : arrivals) EXPECT_EQ(keeper.Keep(a.kind, B(a.bytes)), folder + "/" + a.name);
  EXPECT_EQ(ListFileNames(folder), (std::vector<std::string>{"config-memory.bin", "firmware-1.bin",
                                                             "firmware-2.bin", "web-image-1.bin"}));
  EXPECT_EQ(ReadFile(folder + "/firmware-1.bin"), B("first image"));
  EXPECT_EQ(ReadFile(folder + "/firmware-2.bin"), B("second image"));
  EXPECT_EQ(ReadFile(folder + "/web-image-1.bin"), B("MPFS web"));
  EXPECT_EQ(ReadFile(folder + "/config-memory.bin"), B("memory after two"));
  EXPECT_EQ(lines.said.size(), std::size(arrivals));
}

TEST(ArrivalKeeper, AFolderThatIsGoneIsAnErrorNamingTheFile) {
  TempDir dir;
  Lines lines;
  ArrivalKeeper keeper(dir / "gone/", lines.Sink());
  try {
    keeper.Keep(KeptKind::WebImage, B("MPFS"));
    FAIL() << "no error";
  } catch (const CommandError& e) {
    EXPECT_NE(std::string(e.what()).find("web-image-1.bin"), std::string::npos) << e.what();
  }
}

// An image goes to disk as it comes, under a name of its own until it is whole; one that is not
// finished leaves nothing behind and uses up no number.
TEST(ArrivalKeeper, AnImageIsInPlaceOnlyOnceFinished) {
  TempDir dir;
  Lines lines;
  ArrivalKeeper keeper(dir.path(), lines.Sink());
  {
    auto dropped = keeper.Open(KeptKind::Firmware);
    ASSERT_TRUE(dropped);
    dropped->Add(B("half an").data(), 7);
  }
  EXPECT_TRUE(dir.Names().empty());
  auto image = keeper.Open(KeptKind::Firmware);
  ASSERT_TRUE(image);
  for (const std::string piece : {"first ", "second ", "third"}) {
    image->Add(B(piece).data(), piece.size());
    EXPECT_EQ(dir.Names().size(), 1u);
    EXPECT_FALSE(FileExists(dir / "firmware-1.bin"));
  }
  image->Finish();
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"firmware-1.bin"});
  EXPECT_EQ(ReadFile(dir / "firmware-1.bin"), B("first second third"));
  EXPECT_EQ(lines.said, std::vector<std::string>{"kept " + (dir / "firmware-1.bin") + " (18 bytes)"});
}

// A run numbers from 1 again: the files of an earlier run in the folder are replaced, on both systems.
TEST(ArrivalKeeper, AnEarlierRunsFilesAreReplaced) {
  TempDir dir;
  dir.Write("firmware-1.bin", "an earlier run's image");
  dir.Write("web-image-1.bin", "an earlier run's web image");
  Lines lines;
  ArrivalKeeper keeper(dir.path(), lines.Sink());
  keeper.Keep(KeptKind::Firmware, B("this run's"));
  auto web = keeper.Open(KeptKind::WebImage);
  ASSERT_TRUE(web);
  web->Add(B("MPFS").data(), 4);
  web->Finish();
  EXPECT_EQ(ReadFile(dir / "firmware-1.bin"), B("this run's"));
  EXPECT_EQ(ReadFile(dir / "web-image-1.bin"), B("MPFS"));
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"firmware-1.bin", "web-image-1.bin"}));
}

// The memory's file is rewritten at each write, and told once per connection that wrote it, when
// that connection ends: an upload of many ranges is one line.
TEST(ArrivalKeeper, TheMemoryIsToldOncePerConnectionThatWroteIt) {
  // Events: a positive number is a write on that connection, a negative one the end of it.
  const struct {
    const char* name;
    std::vector<int> events;
    std::size_t lines;  // one per connection that wrote and has ended
  } cases[] = {
      {"one upload of forty ranges",
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1},
       1},
      {"two uploads one after the other", {1, 1, -1, 2, 2, -2}, 2},
      {"a connection that only reads", {-1, 2, -2}, 1},
      {"two at once, the later ends first", {1, 2, 1, 2, -2, -1}, 2},
      {"a connection still open", {1, 1}, 0},
      {"an end told twice", {1, -1, -1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Lines lines;
    ArrivalKeeper keeper(dir.path(), lines.Sink());
    std::vector<std::string> expected;
    for (int e : c.events) {
      if (e > 0)
        keeper.KeepMemory(std::vector<std::uint8_t>(4096, static_cast<std::uint8_t>(e)), e);
      else
        keeper.EndOfConnection(-e);
    }
    for (std::size_t i = 0; i < c.lines; ++i)
      expected.push_back("kept " + (dir / "config-memory.bin") + " (4096 bytes)");
    EXPECT_EQ(lines.said, expected);
    if (c.lines > 0) {
      EXPECT_EQ(ReadFile(dir / "config-memory.bin").size(), 4096u);
    }
  }
}

// Past the number or the bytes allowed, the oldest kept images go, each told in a line; the newest
// stays whatever its size.
TEST(ArrivalKeeper, PastItsLimitsTheOldestImagesAreRemoved) {
  const struct {
    const char* name;
    KeptLimits limits;
    std::vector<std::size_t> sizes;  // firmware images, in order of arrival
    std::vector<std::string> left;
    std::vector<std::string> removed;
  } cases[] = {
      {"within both", {3, 100}, {10, 10, 10}, {"firmware-1.bin", "firmware-2.bin", "firmware-3.bin"}, {}},
      {"one file too many",
       {3, 100},
       {1, 1, 1, 1},
       {"firmware-2.bin", "firmware-3.bin", "firmware-4.bin"},
       {"firmware-1.bin"}},
      {"bytes past the limit",
       {100, 10},
       {4, 4, 4},
       {"firmware-2.bin", "firmware-3.bin"},
       {"firmware-1.bin"}},
      {"a large one pushes out two",
       {100, 10},
       {3, 3, 8},
       {"firmware-3.bin"},
       {"firmware-1.bin", "firmware-2.bin"}},
      {"one larger than the limit alone", {100, 10}, {11}, {"firmware-1.bin"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Lines lines;
    ArrivalKeeper keeper(dir.path(), lines.Sink(), c.limits);
    for (std::size_t size : c.sizes) keeper.Keep(KeptKind::Firmware, std::vector<std::uint8_t>(size, 'x'));
    EXPECT_EQ(dir.Names(), c.left);
    std::vector<std::string> removed;
    for (const std::string& line : lines.said)
      if (line.rfind("removed ", 0) == 0) removed.push_back(line);
    ASSERT_EQ(removed.size(), c.removed.size());
    for (std::size_t i = 0; i < removed.size(); ++i)
      EXPECT_EQ(removed[i].rfind("removed " + (dir / c.removed[i]) + " (", 0), 0u) << removed[i];
  }
}

}  // namespace
}  // namespace v5::sim
