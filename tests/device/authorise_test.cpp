/*
 * Tests the authorisation that comes before an upload. AuthoriseUpload probes the device over UDP
 * through the session's probe socket and logs what came back. It may then show the login dialog
 * and send the I/A login command, and it finally sets the FwAllowed, ConfAllowed and MpfsAllowed
 * flags. The Device helper joins a simulated command server, an optional probe responder (a closed
 * UDP port when there is none) and a FakeWindow whose services record log lines, messages, dialogs
 * and pauses. A parameterised table covers the combinations of outcomes; the other tests cover
 * retries, stray datagrams, the login's wire bytes, credential handling and CheckSelectedFiles.
 */
#include "device/authorise.h"

#include <gtest/gtest.h>

#include <optional>

#include "device/session.h"
#include "base/errors.h"
#include "sim/command_server.h"
#include "sim/probe_responder.h"
#include "support/fake_names.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using sim::CommandServer;
using sim::ProbeResponder;
using test::LoginAnswer;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

const std::string kOk = "Vandu5.1 na 127.0.0.1 : OK";
const std::string kAttempt = "Vandu5.1 na 127.0.0.1 : neodpovídá";
const std::string kUnreachable = "Vandu5.1 na 127.0.0.1 : nedostupný";
const std::string kNoAnswer = "Vandu5.1 na: 127.0.0.1 nedostupný";

// A port on 127.0.0.1 that nothing listens on: the host answers probes with port-unreachable.
std::uint16_t ClosedUdpPort() {
  // The responder is destroyed on return, so the port it held is left closed and a probe sent
  // there is answered by the host with port-unreachable.
  ProbeResponder gone;
  return gone.Port();
}

// The window pointed at a simulated device, with the probe's wait shortened.
struct Device {
  // With no mode, the probe endpoint is a closed port; this is how both Probe::Rejected and the
  // nullopt devices below are built.
  explicit Device(std::optional<ProbeResponder::Mode> probeMode) {
    DeviceEndpoints e;
    e.command = commands.Port();
    if (probeMode) {
      probe.emplace();
      probe->SetMode(*probeMode);
      e.probe = probe->Port();
    } else {
      e.probe = ClosedUdpPort();
    }
    f.UseDevice("127.0.0.1", e);
    // The probe's wait is shortened so that unanswered attempts finish quickly; the reply timeout
    // still leaves room for the command server.
    f.s().link.probeWaitMs = 150;
    f.s().link.replyTimeoutMs = 2000;
    commands.SetCredentials("oper", "tajne");
  }
  // Points the command port where nothing listens.
  void UseDeadCommandPort() {
    // The server inside the block is destroyed before the endpoint is stored, so the command port
    // refuses connections.
    DeviceEndpoints e = f.s().endpoints;
    {
      CommandServer gone;
      e.command = gone.Port();
    }
    f.s().endpoints = e;
  }
  // Login requests that reached the device, as (user, password).
  std::vector<std::pair<std::string, std::string>> Logins() const {
    std::vector<std::pair<std::string, std::string>> out;
    // The login's data holds the user from offset 0 and the password from offset 9, each
    // NUL-terminated within its 9 bytes (see WireBytesOfTheLoginCommand), so both fields read as C
    // strings.
    for (const auto& r : commands.Requests())
      if (r.group == 'I' && r.command == 'A')
        out.push_back(
            {reinterpret_cast<const char*>(r.data.data()), reinterpret_cast<const char*>(r.data.data() + 9)});
    return out;
  }

  CommandServer commands;
  std::optional<ProbeResponder> probe;
  test::FakeWindow f;
};

// Rejected gives no responder at all: the probe goes to a closed port. Empty makes the responder
// reply with no data, which counts as no reply.
enum class Probe { Answers, Silent, Empty, Rejected };

// One row of the table: the starting state, the queued dialog answers, the expected permission
// flags, the log lines, how many times the dialog showed and how many login requests reached the
// device.
struct Row {
  const char* name;
  bool fwAlone;
  bool expert;
  Probe probe;
  const char* user;
  const char* password;
  std::vector<LoginAnswer> dialog;
  bool fw, conf, mpfs;
  Lines log;
  int dialogs;
  int logins;
};

