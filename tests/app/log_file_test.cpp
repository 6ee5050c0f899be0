// The log saved from its pop-up menu: the default name, the first line, the text written, and the
// save itself through the window logic (cancelled, refused, after a login).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/log_file.h"
#include "config/config_fixture.h"
#include "sim/probe_responder.h"
#include "vandu5_version.h"

namespace v5::test {
namespace {

std::string Text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// The address as the kept backups' folders have it (SafeAddress).
TEST(LogFile, AddressInAFileName) {
  struct Case {
    const char* address;
    const char* name;
  };
  const Case cases[] = {
      {"198.51.100.103", "198.51.100.103"},
      {"vandu5-hall.example", "vandu5-hall.example"},
      {"", "_"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"fe80::1%eth0", "fe80__1_eth0"},
      {"a b\tc\\d:e", "a_b_c_d_e"},
      {"*?<>|\"", "______"},
      // One character, however many bytes: "á", "č" and "😀" each become one "_", a stray byte too.
      {"háček", "h__ek"},
      {"x\xF0\x9F\x98\x80y", "x_y"},
      {"x\xFFy", "x_y"},
      {"nul.lan", "_nul.lan"},
      {"host.", "host_"},
  };
  const CivilTime t{2026, 3, 7, 9, 5, 4, 999};
  for (const Case& c : cases)
    EXPECT_EQ(DefaultLogFileName(c.address, t), std::string("vandu5-log-") + c.name + "-20260307-0905.txt")
        << c.address;
}

TEST(LogFile, DefaultNameAndFirstLine) {
  const CivilTime t{2026, 3, 7, 9, 5, 4, 999};
  EXPECT_EQ(DefaultLogFileName("192.0.2.7", t), "vandu5-log-192.0.2.7-20260307-0905.txt");
  EXPECT_EQ(DefaultLogFileName("host/x", t), "vandu5-log-host_x-20260307-0905.txt");
  EXPECT_EQ(LogHeaderLine("vandu5", "2.0.0", t, "192.0.2.7"),
            "vandu5 2.0.0, 2026-03-07 09:05:04, device 192.0.2.7");
  // The address as typed, but one line and no control sequences.
  EXPECT_EQ(LogHeaderLine("vandu5", "2.0.0", t, "a\nb\x1b[2J"),
            "vandu5 2.0.0, 2026-03-07 09:05:04, device a\\nb\\x1B[2J");
}

TEST(LogFile, TextIsTheHeaderThenEveryLineAsUtf8) {
  EXPECT_EQ(LogFileText("head", {}), "head\n");
  EXPECT_EQ(LogFileText("head", {"Vandu5.1 na 192.0.2.7 : OK", "", "Posílám data"}),
            "head\nVandu5.1 na 192.0.2.7 : OK\n\nPosílám data\n");
  // A byte that is not UTF-8 cannot make the file something else.
  EXPECT_EQ(LogFileText("h\xC3", {"a\xFF"
                                  "b",
                                  "\xE2\x82"}),
            "h\xEF\xBF\xBD\na\xEF\xBF\xBD"
            "b\n\xEF\xBF\xBD\xEF\xBF\xBD\n");
}

// Each saved line begins with the local moment it was logged; the log itself shows none.
TEST(LogFile, EachLineKeepsItsMoment) {
  const double morning = DayCountFromCivil({2026, 12, 17, 9, 5, 4, 999});
  const double evening = DayCountFromCivil({2026, 12, 17, 23, 59, 59, 0});
  EXPECT_EQ(
      LogFileText("head", {"Vandu5.1 na 192.0.2.7 : OK", "", "Posílám data"}, {morning, morning, evening}),
      "head\n"
      "2026-12-17 09:05:04 Vandu5.1 na 192.0.2.7 : OK\n"
      "2026-12-17 09:05:04 \n"
      "2026-12-17 23:59:59 Posílám data\n");
  // A moment no clock gives keeps the column; a line without one is written bare.
  EXPECT_EQ(LogFileText("head", {"a", "b"}, {kMaxDayCount + 1}), "head\n0000-00-00 00:00:00 a\nb\n");
}

// The window logic behind "Uložit log...".
struct SaveLogTest : ::testing::Test {
  SaveLogTest() {
    f.w.TargetSystemEdit.SetText("192.0.2.7");
    // Logged as the logic logs, at the fake clock's moment.
    f.s().Log("Vandu5.1 na 192.0.2.7 : OK");
    f.s().Log("Posílám data");
    f.services.events.clear();
  }
  bool Save() {
    return f.form.RunHandler([&] { f.form.SaveLog1Click(); });
  }
  FakeWindow f;
  TempDir dir;
};

TEST_F(SaveLogTest, SavesTheLogUnderTheChosenName) {
  const std::string path = dir / "chosen.txt";
  f.services.saveAnswers.push_back(path);
  ASSERT_TRUE(Save());
  EXPECT_EQ(f.Only("save"), std::vector<std::string>{"vandu5-log-192.0.2.7-20241214-1200.txt"});
  EXPECT_EQ(f.services.lastSaveDefaultExt, "txt");
  EXPECT_EQ(Text(ReadFile(path)), std::string("vandu5 ") + VANDU5_VERSION +
                                      ", 2024-12-14 12:00:00, device 192.0.2.7\n"
                                      "2024-12-14 12:00:00 Vandu5.1 na 192.0.2.7 : OK\n"
                                      "2024-12-14 12:00:00 Posílám data\n");
  EXPECT_TRUE(f.services.messages.empty());
  // The log itself stays as it was.
  EXPECT_EQ(f.log(), (std::vector<std::string>{"Vandu5.1 na 192.0.2.7 : OK", "Posílám data"}));
}

TEST_F(SaveLogTest, AnEarlierFileIsReplacedWhole) {
  const std::string path = dir.Write("old.txt", std::string(10000, 'x'));
  f.services.saveAnswers.push_back(path);
  ASSERT_TRUE(Save());
  EXPECT_EQ(Text(ReadFile(path)).find('x'), std::string::npos);
}

TEST_F(SaveLogTest, CancelledWritesNothing) {
  ASSERT_TRUE(Save());
  EXPECT_EQ(f.Only("save").size(), 1u);
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_TRUE(f.services.messages.empty());
}

TEST_F(SaveLogTest, AFileThatCannotBeWrittenIsSaidInAMessage) {
  const std::string cases[] = {dir / "missing/log.txt", dir.path()};
  for (const std::string& path : cases) {
    f.services.messages.clear();
    f.services.saveAnswers.push_back(path);
    EXPECT_FALSE(Save()) << path;
    ASSERT_EQ(f.services.messages.size(), 1u) << path;
    EXPECT_NE(f.services.messages[0].find(path), std::string::npos) << f.services.messages[0];
  }
  EXPECT_TRUE(dir.Names().empty());
}

// The log never holds a password: neither a refused one nor the one that logged in.
struct SaveLogAfterLoginTest : DeviceFixture {
  SaveLogAfterLoginTest() {
    DeviceEndpoints e;
    e.command = device.Port();
    e.probe = probe.Port();
    f.UseDevice("127.0.0.1", e);
    f.s().link.probeWaitMs = 1000;
    device.SetCredentials("tech", kPassword);
  }
  // Distinctive, and within the eight characters a login field carries.
  static constexpr const char* kPassword = "Qx7#v5Lm";
  static constexpr const char* kRefused = "Wr0#k3Dd";
  sim::ProbeResponder probe;
};

TEST_F(SaveLogAfterLoginTest, NoPasswordReachesTheSavedLog) {
  f.w.cfname.SetText(dir.Write("plant.vnd", FirstModelFile()));
  // A remembered password that the device refuses, then the one typed into the dialog.
  f.s().op.UserName = "tech";
  f.s().op.Password = kRefused;
  f.services.loginAnswers = {{true, "tech", kPassword}};
  ASSERT_TRUE(f.form.RunCommand([&] { f.form.LMDButton4Click(); }));
  ASSERT_EQ(f.services.loginShown, 1);
  ASSERT_EQ(f.log().back(), "Update Conf -> OK");
  const std::string path = dir / "after-login.txt";
  f.services.saveAnswers.push_back(path);
  ASSERT_TRUE(f.form.RunHandler([&] { f.form.SaveLog1Click(); }));
  const std::string saved = Text(ReadFile(path));
  EXPECT_NE(saved.find("Update Conf -> OK\n"), std::string::npos) << saved;
  EXPECT_EQ(saved.find(kPassword), std::string::npos) << saved;
  EXPECT_EQ(saved.find(kRefused), std::string::npos) << saved;
}

}  // namespace
}  // namespace v5::test
