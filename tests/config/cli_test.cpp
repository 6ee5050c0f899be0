// vandu5-cli's configuration commands against the in-process device.
#include <gtest/gtest.h>

#include <algorithm>

#include "config_fixture.h"
#include "platform/files.h"
#include "sim/probe_responder.h"

namespace v5::test {
namespace {

using Result = CliResult;

// Runs conf-info on one file per case. It expects the label line that the window would show and
// the list of options left visible. The exit code is 0 for a usable file and 1 for a bad or
// missing one, and stderr stays empty.
TEST(ConfInfoCli, LabelVisibleOptionsAndVerdict) {
  TempDir dir;
  // Stamp writes the signature from byte 1, so byte 7 falls inside the stamped signature and the
  // second-model check refuses the file.
  Bytes badSecond = SecondModelFile();
  badSecond[7] = '1';
  struct Case {
    const char* name;
    std::optional<Bytes> content;
    const char* out;
    int rc;
  } cases[] = {
      {"plant.vnd", FirstModelFile(7), "Soubor konfigurace : typ7\nvisible: chzal ulad chds\n", 0},
      {"plant.vnd$$$", FirstModelFile(4), "Soubor konfigurace : typ4\nvisible: ulad chds\n", 0},
      {"old.vnd", FirstModelFile(3),
       "Soubor konfigurace : neplatný soubor - typ3\nvisible: chzal ulad chds\n", 1},
      {"plant.mr8", SecondModelFile(), "Soubor konfigurace :\nvisible: chzal\n", 0},
      {"bad.mr8", badSecond, "Soubor konfigurace :\nvisible: chzal\n", 1},
      {"gone.vnd", std::nullopt, "Soubor konfigurace : soubor nenalezen\nvisible: chzal ulad chds\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case with no content gets a path in the temporary folder that is never written, giving the
    // "soubor nenalezen" case.
    const std::string path = c.content ? dir.Write(c.name, *c.content) : dir / c.name;
    Result r = Cli("conf-info " + Quoted(path));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.err, "");
  }
  // Both a missing argument and a second one end with exit code 2, not the 1 of a bad file.
  EXPECT_EQ(Cli("conf-info").rc, 2);
  EXPECT_EQ(Cli("conf-info a.vnd b.vnd").rc, 2);
}

// A device with probe answer, login and configuration memory, and the options that reach it.
struct ConfCliTest : DeviceFixture {
  // The login on the device and the password file agree, so every command reaches the memory
  // unless a case changes one side. The password file ends in a newline and the login still
  // succeeds. Status byte 3 reappears at byte 10 of any backup taken here.
  ConfCliTest() {
    device.SetCredentials("tech", "tajne");
    memory.Load(PatternImage(4096, 77));
    memory.SetStatusByte(3);
    password = dir.Write("pw", "tajne\n");
  }
  // A port of 0 means the fixture device's own command port, and an empty passwordFile means the
  // correct one, so a test overrides only the side it breaks.
  std::string Options(std::uint16_t cmdPort = 0, const std::string& passwordFile = "") const {
    return "--host 127.0.0.1 --ports cmd=" + std::to_string(cmdPort ? cmdPort : device.Port()) +
           ",probe=" + std::to_string(probe.Port()) + " --user tech --password-file " +
           Quoted(passwordFile.empty() ? password : passwordFile);
  }
  sim::ProbeResponder probe;
  std::string password;
};

TEST_F(ConfCliTest, SendConfPrintsTheLogAndWritesTheImage) {
  const Bytes file = FirstModelFile();
  const std::string cf = dir.Write("plant.vnd", file);
  Result r = Cli(Options() + " send-conf " + Quoted(cf));
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out,
            "Vandu5.1 na 127.0.0.1 : OK\nUpdate Conf ->\nWrite konfig : 91 310\nWrite zbytek : 390 4095\n"
            "Aktualizace konfigu ...\nUpdate Conf -> OK\n");
  EXPECT_EQ(r.err, "");
  // With no options, only two ranges are written. RangeChunks(91, 310, 0) gives chunks at 91 and
  // 191 of 100 bytes each, then 291 with 19.
  EXPECT_EQ(Written(), Concat({RangeChunks(91, 310, 0), RangeChunks(390, 4095, 0)}));
  const Bytes got = memory.Contents();
  EXPECT_TRUE(std::equal(got.begin() + 390, got.begin() + 4095, file.begin() + 390));
}

// Every option adds the network range 56..91 as one chunk of 35 bytes with status 10 and the
// calibration range 310..390. The last range's final chunk also carries status 10 instead of 0.
TEST_F(ConfCliTest, SendConfWithEveryOptionTakesTheBackupFirst) {
  const Bytes device0 = memory.Contents();
  const std::string cf = dir.Write("plant.vnd", FirstModelFile());
  Result r = Cli(Options() + " send-conf --eth --ad --ds --backup " + Quoted(cf));
  EXPECT_EQ(r.rc, 0) << r.err;
  // The backup line comes straight before the first write, so the file is saved before anything
  // changes on the device.
  EXPECT_NE(r.out.find("Zaloha : " + cf + "$$$\nWrite Eth.: 56 91\n"), std::string::npos) << r.out;
  EXPECT_EQ(
      Written(),
      Concat(
          {{{56, 35, 10}}, RangeChunks(91, 310, 0), RangeChunks(310, 390, 0), RangeChunks(390, 4095, 10)}));
  const Bytes backup = ReadFile(cf + "$$$");
  ASSERT_EQ(backup.size(), 4096u);
  // The backup holds the memory as it was before the upload, taken from device0, and not the
  // uploaded file.
  EXPECT_TRUE(std::equal(backup.begin() + 56, backup.begin() + 4095, device0.begin() + 56));
  EXPECT_EQ(backup[10], 3);
}

TEST_F(ConfCliTest, SendConfFailuresExitWithOne) {
  const std::string cf = dir.Write("plant.vnd", FirstModelFile());
  // The device refuses a memory write, which the CLI reports on stderr as a message and as the
  // failure "device-refused".
  memory.RefuseWrite(1);
  Result r = Cli(Options() + " send-conf " + Quoted(cf));
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.err, "message: Chyba přenosu dat\nfailed: device-refused\n");
  EXPECT_NE(r.out.find("Update Conf -> CHYBA\n"), std::string::npos);

