// The firmware Send button end to end: file kinds, credentials of each mode, and the log.
#include <gtest/gtest.h>

#include <filesystem>

#include "firmware/package.h"
#include "firmware/upload.h"
#include "sim/tftp_server.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using sim::TftpServer;
using sim::TftpServerOptions;
using test::FakeWindow;
using test::LoginAnswer;
using test::TempDir;

// Bytes also change with i >> 9, the index of the 512-byte block: byte 512 is 512*7 + 1 = 3585,
// which truncates to 1, where i*7 alone would give 0.
Bytes Image(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9));
  return b;
}

class SendFirmwareTest : public ::testing::Test {
 protected:
  FakeWindow f;
  TempDir d;

  // Points the fake device at loopback with only the TFTP port set, so each test can use its
  // simulator's own port.
  void Aim(std::uint16_t tftpPort) {
    DeviceEndpoints e;
    e.tftp = tftpPort;
    f.UseDevice("127.0.0.1", e);
  }
  // Clears events and messages first, so each check sees only what this press produced.
  void Press(const std::string& file) {
    f.w.Fname.SetText(file);
    f.services.events.clear();
    f.services.messages.clear();
    f.form.RunCommand([&] { f.form.LMDButton1Click(); });
  }
  // The log of a send that reached the device: four opening lines, one numbered write-request line
  // per request counting from 0, then the given tail.
  std::vector<std::string> Expected(const std::string& file, int requests, std::vector<std::string> tail) {
    std::vector<std::string> l = {"Update FW ->", "Cíl :127.0.0.1", "Odesílání souboru :" + file, "- - -"};
    for (int n = 0; n < requests; ++n) l.push_back("Požadavek na zápis - " + std::to_string(n));
    l.insert(l.end(), tail.begin(), tail.end());
    return l;
  }
};

TEST_F(SendFirmwareTest, PackageArrivesAsItsImageWithTheLogOfASuccess) {
  TftpServerOptions o;
  o.user = "tech";
  o.password = "heslo1";
  // This server accepts only this user and password, which the queued login answer supplies.
  TftpServer server(o);
  Aim(server.Port());
  const Bytes image = Image(70000);
  // An upper-case BIN extension still counts as a package: the server must receive only the image,
  // without length byte, header or key.
  const std::string pkg = d.Write("fw.BIN", BuildFirmwarePackage("1.0.00", 45640.5, image));
  f.services.loginAnswers.push_back({true, "tech", "heslo1"});
  Press(pkg);
  EXPECT_EQ(f.services.loginShown, 1);
  EXPECT_EQ(server.Image(), image);
  EXPECT_EQ(f.log(), Expected("fw.BIN", 1,
                              {"Posílám data", "Soubor úspěšně odeslán", "Update FW -> OK", "Spojení zrušeno"}));
  EXPECT_FALSE(f.s().FwUploadFailed);
  EXPECT_FALSE(f.w.ProgressBar1.Visible());
}

TEST_F(SendFirmwareTest, PlainImageAndInvalidPackageAreSentAsTheyAre) {
  TftpServer server;
  Aim(server.Port());
  f.w.Padmin.SetVisible(true);
  // With Padmin shown and a service credential set, no login dialog appears and none is queued.
  f.s().op.ServiceCredential = "x";
  const Bytes hex = Image(1536);
  Press(d.Write("fw.hex", hex));
  EXPECT_EQ(server.Image(), hex);

  // A package with the wrong model tag is marked when chosen, and still goes when sent.
  Bytes pkg = BuildFirmwarePackage("2.0", 45000, Image(600));
  // Byte 0 is the length byte, so this overwrites the first character of the model tag.
  pkg[1] = 'X';
  TftpServer second;
  Aim(second.Port());
  Press(d.Write("bad.bin", pkg));
  EXPECT_EQ(second.Image(), Image(600));
  EXPECT_TRUE(f.log().size() > 3 && f.log()[f.log().size() - 2] == "Update FW -> OK");
}

TEST_F(SendFirmwareTest, NeitherKindEndsSilentlyAfterTheFirstLine) {
  TftpServer server;
  Aim(server.Port());
  f.w.Padmin.SetVisible(true);
  f.s().op.ServiceCredential = "x";
  // The double extension matches neither kind: the send stops after the first log line, sends no
  // request and sets FwUploadFailed.
  Press(d.Write("fw.bin.bak", BuildFirmwarePackage("1", 1, Image(10))));
  EXPECT_EQ(f.log(), std::vector<std::string>{"Update FW ->"});
  EXPECT_EQ(server.Requests(), 0);
  EXPECT_TRUE(f.s().FwUploadFailed);
}

TEST_F(SendFirmwareTest, RefusedCredentialsLogTheLoginError) {
  TftpServerOptions o;
  o.user = "tech";
  o.password = "right";
  TftpServer server(o);
  Aim(server.Port());
  f.services.loginAnswers.push_back({true, "tech", "wrong"});
  Press(d.Write("fw.hex", Image(10)));
  EXPECT_EQ(f.log(), Expected("fw.hex", 1, {"Chyba přihlášení", "Spojení zrušeno"}));
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_TRUE(f.s().FwUploadFailed);
}

TEST_F(SendFirmwareTest, SilentDeviceGetsTwentyOneRequestsThenTheErrorLines) {
  TftpServerOptions o;
  o.silentRequests = 1000;
  TftpServer server(o);
  Aim(server.Port());
  f.services.loginAnswers.push_back({true, "", ""});
  Press(d.Write("fw.hex", Image(10)));
  // 1000 silent requests outlast the client's 21, numbered 0 to 20; the error lines then carry
  // code 0 with an empty text.
  EXPECT_EQ(f.log(), Expected("fw.hex", 21, {"Chyba při odesílání souboru", "Error #0 - ", "Spojení zrušeno"}));
  EXPECT_EQ(server.Requests(), 21);
}

