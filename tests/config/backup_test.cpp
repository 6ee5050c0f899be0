// The configuration backup against the in-process device.
#include "config/backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "backup_fixture.h"
#include "config/upload.h"
#include "config_fixture.h"

namespace v5::test {

namespace {

// The backup file as it must come out: the device's bytes 56 .. size - 2, the stamped header,
// every other byte 0.
Bytes ExpectedBackup(const Bytes& device, const char* signature, std::uint8_t status) {
  Bytes b(device.size(), 0);
  std::copy(device.begin() + 56, device.end() - 1, b.begin() + 56);
  Stamp(b, signature, 4);
  b[10] = status;
  return b;
}

std::vector<std::pair<int, int>> Series(int full, int lastAddress, int lastCount) {
  std::vector<std::pair<int, int>> out;
  for (int i = 0; i < full; ++i) out.push_back({56 + 100 * i, 100});
  out.push_back({lastAddress, lastCount});
  return out;
}

struct SecondModelBackup : BackupTest {
  SecondModelBackup() : BackupTest(true) {}
};

TEST_F(BackupTest, FirstModelBackupByteForByte) {
  const std::string cf = dir / "plant.vnd";  // need not exist for the backup itself
  f.w.cfname.SetText(cf);
  ASSERT_TRUE(Backup());
  EXPECT_TRUE(written);

  EXPECT_EQ(f.log(), std::vector<std::string>{"Zaloha : " + cf + "$$$"});
  const Bytes got = ReadFile(cf + "$$$");
  ASSERT_EQ(got.size(), 4096u);
  EXPECT_EQ(got, ExpectedBackup(deviceImage, "Vandu5.1", 0x5A));
  EXPECT_EQ(got[9], 0);
  EXPECT_EQ(got[4095], 0);

  EXPECT_EQ(memory.Commands().front(), "GS");
  EXPECT_EQ(memory.Reads(), Series(40, 4056, 39));
  EXPECT_EQ(device.Requests().front().raw, (Bytes{'#', 'G', 'S', 0, 0, 0}));
  EXPECT_EQ(device.Requests()[1].raw, (Bytes{'#', 'X', 'R', 0, 3, 0, 56, 0, 100}));
  // The last read closed the link.
  EXPECT_EQ(ConnectionsUsed(), std::vector<int>{1});
  EXPECT_FALSE(f.s().link.IsOpen());
  EXPECT_TRUE(Written().empty());
  // A backup passes every check of a first-model file.
  EXPECT_FALSE(CheckConfigImage(ConfigModel::First, got.data(), got.size()));
}

TEST_F(SecondModelBackup, CarriesItsOwnSignatureAndCanGoBack) {
  const std::string cf = dir.Write("plant.mr8", SecondModelFile());
  f.w.cfname.SetText(cf);
  ASSERT_TRUE(Backup());

  const Bytes got = ReadFile(cf + "$$$");
  ASSERT_EQ(got.size(), 8000u);
  Bytes expected = ExpectedBackup(deviceImage, "Mirt8.0", 0x5A);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got[0], 4);
  EXPECT_EQ(got[8], 0);
  EXPECT_EQ(got[7999], 0);
  EXPECT_EQ(memory.Reads(), Series(79, 7956, 43));
  EXPECT_FALSE(CheckConfigImage(ConfigModel::Second, got.data(), got.size()));
}

TEST_F(BackupTest, ReplacesALongerEarlierBackupWhole) {
  const std::string cf = dir / "plant.vnd";
  dir.Write("plant.vnd$$$", Bytes(5000, 0xFF));
  f.w.cfname.SetText(cf);
  ASSERT_TRUE(Backup());
  EXPECT_EQ(ReadFile(cf + "$$$"), ExpectedBackup(deviceImage, "Vandu5.1", 0x5A));
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"plant.vnd$$$"});
}

TEST_F(BackupTest, DeviceOutOfReachWritesNothing) {
  const std::string cf = dir / "plant.vnd";
  const Bytes earlier(5000, 0xFF);
  dir.Write("plant.vnd$$$", earlier);
  f.w.cfname.SetText(cf);
  UseDeadDevice();
  f.services.SetBusyCursor(true);
  ASSERT_TRUE(Backup());
  EXPECT_FALSE(written);

  EXPECT_EQ(f.log(), (std::vector<std::string>{"Zaloha : " + cf + "$$$", "Chyba komunikace"}));
  ASSERT_EQ(f.services.messages.size(), 1u);  // the connect failure's own box
  EXPECT_FALSE(f.services.busyCursor);
  EXPECT_EQ(ReadFile(cf + "$$$"), earlier);
}

TEST_F(BackupTest, LostConnectionMidSeriesEndsTheCommandAndKeepsTheEarlierBackup) {
  const std::string cf = dir / "plant.vnd";
  const Bytes earlier(4096, 0x11);
  dir.Write("plant.vnd$$$", earlier);
  f.w.cfname.SetText(cf);
  sim::Fault drop;
  drop.kind = sim::Fault::Kind::Drop;
  drop.group = 'X';
  drop.command = 'R';
  drop.from = 20;
  drop.count = 1;
  device.AddFault(drop);
  EXPECT_FALSE(Backup());

  EXPECT_EQ(f.services.messages.size(), 1u);
  EXPECT_EQ(ReadFile(cf + "$$$"), earlier);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"plant.vnd$$$"});
  EXPECT_FALSE(f.s().link.IsOpen());
}