// Lets gtest print a row by its name instead of dumping its bytes.
void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

class AuthoriseRows : public ::testing::TestWithParam<Row> {};

TEST_P(AuthoriseRows, PermissionsLogAndDialogs) {
  const Row& row = GetParam();
  std::optional<ProbeResponder::Mode> mode;
  if (row.probe == Probe::Answers) mode = ProbeResponder::Mode::Answer;
  if (row.probe == Probe::Silent) mode = ProbeResponder::Mode::Silent;
  if (row.probe == Probe::Empty) mode = ProbeResponder::Mode::Empty;
  Device d(mode);
  Session& s = d.f.s();
  s.flags.FwFileReady = true;
  // A fwAlone row has only the firmware file ready; the branch it takes never probes the device
  // (checked below).
  s.flags.ConfFileReady = !row.fwAlone;
  // The flags are cleared before they are decided.
  s.flags.FwAllowed = s.flags.ConfAllowed = s.flags.MpfsAllowed = true;
  d.f.w.Padmin.SetVisible(row.expert);
  s.op.UserName = row.user;
  s.op.Password = row.password;
  for (const auto& a : row.dialog) d.f.services.loginAnswers.push_back(a);

  // The second argument is the number of extra attempts: 0 gives one probe, while 2 gives three in
  // EveryRejectedAttemptIsLoggedThenNoAnswer.
  AuthoriseUpload(s, 0);

  EXPECT_EQ(s.flags.FwAllowed, row.fw);
  EXPECT_EQ(s.flags.ConfAllowed, row.conf);
  EXPECT_EQ(s.flags.MpfsAllowed, row.mpfs);
  EXPECT_EQ(d.f.Only("log"), row.log);
  EXPECT_EQ(d.f.services.loginShown, row.dialogs);
  EXPECT_EQ(d.Logins().size(), static_cast<std::size_t>(row.logins));
  // No row ends in a message box: every outcome is reported through the log or the flags.
  EXPECT_TRUE(d.f.services.messages.empty());
  if (row.fwAlone) {
    // A row without a responder has nothing to inspect, so it passes the check.
    EXPECT_TRUE(!d.probe || d.probe->Received().empty()) << "firmware alone never probes";
  }
  // Every login closes the command connection.
  EXPECT_FALSE(s.link.IsOpen());
  // The password never shows anywhere.
  for (const auto& e : d.f.services.events) {
    EXPECT_EQ(e.find("tajne"), std::string::npos) << e;
    EXPECT_EQ(e.find("spatne"), std::string::npos) << e;
  }
}

