// Which ranges an upload writes, and which reads a backup makes.
#include <gtest/gtest.h>

#include "config/backup.h"
#include "config/upload.h"
#include "config_fixture.h"

namespace v5::test {
namespace {

using R = ImageRange;

// PatternImage fills every sensor-type entry with 'K', so only the entries listed here carry the
// given type bytes.
Bytes WithDsEntries(std::initializer_list<std::pair<int, char>> entries) {
  Bytes b = FirstModelFile();
  for (auto [i, type] : entries) b[cfgmap::kSensorTypes + i] = static_cast<std::uint8_t>(type);
  return b;
}

// The four choice flags are network, calibration, DS and refresh. Each range is start, end, final
// status, closes and log label. The network range makes the last range end with status 10, and
// with no refresh the last range closes. A kept DS entry at index i covers 412 + 7i up to 419 + 7i
// and is left out of the write. Kept entries 0 and 1 cover 412..426, so the range 390..412 is
// written, then the rest from 426.
TEST(ImageRangePlan, FirstModelRangesFollowTheChoices) {
  const Bytes plain = FirstModelFile();
  struct Case {
    const char* what;
    Bytes image;
    UploadChoice choice;
    std::vector<R> ranges;
  } cases[] = {
      {"nothing ticked, refresh",
       plain,
       {false, false, false, true},
       {{91, 310, 0, false, "Write konfig : "}, {390, 4095, 0, false, "Write zbytek : "}}},
      {"nothing ticked, no refresh: the last range closes",
       plain,
       {false, false, false, false},
       {{91, 310, 0, false, "Write konfig : "}, {390, 4095, 0, true, "Write zbytek : "}}},
      {"network and calibration",
       plain,
       {true, true, false, true},
       {{56, 91, 10, false, "Write Eth.: "},
        {91, 310, 0, false, "Write konfig : "},
        {310, 390, 0, false, "Write AD konst.: "},
        {390, 4095, 10, false, "Write zbytek : "}}},
      {"entries 0 and 1 kept",
       WithDsEntries({{0, '('}, {1, '('}}),
       {false, false, false, true},
       {{91, 310, 0, false, "Write konfig : "},
        {390, 412, 0, false, "Write DS : "},
        {426, 4095, 0, false, "Write zbytek : "}}},
      {"only entry 15 kept",
       WithDsEntries({{15, ')'}}),
       {false, false, false, false},
       {{91, 310, 0, false, "Write konfig : "},
        {390, 517, 0, false, "Write DS : "},
        {524, 4095, 0, true, "Write zbytek : "}}},
      {"entries 0 and 2 kept: the gap between them is written",
       WithDsEntries({{0, ')'}, {2, '('}}),
       {true, false, false, true},
       {{56, 91, 10, false, "Write Eth.: "},
        {91, 310, 0, false, "Write konfig : "},
        {390, 412, 0, false, "Write DS : "},
        {419, 426, 0, false, "Write DS : "},
        {433, 4095, 10, false, "Write zbytek : "}}},
      {"other type bytes do not count",
       WithDsEntries({{3, '['}, {4, 0x27}, {5, 0x2A}}),
       {false, false, false, true},
       {{91, 310, 0, false, "Write konfig : "}, {390, 4095, 0, false, "Write zbytek : "}}},
      {"DS entries written when asked",
       WithDsEntries({{0, '('}, {15, ')'}}),
       {false, false, true, false},
       {{91, 310, 0, false, "Write konfig : "}, {390, 4095, 0, true, "Write zbytek : "}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PlanImageRanges(ConfigModel::First, c.image.data(), c.choice), c.ranges) << c.what;

  Bytes all = FirstModelFile();
  for (int i = 0; i < 16; ++i) all[cfgmap::kSensorTypes + i] = '(';
  // With all 16 entries kept, the block 412..524 is skipped whole, and default choices close the
  // last range.
  auto ranges = PlanImageRanges(ConfigModel::First, all.data(), {});
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[1], (R{390, 412, 0, false, "Write DS : "}));
  EXPECT_EQ(ranges[2], (R{524, 4095, 0, true, "Write zbytek : "}));
}

// The second model has no sensor table, so a DS type byte changes nothing. Its image goes out as
// one closing range from 91 to 7999.
TEST(ImageRangePlan, SecondModelIsOneClosingRange) {
  Bytes image = SecondModelFile();
  image[cfgmap::kSensorTypes] = '(';  // no sensor table in this model
  EXPECT_EQ(PlanImageRanges(ConfigModel::Second, image.data(), {false, true, false, false}),
            (std::vector<R>{{91, 7999, 0, true, "Write ....: "}}));
  EXPECT_EQ(PlanImageRanges(ConfigModel::Second, image.data(), {true, false, false, false}),
            (std::vector<R>{{56, 91, 10, false, "Write Eth.: "}, {91, 7999, 10, true, "Write ....: "}}));
}

// Backup reads cover address 56 up to size - 1 in steps of 100. For 4096 that is 4039 bytes, or 40
// full reads and 39. For 8000 it is 7943 bytes, or 79 full reads and 43.
TEST(BackupReads, SeriesCoverBytes56ToTheSecondToLast) {
  auto first = BackupReadSeries(4096);
  ASSERT_EQ(first.size(), 41u);
  EXPECT_EQ(first.front(), (MemoryReadStep{56, 100}));
  EXPECT_EQ(first[39], (MemoryReadStep{3956, 100}));
  EXPECT_EQ(first.back(), (MemoryReadStep{4056, 39}));

  auto second = BackupReadSeries(8000);
  ASSERT_EQ(second.size(), 80u);
  EXPECT_EQ(second[78], (MemoryReadStep{7856, 100}));
  EXPECT_EQ(second.back(), (MemoryReadStep{7956, 43}));
  // Every read starts where the one before it ended, so no byte is skipped or read twice.
  for (std::size_t i = 1; i < second.size(); ++i)
    ASSERT_EQ(second[i].address, second[i - 1].address + second[i - 1].count);
}

}  // namespace
}  // namespace v5::test
