#include "device/link.h"

#include <gtest/gtest.h>

#include <memory>

#include "device/session.h"
#include "base/errors.h"
#include "sim/command_server.h"
#include "sim/loopback.h"
#include "support/fake_names.h"
#include "support/fake_window.h"
#include "support/full_listener.h"

namespace v5 {
namespace {

using sim::CommandServer;
using sim::Fault;
using sim::Reply;
using Bytes = std::vector<std::uint8_t>;

// A window pointed at an in-process command server, with short limits.
struct LinkTest : ::testing::Test {
  LinkTest() {
    DeviceEndpoints e;
    e.command = device.Port();
    f.UseDevice("127.0.0.1", e);
    link().connectTimeoutMs = 1000;
    link().replyTimeoutMs = 1000;
  }
  DeviceLink& link() { return f.s().link; }
  TDevicePacket& packet() { return f.s().link.DevicePacket; }
  // Every Data byte set to a marker value, to see which ones a reply replaced.
  void FillData(std::uint8_t value) { packet().Data.fill(value); }

  CommandServer device;
  test::FakeWindow f;
};

TEST_F(LinkTest, EmptyRequestIsSixBytesAndEmptyReplyKeepsData) {
  device.SetHandler('G', 'S', [](const sim::Request&) { return Reply::Status(7); });
  FillData(0xAA);
  packets::StatusQuery(packet());
  link().DeviceTransaction(true);

  ASSERT_FALSE(link().LinkFailed);
  auto got = device.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].raw, (Bytes{'#', 'G', 'S', 0, 0, 0}));
  EXPECT_EQ(packet().Status, 7);
  EXPECT_EQ(packet().Length, 0);
  for (auto b : packet().Data) ASSERT_EQ(b, 0xAA);
}

TEST_F(LinkTest, ShortReplyReplacesOnlyItsOwnDataBytes) {
  device.SetHandler('X', 'W', [](const sim::Request&) { return Reply::Status(0, {1, 2, 3, 4, 5}); });
  FillData(0xEE);
  Bytes image(100, 0x55);
  packets::MemoryWrite(packet(), 390, image.data(), 100, 0);
  ASSERT_EQ(packet().Length, 103);
  link().DeviceTransaction(true);

  ASSERT_EQ(device.Requests().at(0).raw.size(), 6u + 103u);
  EXPECT_EQ(packet().Marker, '#');
  EXPECT_EQ(packet().Group, 'X');
  EXPECT_EQ(packet().Command, 'W');
  EXPECT_EQ(packet().Length, 5);
  EXPECT_EQ(Bytes(packet().Data.begin(), packet().Data.begin() + 5), (Bytes{1, 2, 3, 4, 5}));
  // Bytes 5..102 still hold the request, 103.. what was there before it.
  EXPECT_EQ(packet().Data[5], 0x55);
  EXPECT_EQ(packet().Data[102], 0x55);
  EXPECT_EQ(packet().Data[103], 0xEE);
  EXPECT_EQ(packet().Data[121], 0xEE);
}

// One limit for the whole reply: a device that sends the header late and its data later cannot
// stretch an exchange beyond it by restarting the wait in between.
TEST_F(LinkTest, OneLimitForTheWholeReply) {
  link().replyTimeoutMs = 2000;
  device.SetHandler('G', 'S', [](const sim::Request&) { return Reply::Status(0, {0, 0x42}); });
  struct Case {
    int pieceDelayMs;  // before the header, and again before the data
    bool completes;
  };
  for (const Case c : {Case{400, true}, Case{1200, false}}) {
    SCOPED_TRACE(c.pieceDelayMs);
    device.ClearFaults();
    device.AddFault({.kind = Fault::Kind::Trickle, .delayMs = c.pieceDelayMs, .pieceBytes = 6});
    packets::StatusQuery(packet());
    std::string error;
    try {
      link().DeviceTransaction(true);
    } catch (const ConnectionError& e) {
      error = e.what();
    }
    EXPECT_EQ(error, c.completes ? "" : "Read timed out.");
    if (c.completes) {
      EXPECT_EQ(packet().Data[1], 0x42);
    }
    EXPECT_FALSE(link().IsOpen());
  }
}

