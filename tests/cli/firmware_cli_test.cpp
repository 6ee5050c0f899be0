// The firmware file commands of vandu5-cli, checked against a second, independent implementation
// of the package format (tests/tools/fwpkg.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "firmware/package.h"
#include "support/system_texts.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::Cli;
using test::CliResult;
using test::ReadFile;
using test::RunCapture;
using test::TempDir;
const auto Q = test::Quoted;

const std::string kCli = VANDU5_CLI;
// Debian's interpreter (installed by the project's scripts), not whatever wrapper PATH finds first.
// The Windows shell does not start it: the tests that use it do not run under wine.
const std::string kPy = std::string("/usr/bin/python3 ") + VANDU5_SOURCE_DIR + "/tests/tools/fwpkg.py";
// The date is in the user's short date format: fix the locale to know it.
const test::RunWith kCLocale{.env = {{"LC_ALL", "C.UTF-8"}}};

std::string Image(TempDir& d, const std::string& name, std::size_t n) {
  std::vector<std::uint8_t> b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 31) ^ (i >> 8));
  return d.Write(name, b);
}

TEST(FwInfoCli, PackagesOfTheOtherImplementation) {
  TempDir d;
  const std::string img = Image(d, "img", 5000);
  ASSERT_EQ(std::system((kPy + " make " + Q(d / "a.bin") + " 2.4.17 45640.5 " + Q(img)).c_str()), 0);
  // The same bytes as this program's own package, which the other tests read.
  EXPECT_EQ(ReadFile(d / "a.bin"), BuildFirmwarePackage("2.4.17", 45640.5, ReadFile(img)));
  CliResult r = Cli("fw-info " + Q(d / "a.bin"), kCLocale);
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "Soubor FW : 2.4.17 (" + std::string(test::kShortDate45640) + ")\nversion: 2.4.17\n");
  EXPECT_EQ(r.err, "");
}

TEST(FwInfoCli, InvalidTruncatedMissingAndOtherKinds) {
  TempDir d;
  const std::vector<std::uint8_t> good = BuildFirmwarePackage("1.0", 45000, ReadFile(Image(d, "img", 10)));
  d.Write("good.bin", good);
  std::vector<std::uint8_t> wrongTag = good;
  wrongTag[6] = '6';
  d.Write("tag.bin", wrongTag);
  d.Write("cut.bin", std::vector<std::uint8_t>(good.begin(), good.begin() + 12));
  d.Write("good.bin.old", good);
  d.Write("plain.hex", good);

  CliResult r = Cli("fw-info " + Q(d / "tag.bin"));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "Soubor FW : neplatný soubor\n");
  EXPECT_EQ(r.err, "message: Toto není FW pro Vandu5\n");

  r = Cli("fw-info " + Q(d / "cut.bin"));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "Soubor FW : neplatný soubor\n");

  r = Cli("fw-info " + Q(d / "none.bin"));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "Soubor FW : soubor nenalezen\n");

  for (const char* other : {"good.bin.old", "plain.hex"}) {
    r = Cli("fw-info " + Q(d / other));
    EXPECT_EQ(r.rc, 1) << other;
    EXPECT_EQ(r.out, "Soubor FW :\n") << other;  // the label stays as it was
  }
  EXPECT_EQ(Cli("fw-info").rc, 2);
}

const std::size_t kSizes[] = {0, 1, 511, 4096, 20001};

// An image of n bytes made into a package, named after the image and the version, that
// verify-package finds equal to the image; gives the package's path.
std::string MadePackage(TempDir& d, std::size_t n) {
  const std::string hex = Image(d, "fw" + std::to_string(n) + ".hex", n);
  CliResult r = Cli("make-package " + Q(hex) + " --version 1.0.00");
  EXPECT_EQ(r.rc, 0) << r.err;
  const std::string pkg = d / ("fw" + std::to_string(n) + "_FW1000.bin");
  EXPECT_EQ(r.out, pkg + "\n");
  EXPECT_EQ(Cli("verify-package " + Q(pkg) + " " + Q(hex)).rc, 0);
  return pkg;
}

TEST(PackageCli, MadePackagesOfEverySizeVerify) {
  TempDir d;
  for (std::size_t n : kSizes) {
    SCOPED_TRACE(n);
    MadePackage(d, n);
  }
}

TEST(PackageCli, MadePackagesReadBackByTheOtherImplementation) {
  TempDir d;
  for (std::size_t n : kSizes) {
    SCOPED_TRACE(n);
    const std::string pkg = MadePackage(d, n);
    std::string header;
    ASSERT_EQ(RunCapture(kPy + " header " + Q(pkg), &header), 0);
    EXPECT_EQ(header.substr(0, header.rfind('\n', header.size() - 2) + 1), "12\nVandu51.0.00\n");
    ASSERT_EQ(std::system((kPy + " read " + Q(pkg) + " " + Q(d / "back")).c_str()), 0);
    EXPECT_EQ(ReadFile(d / "back"), ReadFile(d / ("fw" + std::to_string(n) + ".hex")));
  }
}

TEST(PackageCli, VerifyReportsSizeAndContent) {
  TempDir d;
  const std::string hex = Image(d, "fw.hex", 100);
  ASSERT_EQ(Cli("make-package " + Q(hex) + " --version 3").rc, 0);
  const std::string pkg = d / "fw_FW3.bin";
  CliResult r = Cli("verify-package " + Q(pkg) + " " + Q(Image(d, "short.hex", 99)));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "message: Velikost není stejná\n");
  std::vector<std::uint8_t> changed = ReadFile(hex);
  changed[50] ^= 1;
  r = Cli("verify-package " + Q(pkg) + " " + Q(d.Write("changed.hex", changed)));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "message: Chyba\n");
  r = Cli("verify-package " + Q(pkg) + " " + Q(hex));
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.err, "message: OK\n");
}

TEST(PackageCli, FileSizeLimitIsAnErrorThatKeepsTheEarlierPackage) {
  // A full disk as a file-size limit (ulimit -f, 512-byte blocks in sh): the write fails with a
  // message instead of the limit's signal ending the program halfway through the file.
  TempDir d;
  const std::string hex = Image(d, "fw.hex", 5000);
  const std::string pkg = d.Write("fw_FW1000.bin", std::string("earlier package"));
  CliResult r;
  r.rc = RunCapture("ulimit -f 1; exec " + kCli + " make-package " + Q(hex) + " --version 1.0.00", &r.out,
                    &r.err);
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("File too large"), std::string::npos) << r.err;
  const std::vector<std::uint8_t> kept = ReadFile(pkg);
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "earlier package");
  EXPECT_EQ(d.Names(), (std::vector<std::string>{"fw.hex", "fw_FW1000.bin"}));
}

TEST(PackageCli, RefusedVersionMakesNoFile) {
  TempDir d;
  const std::string hex = Image(d, "fw.hex", 10);
  CliResult r = Cli("make-package " + Q(hex) + " --version ../../x");
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("message: "), std::string::npos);
  EXPECT_EQ(Cli("make-package " + Q(hex)).rc, 2);
}

}  // namespace
}  // namespace v5