// In the table, a confirmed dialog answer allows firmware even when its credentials are refused
// (FwAloneConfirmed, MissingThenRefused). A refused stored login costs one more login request, so
// RefusedThenAccepted counts 2. Only an accepted login allows configuration and web image.
const LoginAnswer kGood{true, "oper", "tajne"};
const LoginAnswer kBad{true, "oper", "spatne"};
const LoginAnswer kCancel{false, "", ""};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AuthoriseRows,
    ::testing::Values(
        //  name                   fwAlone expert probe           user    password  dialog     fw     conf   mpfs   log                      dialogs logins
        Row{"FwAloneExpert",        true,  true,  Probe::Answers, "",     "",       {},        true,  false, false, {},                      0, 0},
        Row{"FwAloneConfirmed",     true,  false, Probe::Answers, "",     "",       {kBad},    true,  false, false, {},                      1, 0},
        Row{"FwAloneCancelled",     true,  false, Probe::Answers, "",     "",       {kCancel}, false, false, false, {},                      1, 0},
        Row{"ReceiveError",         false, false, Probe::Rejected,"oper", "tajne",  {},        true,  false, false, {kUnreachable},          0, 0},
        Row{"NoReplyExpert",        false, true,  Probe::Silent,  "oper", "tajne",  {},        true,  false, false, {kAttempt, kNoAnswer},   0, 0},
        Row{"NoReplyConfirmed",     false, false, Probe::Silent,  "",     "",       {kGood},   true,  false, false, {kAttempt, kNoAnswer},   1, 0},
        Row{"NoReplyCancelled",     false, false, Probe::Silent,  "",     "",       {kCancel}, false, false, false, {kAttempt, kNoAnswer},   1, 0},
        Row{"EmptyAnswerIsNoReply", false, true,  Probe::Empty,   "",     "",       {},        true,  false, false, {kAttempt, kNoAnswer},   0, 0},
        Row{"StoredAccepted",       false, false, Probe::Answers, "oper", "tajne",  {},        true,  true,  true,  {kOk},                   0, 1},
        Row{"MissingThenAccepted",  false, false, Probe::Answers, "oper", "",       {kGood},   true,  true,  true,  {kOk},                   1, 1},
        Row{"RefusedThenAccepted",  false, false, Probe::Answers, "oper", "spatne", {kGood},   true,  true,  true,  {kOk},                   1, 2},
        Row{"MissingThenCancelled", false, false, Probe::Answers, "",     "",       {kCancel}, false, false, false, {kOk},                   1, 0},
        Row{"RefusedThenCancelled", false, false, Probe::Answers, "oper", "spatne", {kCancel}, false, false, false, {kOk},                   1, 1},
        Row{"MissingThenRefused",   false, false, Probe::Answers, "",     "",       {kBad},    true,  false, false, {kOk, "Login error"},    1, 1},
        Row{"RefusedTwice",         false, false, Probe::Answers, "oper", "spatne", {kBad},    true,  false, false, {kOk, "Login error"},    1, 2}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Authorise, ProbeThatCannotBeSentEndsTheCommandWithNothingAllowed) {
  Device d(ProbeResponder::Mode::Answer);
  Session& s = d.f.s();
  // While this object lives, the host name cannot be resolved, so the probe is never sent.
  test::FakeNames names;  // knows no such host
  d.f.w.TargetSystemEdit.SetText("no-such-host.invalid");
  s.flags.ConfFileReady = true;
  s.flags.FwAllowed = s.flags.ConfAllowed = s.flags.MpfsAllowed = true;

  // RunCommand returns false: a probe that cannot be addressed ends the command with a message,
  // not with a log line.
  EXPECT_FALSE(d.f.form.RunCommand([&] { AuthoriseUpload(s, 3); }));
  // The flags were all set beforehand, so this shows they are cleared before the failure.
  EXPECT_FALSE(s.flags.FwAllowed || s.flags.ConfAllowed || s.flags.MpfsAllowed);
  EXPECT_TRUE(d.f.Only("log").empty());
  ASSERT_EQ(d.f.services.messages.size(), 1u);
  EXPECT_NE(d.f.services.messages[0].find("no-such-host.invalid"), std::string::npos);
}

// The probe goes to a closed port and there are 2 extra attempts: each of the three attempts is
// logged and followed by a pause of 1000, then the final line is logged. The confirmed dialog
// allows firmware only and sends no login.
TEST(Authorise, EveryRejectedAttemptIsLoggedThenNoAnswer) {
  Device d(std::nullopt);
  Session& s = d.f.s();
  s.flags.MpfsFileReady = true;
  d.f.services.loginAnswers.push_back(kGood);

  AuthoriseUpload(s, 2);

  EXPECT_EQ(d.f.Only("log"), (Lines{kAttempt, kAttempt, kAttempt, kNoAnswer}));
  EXPECT_EQ(d.f.Only("pause"), (Lines{"1000", "1000", "1000"}));
  EXPECT_TRUE(s.flags.FwAllowed);
  EXPECT_FALSE(s.flags.ConfAllowed || s.flags.MpfsAllowed);
  EXPECT_EQ(d.f.services.loginShown, 1);
}