TEST_F(LinkTest, FailedConnectKeepsTheUnsentRequestAndShowsTheReason) {
  DeviceEndpoints e;
  {
    CommandServer gone;  // a port that surely has no listener once this is destroyed
    e.command = gone.Port();
  }
  f.UseDevice("127.0.0.1", e);
  FillData(0x11);
  packets::Restart(packet());
  f.services.busyCursor = true;
  link().DeviceTransaction(true);

  EXPECT_TRUE(link().LinkFailed);
  EXPECT_FALSE(link().IsOpen());
  EXPECT_EQ(packet().Wire(), (Bytes{'#', 'X', 'B', 2, 0, 0}));
  EXPECT_EQ(packet().Data[0], 0x11);
  ASSERT_EQ(f.services.messages.size(), 1u);
  EXPECT_NE(f.services.messages[0].find("refused"), std::string::npos) << f.services.messages[0];
  // The normal cursor is back before the message box, and nothing waits afterwards.
  EXPECT_EQ(f.services.events,
            (std::vector<std::string>{"cursor: normal", "message: " + f.services.messages[0]}));

  // The next exchange clears the flag again when the device is there.
  f.UseDevice("127.0.0.1", DeviceEndpoints{.command = device.Port()});
  packets::StatusQuery(packet());
  link().DeviceTransaction(true);
  EXPECT_FALSE(link().LinkFailed);
}

// Numbers and dots that are no address fail as a name that does not resolve, without a lookup.
TEST_F(LinkTest, UnresolvableHostIsAFailedConnect) {
  test::FakeNames names;
  struct Case {
    const char* host;
    const char* message;
  } cases[] = {
      {"no-such-host.test", "Host not found: no-such-host.test (Name or service not known)"},
      {"999.1.1.1", "Host not found: 999.1.1.1 (not an IPv4 address)"},
      {"010.1.1.1", "Host not found: 010.1.1.1 (not an IPv4 address)"},
      {"1.2.3", "Host not found: 1.2.3 (not an IPv4 address)"},
      {"0x7f.1", "Host not found: 0x7f.1 (not an IPv4 address)"},
      {"0X7F.0.0.1", "Host not found: 0X7F.0.0.1 (not an IPv4 address)"},
      {"cafe.be", "Host not found: cafe.be (Name or service not known)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    f.services.messages.clear();
    f.w.TargetSystemEdit.SetText(c.host);
    packets::StatusQuery(packet());
    link().DeviceTransaction(false);
    EXPECT_TRUE(link().LinkFailed);
    EXPECT_EQ(f.services.messages, std::vector<std::string>{c.message});
  }
  EXPECT_EQ(names.Asked(), (std::vector<std::string>{"no-such-host.test", "cafe.be"}));
  EXPECT_TRUE(device.Requests().empty());
}

TEST_F(LinkTest, NoReplyRequestReadsNothingAndWaitsInstead) {
  // The device answers anyway; the answer must not be taken as the reply.
  device.SetHandler('X', 'B', [](const sim::Request&) { return Reply::Status(9, {1, 2, 3}); });
  link().noReplyPauseMs = 1234;
  FillData(0x33);
  packets::Restart(packet());
  link().DeviceTransaction(true);

  ASSERT_TRUE(device.WaitForRequests(1, 1000));
  EXPECT_EQ(device.Requests()[0].raw, (Bytes{'#', 'X', 'B', 2, 0, 0}));
  EXPECT_EQ(packet().Wire(), (Bytes{'#', 'X', 'B', 2, 0, 0}));
  EXPECT_EQ(packet().Data[0], 0x33);
  EXPECT_EQ(f.services.events, (std::vector<std::string>{"cursor: busy", "pause: 1234", "cursor: normal"}));
  EXPECT_FALSE(link().IsOpen());
  EXPECT_TRUE(device.WaitForNoConnections(1000));
}

TEST_F(LinkTest, DefaultLimits) {
  DeviceLink fresh(f.s());
  EXPECT_EQ(fresh.connectTimeoutMs, 5000);
  EXPECT_EQ(fresh.noReplyPauseMs, 3000);
  EXPECT_EQ(fresh.replyTimeoutMs, 15000);
}

TEST_F(LinkTest, OpenLinkIsReusedAndKeepsItsHost) {
  packets::StatusQuery(packet());
  link().DeviceTransaction(false);
  EXPECT_TRUE(link().IsOpen());
  EXPECT_EQ(link().Host(), "127.0.0.1");

  // A changed address does not move an open link.
  f.w.TargetSystemEdit.SetText("no-such-host.invalid");
  packets::RefreshFirst(packet());
  link().DeviceTransaction(true);
  EXPECT_FALSE(link().LinkFailed);
  EXPECT_FALSE(link().IsOpen());

  // After closing, the address the field holds now is used.
  f.w.TargetSystemEdit.SetText("localhost");
  packets::RefreshSecond(packet());
  link().DeviceTransaction(true);
  EXPECT_FALSE(link().LinkFailed);
  EXPECT_EQ(link().Host(), "localhost");

  auto got = device.Requests();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].connection, got[1].connection);
  EXPECT_NE(got[1].connection, got[2].connection);
  EXPECT_EQ(device.OpenedConnections(), 2);
}

