// "Pošli vše" against a whole simulated device: both orders, the restart and the edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/send_all.h"
#include "config/config_fixture.h"
#include "firmware/minisign.h"
#include "firmware/package.h"
#include "sim/http_server.h"
#include "sim/probe_responder.h"
#include "sim/tftp_server.h"

namespace v5::test {
namespace {

using Lines = std::vector<std::string>;

const std::string kOk = "Vandu5.1 na 127.0.0.1 : OK";

// The user name and password of the device's file-transfer service, the same pair the command
// service and the operator settings get in the fixture below.
sim::TftpServerOptions TftpCredentials() {
  sim::TftpServerOptions o;
  o.user = "tech";
  o.password = "tajne";
  return o;
}

std::string MpfsBytes() {
  std::string b = "MPFS";
  // Four marker bytes and then 2000 bytes of i*7 cut to a char, so the whole image is 2004 bytes
  // and repeats only every 256 bytes.
  for (int i = 0; i < 2000; ++i) b += static_cast<char>(i * 7);
  return b;
}

Bytes FirmwareImage() {
  Bytes b(1500);
  // Each byte is i*13+1 kept to its low eight bits: for i=20 that is 261, stored as 5. A transfer
  // that drops or reorders a block therefore cannot match.
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return b;
}

// The device with all its services, the window with both panels shown and three valid files chosen.
struct SendAllTest : DeviceFixture {
  SendAllTest() : tftp(TftpCredentials()), http(sim::HttpServerOptions{0, "tech", "tajne", true}) {
    DeviceEndpoints e;
    e.command = device.Port();
    e.probe = probe.Port();
    e.tftp = tftp.Port();
    e.http = http.Port();
    f.UseDevice("127.0.0.1", e);
    // Shortens how long the window waits for a probe reply, which keeps the silent-device test
    // below short.
    f.s().link.probeWaitMs = 300;
    device.SetCredentials("tech", "tajne");
    f.s().op.UserName = "tech";
    f.s().op.Password = "tajne";
    f.w.chmpfs.SetChecked(true);
    f.w.chcf.SetChecked(true);
    fw = dir.Write("fw.bin", BuildFirmwarePackage("1.0.00", 45640.5, FirmwareImage()));
    conf = dir.Write("plant.vnd", FirstModelFile());
    mpfs = dir.Write("web.bin", MpfsBytes());
    f.w.Fname.SetText(fw);
    f.w.cfname.SetText(conf);
    f.w.mpfsname.SetText(mpfs);
    // Drops the events from setting up the window, so each test sees only what its own click
    // caused.
    f.services.events.clear();
  }
  // Restart is only ever switched on, never off; each test gets a new fixture, so the box starts
  // in its default state.
  void Order(int index, bool restart = false) {
    f.w.Rporadi.SetItemIndex(index);
    if (restart) f.w.Lres.SetChecked(true);
  }
  bool Click() {
    // The command's result is passed through: LostCommandLinkEndsTheWholeSequence expects false
    // once the command link drops.
    return f.form.RunCommand([&] { f.form.LMDButton5Click(); });
  }
  // Every upload arrived whole.
  void ExpectAllArrived() {
    EXPECT_TRUE(tftp.Complete());
    EXPECT_EQ(tftp.Image(), FirmwareImage());
    const auto upload = http.LastUpload();
    ASSERT_TRUE(upload);
    // The web image arrives with a CRLF after its bytes, so the expected body is the image plus
    // "\r\n".
    EXPECT_EQ(upload->content, MpfsBytes() + "\r\n");
    const Bytes file = FirstModelFile(), got = memory.Contents();
    // Only bytes 390 to 4094 of the device memory are compared with the model file; bytes before
    // offset 390 are left out.
    EXPECT_TRUE(std::equal(got.begin() + 390, got.begin() + 4095, file.begin() + 390));
  }