TEST(Authorise, LateAnswerAfterSilentAttemptsIsTheReply) {
  Device d(ProbeResponder::Mode::Silent);
  Session& s = d.f.s();
  s.flags.ConfFileReady = true;
  s.op.UserName = "oper";
  s.op.Password = "tajne";
  // The device wakes up after the first attempt went unanswered.
  d.f.w.log.OnAppend = [&](const std::string& line) {
    d.f.services.events.push_back("log: " + line);
    if (line == kAttempt) d.probe->SetMode(ProbeResponder::Mode::Answer);
  };

  AuthoriseUpload(s, 5);

  EXPECT_EQ(d.f.Only("log"), (Lines{kAttempt, kOk}));
  EXPECT_TRUE(s.flags.ConfAllowed);
  // Every probe left from the same local port.
  auto ports = d.probe->ProbeSourcePorts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0], ports[1]);
  // Each probe carries the single byte 'D'.
  EXPECT_EQ(d.probe->Received()[0], Bytes{'D'});
}

TEST(Authorise, ProbeSocketKeepsItsPortAcrossCommands) {
  Device d(ProbeResponder::Mode::Answer);
  Session& s = d.f.s();
  s.flags.ConfFileReady = true;
  // Two separate commands; the probe socket in the Session stays open between them, so both probes
  // leave from the same port.
  AuthoriseUpload(s, 0);
  AuthoriseUpload(s, 0);
  auto ports = d.probe->ProbeSourcePorts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0], ports[1]);
  EXPECT_EQ(ports[0], s.probeSocket.LocalPort());
}

// The ARP entry is cleared only while Padmin and Charp are both visible and Charp is ticked.
// "localhost" is not a dotted address, so "Clear ARP" is logged but no tool runs.
TEST(Authorise, ArpIsClearedAfterEachUnansweredAttemptWhenTickedAndVisible) {
  Device d(std::nullopt);
  Session& s = d.f.s();
  s.flags.ConfFileReady = true;
  d.f.w.Padmin.SetVisible(true);
  d.f.w.TargetSystemEdit.SetText("localhost");  // not dotted: nothing is run
  d.f.w.Charp.SetChecked(true);
  d.f.w.Charp.SetVisible(true);
  AuthoriseUpload(s, 1);
  const std::string a = "Vandu5.1 na localhost : neodpovídá";
  EXPECT_EQ(d.f.Only("log"), (Lines{a, "Clear ARP", a, "Clear ARP", "Vandu5.1 na: localhost nedostupný"}));

  d.f.services.events.clear();
  d.f.w.Charp.SetVisible(false);
  // Charp is hidden and there is no extra attempt: this run logs the unreachable line rather than
  // an unanswered attempt.
  AuthoriseUpload(s, 0);
  EXPECT_EQ(d.f.Only("log"), (Lines{"Vandu5.1 na localhost : nedostupný"}));
  d.f.services.events.clear();
  // One extra attempt with Charp hidden: both attempts are logged and no ARP clearing comes
  // between them.
  AuthoriseUpload(s, 1);
  EXPECT_EQ(d.f.Only("log"), (Lines{a, a, "Vandu5.1 na: localhost nedostupný"}));
}