TEST_F(LinkTest, FaultsOnTheConnectionThrowAndCloseTheLink) {
  struct Case {
    const char* name;
    Fault fault;
    const char* words;  // part of the error text
  };
  const Case cases[] = {
      {"oversized", {.kind = Fault::Kind::Oversized, .length = 123}, "123"},
      {"silent", {.kind = Fault::Kind::Silent}, "timed out"},
      {"dropped", {.kind = Fault::Kind::Drop}, "Closed"},
      {"truncated", {.kind = Fault::Kind::Truncate}, "Closed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandServer dev;
    dev.SetHandler('X', 'R', [](const sim::Request&) { return Reply::Status(0, Bytes(10, 0x77)); });
    dev.AddFault(c.fault);
    f.UseDevice("127.0.0.1", DeviceEndpoints{.command = dev.Port()});
    link().replyTimeoutMs = 200;
    FillData(0x44);
    packets::MemoryRead(packet(), 390, 10);
    const Bytes before = packet().Wire();
    try {
      link().DeviceTransaction(false);
      ADD_FAILURE() << "no error";
    } catch (const ConnectionError& e) {
      EXPECT_NE(std::string(e.what()).find(c.words), std::string::npos) << e.what();
    }
    EXPECT_FALSE(link().IsOpen());
    EXPECT_FALSE(link().LinkFailed);
    // Nothing of the failed reply was stored.
    EXPECT_EQ(packet().Wire(), before);
    EXPECT_EQ(packet().Data[121], 0x44);

    // The next exchange connects anew and works.
    dev.ClearFaults();
    packets::MemoryRead(packet(), 390, 10);
    link().DeviceTransaction(true);
    EXPECT_EQ(packet().Length, 10);
    EXPECT_EQ(dev.OpenedConnections(), 2);
  }
}

TEST_F(LinkTest, DroppedConnectionIsNoticedAtTheNextExchange) {
  device.AddFault({.kind = Fault::Kind::DropAfter, .from = 1, .count = 1});
  packets::StatusQuery(packet());
  link().DeviceTransaction(false);
  ASSERT_TRUE(device.WaitForNoConnections(1000));
  // Whether the link is open is a local test: the device is not asked.
  EXPECT_TRUE(link().IsOpen());

  packets::StatusQuery(packet());
  EXPECT_THROW(link().DeviceTransaction(false), ConnectionError);
  EXPECT_FALSE(link().IsOpen());

  packets::StatusQuery(packet());
  link().DeviceTransaction(true);
  EXPECT_FALSE(link().LinkFailed);
  EXPECT_EQ(device.OpenedConnections(), 2);
}

TEST_F(LinkTest, SlowReplyWithinTheLimitIsTaken) {
  device.AddFault({.kind = Fault::Kind::Delay, .delayMs = 100});
  link().replyTimeoutMs = 2000;
  packets::StatusQuery(packet());
  device.SetHandler('G', 'S', [](const sim::Request&) { return Reply::Status(5, {0, 42}); });
  link().DeviceTransaction(true);
  EXPECT_EQ(packet().Status, 5);
  EXPECT_EQ(packet().Data[1], 42);
}

TEST_F(LinkTest, ConnectThatDoesNotCompleteInTimeIsAFailedConnect) {
  test::FullListener listener;
  f.UseDevice("127.0.0.1", DeviceEndpoints{.command = listener.Port()});
  link().connectTimeoutMs = 200;
  packets::StatusQuery(packet());
  link().DeviceTransaction(false);

  EXPECT_TRUE(link().LinkFailed);
  EXPECT_EQ(f.services.messages, std::vector<std::string>{"Connect timed out."});
}

}  // namespace
}  // namespace v5
