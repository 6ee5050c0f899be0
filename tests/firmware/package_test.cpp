/*
 * Tests the firmware package format and the form code that shows a chosen package file. A package
 * is one length byte, a tag of that length made of a fixed prefix followed by the version, the
 * moment as eight raw double bytes, and then the image XORed with a keystream built from those
 * eight bytes. BuildFirmwarePackage, WriteFirmwarePackage and ReadFirmwarePackage are checked
 * against K, an independent byte-by-byte statement of the keystream. FnameChangeTest drives a fake
 * window by setting the file name field and reads back the label, its colour, the version field
 * and the queued messages. The DayCount tests pin the conversion between day counts and civil time
 * that the label's date relies on.
 */
#include "firmware/package.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/datetime.h"
#include "support/fake_window.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::FakeWindow;
using test::TempDir;

// Gives varied bytes so that positional slips in the transform show up; the cast wraps modulo 256,
// e.g. i = 40 gives 283, stored as 27.
Bytes Seq(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// An independent statement of the transform, byte by byte.
std::uint8_t K(std::size_t i, const std::uint8_t key[8]) {
  // Byte i of the keystream is the counter i mod 256 ORed with key byte i mod 8, e.g. i = 17 with
  // key[1] = 15 gives 17 | 15 = 31.
  return static_cast<std::uint8_t>((i % 256) | key[i % 8]);
}

TEST(FirmwarePackageFormat, TransformUsesOrOfCounterAndKey) {
  const std::uint8_t key[8] = {0, 15, 0x80, 0, 0, 0, 0, 0xFF};
  // XOR onto zeros leaves the bare keystream, and 600 bytes take the counter past 256 twice.
  Bytes zeros(600, 0);
  ScrambleImage(zeros, key);
  EXPECT_EQ(zeros[17], 31);  // 17 | 15, not 17 ^ 15
  EXPECT_EQ(zeros[8], 8);    // key[0] with counter 8
  EXPECT_EQ(zeros[256], 0);  // counter wraps to 0, key[0]
  // i = 2: counter 2 ORed with key[2] = 0x80.
  EXPECT_EQ(zeros[2], 0x82);
  // i = 263: counter 263 mod 256 = 7, ORed with key[7] = 0xFF.
  EXPECT_EQ(zeros[263], 0xFF);
  for (std::size_t i = 0; i < zeros.size(); ++i) ASSERT_EQ(zeros[i], K(i, key)) << i;
}

TEST(FirmwarePackageFormat, EpochMomentGivesZeroKeyAndCounterOnlyTransform) {
  std::uint8_t key[8];
  KeyFromMoment(0.0, key);
  for (auto k : key) EXPECT_EQ(k, 0);
  Bytes b(300, 0);
  ScrambleImage(b, key);
  // With every key byte zero only the counter remains, so byte i becomes i mod 256, e.g. 0 again
  // at 256.
  for (std::size_t i = 0; i < b.size(); ++i) ASSERT_EQ(b[i], i % 256);
}

TEST(FirmwarePackageFormat, BuiltPackageLayout) {
  const double moment = 45640.5;  // 14 December 2024 12:00
  Bytes image = Seq(1000);
  Bytes pkg = BuildFirmwarePackage("1.0.00", moment, image);
  // 1 length byte, 12 tag bytes, 8 moment bytes, then the 1000 image bytes.
  ASSERT_EQ(pkg.size(), 1 + 12 + 8 + 1000u);
  EXPECT_EQ(pkg[0], 12);
  EXPECT_EQ(std::string(pkg.begin() + 1, pkg.begin() + 13), "Vandu51.0.00");
  double stored;
  // The moment is stored as its raw eight bytes in native byte order, so a memcpy recovers it
  // exactly.
  std::memcpy(&stored, pkg.data() + 13, 8);
  EXPECT_EQ(stored, moment);
  for (std::size_t i = 0; i < image.size(); ++i)
    ASSERT_EQ(pkg[21 + i], image[i] ^ K(i, pkg.data() + 13)) << i;
}

TEST(FirmwarePackageFormat, RoundTripThroughFiles) {
  TempDir d;
  // 0 checks an empty image, the sizes near 256 and 512 cross counter wraps, and 70000 runs well
  // past them.
  for (std::size_t n : {0u, 1u, 255u, 256u, 257u, 512u, 70000u}) {
    Bytes image = Seq(n);
    const std::string path = d / ("fw" + std::to_string(n) + ".bin");
    WriteFirmwarePackage(path, "2.3.4", 45000.25, image);
    EXPECT_EQ(ReadFirmwarePackage(path), image) << n;
  }
}

// head is a length of 3, a three-byte tag and eight key bytes; every prefix of it up to all 12
// bytes must read as an empty image, not fail.
TEST(FirmwarePackageFormat, ShortAndTruncatedPackagesYieldEmptyOrOneByte) {
  TempDir d;
  const Bytes head = {3, 'a', 'b', 'c', 1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    std::size_t keep;
    std::size_t imageSize;
  } cases[] = {{0, 0}, {1, 0}, {3, 0}, {4, 0}, {10, 0}, {12, 0}};
  for (const auto& c : cases) {
    Bytes b(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(c.keep));
    EXPECT_EQ(ReadFirmwarePackage(d.Write("p.bin", b)).size(), c.imageSize) << c.keep;
  }
  const Bytes one = {3, 'a', 'b', 'c', 1, 2, 3, 4, 5, 6, 7, 8, 0x55};
  // ReadFirmwarePackage decodes this even though the tag lacks the prefix that the form code
  // demands.
  Bytes img = ReadFirmwarePackage(d.Write("p.bin", one));
  ASSERT_EQ(img.size(), 1u);
  EXPECT_EQ(img[0], 0x55 ^ 1);  // k(0) = 0 | key[0]
}

TEST(FirmwarePackageFormat, FileKindByExtension) {
  struct Case {
    const char* name;
    FirmwareFileKind kind;
  } cases[] = {{"fw.bin", FirmwareFileKind::Package},      {"FW.Bin", FirmwareFileKind::Package},
               {"/a.b/fw.BIN", FirmwareFileKind::Package}, {"fw.hex", FirmwareFileKind::PlainImage},
               {"fw.HEX", FirmwareFileKind::PlainImage},   {"fw.bin.old", FirmwareFileKind::Neither},
               {"fw.bin.bak", FirmwareFileKind::Neither},  {"fw", FirmwareFileKind::Neither},
               {"dir.bin/fw", FirmwareFileKind::Neither}};
  // Only the final extension counts, in any letter case: .bin is a package, .hex a plain image,
  // and a trailing .old or .bak, or a dot only in a folder name, gives Neither.
  for (const auto& c : cases) EXPECT_EQ(FirmwareKindOf(c.name), c.kind) << c.name;
}

class FnameChangeTest : public ::testing::Test {
 protected:
  FakeWindow f;
  TempDir d;
  // Setting the field's text runs the change handler, which is why most tests read the label right
  // after Choose.
  void Choose(const std::string& path) { f.w.Fname.SetText(path); }
  std::string Label() { return f.w.Label4.Text(); }
  bool Red() { return f.w.Label4.Colour() == TextColour::Red; }
};

TEST_F(FnameChangeTest, ValidPackageShowsVersionAndDate) {
  Choose(d.Write("fw.bin", BuildFirmwarePackage("1.2.03", 45640.5, Seq(10))));
  // The label holds the version followed by the moment as a day.month.year date in parentheses;
  // lfv receives the version alone.
  EXPECT_EQ(Label(), "Soubor FW : 1.2.03 (14.12.2024)");
  EXPECT_FALSE(Red());
  EXPECT_EQ(f.w.lfv.Text(), "1.2.03");
  EXPECT_TRUE(f.services.messages.empty());
}

TEST_F(FnameChangeTest, BareTagGivesEmptyVersionAndTwoSpaces) {
  Choose(d.Write("fw.BIN", BuildFirmwarePackage("", 45640.5, {})));
  // An empty version still keeps the space before the parenthesis, which leaves two spaces after
  // the colon.
  EXPECT_EQ(Label(), "Soubor FW :  (14.12.2024)");
  EXPECT_EQ(f.w.lfv.Text(), "");
}

TEST_F(FnameChangeTest, MissingFileAndEmptyName) {
  Choose(d / "nothing.bin");
  EXPECT_EQ(Label(), "Soubor FW : soubor nenalezen");
  EXPECT_TRUE(Red());
  // The label is overwritten first, so the call below has to set it again by itself.
  f.w.Label4.SetText("x");
  f.form.FnameChange();  // empty field
  EXPECT_EQ(Label(), "Soubor FW : soubor nenalezen");
}

TEST_F(FnameChangeTest, InvalidPackagesAreMarkedWithMessage) {
  // wrongCase changes the letter case of the prefix, emptyHeader has a length of 0, shortTag is
  // too short to hold the prefix, endsInHeader promises 20 tag bytes but ends early, and endsInKey
  // stops inside the moment bytes.
  Bytes wrongCase = BuildFirmwarePackage("1.0", 1, {});
  wrongCase[1] = 'V', wrongCase[2] = 'A', wrongCase[3] = 'N';
  Bytes emptyHeader = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  Bytes shortTag = {5, 'V', 'a', 'n', 'd', 'u', 0, 0, 0, 0, 0, 0, 0, 0};
  Bytes endsInHeader = {20, 'V', 'a', 'n', 'd', 'u', '5', '1'};
  Bytes endsInKey = {6, 'V', 'a', 'n', 'd', 'u', '5', 1, 2, 3};
  Bytes empty;
  for (const Bytes& b : {wrongCase, emptyHeader, shortTag, endsInHeader, endsInKey, empty}) {
    f.services.messages.clear();
    // "keep" shows that a rejected file leaves the version field untouched.
    f.w.lfv.SetText("keep");
    Choose(d.Write("x.bin", b));
    f.form.FnameChange();
    EXPECT_EQ(Label(), "Soubor FW : neplatný soubor");
    EXPECT_TRUE(Red());
    EXPECT_EQ(f.w.lfv.Text(), "keep");
    ASSERT_FALSE(f.services.messages.empty());
    EXPECT_EQ(f.services.messages.back(), "Toto není FW pro Vandu5");
  }
}

TEST_F(FnameChangeTest, PlainImageAndOtherKindsLeaveLabelAlone) {
  Choose(d.Write("fw.bin", BuildFirmwarePackage("9.9", 45640.5, {})));
  const std::string before = Label();
  // The .hex file and the .bin.old file are both left alone by the handler, so the label and lfv
  // still show the earlier package.
  Choose(d.Write("fw.hex", "not a package"));
  Choose(d.Write("fw.bin.old", BuildFirmwarePackage("1.1", 45640.5, {})));
  EXPECT_EQ(Label(), before);
  EXPECT_EQ(f.w.lfv.Text(), "9.9");
}

TEST_F(FnameChangeTest, UnreadableFileShowsReasonAndChangesNothing) {
  Choose(d.Write("fw.bin", BuildFirmwarePackage("9.9", 45640.5, {})));
  const std::string before = Label();
  // A regular file that opens but cannot be read, even by root.
  const std::string bad = d / "bad.bin";
  // Reading /proc/self/mem at offset 0 fails on Linux with EIO, and the link keeps a .bin name so
  // the file is handled as a package.
  std::filesystem::create_symlink("/proc/self/mem", bad);
  f.services.messages.clear();
  Choose(bad);
  // Exactly one message, naming the path and giving the system's error text, while the label and
  // lfv keep their earlier values.
  ASSERT_EQ(f.services.messages.size(), 1u);
  EXPECT_NE(f.services.messages[0].find(bad), std::string::npos);
  EXPECT_NE(f.services.messages[0].find("Input/output error"), std::string::npos);
  EXPECT_EQ(Label(), before);
  EXPECT_EQ(f.w.lfv.Text(), "9.9");
}

TEST_F(FnameChangeTest, KeysThatAreNoCalendarMoment) {
  // NaN, both infinities and counts far outside the calendar's range must show the version with
  // the invalid-date text in red.
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 13500000.0 /* year 40000 */, -700000.0};
  for (double m : bad) {
    Choose(d.Write("odd.bin", BuildFirmwarePackage("1.0", m, {})));
    f.form.FnameChange();
    EXPECT_EQ(Label(), "Soubor FW : 1.0 (neplatné datum)");
    EXPECT_TRUE(Red());
  }
}