// Only the device's address answers the probe, from whatever port; a datagram from elsewhere, or
// a report about a datagram that went elsewhere, is passed over within the same wait.
TEST(Authorise, OnlyTheDevicesAddressAnswersTheProbe) {
  const std::uint32_t lo = NetworkOrder(0x7F000001);
  const std::uint32_t other = NetworkOrder(0x7F000002);
  struct Case {
    const char* name;
    std::uint32_t senderIp;  // a datagram from here waits on the probe socket; 0: none
    bool staleReportAboutOtherAddress;
    bool deviceAnswers;
    ProbeOutcome outcome;
    Lines log;
  };
  const Case cases[] = {
      {"a stranger's datagram is no answer",
       other,
       false,
       false,
       ProbeOutcome::NoAnswer,
       {kAttempt, kNoAnswer}},
      {"the device answers after a stranger", other, false, true, ProbeOutcome::Answered, {kOk}},
      {"the device's address from another port", lo, false, false, ProbeOutcome::Answered, {kOk}},
      {"port-unreachable about another address",
       0,
       true,
       false,
       ProbeOutcome::NoAnswer,
       {kAttempt, kNoAnswer}},
      {"... and the device answers", 0, true, true, ProbeOutcome::Answered, {kOk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d(c.deviceAnswers ? ProbeResponder::Mode::Answer : ProbeResponder::Mode::Silent);
    Session& s = d.f.s();
    UdpSocket& probe = s.probeSocket;
    // Receive errors are enabled on the probe socket, so the host's port-unreachable report is
    // delivered to it as an error that the probe has to pass over.
    ASSERT_TRUE(probe.Open());
    probe.EnableReceiveErrors();
    // An earlier datagram from the probe socket fixes its port: to a closed port of another address
    // when the host's report about it is to wait, else to a sink.
    UdpSocket sink;
    ASSERT_TRUE(sink.Open(nullptr, lo, 0));
    const Endpoint earlier = c.staleReportAboutOtherAddress
                                 ? Endpoint{NetworkOrder(0x7F000003), ClosedUdpPort()}
                                 : Endpoint{lo, sink.LocalPort()};
    ASSERT_TRUE(probe.SendTo(earlier, Bytes{'x'}));
    // A sender bound to senderIp queues a "fake" datagram on the probe socket. When senderIp is
    // lo, the datagram comes from the device's address on a port other than the responder's.
    if (c.senderIp) {
      UdpSocket sender;
      ASSERT_TRUE(sender.Open(nullptr, c.senderIp, 0));
      ASSERT_TRUE(sender.SendTo({lo, probe.LocalPort()}, Bytes{'f', 'a', 'k', 'e'}));
    }
    // What was sent has arrived (or been reported) before the probe begins.
    WaitItem arrived{probe.Handle()};
    // The probe starts only once the stray datagram or report is waiting, so ProbeDevice meets it
    // within its own wait.
    ASSERT_EQ(WaitAny(&arrived, 1, 2000), 1);
    EXPECT_EQ(ProbeDevice(s, 0), c.outcome);
    EXPECT_EQ(d.f.Only("log"), c.log);
  }
}

// ---------------------------------------------------------------- login

TEST(DeviceLogin, WireBytesOfTheLoginCommand) {
  struct Case {
    const char* user;
    const char* password;
    // The user takes bytes 0..8 and the password bytes 9..17, each zero-padded, so eight
    // characters still leave a terminating 0.
    Bytes fields;  // the 18 data bytes
  };
  const Case cases[] = {
      {"", "", Bytes(18, 0)},
      {"ab", "xyz", {'a', 'b', 0, 0, 0, 0, 0, 0, 0, 'x', 'y', 'z', 0, 0, 0, 0, 0, 0}},
      {"12345678",
       "ABCDEFGH",
       {'1', '2', '3', '4', '5', '6', '7', '8', 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0}},
      // Czech letters travel as their Windows-1250 bytes.
      {"Šíma", "žluť", {0x8A, 0xED, 'm', 'a', 0, 0, 0, 0, 0, 0x9E, 'l', 'u', 0x9D, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    Device d(ProbeResponder::Mode::Answer);
    Session& s = d.f.s();
    s.link.DevicePacket.Data.fill(0xCC);  // what an earlier reply left
    s.op.UserName = c.user;
    s.op.Password = c.password;
    // The packet was filled with 0xCC first; zeros in the fields below show the padding is
    // written, not left over from the earlier reply.
    DeviceLogin(s);
    auto got = d.commands.Requests();
    ASSERT_EQ(got.size(), 1u);
    const Bytes& raw = got[0].raw;
    ASSERT_EQ(raw.size(), 6u + 18u);
    // The header is '#', group I, command A, status 0, and the length 18 as two bytes, low byte
    // first.
    EXPECT_EQ(Bytes(raw.begin(), raw.begin() + 6), (Bytes{'#', 'I', 'A', 0, 18, 0}));
    EXPECT_EQ(Bytes(raw.begin() + 6, raw.end()), c.fields);
  }
}

TEST(DeviceLogin, AcceptedOnlyWithStatusOne) {
  Device d(ProbeResponder::Mode::Answer);
  Session& s = d.f.s();
  s.op.UserName = "oper";
  s.op.Password = "tajne";
  EXPECT_TRUE(DeviceLogin(s));
  // Any status other than 1 is a refusal: 0, 2 and 255 all are.
  for (std::uint8_t status : {0, 2, 255}) {
    d.commands.SetHandler('I', 'A', [status](const sim::Request&) { return sim::Reply::Status(status); });
    EXPECT_FALSE(DeviceLogin(s)) << int(status);
  }
  // Four logins opened four connections, one each, and none is left open once they are done.
  EXPECT_EQ(d.commands.OpenedConnections(), 4);
  EXPECT_TRUE(d.commands.WaitForNoConnections(2000));
}

TEST(DeviceLogin, UnreachableCommandPortCountsAsRefused) {
  Device d(ProbeResponder::Mode::Answer);
  Session& s = d.f.s();
  d.UseDeadCommandPort();
  s.op.UserName = "oper";
  s.op.Password = "tajne";
  EXPECT_FALSE(DeviceLogin(s));
  // A refused connection sets LinkFailed and shows one message, and DeviceLogin reports the login
  // as refused.
  EXPECT_TRUE(s.link.LinkFailed);
  EXPECT_EQ(d.f.services.messages.size(), 1u);
}

// However the login exchange ends, no byte of the credentials stays in the packet, where a later
// request or a short reply could carry it on.
TEST(DeviceLogin, CredentialsLeaveThePacketWithTheExchange) {
  struct Case {
    const char* name;
    std::optional<sim::Fault> fault;
    bool deadCommandPort;
  };
  const Case cases[] = {
      {"accepted, reply without data", std::nullopt, false},
      {"refused", sim::Fault{.kind = sim::Fault::Kind::Refuse, .status = 0}, false},
      {"connection dropped instead of a reply", sim::Fault{.kind = sim::Fault::Kind::Drop}, false},
      {"no connection", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Device d(ProbeResponder::Mode::Answer);
    Session& s = d.f.s();
    // Refuse answers with status 0, and Drop closes the connection instead of replying.
    if (c.fault) d.commands.AddFault(*c.fault);
    if (c.deadCommandPort) d.UseDeadCommandPort();
    s.op.UserName = "oper";
    s.op.Password = "tajne";
    d.f.form.RunCommand([&] { DeviceLogin(s); });
    // The packet's data is read as text and must hold neither the user nor the password, whichever
    // way the exchange ended.
    const auto& data = s.link.DevicePacket.Data;
    const std::string held(data.begin(), data.end());
    EXPECT_EQ(held.find("tajne"), std::string::npos);
    EXPECT_EQ(held.find("oper"), std::string::npos);
  }
}

TEST(DeviceLogin, CredentialsThatCannotTravelAreRefusedUnsent) {
  struct Case {
    const char* user;
    const char* password;
    const char* says;
  };
  const Case cases[] = {
      {"123456789", "tajne", "Jméno je delší než 8"},
      {"oper", "tajneheslo", "Heslo je delší než 8"},
      {"oper", "čččččččč", nullptr},  // 8 characters, 8 bytes: fits
      {"oper", "ččččččččč", "Heslo je delší než 8"},
      {"中", "tajne", "Jméno obsahuje znak"},
      {"oper", "taj€ne✓", "Heslo obsahuje znak"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    Device d(ProbeResponder::Mode::Answer);
    Session& s = d.f.s();
    s.op.UserName = c.user;
    s.op.Password = c.password;
    // A refused credential sends nothing and shows one message, which names the problem but never
    // contains the password.
    DeviceLogin(s);
    if (!c.says) {
      EXPECT_EQ(d.commands.Requests().size(), 1u);
      EXPECT_TRUE(d.f.services.messages.empty());
      continue;
    }
    EXPECT_TRUE(d.commands.Requests().empty());
    ASSERT_EQ(d.f.services.messages.size(), 1u);
    EXPECT_NE(d.f.services.messages[0].find(c.says), std::string::npos) << d.f.services.messages[0];
    EXPECT_EQ(d.f.services.messages[0].find(c.password), std::string::npos);
  }
}

TEST(DeviceLogin, OverlongStoredPasswordFallsBackToTheDialog) {
  Device d(ProbeResponder::Mode::Answer);
  Session& s = d.f.s();
  s.flags.ConfFileReady = true;
  s.op.UserName = "oper";
  s.op.Password = "tajne-a-dlouhe";
  d.f.services.loginAnswers.push_back(kGood);
  // The stored password has more than 8 characters. Its message shows once, then the dialog's
  // credentials make the only login that reaches the device.
  AuthoriseUpload(s, 0);
  EXPECT_TRUE(s.flags.ConfAllowed);
  EXPECT_EQ(d.Logins(), (std::vector<std::pair<std::string, std::string>>{{"oper", "tajne"}}));
  EXPECT_EQ(d.f.services.messages.size(), 1u);
}

// ---------------------------------------------------------------- file checks

TEST(CheckSelectedFiles, FlagsAndMessages) {
  test::TempDir dir;
  const std::string web = dir.Write("web.bin", "x"), conf = dir.Write("a.vnd", "x"),
                    fw = dir.Write("f.bin", "x");
  const std::string missing = dir / "nic.vnd";
  struct Case {
    const char* name;
    bool wantM, wantC, wantF;
    std::string m, c, fwName;
    bool readyM, readyC, readyF;
    Lines messages;
  };
  const Case cases[] = {
      {"all files", true, true, true, web, conf, fw, true, true, true, {}},
      {"send all skips an empty name", true, true, true, "", conf, fw, false, true, true, {}},
      {"send all with nothing named", true, true, true, "", "", "", false, false, false, {}},
      {"empty single target", false, false, true, web, conf, "", false, false, false, {"Vyberte souborFW"}},
      {"empty web image", true, false, false, "", conf, fw, false, false, false, {"Vyberte souborMPFS"}},
      {"empty configuration of two",
       true,
       true,
       false,
       web,
       "",
       fw,
       true,
       false,
       false,
       {"Vyberte souborConf"}},
      {"missing file stops the check",
       false,
       true,
       true,
       web,
       missing,
       fw,
       false,
       false,
       false,
       {"Soubor neexistuje: " + missing}},
      {"missing file in send all",
       true,
       true,
       true,
       web,
       missing,
       fw,
       true,
       false,
       false,
       {"Soubor neexistuje: " + missing}},
      {"a folder is not a file",
       false,
       true,
       false,
       web,
       dir.path(),
       fw,
       false,
       false,
       false,
       {"Soubor neexistuje: " + dir.path()}},
      {"unwanted targets are not looked at", false, true, false, "", conf, missing, false, true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeWindow f;
    // All flags start true so that every case shows which ones CheckSelectedFiles clears.
    f.s().flags.MpfsFileReady = f.s().flags.ConfFileReady = f.s().flags.FwFileReady = true;
    f.w.mpfsname.SetText(c.m);
    f.w.cfname.SetText(c.c);
    f.w.Fname.SetText(c.fwName);
    f.services.messages.clear();
    CheckSelectedFiles(f.s(), c.wantM, c.wantC, c.wantF);
    EXPECT_EQ(f.s().flags.MpfsFileReady, c.readyM);
    EXPECT_EQ(f.s().flags.ConfFileReady, c.readyC);
    EXPECT_EQ(f.s().flags.FwFileReady, c.readyF);
    EXPECT_EQ(f.services.messages, c.messages);
  }
}

TEST(CheckSelectedFiles, UsesTheCurrentLanguage) {
  test::FakeWindow f;
  f.s().texts.Set("hvsoub", "Choose a file for ");
  f.s().texts.Set("hesoub", "No such file");
  // The configuration name is empty, so the "hvsoub" text followed by the target name is shown.
  CheckSelectedFiles(f.s(), false, true, false);
  f.w.Fname.SetText("/nonexistent/x.bin");
  // A missing path produces the "hesoub" text followed by ": " and the path.
  CheckSelectedFiles(f.s(), false, false, true);
  EXPECT_EQ(f.services.messages, (Lines{"Choose a file for Conf", "No such file: /nonexistent/x.bin"}));
}

}  // namespace
}  // namespace v5