  // Wrong password: refused twice (stored credentials, then the same from the options).
  const std::size_t before = memory.Writes().size();
  // A wrong password must stop the command before any memory write, so the count of writes stays
  // as it was.
  r = Cli(Options(0, dir.Write("bad", "x")) + " send-conf " + Quoted(cf));
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("Login error"), std::string::npos) << r.out;
  EXPECT_EQ(memory.Writes().size(), before);

  // The file is 100 bytes long, so the size check fails before any transfer and its message
  // follows "Update Conf ->".
  r = Cli(Options() + " send-conf " + Quoted(dir.Write("short.vnd", Bytes(100, 4))));
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("Update Conf ->\nSoubor CF má špatnou velikost\n"), std::string::npos) << r.out;

  EXPECT_EQ(Cli("send-conf " + Quoted(cf)).rc, 2);  // no --host
}

TEST_F(ConfCliTest, BackupWritesTheFileAndNothingElse) {
  const std::string cf = dir.Write("plant.vnd", FirstModelFile());
  Result r = Cli(Options() + " backup " + Quoted(cf));
  EXPECT_EQ(r.rc, 0) << r.err;
  // The backup command logs only the probe line and the backup line.
  EXPECT_EQ(r.out, "Vandu5.1 na 127.0.0.1 : OK\nZaloha : " + cf + "$$$\n");
  Bytes expected(4096, 0);
  const Bytes mem = memory.Contents();
  // The expected file holds memory bytes 56 up to 4094, the header stamped by Stamp, status byte 3
  // at byte 10, and zero everywhere else.
  std::copy(mem.begin() + 56, mem.begin() + 4095, expected.begin() + 56);
  Stamp(expected, "Vandu5.1", 4);
  expected[10] = 3;
  EXPECT_EQ(ReadFile(cf + "$$$"), expected);
  EXPECT_TRUE(memory.Writes().empty());
  // The 41 reads are 40 full reads of 100 bytes from address 56, plus 39 bytes at 4056.
  EXPECT_EQ(memory.Reads().size(), 41u);
}

TEST_F(ConfCliTest, BackupFailuresExitWithOne) {
  // The probe answers but nothing listens on the command port: the login fails to connect.
  const std::string cf = dir.Write("plant.vnd", FirstModelFile());
  // The probe still answers, so only the login's connection fails, and no backup file appears.
  Result r = Cli(Options(DeadPort()) + " backup " + Quoted(cf));
  EXPECT_EQ(r.rc, 1);
  EXPECT_FALSE(FileExists(cf + "$$$"));

  // A backup that cannot be written: its folder does not exist.
  r = Cli(Options() + " backup " + Quoted(dir / "gone/plant.vnd"));
  // A folder that does not exist makes the backup unwritable, which is reported as a message on
  // stderr with exit code 1.
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.err.find("message: "), std::string::npos);
  EXPECT_FALSE(FileExists(dir / "gone/plant.vnd$$$"));
}

// Without a file the name alone decides the model, by the same rule as the file check.
TEST(BackupCli, WithoutAFileTheNameTellsTheModel) {
  // The size of each case is the memory size of the model that the name should select. It also
  // sets the length the backup must have.
  struct Case {
    const char* name;
    std::size_t size;
  } cases[] = {
      {"new.vnd", cfgmap::kFirstModelSize},    {"NEW.VND", cfgmap::kFirstModelSize},
      {"new.vnd$$$", cfgmap::kFirstModelSize}, {"new.mr8", cfgmap::kSecondModelSize},
      {"new.vn", cfgmap::kSecondModelSize},    {"new", cfgmap::kSecondModelSize},
  };
  // Each case builds its own device, sized to the model that the name is expected to pick.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    sim::CommandServer device;
    sim::ConfigMemory memory(device, c.size);
    sim::ProbeResponder probe;
    device.SetCredentials("tech", "tajne");
    memory.Load(PatternImage(c.size, 5));
    memory.SetStatusByte(9);
    const std::string file = dir / c.name;
    Result r = Cli("--host 127.0.0.1 --ports cmd=" + std::to_string(device.Port()) +
                   ",probe=" + std::to_string(probe.Port()) + " --user tech --password-file " +
                   Quoted(dir.Write("pw", "tajne")) + " backup " + Quoted(file));
    EXPECT_EQ(r.rc, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Vandu5.1 na 127.0.0.1 : OK\nZaloha : " + file + "$$$\n");
    EXPECT_EQ(r.err, "");
    const Bytes backup = ReadFile(file + "$$$");
    ASSERT_EQ(backup.size(), c.size);
    const Bytes mem = memory.Contents();
    // Only bytes 56 up to the second-to-last byte come from the memory, whatever the model's size.
    EXPECT_TRUE(std::equal(backup.begin() + 56, backup.end() - 1, mem.begin() + 56));
    EXPECT_EQ(backup[10], 9);
    // Only the backup with "$$$" is created; the configuration file named on the command line
    // stays absent.
    EXPECT_FALSE(FileExists(file));  // the named file itself is not made
  }
}

}  // namespace
}  // namespace v5::test