  sim::ProbeResponder probe;
  sim::TftpServer tftp;
  sim::HttpServer http;
  std::string fw, conf, mpfs;
};

// The three log lines of a web-image upload that succeeds, in the order both plans expect them.
const Lines kWeb = {"Update MPFS ->", "MPFS uložen", "Update MPFS -> OK"};

// The log lines of one operation: from its first line to its last.
Lines Between(const Lines& log, const std::string& first, const std::string& last) {
  // The end is searched for only from the first match on, so an earlier copy of the last line is
  // skipped.
  auto a = std::find(log.begin(), log.end(), first);
  auto b = std::find(a, log.end(), last);
  // Empty when either line is missing; otherwise both ends are included: for log {x, A, y, B} and
  // A..B it returns {A, y, B}.
  return a == log.end() || b == log.end() ? Lines{} : Lines(a, b + 1);
}

TEST(SendAllPlan, OrderZeroAndEveryOtherIndex) {
  using K = SendAllStep::Kind;
  // Order zero clears the ARP cache and logs in, then runs the three uploads with an empty log
  // line in front of each.
  EXPECT_EQ(PlanSendAll(0), (std::vector<SendAllStep>{{K::ClearArp},
                                                      {K::Authorise, 0},
                                                      {K::EmptyLine},
                                                      {K::WebImage},
                                                      {K::EmptyLine},
                                                      {K::Configuration, 0},
                                                      {K::EmptyLine},
                                                      {K::Firmware}}));
  const auto one = PlanSendAll(1);
  EXPECT_EQ(one.front(), (SendAllStep{K::FirmwareAtOnce}));
  // A negative index and one past the choices (-1 and 7) get the same plan as index 1.
  EXPECT_EQ(PlanSendAll(-1), one);
  EXPECT_EQ(PlanSendAll(7), one);
}

TEST_F(SendAllTest, OrderZeroSendsWebImageConfigurationFirmware) {
  Order(0);
  ASSERT_TRUE(Click());
  const Lines& log = f.log();
  const Lines conf = Between(log, "Update Conf ->", "Update Conf -> OK");
  const Lines fwLines = Between(log, "Update FW ->", "Spojení zrušeno");
  ASSERT_FALSE(conf.empty());
  ASSERT_FALSE(fwLines.empty());
  // Order zero's log is the probe line and then each step with an empty line before it; the
  // firmware's lines run to the closing disconnect line.
  Lines expected = {kOk, ""};
  expected.insert(expected.end(), kWeb.begin(), kWeb.end());
  expected.push_back("");
  expected.insert(expected.end(), conf.begin(), conf.end());
  expected.push_back("");
  expected.insert(expected.end(), fwLines.begin(), fwLines.end());
  EXPECT_EQ(log, expected);
  // Configuration without the refresh commands; the firmware ends with its success lines.
  EXPECT_EQ(std::count(conf.begin(), conf.end(), "Aktualizace konfigu ..."), 0);
  EXPECT_NE(std::find(fwLines.begin(), fwLines.end(), "Update FW -> OK"), fwLines.end());
  ExpectAllArrived();
  // The device saw them in this order.
  const auto web = http.Requests().at(0).at;
  const auto writes = memory.Writes();
  ASSERT_FALSE(writes.empty());
  EXPECT_LT(web, writes.front().at);
  EXPECT_LT(writes.back().at, tftp.Records().front().at);
  // Order zero never pauses.
  EXPECT_EQ(f.Only("pause"), Lines{});
}

TEST_F(SendAllTest, OrderOneSendsFirmwareFirstAndRestarts) {
  Order(1, true);
  ASSERT_TRUE(Click());
  const Lines& log = f.log();
  const Lines fwLines = Between(log, "Update FW ->", "Spojení zrušeno");
  const Lines conf = Between(log, "Update Conf ->", "Update Conf -> OK");
  ASSERT_FALSE(fwLines.empty());
  ASSERT_FALSE(conf.empty());
  // Order one has no empty separator lines: firmware, the probe line again, configuration, web
  // image, and then the restart's lines.
  Lines expected = fwLines;
  expected.push_back(kOk);
  expected.insert(expected.end(), conf.begin(), conf.end());
  expected.insert(expected.end(), kWeb.begin(), kWeb.end());
  expected.insert(expected.end(), {"Reset", kOk, "--- END ---"});
  EXPECT_EQ(log, expected);
  // Here the configuration step includes its refresh line, which order zero's does not.
  EXPECT_NE(std::find(conf.begin(), conf.end(), "Aktualizace konfigu ..."), conf.end());
  ExpectAllArrived();
  const auto writes = memory.Writes();
  // The configuration writes start only after the last firmware block and end before the web
  // request.
  EXPECT_LT(tftp.Records().back().at, writes.front().at);
  EXPECT_LT(writes.back().at, http.Requests().at(0).at);

  // The restart: XB with Status 2 and no data, alone on its connection, which the tool closes after
  // its wait without reading anything.
  const auto requests = device.Requests();
  // The first request of group X with command B is the restart.
  const auto xb = std::find_if(requests.begin(), requests.end(),
                               [](const sim::Request& r) { return r.group == 'X' && r.command == 'B'; });
  ASSERT_NE(xb, requests.end());
  EXPECT_EQ(xb->raw, (Bytes{0x23, 0x58, 0x42, 0x02, 0x00, 0x00}));
  for (const auto& r : requests)
    if (&r != &*xb) {
      EXPECT_NE(r.connection, xb->connection);
    }
  const Lines ev = f.services.events;
  const auto pause = std::find(ev.begin(), ev.end(), "pause: 1000");
  ASSERT_NE(pause, ev.end());
  // After the one-second pause the busy cursor covers a three-second wait, and "Reset" is logged
  // only once the normal cursor is back.
  EXPECT_EQ(Lines(pause, pause + 5),
            (Lines{"pause: 1000", "cursor: busy", "pause: 3000", "cursor: normal", "log: Reset"}));
  EXPECT_EQ(f.s().link.DevicePacket.Group, 'I');  // the login after the restart read its own reply
  // Fails if the tool leaves any connection open within the 2000-unit wait.
  EXPECT_TRUE(device.WaitForNoConnections(2000));
}

TEST_F(SendAllTest, OrderOneWithoutRestartEndsAfterThePause) {
  Order(1);
  ASSERT_TRUE(Click());
  EXPECT_EQ(f.log().back(), "Update MPFS -> OK");
  // Without the restart box the sequence ends with the web image and a one-second pause, and no
  // restart is sent.
  EXPECT_EQ(f.Only("pause").back(), "1000");
  for (const auto& r : device.Requests()) EXPECT_FALSE(r.group == 'X' && r.command == 'B');
}

TEST_F(SendAllTest, OrderOneEndsWhenTheFirmwareFails) {
  // The device refuses the credentials of the write request.
  f.s().op.Password = "spatne";
  Order(1, true);
  ASSERT_TRUE(Click());
  const Lines& log = f.log();
  ASSERT_FALSE(log.empty());
  // A refused firmware ends order one at once: one login error, the disconnect line, and no probe,
  // command or web traffic afterwards.
  EXPECT_EQ(log.front(), "Update FW ->");
  EXPECT_EQ(std::count(log.begin(), log.end(), "Chyba přihlášení"), 1);
  EXPECT_EQ(log.back(), "Spojení zrušeno");
  EXPECT_TRUE(probe.Received().empty());
  EXPECT_TRUE(device.Requests().empty());
  EXPECT_TRUE(http.Requests().empty());
}

TEST_F(SendAllTest, OrderZeroWithASilentDeviceSendsOnlyTheFirmware) {
  probe.SetMode(sim::ProbeResponder::Mode::Silent);
  // With the probe silent, the firmware is the only upload still attempted; the web and
  // configuration steps send nothing.
  f.w.Padmin.SetVisible(true);  // expert mode grants the firmware without a dialog
  f.s().op.ServiceCredential = "x";
  Order(0);
  ASSERT_TRUE(Click());
  const Lines& log = f.log();
  ASSERT_GE(log.size(), 6u);
  // Both failure lines of the probe come first, then the three empty separator lines in a row,
  // since their steps write nothing, and then the firmware.
  EXPECT_EQ(Lines(log.begin(), log.begin() + 6),
            (Lines{"Vandu5.1 na 127.0.0.1 : neodpovídá", "Vandu5.1 na: 127.0.0.1 nedostupný", "", "", "",
                   "Update FW ->"}));
  EXPECT_TRUE(http.Requests().empty());
  EXPECT_TRUE(memory.Writes().empty());
  EXPECT_EQ(tftp.Requests(), 1);
}

TEST_F(SendAllTest, OrderZeroAlwaysAppendsThreeEmptyLines) {
  // Refused login, dialog cancelled: every upload is skipped.
  f.s().op.Password = "spatne";
  Order(0);
  ASSERT_TRUE(Click());
  // The empty separators are written even though every step was skipped.
  EXPECT_EQ(f.log(), (Lines{kOk, "", "", ""}));
  EXPECT_EQ(tftp.Requests(), 0);
  EXPECT_TRUE(http.Requests().empty());
}

TEST_F(SendAllTest, MissingOrUnnamedFileSendsNothing) {
  // The log box is checked and holds an old line; after the refused click the log is empty.
  f.w.chclog.SetChecked(true);
  f.w.log.AppendLine("old line");
  f.w.cfname.SetText(dir / "gone.vnd");
  ASSERT_TRUE(Click());
  EXPECT_TRUE(f.log().empty());
  // A missing file gives its own message before the general refusal; an empty name gives only the
  // refusal.
  EXPECT_EQ(f.services.messages, (Lines{"Soubor neexistuje: " + dir / "gone.vnd", "Nelze poslat vše"}));

  f.services.messages.clear();
  f.w.cfname.SetText(conf);
  f.w.mpfsname.SetText("");
  ASSERT_TRUE(Click());
  EXPECT_EQ(f.services.messages, Lines{"Nelze poslat vše"});
  EXPECT_TRUE(probe.Received().empty());
  EXPECT_EQ(tftp.Requests(), 0);
}

TEST_F(SendAllTest, LostCommandLinkEndsTheWholeSequence) {
  // The command link is dropped at the first memory write, in the middle of the configuration
  // step.
  memory.DropAtWrite(1);
  Order(0);
  EXPECT_FALSE(Click());
  ASSERT_EQ(f.services.messages.size(), 1u);
  EXPECT_EQ(f.log().back(), "Update Conf ->");
  // The failure stops the sequence there, so the firmware never begins and the click returns
  // false.
  EXPECT_EQ(tftp.Requests(), 0);  // the firmware step never ran
}

// vandu5-cli send-all against the same device.
struct SendAllCli : SendAllTest {
  std::string Options(const std::string& password = "tajne") const {
    // Points the command-line tool at each simulated port; the password goes through a file with a
    // trailing newline.
    return "--host 127.0.0.1 --ports cmd=" + std::to_string(device.Port()) +
           ",probe=" + std::to_string(probe.Port()) + ",tftp=" + std::to_string(tftp.Port()) +
           ",http=" + std::to_string(http.Port()) + " --user tech --password-file " +
           Quoted(dir.Write("pw", password + "\n"));
  }
  std::string Files() const {
    return " --fw " + Quoted(fw) + " --conf " + Quoted(conf) + " --mpfs " + Quoted(mpfs);
  }
};

TEST_F(SendAllCli, BothOrdersEndToEnd) {
  CliResult r = Cli(Options() + " send-all" + Files());
  EXPECT_EQ(r.rc, 0) << r.err;
  // Defaulting to order zero, the output starts with the probe line, an empty line and then the
  // web step, and ends with the firmware's closing lines.
  EXPECT_EQ(r.out.rfind(kOk + "\n\nUpdate MPFS ->\n", 0), 0u) << r.out;
  EXPECT_TRUE(r.out.ends_with("Update FW -> OK\nSpojení zrušeno\n")) << r.out;
  EXPECT_EQ(r.err, "");

  // --restart with order 0: the box stays disabled, so there is no restart.
  r = Cli(Options() + " send-all --restart" + Files());
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out.find("Reset"), std::string::npos);

