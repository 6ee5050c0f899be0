/*
 * Tests that build a firmware package from a chosen source file and check it against that source.
 * FirmwarePackageName derives the output path. The form's LMDButton2Click handler, run through
 * RunCommand on a FakeWindow, asks for a file with the services' open dialog, writes the package
 * beside it and reports through messages and the caption. VerifyFirmwarePackage compares a
 * package's image with a source. As the tests read it, a package is one length byte, a header of
 * model tag and version, an 8-byte double key from the services' clock, then the unchanged source
 * image.
 */
#include "firmware/package_tool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "firmware/package.h"
#include "support/fake_window.h"
#include "support/file_faults.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using test::FakeWindow;
using test::ReadFile;
using test::TempDir;

// The name keeps the folder, cuts the file name at its first dot and appends _FW with the
// version's dots removed: "/d/fw.beta.hex" with "1.0.00" gives "/d/fw_FW1000.bin". A name without
// a dot leaves an empty stem, and a dot in the folder is no cut.
TEST(PackageName, CutAtFirstDotAndVersionWithoutDots) {
  struct Case {
    const char *source, *version, *expected;
  } cases[] = {
      {"/d/fw.hex", "1.0.00", "/d/fw_FW1000.bin"},    {"/d/fw.beta.hex", "1.0.00", "/d/fw_FW1000.bin"},
      {"/d/fw", "1.0.00", "/d/_FW1000.bin"},          {"/d/fw.hex", "", "/d/fw_FW.bin"},
      {"/d/fw.hex", "2.1-rc1", "/d/fw_FW21-rc1.bin"}, {"/a.b/fw.hex", "1.0", "/a.b/fw_FW10.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(FirmwarePackageName(c.source, c.version), c.expected) << c.source;
}

class MakePackageTest : public ::testing::Test {
 protected:
  FakeWindow f;
  TempDir d;
  void SetUp() override { f.w.Padmin.SetVisible(true); }
  // Queues the path the open dialog will return and sets the version field, then clicks the button
  // inside RunCommand as the form would.
  void Run(const std::string& chosen, const std::string& version) {
    f.w.lfv.SetText(version);
    f.services.openAnswers.push_back(chosen);
    f.form.RunCommand([&] { f.form.LMDButton2Click(); });
  }
};

TEST_F(MakePackageTest, MakesPackageBesideSourceAndChecksIt) {
  Bytes image(3000);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
  const std::string src = d.Write("fw.hex", image);
  Run(src, "1.0.00");
  const Bytes pkg = ReadFile(d / "fw_FW1000.bin");
  // 3000 image bytes plus a length byte, a 12-byte header and an 8-byte key: 3021.
  ASSERT_EQ(pkg.size(), 1 + 12 + 8 + image.size());
  EXPECT_EQ(pkg[0], 12);
  // The header is "Vandu5" followed by the version, 6 + 6 = 12 characters, the value of the length
  // byte.
  EXPECT_EQ(std::string(pkg.begin() + 1, pkg.begin() + 13), "Vandu51.0.00");
  double key;
  std::memcpy(&key, pkg.data() + 13, 8);
  EXPECT_EQ(key, f.services.now);
  EXPECT_EQ(f.services.messages, std::vector<std::string>{"OK"});
  EXPECT_EQ(f.w.form.Caption(), "Vandu5 FW: 1.0.00 14.12.2024 12:00:00");
  EXPECT_EQ(f.services.lastOpenFilter, "HEX|*.hex");
  EXPECT_EQ(f.services.lastOpenDefaultExt, "hex");
  EXPECT_FALSE(f.services.busyCursor);
  EXPECT_EQ(f.Only("open"), std::vector<std::string>{"Vyber soubor ..."});
}

TEST_F(MakePackageTest, EmptySourceGivesTwentyOneBytesAndTheSecondRunReplacesTheFirst) {
  const std::string src = d.Write("fw.hex", Bytes{});
  Run(src, "1.0.00");
  EXPECT_EQ(ReadFile(d / "fw_FW1000.bin").size(), 21u);
  const Bytes first = ReadFile(d / "fw_FW1000.bin");
  // Moves the clock on so that the second package carries a different key.
  f.services.now += 1.0 / 86400;
  Run(src, "1.0.00");
  const Bytes second = ReadFile(d / "fw_FW1000.bin");
  EXPECT_EQ(second.size(), 21u);
  EXPECT_NE(first, second);  // the key is the new moment
  EXPECT_EQ(f.services.messages, (std::vector<std::string>{"OK", "OK"}));
  // Only the package is left in the folder: no temporary files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 2);
}

TEST_F(MakePackageTest, CancelChangesNothing) {
  const std::string caption = f.w.form.Caption();
  // No open answer is queued, so the dialog returns nothing and the command must stop before
  // touching the caption, the messages or the cursor.
  f.form.RunCommand([&] { f.form.LMDButton2Click(); });
  EXPECT_EQ(f.w.form.Caption(), caption);
  EXPECT_TRUE(f.services.messages.empty());
  EXPECT_FALSE(f.services.busyCursor);
}

TEST_F(MakePackageTest, VersionsThatWouldEscapeTheFolderOrTheHeaderAreRefused) {
  const std::string src = d.Write("fw.hex", "abc");
  // Path separators and control characters could reach the file name or the header; 250 characters
  // make a 256-byte header, past what the length byte holds.
  for (const std::string& version : std::vector<std::string>{
           "../x", "a/b", "a\\b", "1.0\n", std::string("1\x01", 2), std::string(250, '1')}) {
    f.services.messages.clear();
    f.services.events.clear();
    f.w.lfv.SetText(version);
    f.form.RunCommand([&] { f.form.LMDButton2Click(); });
    EXPECT_EQ(f.services.messages.size(), 1u) << version;
    EXPECT_TRUE(f.Only("open").empty()) << "no file dialog for a refused version";
  }
  // Only the source remains: no refused version wrote a package.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 1);
  // 249 characters fit exactly: the header length byte is 255.
  std::string longest;
  while (longest.size() < 248) longest += "1.";
  longest += "1";
  Run(src, longest);
  const std::string name = "fw_FW" + std::string(125, '1') + ".bin";
  ASSERT_TRUE(std::filesystem::exists(d / name));
  EXPECT_EQ(ReadFile(d / name)[0], 255);
}

TEST_F(MakePackageTest, FailedWriteKeepsTheEarlierPackageAndLeavesNoPartialFile) {
  const std::string src = d.Write("fw.hex", Bytes(100, 0x11));
  Run(src, "1.0");
  const Bytes earlier = ReadFile(d / "fw_FW10.bin");
  // A larger source that cannot be written in full: the file size limit stops the write.
  d.Write("fw.hex", Bytes(200000, 0x22));
  f.services.messages.clear();
  {
    // The limit holds only inside this block, so the reads below are not limited.
    test::FileSizeLimit small(100000);
    Run(src, "1.0");
  }
  ASSERT_EQ(f.services.messages.size(), 1u);
  EXPECT_NE(f.services.messages[0].find("fw_FW10.bin"), std::string::npos) << f.services.messages[0];
  EXPECT_EQ(ReadFile(d / "fw_FW10.bin"), earlier);
  // The source and the earlier package, with nothing half-written beside them.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 2);
  EXPECT_FALSE(f.services.busyCursor);
}

TEST_F(MakePackageTest, MissingSourceShowsTheReason) {
  Run(d / "gone.hex", "1.0");
  ASSERT_EQ(f.services.messages.size(), 1u);
  EXPECT_NE(f.services.messages[0].find("No such file"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(d / "gone_FW10.bin"));
  EXPECT_FALSE(f.services.busyCursor);
}

TEST(VerifyPackage, ExactlyOneMessagePerCheck) {
  TempDir d;
  FakeWindow f;
  const Bytes image = {1, 2, 3, 4, 5};
  // A five-byte image; the cases differ from it in length, in both directions, or in content at
  // the same length.
  const std::string pkg = d.Write("p.bin", BuildFirmwarePackage("1", 45000, image));
  struct Case {
    Bytes source;
    const char* message;
  } cases[] = {
      {image, "OK"},
      {Bytes{1, 2, 3, 4}, "Velikost není stejná"},
      {Bytes{1, 2, 3, 4, 5, 6}, "Velikost není stejná"},
      {Bytes{1, 9, 3, 9, 5}, "Chyba"},
  };
  for (const auto& c : cases) {
    f.services.messages.clear();
    VerifyFirmwarePackage(f.s(), pkg, d.Write("s.hex", c.source));
    EXPECT_EQ(f.services.messages, std::vector<std::string>{c.message});
  }
}

}  // namespace
}  // namespace v5