// A reply with fewer data bytes than were asked for leaves bytes in the packet that the device never
// sent: the backup is then a failed exchange, and no file is written.
TEST_F(BackupTest, ShortRepliesEndTheBackupWithoutAFile) {
  using K = sim::Fault::Kind;
  struct Case {
    const char* name;
    sim::Fault fault;
  };
  const Case cases[] = {
      {"status reply without data", {.kind = K::Short, .group = 'G', .command = 'S', .length = 0}},
      {"status reply of one byte", {.kind = K::Short, .group = 'G', .command = 'S', .length = 1}},
      {"first read answered with no bytes",
       {.kind = K::Short, .group = 'X', .command = 'R', .count = 1, .length = 0}},
      {"last read one byte short",
       {.kind = K::Short, .group = 'X', .command = 'R', .from = 41, .length = 38}},
  };
  const std::string cf = dir / "plant.vnd";
  const Bytes earlier(5000, 0xFF);
  f.w.cfname.SetText(cf);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.Write("plant.vnd$$$", earlier);
    f.w.log.Clear();
    device.ClearFaults();
    device.AddFault(c.fault);
    f.services.SetBusyCursor(true);
    ASSERT_TRUE(Backup());
    EXPECT_FALSE(written);
    EXPECT_EQ(f.log(), (std::vector<std::string>{"Zaloha : " + cf + "$$$", "Chyba komunikace"}));
    EXPECT_TRUE(f.services.messages.empty());
    EXPECT_FALSE(f.services.busyCursor);
    EXPECT_EQ(ReadFile(cf + "$$$"), earlier);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"plant.vnd$$$"});
    EXPECT_FALSE(f.s().link.IsOpen());
    EXPECT_TRUE(device.WaitForNoConnections(2000));
  }
}

TEST_F(BackupTest, UnwritableBackupEndsTheCommandWithAMessage) {
  f.w.cfname.SetText(dir / "no-such-folder/plant.vnd");
  EXPECT_FALSE(Backup());
  ASSERT_EQ(f.services.messages.size(), 1u);
  EXPECT_NE(f.services.messages[0].find("plant.vnd$$$"), std::string::npos);
}

TEST_F(BackupTest, UploadTakesTheBackupFirstAndGoesOnWhenItFails) {
  Bytes file = FirstModelFile();
  const std::string cf = dir.Write("plant.vnd", file);
  f.w.cfname.SetText(cf);
  f.w.chzal.SetChecked(true);
  ASSERT_TRUE(f.form.RunCommand([&] { SendConfiguration(f.s(), true); }));

  EXPECT_EQ(f.log(), (std::vector<std::string>{"Update Conf ->", "Zaloha : " + cf + "$$$",
                                               "Write konfig : 91 310", "Write zbytek : 390 4095",
                                               "Aktualizace konfigu ...", "Update Conf -> OK"}));
  EXPECT_EQ(ReadFile(cf + "$$$"), ExpectedBackup(deviceImage, "Vandu5.1", 0x5A));
  // The backup's last read closed its connection; the upload opened the next one.
  EXPECT_EQ(ConnectionsUsed(), (std::vector<int>{1, 2}));
  auto commands = memory.Commands();
  EXPECT_EQ(commands[0], "GS");
  EXPECT_EQ(commands[41], "XR");
  EXPECT_EQ(commands[42], "XW");

  // A backup file chosen as the configuration takes no backup of itself.
  f.w.log.Clear();
  f.w.cfname.SetText(cf + "$$$");
  ASSERT_FALSE(f.w.chzal.Visible());
  ASSERT_TRUE(f.form.RunCommand([&] { SendConfiguration(f.s(), true); }));
  EXPECT_EQ(f.log()[1], "Write konfig : 91 310");

  // Out of reach: the backup says so, and the upload that it was to secure does not start.
  f.w.log.Clear();
  f.w.cfname.SetText(cf);
  UseDeadDevice();
  ASSERT_TRUE(f.form.RunCommand([&] { SendConfiguration(f.s(), true); }));
  EXPECT_EQ(f.log()[2], "Chyba komunikace");
  EXPECT_EQ(f.log().back(), "Update Conf -> CHYBA");
}

// A backup that was asked for and failed leaves the device's configuration untouched, even when
// the device would take the upload.
TEST_F(BackupTest, FailedBackupStopsTheUpload) {
  const std::string cf = dir.Write("plant.vnd", FirstModelFile());
  f.w.cfname.SetText(cf);
  f.w.chzal.SetChecked(true);
  device.AddFault({.kind = sim::Fault::Kind::Short, .group = 'X', .command = 'R', .from = 7, .length = 0});
  ASSERT_TRUE(f.form.RunCommand([&] { SendConfiguration(f.s(), true); }));

  EXPECT_EQ(f.log(), (std::vector<std::string>{"Update Conf ->", "Zaloha : " + cf + "$$$", "Chyba komunikace",
                                               "Update Conf -> CHYBA"}));
  EXPECT_TRUE(Written().empty());
  for (const auto& c : memory.Commands()) EXPECT_TRUE(c == "GS" || c == "XR") << c;
  EXPECT_FALSE(std::filesystem::exists(cf + "$$$"));
  EXPECT_FALSE(f.services.busyCursor);
  EXPECT_FALSE(f.w.ProgressBar1.Visible());
}

}  // namespace
}  // namespace v5::test
