#include "sim/keep.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace v5::sim {
namespace {

using test::ReadFile;
using test::TempDir;

std::vector<std::uint8_t> B(const std::string& s) {
  return {s.begin(), s.end()};
}

// Each kind counts its own arrivals; the memory's one file holds the latest write.
TEST(ArrivalKeeper, EachKindNumbersItsArrivalsAndTheMemoryKeepsItsLatest) {
  TempDir dir;
  // A folder name outside every ANSI code page, given without its trailing separator.
  const std::string folder = dir / "Přístroj-Прибор";
  ASSERT_EQ(MakeFolder(folder), 0);
  ArrivalKeeper keeper(folder);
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
}

TEST(ArrivalKeeper, AFolderThatIsGoneIsAnErrorNamingTheFile) {
  TempDir dir;
  ArrivalKeeper keeper(dir / "gone/");
  try {
    keeper.Keep(KeptKind::WebImage, B("MPFS"));
    FAIL() << "no error";
  } catch (const CommandError& e) {
    EXPECT_NE(std::string(e.what()).find("web-image-1.bin"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace v5::sim