  r = Cli(Options() + " send-all --order 1 --restart" + Files());
  EXPECT_EQ(r.rc, 0) << r.err;
  // Order one with restart writes the firmware first and ends with the restart lines.
  EXPECT_EQ(r.out.rfind("Update FW ->\n", 0), 0u) << r.out;
  EXPECT_TRUE(r.out.ends_with("Update MPFS -> OK\nReset\n" + kOk + "\n--- END ---\n")) << r.out;
  EXPECT_TRUE(tftp.Complete());
}

TEST_F(SendAllCli, FailuresAndUsageErrors) {
  // Refused everywhere: the firmware is still tried (and refused), the others are skipped.
  CliResult r = Cli(Options("spatne") + " send-all" + Files());
  // Exit code 1 marks a failed run and 2 a usage error.
  EXPECT_EQ(r.rc, 1);
  // The refused login is followed by three empty lines, one per skipped step, before the firmware
  // is tried anyway.
  EXPECT_NE(r.out.find("Login error\n\n\n\nUpdate FW ->"), std::string::npos) << r.out;

  r = Cli(Options() + " send-all --fw " + Quoted(fw) + " --conf " + Quoted(dir / "gone.vnd") + " --mpfs " +
          Quoted(mpfs));
  EXPECT_EQ(r.rc, 1);
  // Messages and the failure reason are reported on standard error, each with its own prefix.
  EXPECT_EQ(r.err, "message: Soubor neexistuje: " + dir / "gone.vnd" +
                       "\nmessage: Nelze poslat vše\nfailed: file-missing\n");

  // No --fw, an order outside 0 and 1, or no device options are all usage errors. The window's
  // plan, by contrast, treats any other index like 1.
  EXPECT_EQ(Cli(Options() + " send-all --conf " + Quoted(conf) + " --mpfs " + Quoted(mpfs)).rc, 2);
  EXPECT_EQ(Cli(Options() + " send-all --order 2" + Files()).rc, 2);
  EXPECT_EQ(Cli("send-all" + Files()).rc, 2);
}

// Signed firmware in the window: a key in trusted-keys/ beside the settings file makes signatures
// required; a refused file shows its message box and nothing at all reaches the device, in either
// button, whatever the order; a good one is said in the log before the upload.
struct SignedSendAllTest : SendAllTest {
  SignedSendAllTest() {
    // The trusted-keys folder is looked up beside the executable folder, which here is the
    // temporary folder.
    f.services.exeFolder = dir.path() + "/";
    std::filesystem::create_directory(dir.path() + "/trusted-keys");
    // Any key in that folder makes signatures required for the firmware file.
    dir.Write("trusted-keys/maker.pub", FormatMinisignPublicKey(key.PublicKey()));
  }
  void Sign(const MinisignSecretKey& with) {
    const Bytes b = ReadFile(fw);
    const std::string text = FormatMinisignSignature(
        SignWithMinisignKey(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), with, "c"),
        "u");
    // The signature goes beside the firmware as fw.bin.minisig.
    dir.Write("fw.bin.minisig", text);
  }
  void ExpectNothingSent() {
    EXPECT_TRUE(device.Requests().empty());
    EXPECT_TRUE(http.Requests().empty());
    EXPECT_EQ(tftp.Requests(), 0);
  }
  MinisignSecretKey key = NewMinisignKey();
};