TEST_F(SendFirmwareTest, WaitsDefaultToHalfASecondPerRequestAndTwoPerBlock) {
  EXPECT_EQ(f.s().tftpWaits.requestTimeoutMs, 500);
  EXPECT_EQ(f.s().tftpWaits.dataTimeoutMs, 2000);
}

TEST_F(SendFirmwareTest, CancelledLoginSendsNothing) {
  TftpServer server;
  Aim(server.Port());
  // No login answer is queued, so the dialog is cancelled and not even the first log line is
  // written.
  Press(d.Write("fw.hex", Image(10)));
  EXPECT_EQ(f.services.loginShown, 1);
  EXPECT_TRUE(f.log().empty());
  EXPECT_EQ(server.Requests(), 0);
}

// The write request's credentials in each mode: expert mode sends the service credential as both
// and never asks; otherwise the operator's go as they stand, empty or not.
TEST_F(SendFirmwareTest, CredentialsOfEachMode) {
  // Each expected request is opcode 0 2, then the user and the password, each ending in a zero
  // byte; the last case sends the user as one byte per character.
  struct Case {
    bool expert;
    std::optional<std::string> service;
    std::string user, password;
    Bytes request;
  } cases[] = {
      {true, "s", "tech", "pw", {0, 2, 's', 0, 's', 0}},
      {false, "s", "tech", "pw", {0, 2, 't', 'e', 'c', 'h', 0, 'p', 'w', 0}},
      {false, std::nullopt, "", "", {0, 2, 0, 0}},
      {false, std::nullopt, "Jiří", "", {0, 2, 'J', 'i', 0xF8, 0xED, 0, 0}},
  };
  for (const auto& c : cases) {
    TftpServer server;
    Aim(server.Port());
    f.w.Padmin.SetVisible(c.expert);
    f.s().op.ServiceCredential = c.service;
    f.s().op.UserName = c.user;
    f.s().op.Password = c.password;
    // Outside expert mode the dialog's answer gives back the same user and password.
    if (!c.expert) f.services.loginAnswers.push_back({true, c.user, c.password});
    f.services.loginShown = 0;
    Press(d.Write("fw.hex", Image(5)));
    EXPECT_EQ(f.services.loginShown, c.expert ? 0 : 1);
    auto received = server.Received();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].bytes, c.request) << c.user;
  }
}

// Expert mode does not fall back on the operator's name and password: with no service credential
// it stops at the fourth log line and sends nothing.
TEST_F(SendFirmwareTest, ExpertModeWithoutServiceCredentialSendsNothing) {
  TftpServer server;
  Aim(server.Port());
  f.w.Padmin.SetVisible(true);
  f.s().op.ServiceCredential.reset();
  f.s().op.UserName = "tech";
  f.s().op.Password = "pw";
  Press(d.Write("fw.hex", Image(5)));
  EXPECT_EQ(f.services.loginShown, 0);
  EXPECT_EQ(server.Requests(), 0);
  ASSERT_EQ(f.log().size(), 4u);
  EXPECT_EQ(f.log()[3], std::string("Servisní přihlašovací znak není nastaven (") + kServiceCredentialHint + ")");
  EXPECT_TRUE(f.s().FwUploadFailed);
}

TEST_F(SendFirmwareTest, FileRemovedAfterTheCheckShowsTheReason) {
  f.w.Padmin.SetVisible(true);
  f.s().op.ServiceCredential = "x";
  const std::string path = d.Write("fw.bin", BuildFirmwarePackage("1", 1, Image(5)));
  f.w.Fname.SetText(path);
  f.s().flags.FwFileReady = true;
  f.s().flags.FwAllowed = true;
  std::filesystem::remove(path);
  // Calls SendFirmware directly with the ready flags set, so the file is gone after the check that
  // would have caught it; the read failure shows its system reason in one message.
  f.form.RunCommand([&] { SendFirmware(f.s()); });
  EXPECT_EQ(f.log(), std::vector<std::string>{"Update FW ->"});
  ASSERT_EQ(f.services.messages.size(), 1u);
  EXPECT_NE(f.services.messages[0].find("No such file"), std::string::npos);
  EXPECT_TRUE(f.s().FwUploadFailed);
}

// A server nobody here wrote: tftpd-hpa writes the file named in the request.
TEST_F(SendFirmwareTest, PackageReachesInTftpdAsItsImage) {
  if (!sim::TftpdProcess::Installed()) GTEST_SKIP() << "in.tftpd (tftpd-hpa) is not installed";
  TempDir root;
  sim::TftpdProcess tftpd(root.path());
  Aim(tftpd.Port());
  const Bytes image = Image(100000);
  // In a standard TFTP write request the two strings are the file name and the transfer mode, so
  // this user becomes the file tftpd writes under root and the password the mode octet.
  f.services.loginAnswers.push_back({true, "fw.img", "octet"});
  Press(d.Write("fw.bin", BuildFirmwarePackage("3.1", 45000, image)));
  EXPECT_EQ(test::ReadFile(root / "fw.img"), image);
  // The success line is second to last, before the closing line.
  EXPECT_EQ(f.log()[f.log().size() - 2], "Update FW -> OK");
}

}  // namespace
}  // namespace v5