TEST(DayCount, CivilRoundTripAndKnownValues) {
  // The whole part counts days from the zero day and the fraction is the time of day, so .5 is
  // noon and .75 below gives hour 18.
  EXPECT_EQ(DayCountFromCivil({2024, 12, 14, 12, 0, 0, 0}), 45640.5);
  EXPECT_EQ(DayCountFromCivil({1899, 12, 30}), 0.0);
  EXPECT_EQ(DayCountFromCivil({1900, 1, 1}), 2.0);
  auto t = CivilFromDayCount(45640.75);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->year, 2024);
  EXPECT_EQ(t->day, 14);
  EXPECT_EQ(t->hour, 18);
  // Before the epoch: -1.25 is 29 December 1899 06:00.
  t = CivilFromDayCount(-1.25);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->day, 29);
  EXPECT_EQ(t->hour, 6);
  EXPECT_EQ(DayCountFromCivil(*t), -1.25);
  EXPECT_FALSE(CivilFromDayCount(std::nan("")));
  // NaN and a count of 3e6 days both give no civil time.
  EXPECT_FALSE(CivilFromDayCount(3e6));
}

TEST(DayCount, NowFollowsLocalWallClockAcrossDaylightSaving) {
  // 2024-03-31 in Prague: 01:59:59 CET is followed by 03:00:00 CEST.
  test::SetEnvironmentVariableTo("TZ", "Europe/Prague");
  ::tzset();
  // The last second before the clock jumps; one second later the local hour goes from 1 to 3.
  const std::time_t before = 1711846799;  // 2024-03-31T00:59:59Z
  EXPECT_EQ(LocalTimeOf(before).tm_hour, 1);
  EXPECT_EQ(LocalTimeOf(before + 1).tm_hour, 3);
  // The count of a local time is the wall clock's, so 03:00 on that day is exactly 3/24 after midnight.
  double c = DayCountFromCivil({2024, 3, 31, 3, 0, 0, 0});
  EXPECT_DOUBLE_EQ(c - std::floor(c), 3.0 / 24);
  // Clearing TZ and calling tzset again gives later tests the default time zone back.
  test::SetEnvironmentVariableTo("TZ", std::nullopt);
  ::tzset();
}

}  // namespace
}  // namespace v5