TEST_F(SignedSendAllTest, RefusedFilesSendNothingInEitherButton) {
  const struct {
    const char* what;
    std::function<void(SignedSendAllTest&)> prepare;
    std::string message;
  } cases[] = {
      {"no signature", [](SignedSendAllTest&) {}, "Soubor FW není podepsán: " + fw},
      {"one byte changed",
       [](SignedSendAllTest& t) {
         t.Sign(t.key);
         Bytes b = ReadFile(t.fw);
         b[700] ^= 1;
         t.dir.Write("fw.bin", b);
       },
       "Podpis souboru FW je neplatný: " + fw},
      {"a key not trusted", [](SignedSendAllTest& t) { t.Sign(NewMinisignKey()); },
       "Soubor FW je podepsán neznámým klíčem "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases build on the same fixture in order: the second leaves a signature for a file that
    // has since changed, and the third signs that changed file with a new, untrusted key.
    c.prepare(*this);
    for (int order : {0, 1}) {
      Order(order);
      f.services.messages.clear();
      // Click's result is ignored here; what matters is the single message and that nothing was
      // sent.
      Click();
      ASSERT_EQ(f.services.messages.size(), 1u);
      // rfind at position 0 checks for a prefix, since the untrusted-key message continues with
      // text that is not checked.
      EXPECT_EQ(f.services.messages[0].rfind(c.message, 0), 0u) << f.services.messages[0];
    }
    f.services.messages.clear();
    // The other send button gives the same refusal, and nothing at all reaches the device or its
    // services.
    f.form.RunCommand([&] { f.form.LMDButton1Click(); });
    ASSERT_EQ(f.services.messages.size(), 1u);
    EXPECT_EQ(f.services.messages[0].rfind(c.message, 0), 0u);
    ExpectNothingSent();
  }
}

TEST_F(SignedSendAllTest, AGoodSignatureIsSaidBeforeTheUpload) {
  Sign(key);
  Order(0);
  EXPECT_TRUE(Click());
  ExpectAllArrived();
  const Lines& log = f.log();
  const auto said = std::find(log.begin(), log.end(), "Podpis: OK (klíč " + key.PublicKey().IdText() + ")");
  ASSERT_NE(said, log.end());
  // The signature check is logged right after the firmware step's first line, before any block is
  // sent.
  EXPECT_EQ(*(said - 1), "Update FW ->");
}

}  // namespace
}  // namespace v5::test
