// The amounts a configuration upload reports beside the progress bar, which the command-line
// program's progress line shows: the planned bytes first, then each written chunk, then the end.
#include <gtest/gtest.h>

#include <optional>

#include "config/upload.h"
#include "config_fixture.h"

namespace v5::test {
namespace {

std::uint64_t Advanced(const std::vector<std::string>& transfers) {
  std::uint64_t sum = 0;
  for (const auto& t : transfers)
    if (t[0] == '+') sum += std::stoull(t.substr(1));
  return sum;
}

TEST(UploadAmounts, PlannedBytesThenEveryWrittenChunk) {
  struct Case {
    const char* what;
    std::size_t model;
    std::optional<std::size_t> refuse;  // the device refuses this write (from 1)
    std::uint64_t planned, written;
    std::size_t steps;
  } cases[] = {
      // 91..310 and 390..4095: 3 + 38 chunks
      {"first model", cfgmap::kFirstModelSize, std::nullopt, 219 + 3705, 219 + 3705, 41},
      // 91..7999 in one range: 79 full chunks and 8 bytes
      {"second model", cfgmap::kSecondModelSize, std::nullopt, 7908, 7908, 80},
      // the first range stops at its second chunk; the second range is written whole
      {"a refused chunk", cfgmap::kFirstModelSize, 2, 219 + 3705, 100 + 3705, 1 + 38},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    struct Device : DeviceFixture {
      explicit Device(std::size_t size) : DeviceFixture(size) {}
      void TestBody() override {}
    } d(c.model);
    if (c.refuse) d.memory.RefuseWrite(*c.refuse);
    const bool first = c.model == cfgmap::kFirstModelSize;
    d.f.w.cfname.SetText(
        d.dir.Write(first ? "plant.vnd" : "plant.mr8", first ? FirstModelFile() : SecondModelFile()));
    ASSERT_TRUE(d.f.form.RunCommand([&] { SendConfiguration(d.f.s(), false); }));
    const auto& t = d.f.services.transfers;
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t.front(), "start " + std::to_string(c.planned));
    EXPECT_EQ(t.back(), "end");
    EXPECT_EQ(t.size() - 2, c.steps);
    EXPECT_EQ(Advanced(t), c.written);
  }
}

}  // namespace
}  // namespace v5::test
