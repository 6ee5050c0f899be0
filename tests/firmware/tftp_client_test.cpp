// The TFTP write client against the in-process TFTP simulator on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "firmware/tftp.h"
#include "sim/tftp_server.h"
#include "support/fake_window.h"

namespace v5 {
namespace {

using sim::TftpFault;
using sim::TftpRecord;
using sim::TftpServer;
using sim::TftpServerOptions;
using sim::TftpStray;

// Bytes that differ from block to block, so that a block written twice or out of order shows.
Bytes Pattern(std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + (i >> 9) * 13);
  return b;
}

std::vector<TftpRecord> ReceivedOf(const TftpServer& server, std::uint16_t opcode, bool withLost = false) {
  std::vector<TftpRecord> out;
  for (auto& r : server.Received())
    if (r.Opcode() == opcode && (withLost || !r.lost)) out.push_back(r);
  return out;
}

// Data blocks as (number, payload size), in arrival order.
std::vector<std::pair<int, int>> Blocks(const TftpServer& server) {
  std::vector<std::pair<int, int>> out;
  for (auto& r : ReceivedOf(server, 3)) out.emplace_back(r.Block(), static_cast<int>(r.bytes.size()) - 4);
  return out;
}

// The client's last packets may still wait in the simulator's socket when the upload gives up:
// true once the simulator has seen `count` datagrams of `opcode`, of block `block` when given
// (lost ones included).
bool SimulatorSaw(const TftpServer& server, std::uint16_t opcode, std::size_t count, int block = -1) {
  auto seen = [&] {
    auto all = ReceivedOf(server, opcode, true);
    return block < 0 ? all.size()
                     : static_cast<std::size_t>(std::count_if(all.begin(), all.end(),
                                                              [&](auto& r) { return r.Block() == block; }));
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class TftpClientTest : public ::testing::Test {
 protected:
  TftpClientTest() { f.w.TargetSystemEdit.SetText("127.0.0.1"); }

  // Waits for one reply: generous where the peer answers (a correct transfer never waits it out,
  // and a simulator thread held up on a busy machine must not draw a repeated packet), short where
  // the peer is meant to stay silent. The data phase uses the same wait unless told otherwise.
  bool Upload(const TftpServer& server, const Bytes& image, const std::string& user = "jan",
              const std::string& password = "heslo", int timeout = 5000, int dataTimeout = 0) {
    client = std::make_unique<TTFTPSend>(f.s());
    client->TargetHost = "127.0.0.1";
    client->TargetPort = std::to_string(server.Port());
    client->Timeout = timeout;
    client->DataTimeout = dataTimeout ? dataTimeout : timeout;
    client->Data() = image;
    return client->UploadData(user, password);
  }

  std::string Text(const char* name) { return f.s().LangText(name); }
  std::vector<std::string> RequestLines(int count) {
    std::vector<std::string> lines;
    for (int n = 0; n < count; ++n) lines.push_back(Text("hlwrite") + " - " + std::to_string(n));
    return lines;
  }
  // hlcon, `requests` hlwrite lines and, when the request was acknowledged, hlsend.
  std::vector<std::string> Log(int requests, bool dataPhase) {
    std::vector<std::string> lines{Text("hlcon")};
    for (auto& l : RequestLines(requests)) lines.push_back(l);
    if (dataPhase) lines.push_back(Text("hlsend"));
    return lines;
  }
  // Progress bar changes and event processing, in order.
  std::vector<std::string> BarEvents() {
    std::vector<std::string> out;
    for (auto& e : f.services.events)
      if ((e.rfind("progress: ", 0) == 0 && e != "progress: shown" && e != "progress: hidden") ||
          e == "events")
        out.push_back(e);
    return out;
  }

  test::FakeWindow f;
  std::unique_ptr<TTFTPSend> client;
};

// ---------------------------------------------------------------- packets

struct RequestCase {
  std::string user, password;
  Bytes wire;
};

TEST_F(TftpClientTest, WriteRequestCarriesUserAndPasswordAsTheyAre) {
  const RequestCase cases[] = {
      {"", "", {0, 2, 0, 0}},
      {"jan", "heslo", {0, 2, 'j', 'a', 'n', 0, 'h', 'e', 's', 'l', 'o', 0}},
      {"x", "", {0, 2, 'x', 0, 0}},
      {"\xe8", "\x9a\xff", {0, 2, 0xe8, 0, 0x9a, 0xff, 0}},  // 8-bit texts are not converted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user + "/" + c.password);
    TftpServer server;
    ASSERT_TRUE(Upload(server, {}, c.user, c.password));
    auto requests = ReceivedOf(server, 2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].bytes, c.wire);
  }
}

struct BlockCase {
  std::size_t size;
  std::vector<std::pair<int, int>> blocks;
  int barBefore;                 // where an earlier transfer left the bar
  std::vector<std::string> bar;  // progress changes and event processing
};

TEST_F(TftpClientTest, SplitsTheImageIntoBlocksAndMovesTheBarBeforeEachFullBlock) {
  const BlockCase cases[] = {
      {0, {{1, 0}}, 0, {}},
      {100, {{1, 100}}, 40, {}},
      {512, {{1, 512}, {2, 0}}, 0, {"progress: 100", "events"}},
      {1000, {{1, 512}, {2, 488}}, 0, {"progress: 100", "events"}},
      {1536,
       {{1, 512}, {2, 512}, {3, 512}, {4, 0}},
       0,
       {"progress: 33", "events", "progress: 66", "events", "progress: 100", "events"}},
      // The bar is not reset: a position it already has is not set again.
      {1536,
       {{1, 512}, {2, 512}, {3, 512}, {4, 0}},
       33,
       {"progress: 66", "events", "progress: 100", "events"}},
      {2000,
       {{1, 512}, {2, 512}, {3, 512}, {4, 464}},
       0,
       {"progress: 33", "events", "progress: 66", "events", "progress: 100", "events"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    f.w.ProgressBar1.SetPosition(c.barBefore);
    f.services.events.clear();
    TftpServer server;
    const Bytes image = Pattern(c.size);
    ASSERT_TRUE(Upload(server, image));
    EXPECT_EQ(client->ErrorCode(), 0);
    EXPECT_EQ(Blocks(server), c.blocks);
    EXPECT_EQ(server.Image(), image);
    EXPECT_TRUE(server.Complete());
    EXPECT_EQ(BarEvents(), c.bar);
    auto shown = f.Only("progress");
    EXPECT_EQ(shown.front(), "shown");
    EXPECT_EQ(shown.back(), "hidden");
    EXPECT_FALSE(f.w.ProgressBar1.Visible());
  }
}

TEST_F(TftpClientTest, LogsConnectRequestAndSend) {
  TftpServer server;
  ASSERT_TRUE(Upload(server, Pattern(700)));
  EXPECT_EQ(f.log(), Log(1, true));
  EXPECT_TRUE(f.Only("pause").empty());
  // The bar appears only once the request is acknowledged, after the hlsend line.
  auto& ev = f.services.events;
  auto send = std::find(ev.begin(), ev.end(), "log: " + Text("hlsend"));
  auto shown = std::find(ev.begin(), ev.end(), "progress: shown");
  EXPECT_LT(send, shown);
}

TEST_F(TftpClientTest, TargetHostMayBeAName) {
  TftpServer server;
  client = std::make_unique<TTFTPSend>(f.s());
  client->TargetHost = "localhost";
  client->TargetPort = std::to_string(server.Port());
  client->Timeout = 1000;
  client->Data() = Pattern(700);
  ASSERT_TRUE(client->UploadData("jan", "heslo"));
  EXPECT_EQ(server.Image(), Pattern(700));
}

TEST_F(TftpClientTest, AcknowledgementWithExtraBytesIsAccepted) {
  TftpServerOptions o;
  o.ackTrailer = {0xde, 0xad, 0, 1};
  TftpServer server(o);
  const Bytes image = Pattern(1500);
  ASSERT_TRUE(Upload(server, image));
  EXPECT_EQ(server.Image(), image);
  EXPECT_EQ(ReceivedOf(server, 3).size(), 3u);
}

// 65536 full blocks and a rest: the 65536th block is number 0, the rest goes as block 1.
TEST_F(TftpClientTest, BlockNumberWrapsFrom65535ToZero) {
  TftpServerOptions o;
  o.recordHeadersOnly = true;
  TftpServer server(o);
  const Bytes image = Pattern(65536 * 512 + 10);
  ASSERT_TRUE(Upload(server, image));
  auto data = ReceivedOf(server, 3);
  ASSERT_EQ(data.size(), 65537u);
  EXPECT_EQ(data[65533].Block(), 65534);
  EXPECT_EQ(data[65534].Block(), 65535);
  EXPECT_EQ(data[65535].Block(), 0);
  EXPECT_EQ(data[65536].Block(), 1);
  EXPECT_TRUE(server.Image() == image);
  EXPECT_EQ(f.Only("progress").size(), 2u + 100u);  // shown, 1..100, hidden
}

// ---------------------------------------------------------------- addressing

TEST_F(TftpClientTest, DataGoesToThePortThatAnsweredTheRequest) {
  for (bool fromRequestPort : {false, true}) {
    SCOPED_TRACE(fromRequestPort ? "answers from the request port" : "answers from a new port");
    TftpServerOptions o;
    o.replyFromRequestPort = fromRequestPort;
    TftpServer server(o);
    ASSERT_TRUE(Upload(server, Pattern(2000)));
    auto answers = server.Sent();
    ASSERT_FALSE(answers.empty());
    const std::uint16_t tid = answers[0].localPort;
    EXPECT_EQ(tid == server.Port(), fromRequestPort);
    auto all = server.Received();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0].localPort, server.Port());  // the request
    for (auto& r : all) {
      EXPECT_EQ(r.peer.port, all[0].peer.port);  // one client port for the whole upload
      if (r.Opcode() == 3) {
        EXPECT_EQ(r.localPort, tid);
      }
    }
  }
}

// A datagram from another port or another host during the data phase is not an answer: it neither
// ends the upload, nor moves the data elsewhere, nor draws a repeated block.
TEST_F(TftpClientTest, DatagramsFromElsewhereAreDiscarded) {
  struct Case {
    const char* name;
    TftpStray::From from;
    Bytes bytes;
  };
  const Case cases[] = {
      {"error from another port", TftpStray::From::OtherPort, sim::TftpError(1, "stray")},
      {"error from another host", TftpStray::From::OtherHost, sim::TftpError(1, "stray")},
      {"ack of the next block from another port", TftpStray::From::OtherPort, sim::TftpAck(3)},
      {"ack of the next block from another host", TftpStray::From::OtherHost, sim::TftpAck(3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TftpServerOptions o;
    o.straysBeforeAck[2] = {c.from, c.bytes};
    TftpServer server(o);
    const Bytes image = Pattern(2000);
    ASSERT_TRUE(Upload(server, image));
    EXPECT_EQ(server.Image(), image);
    EXPECT_EQ(Blocks(server), (std::vector<std::pair<int, int>>{{1, 512}, {2, 512}, {3, 512}, {4, 464}}));
    const std::uint16_t tid = server.Sent()[0].localPort;
    for (auto& r : ReceivedOf(server, 3)) EXPECT_EQ(r.localPort, tid);
  }
}

// Only a datagram whose two opcode bytes give 5 is an error; another with 5 as its second byte is
// a stray one that uses up a receive attempt.
TEST_F(TftpClientTest, ErrorOnlyWithBothOpcodeBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    bool ends;
  };
  const Case cases[] = {
      {"opcode 5", {0, 5, 0, 3, 'f', 'u', 'l', 'l', 0}, true},
      {"first byte 1", {1, 5, 0, 3, 'f', 'u', 'l', 'l', 0}, false},
      {"first byte 0xFF", {0xFF, 5, 0, 3, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TftpServerOptions o;
    o.straysBeforeAck[2] = {TftpStray::From::Transfer, c.bytes};
    TftpServer server(o);
    const Bytes image = Pattern(2000);
    EXPECT_EQ(Upload(server, image), !c.ends);
    EXPECT_EQ(client->ErrorCode(), c.ends ? 3 : 0);
    EXPECT_EQ(client->ErrorString(), c.ends ? "full" : "");
    if (!c.ends) {
      EXPECT_EQ(server.Image(), image);
    }
  }
}

// Each datagram from elsewhere ends one of the 11 receive attempts for a block, and draws no
// repeated block: only silence does.
TEST_F(TftpClientTest, DatagramsFromElsewhereUseUpReceiveAttempts) {
  for (int strays : {10, 11}) {
    SCOPED_TRACE(strays);
    TftpServerOptions o;
    o.straysBeforeAck[1] = {TftpStray::From::OtherPort, sim::TftpAck(1), strays};
    TftpServer server(o);
    EXPECT_EQ(Upload(server, Pattern(600)), strays < 11);
    EXPECT_EQ(client->ErrorCode(), 0);
    auto blocks = Blocks(server);
    ASSERT_FALSE(blocks.empty());
    EXPECT_EQ(std::count(blocks.begin(), blocks.end(), std::make_pair(1, 512)), 1);
  }
}

// The request's one receive attempt is used up by an answer from another host; the next request
// then finds the server's answer.
TEST_F(TftpClientTest, RequestAnswerFromAnotherHostIsNotTaken) {
  TftpServerOptions o;
  o.replyFromRequestPort = true;
  o.straysBeforeRequestAnswer[0] = {TftpStray::From::OtherHost, sim::TftpAck(0)};
  TftpServer server(o);
  const Bytes image = Pattern(600);
  ASSERT_TRUE(Upload(server, image)) << ::testing::PrintToString(f.log());
  EXPECT_EQ(f.log(), Log(2, true));
  EXPECT_EQ(server.Image(), image);
  for (auto& r : ReceivedOf(server, 3)) EXPECT_EQ(r.localPort, server.Port());
}

// ---------------------------------------------------------------- failures

struct ErrorText {
  std::string message;
  bool zero;
  std::string expected;
};

TEST_F(TftpClientTest, ErrorOnDataEndsAtOnceWithCodeAndMessage) {
  const ErrorText cases[] = {
      {"Disk full", true, "Disk full"},
      {"Disk full", false, "Disk full"},  // no terminating zero: the rest of the datagram
      {std::string("Disk\0junk", 9), true, "Disk"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    f.services.events.clear();
    TftpServerOptions o;
    o.blockErrors[2] = {3, c.message, c.zero};
    TftpServer server(o);
    EXPECT_FALSE(Upload(server, Pattern(4000)));
    EXPECT_EQ(client->ErrorCode(), 3);
    EXPECT_EQ(client->ErrorString(), c.expected);
    EXPECT_EQ(Blocks(server), (std::vector<std::pair<int, int>>{{1, 512}, {2, 512}}));
    EXPECT_TRUE(f.Only("pause").empty());
    EXPECT_EQ(f.Only("progress").back(), "hidden");
  }
}

TEST_F(TftpClientTest, RefusedCredentialsEndAfterTheFirstRequest) {
  TftpServerOptions o;
  o.user = "jan";
  o.password = "heslo";
  TftpServer server(o);
  EXPECT_FALSE(Upload(server, Pattern(600), "jan", "spatne"));
  EXPECT_EQ(client->ErrorCode(), 7);
  EXPECT_EQ(client->ErrorString(), "Access denied");
  EXPECT_EQ(server.Requests(), 1);
  EXPECT_EQ(f.log(), Log(1, false));
  EXPECT_TRUE(f.Only("pause").empty());
  EXPECT_EQ(f.Only("progress"), std::vector<std::string>{"hidden"});
}

// An error code other than 7 counts as a failed request: pause, then a new request whose answer
// comes from a new port, which the data must follow.
TEST_F(TftpClientTest, OtherErrorOnRequestRetriesAfterAPause) {
  TftpServerOptions o;
  o.requestErrors[0] = {2, "busy", false};
  TftpServer server(o);
  const Bytes image = Pattern(1500);
  ASSERT_TRUE(Upload(server, image));
  EXPECT_EQ(client->ErrorCode(), 0);
  EXPECT_EQ(client->ErrorString(), "");
  EXPECT_EQ(f.log(), Log(2, true));
  EXPECT_EQ(f.Only("pause"), std::vector<std::string>{"500"});
  auto sent = server.Sent();
  ASSERT_GE(sent.size(), 2u);
  const std::uint16_t refusedFrom = sent[0].localPort, acceptedFrom = sent[1].localPort;
  EXPECT_NE(refusedFrom, acceptedFrom);
  for (auto& r : ReceivedOf(server, 3)) EXPECT_EQ(r.localPort, acceptedFrom);
  EXPECT_EQ(server.Image(), image);
}

TEST_F(TftpClientTest, DeviceAnsweringTheThirdRequest) {
  TftpServerOptions o;
  o.silentRequests = 2;
  TftpServer server(o);
  // Each silent request waits this long; the answer to the third must come within it, also from a
  // simulator that a busy machine holds up.
  ASSERT_TRUE(Upload(server, Pattern(10), "jan", "heslo", 1000));
  EXPECT_EQ(f.log(), Log(3, true));
  EXPECT_EQ(f.Only("pause"), (std::vector<std::string>{"500", "500"}));
  auto requests = ReceivedOf(server, 2);
  ASSERT_EQ(requests.size(), 3u);
  for (auto& r : requests) EXPECT_EQ(r.peer.port, requests[0].peer.port);  // repeats leave from one port
}

TEST_F(TftpClientTest, SilentDeviceGets21RequestsEachFollowedByAPause) {
  TftpServerOptions o;
  o.silentRequests = 1000;
  TftpServer server(o);
  EXPECT_FALSE(Upload(server, Pattern(10), "jan", "heslo", 20));
  EXPECT_EQ(client->ErrorCode(), 0);
  EXPECT_EQ(client->ErrorString(), "");
  EXPECT_EQ(f.log(), Log(21, false));
  EXPECT_EQ(f.Only("pause"), std::vector<std::string>(21, "500"));
  EXPECT_TRUE(SimulatorSaw(server, 2, 21));
  EXPECT_EQ(server.Requests(), 21);
  EXPECT_EQ(f.Only("progress"), std::vector<std::string>{"hidden"});
}

// Unanswered data: 11 receive attempts, each ended by silence and all but the last followed by the
// same packet again.
TEST_F(TftpClientTest, UnacknowledgedBlockIsSentElevenTimesThenFails) {
  TftpServerOptions o;
  o.silentFromBlock = 2;
  TftpServer server(o);
  const int timeout = 50;
  // The request and block 1 are answered; only block 2 meets silence.
  EXPECT_FALSE(Upload(server, Pattern(3000), "jan", "heslo", 5000, timeout));
  EXPECT_EQ(client->ErrorCode(), 0);
  EXPECT_EQ(client->ErrorString(), "");
  EXPECT_EQ(client->Timeout, timeout);
  // A busy machine may hold up the answer to block 1 past a wait, which sends block 1 again; the
  // simulator answers every copy, and each answer after the first arrives while block 2 is waited
  // for and takes one of its 11 attempts without a wait that ends in silence.
  // Every copy of block 1 went before block 2, through the same socket.
  ASSERT_TRUE(SimulatorSaw(server, 3, 1, 2));
  const std::vector<TftpRecord> sofar = ReceivedOf(server, 3);
  const auto firsts = static_cast<std::size_t>(
      std::count_if(sofar.begin(), sofar.end(), [](auto& r) { return r.Block() == 1; }));
  const std::size_t fewest = firsts > 11 ? 1 : 12 - firsts;
  ASSERT_TRUE(SimulatorSaw(server, 3, fewest, 2));
  auto data = ReceivedOf(server, 3);
  EXPECT_EQ(data[0].Block(), 1);
  std::vector<TftpRecord> second;
  for (auto& r : data)
    if (r.Block() != 1) second.push_back(r);
  ::testing::Test::RecordProperty("block-1-copies", static_cast<int>(firsts));
  ASSERT_GE(second.size(), fewest);
  ASSERT_LE(second.size(), 11u);
  const bool stamped = std::all_of(second.begin(), second.end(), [](auto& r) { return r.stampedOnArrival; });
  for (std::size_t i = 0; i < second.size(); ++i) {
    EXPECT_EQ(second[i].Block(), 2);
    EXPECT_EQ(second[i].bytes, second[0].bytes);
    if (i > 0 && stamped) {
      EXPECT_GE(second[i].at - second[i - 1].at, std::chrono::milliseconds(timeout / 2));
    }
  }
  // Read times instead of arrival stamps: a late read shortens one gap and lengthens the next, so
  // the whole run of repeats is what holds.
  EXPECT_GE(second.back().at - second.front().at,
            std::chrono::milliseconds(timeout / 2) * static_cast<int>(second.size() - 1));
  EXPECT_EQ(f.Only("progress").back(), "hidden");
}

TEST_F(TftpClientTest, DataPhaseWaitDefaultsTo2000) {
  TftpServer server;
  TTFTPSend c(f.s());
  EXPECT_EQ(c.TargetPort, "69");
  EXPECT_EQ(c.Timeout, 5000);
  EXPECT_EQ(c.DataTimeout, 2000);
  c.TargetPort = std::to_string(server.Port());
  c.Timeout = 700;
  ASSERT_TRUE(c.UploadData("", ""));
  EXPECT_EQ(c.Timeout, 2000);
}

TEST_F(TftpClientTest, UnusableTargetFailsAfterTheConnectLine) {
  for (std::string port : {"", "abc", "70000", "0", "69x"}) {
    SCOPED_TRACE("port " + port);
    f.services.events.clear();
    f.w.log.Clear();
    TTFTPSend c(f.s());
    c.TargetPort = port;
    EXPECT_FALSE(c.UploadData("jan", "heslo"));
    EXPECT_EQ(c.ErrorCode(), 0);
    EXPECT_EQ(f.log(), Log(0, false));
    EXPECT_EQ(f.Only("progress"), std::vector<std::string>{"hidden"});
  }
  f.w.log.Clear();
  TTFTPSend c(f.s());
  c.TargetHost = "no-such-device.invalid";
  EXPECT_FALSE(c.UploadData("jan", "heslo"));
  EXPECT_EQ(f.log(), Log(0, false));
}

// ---------------------------------------------------------------- lossy network

// Every block goes again only after a full wait in silence: never because an acknowledgement came
// twice (which would double the traffic for the rest of the transfer).
void ExpectRepeatsOnlyAfterSilence(const TftpServer& server, int timeoutMs) {
  std::map<int, std::chrono::system_clock::time_point> last;
  int repeats = 0;
  for (auto& r : ReceivedOf(server, 3, true)) {
    auto seen = last.find(r.Block());
    if (seen != last.end()) {
      ++repeats;
      // Only the system's arrival stamps tell a wait apart from a read held up by a busy machine.
      if (r.stampedOnArrival) {
        EXPECT_GE(r.at - seen->second, std::chrono::milliseconds(timeoutMs / 2)) << "block " << r.Block();
      }
    }
    last[r.Block()] = r.at;
  }
  ::testing::Test::RecordProperty("repeats", repeats);
}

TEST_F(TftpClientTest, RepeatedAcknowledgementsDrawNoRepeatedBlocks) {
  TftpServerOptions o;
  o.ackCopies = 3;
  TftpServer server(o);
  const Bytes image = Pattern(20 * 512 + 5);
  ASSERT_TRUE(Upload(server, image));
  EXPECT_EQ(server.Image(), image);
  EXPECT_EQ(ReceivedOf(server, 3, true).size(), 21u);
}

TEST_F(TftpClientTest, CompletesOverALossyNetwork) {
  TftpServerOptions o;
  o.lossToServer = 0.05;
  o.lossFromServer = 0.05;
  o.ackCopies = 2;  // repeats also where nothing is lost
  o.seed = 1350;
  const Bytes image = Pattern(1 << 20);
  // Every loss costs one wait, so the data phase waits briefly; but a simulator held up for six
  // waits gets six copies of a block, and the dozen acknowledgements it then sends use up every
  // attempt for the next block. A busy machine holds it up that long now and then, so a transfer
  // that ends that way is tried again with twice the wait (the same losses, drawn from the same
  // seed): a client that cannot get through losses fails at every wait.
  bool done = false;
  for (int timeout = 25; !done && timeout <= 200; timeout *= 2) {
    TftpServer server(o);
    // The write request waits long: a late answer to an earlier request would come from a transfer
    // the simulator has already given up for the next request, and the data would go nowhere.
    done = Upload(server, image, "jan", "heslo", 5000, timeout);
    if (!done) continue;
    ::testing::Test::RecordProperty("data-timeout-ms", timeout);
    EXPECT_TRUE(server.Image() == image);
    ExpectRepeatsOnlyAfterSilence(server, timeout);
    int lost = 0;
    for (auto& r : server.Records()) lost += r.lost;
    EXPECT_GT(lost, 50);  // the loss really happened
  }
  EXPECT_TRUE(done);
}

}  // namespace
}  // namespace v5
