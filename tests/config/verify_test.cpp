// Checking what landed: the compared bytes follow the upload's options, and the verify against the
// in-process device reads the memory, reports each differing range and fails on short replies.
#include "config/verify.h"

#include <gtest/gtest.h>

#include "config/backup.h"
#include "config/upload.h"
#include "config_fixture.h"

namespace v5::test {
namespace {

using D = DifferingRange;

// XOR with 0x5A changes every listed byte. An address listed twice would be restored, so the lists
// hold distinct addresses.
Bytes Changed(Bytes b, std::initializer_list<int> addresses) {
  for (int a : addresses) b[static_cast<std::size_t>(a)] ^= 0x5A;
  return b;
}

TEST(DifferingRangesOf, OnlyTheBytesTheUploadWritesCount) {
  Bytes first = FirstModelFile();
  first[cfgmap::kSensorTypes + 3] = '(';  // entry 3 (433..439) holds a DS thermometer
  const Bytes second = SecondModelFile();
  // A choice with all fields false compares only what a plain upload writes. eth, ad and ds each
  // add the network block, the 310..389 block or the marked DS entries.
  const UploadChoice none{}, eth{true, false, false, false}, ad{false, true, false, false},
      ds{false, false, true, false};
  struct Case {
    const char* what;
    ConfigModel model;
    const Bytes& file;
    std::initializer_list<int> changed;
    UploadChoice choice;
    std::vector<D> ranges;
  } cases[] = {
      {"equal", ConfigModel::First, first, {}, none, {}},
      {"one configuration byte", ConfigModel::First, first, {200}, none, {{200, 200}}},
      {"a run and a single byte",
       ConfigModel::First,
       first,
       {100, 101, 102, 4000},
       none,
       {{100, 102}, {4000, 4000}}},
      {"never written: header, last byte", ConfigModel::First, first, {0, 10, 55, 4095}, none, {}},
      {"network block left in place", ConfigModel::First, first, {56, 90}, none, {}},
      {"network block written", ConfigModel::First, first, {56, 90}, eth, {{56, 56}, {90, 90}}},
      {"calibration left in place",
       ConfigModel::First,
       first,
       {309, 310, 389, 390},
       none,
       {{309, 309}, {390, 390}}},
      // Neighbours across two ranges are one range.
      {"calibration written", ConfigModel::First, first, {309, 310, 389, 390}, ad, {{309, 310}, {389, 390}}},
      {"DS entry left in place",
       ConfigModel::First,
       first,
       {432, 433, 439, 440},
       none,
       {{432, 432}, {440, 440}}},
      {"DS entry written", ConfigModel::First, first, {432, 433, 439, 440}, ds, {{432, 433}, {439, 440}}},
      {"second model", ConfigModel::Second, second, {60, 91, 7998, 7999}, none, {{91, 91}, {7998, 7998}}},
  };
  // The returned ranges are inclusive pairs, and adjacent differing bytes merge into one range:
  // 100, 101 and 102 give {100, 102}.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes device = Changed(c.file, c.changed);
    // The device copy differs from the file only at the listed addresses, so any range reported
    // must come from those.
    EXPECT_EQ(DifferingRanges(c.model, c.file.data(), device.data(), c.choice), c.ranges);
  }
}

struct VerifyTest : DeviceFixture {
  void Choose(const Bytes& content, const char* name = "plant.vnd") {
    file = content;
    f.w.cfname.SetText(dir.Write(name, content));
  }
  // The result is VerifyConfiguration's answer. It stays false when the command itself does not
  // run to its end, and the EXPECT flags that case.
  bool Verify() {
    bool equal = false;
    const bool ran = f.form.RunCommand([&] { equal = VerifyConfiguration(f.s()); });
    EXPECT_TRUE(ran);
    return equal;
  }
  Bytes file;
};

TEST_F(VerifyTest, EqualAfterAnUploadAndTheExactRangesAfterAChange) {
  Choose(FirstModelFile());
  // Device bytes that the upload skips keep 0xEE, and the verify must not count them.
  memory.Load(Bytes(4096, 0xEE));
  ASSERT_TRUE(f.form.RunCommand([&] { SendConfiguration(f.s(), true); }));
  // The request count after the upload, so the verify's own requests can be counted.
  const std::size_t requests = device.Requests().size();

  EXPECT_TRUE(Verify());
  EXPECT_EQ(f.log().back(), "Verify Conf -> OK");
  // The backup's read series, nothing written, and the link closed by the last read.
  std::vector<std::pair<int, int>> series;
  // The verify reads the memory in the same address and count steps as a backup of 4096 bytes.
  for (const MemoryReadStep& r : BackupReadSeries(4096)) series.push_back({r.address, r.count});
  EXPECT_EQ(memory.Reads(), series);
  // One request per read step and no writes; the series for 4096 bytes is 41 reads.
  EXPECT_EQ(device.Requests().size(), requests + 41);
  EXPECT_TRUE(device.WaitForNoConnections(2000));
  EXPECT_FALSE(f.services.busyCursor);

  Bytes changed = memory.Contents();
  changed[150] ^= 1;
  changed[151] ^= 1;
  changed[3000] ^= 1;
  // 60 lies in the network block, which the upload left in place, so no range reports it.
  changed[60] ^= 1;  // network block: the upload left it in place
  memory.Load(changed);
  const std::size_t before = f.log().size();
  EXPECT_FALSE(Verify());
  EXPECT_EQ(std::vector<std::string>(f.log().begin() + static_cast<std::ptrdiff_t>(before), f.log().end()),
            (std::vector<std::string>{"Verify Conf ->", "differs: 150-151", "differs: 3000-3000",
                                      "Verify Conf -> CHYBA"}));
}

TEST_F(VerifyTest, AReadAnsweredShortFailsAndNothingStaleIsCompared) {
  Choose(FirstModelFile());
  // The device memory matches the file, so only a short reply can make the verify fail.
  memory.Load(file);
  struct Case {
    const char* what;
    int shortBy;  // bytes missing from the reply to the read at 1056
  } cases[] = {{"one byte short", 1}, {"no data at all", 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The packet still holds the previous read's bytes past the reply's Length; they must not count.
    device.SetHandler('X', 'R', [this, shortBy = c.shortBy](const sim::Request& r) {
      // Address is the little-endian 16-bit value in data[0..1], and the count is data[2].
      const int address = r.data[0] | (r.data[1] << 8), count = r.data[2];
      // Only the read at 1056 is answered short; a shortBy of 100 leaves no data at all.
      const int sent = address == 1056 ? count - shortBy : count;
      return sim::Reply::Status(0, Bytes(file.begin() + address, file.begin() + address + sent));
    });
    const std::size_t before = f.log().size();
    // A short reply fails with "Chyba komunikace" and no differing ranges, since the stale bytes
    // past its Length are never compared.
    EXPECT_FALSE(Verify());
    EXPECT_EQ(std::vector<std::string>(f.log().begin() + static_cast<std::ptrdiff_t>(before), f.log().end()),
              (std::vector<std::string>{"Verify Conf ->", "Chyba komunikace", "Verify Conf -> CHYBA"}));
    // The link is closed after the failed read, and the device sees no connection left.
    EXPECT_FALSE(f.s().link.IsOpen());
    EXPECT_TRUE(device.WaitForNoConnections(2000));
  }
}

TEST_F(VerifyTest, NoLinkOrABadFileFails) {
  Choose(FirstModelFile());
  // With the device out of reach, the first read's connect fails.
  UseDeadDevice();
  EXPECT_FALSE(Verify());
  EXPECT_EQ(f.log(),
            (std::vector<std::string>{"Verify Conf ->", "Chyba komunikace", "Verify Conf -> CHYBA"}));
  EXPECT_EQ(f.services.messages.size(), 1u);  // the connect failure

  Bytes old = FirstModelFile(3);
  // A version-3 file is refused before any read.
  Choose(old);
  const std::size_t before = f.log().size();
  EXPECT_FALSE(Verify());
  EXPECT_EQ(
      std::vector<std::string>(f.log().begin() + static_cast<std::ptrdiff_t>(before), f.log().end()),
      (std::vector<std::string>{"Verify Conf ->", "Soubor CF má špatnou verzi", "Verify Conf -> CHYBA"}));
  // Neither case sent a request: the first never connected, and the second stopped at the file
  // check.
  EXPECT_TRUE(device.Requests().empty());
}

}  // namespace
}  // namespace v5::test
