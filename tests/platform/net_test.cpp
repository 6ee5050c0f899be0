#include "platform/net.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "support/socket_errors.h"

namespace v5 {
namespace {

TEST(DottedAddress, OnlyFourDecimalNumbersUpTo255) {
  struct Case {
    const char* text;
    bool dotted;
  } cases[] = {{"127.0.0.1", true},
               {"0.0.0.0", true},
               {"255.255.255.255", true},
               {"256.0.0.1", false},
               {"1.2.3", false},
               {"1.2.3.4.5", false},
               {"1.2.3.4 ", false},
               {" 1.2.3.4", false},
               {"1..3.4", false},
               {"0001.2.3.4", false},
               {"a.b.c.d", false},
               {"", false},
               {"-d", false},
               {"1.2.3.4;x", false},
               {"localhost", false},
               // A leading zero would make the system's readers take the part as octal.
               {"010.1.1.1", false},
               {"1.2.3.04", false},
               {"00.0.0.0", false},
               {"198.51.100.1", true}};
  for (const auto& c : cases) EXPECT_EQ(IsDottedIPv4(c.text), c.dotted) << c.text;
}

TEST(UdpReceive, PortUnreachableIsAReceiveError) {
  UdpSocket closed;
  ASSERT_TRUE(closed.Open(nullptr, NetworkOrder(0x7F000001), 0));
  closed.SendTo({NetworkOrder(0x7F000001), 1}, std::vector<std::uint8_t>{'x'});  // binds a local port
  const std::uint16_t port = closed.LocalPort();
  closed.Close();

  UdpSocket s;
  ASSERT_TRUE(s.Open());
  s.EnableReceiveErrors();
  ASSERT_TRUE(s.SendTo({NetworkOrder(0x7F000001), port}, std::vector<std::uint8_t>{'D'}));
  std::vector<std::uint8_t> data;
  Endpoint from;
  EXPECT_EQ(s.Receive(data, from, 2000), UdpSocket::Result::Error);
  // The report is used up: the next wait is a plain time-out.
  EXPECT_EQ(s.Receive(data, from, 50), UdpSocket::Result::Timeout);
}

// A refused connection quotes the system's number and its text on one line.
TEST(TcpConnect, RefusalQuotesTheSystemsNumberAndText) {
  std::uint16_t closedPort = 0;
  {
    TcpListener gone;
    ASSERT_TRUE(gone.Open());
    ASSERT_TRUE(gone.Listen(NetworkOrder(0x7F000001), 0, 1));
    closedPort = gone.LocalPort();
  }
  TcpClient client;
  std::string error;
  ASSERT_FALSE(client.Connect("127.0.0.1", closedPort, 5000, &error));
  const std::string text = SocketErrorText(test::kConnectionRefused);
  EXPECT_EQ(error, "Socket Error # " + std::to_string(test::kConnectionRefused) + " " + text);
  EXPECT_FALSE(text.empty());
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
  EXPECT_NE(text.back(), ' ');
}

// A datagram longer than the buffer fills it and is cut, as the caller's size asks; the next one
// comes whole.
TEST(UdpReceive, LongerDatagramIsCutToTheBuffer) {
  UdpSocket receiver, sender;
  ASSERT_TRUE(receiver.Open(nullptr, NetworkOrder(0x7F000001), 0));
  ASSERT_TRUE(sender.Open(nullptr, NetworkOrder(0x7F000001), 0));
  const Endpoint to{NetworkOrder(0x7F000001), receiver.LocalPort()};
  ASSERT_TRUE(sender.SendTo(to, std::vector<std::uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'}));
  ASSERT_TRUE(sender.SendTo(to, std::vector<std::uint8_t>{'g', 'h'}));
  std::vector<std::uint8_t> data;
  Endpoint from;
  EXPECT_EQ(receiver.Receive(data, from, 2000, 4), UdpSocket::Result::Datagram);
  EXPECT_EQ(data, (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(from.port, sender.LocalPort());
  EXPECT_EQ(receiver.Receive(data, from, 2000, 4), UdpSocket::Result::Datagram);
  EXPECT_EQ(data, (std::vector<std::uint8_t>{'g', 'h'}));
}

// A header and a payload from two places leave as one datagram, in that order; an empty payload
// sends the header alone.
TEST(UdpSend, HeadAndBodyLeaveAsOneDatagram) {
  const struct {
    std::vector<std::uint8_t> head, body;
  } cases[] = {
      {{0, 3, 0, 1}, std::vector<std::uint8_t>(512, 0xA5)},
      {{0, 3, 0, 2}, {}},
      {{0, 2}, {'j', 'a', 'n', 0, 'h', 'e', 's', 'l', 'o', 0}},
  };
  UdpSocket receiver, sender;
  ASSERT_TRUE(receiver.Open(nullptr, NetworkOrder(0x7F000001), 0));
  ASSERT_TRUE(sender.Open(nullptr, NetworkOrder(0x7F000001), 0));
  const Endpoint to{NetworkOrder(0x7F000001), receiver.LocalPort()};
  for (const auto& c : cases) {
    ASSERT_TRUE(sender.SendTo(to, c.head.data(), c.head.size(), c.body.data(), c.body.size()));
    std::vector<std::uint8_t> data, whole = c.head;
    whole.insert(whole.end(), c.body.begin(), c.body.end());
    Endpoint from;
    ASSERT_EQ(receiver.Receive(data, from, 5000), UdpSocket::Result::Datagram);
    EXPECT_EQ(data, whole);
  }
  // Nothing more came: a wait with nothing to receive ends by its time-out, however short.
  std::vector<std::uint8_t> data;
  Endpoint from;
  for (int wait : {0, 1, 30})
    EXPECT_EQ(receiver.Receive(data, from, wait), UdpSocket::Result::Timeout) << wait << " ms";
}

// Stop ends an Accept that waits in another thread, and every later one.
TEST(TcpListen, StopEndsAWaitingAccept) {
  TcpListener listener;
  ASSERT_TRUE(listener.Open());
  ASSERT_TRUE(listener.Listen(NetworkOrder(0x7F000001), 0, 1));
  WakeSignal started;
  ASSERT_TRUE(started.Open());
  bool accepted = true;
  std::thread waiter([&] {
    started.Set();
    TcpConnection c;
    accepted = listener.Accept(c);
  });
  WaitItem go{started.Handle()};
  ASSERT_EQ(WaitAny(&go, 1, 5000), 1);
  listener.Stop();
  waiter.join();
  EXPECT_FALSE(accepted);
  TcpConnection later;
  EXPECT_FALSE(listener.Accept(later));
}

// A wake-up once set stays set for every later wait.
TEST(WakeSignal, StaysSet) {
  WakeSignal wake;
  ASSERT_TRUE(wake.Open());
  WaitItem item{wake.Handle()};
  EXPECT_EQ(WaitAny(&item, 1, 0), 0);
  wake.Set();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(WaitAny(&item, 1, 2000), 1);
    EXPECT_TRUE(item.ready & kReadable);
  }
}

// The client's failures, each in the words the log shows and with the kind the caller acts on:
// a call without a connection, a peer that stays silent, one that closes, one that reads nothing.
TEST(TcpClient, FailuresSayWhatHappened) {
  struct Case {
    const char* name;
    std::function<void(TcpClient&, TcpConnection&)> act;
    std::string says;
    LinkFault fault;
  };
  std::uint8_t byte = 0;
  const std::vector<std::uint8_t> big(32 << 20, 'x');
  const std::vector<Case> cases = {
      {"send without a connection",
       [&](TcpClient& c, TcpConnection&) {
         c.Close();
         c.SendAll(&byte, 1, 100);
       },
       "Not connected.", LinkFault::Broken},
      {"part without a connection",
       [&](TcpClient& c, TcpConnection&) {
         c.Close();
         c.SendSome(&byte, 1, 100);
       },
       "Not connected.", LinkFault::Broken},
      {"receive without a connection",
       [&](TcpClient& c, TcpConnection&) {
         c.Close();
         c.ReceiveSome(&byte, 1, 100);
       },
       "Not connected.", LinkFault::Broken},
      {"silent peer", [&](TcpClient& c, TcpConnection&) { c.ReceiveExact(&byte, 1, 100); }, "Read timed out.",
       LinkFault::TimedOut},
      {"peer closes",
       [&](TcpClient& c, TcpConnection& peer) {
         peer.Close();
         c.ReceiveExact(&byte, 1, 5000);
       },
       "Connection Closed Gracefully.", LinkFault::Broken},
      {"peer reads nothing", [&](TcpClient& c, TcpConnection&) { c.SendAll(big.data(), big.size(), 200); },
       "Write timed out.", LinkFault::TimedOut},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TcpListener listener;
    ASSERT_TRUE(listener.Open());
    ASSERT_TRUE(listener.Listen(NetworkOrder(0x7F000001), 0, 1));
    TcpClient client;
    std::string error;
    ASSERT_TRUE(client.Connect("127.0.0.1", listener.LocalPort(), 5000, &error)) << error;
    TcpConnection peer;
    ASSERT_TRUE(listener.Accept(peer));
    try {
      k.act(client, peer);
      ADD_FAILURE() << "no failure";
    } catch (const ConnectionError& e) {
      EXPECT_EQ(e.what(), k.says);
      EXPECT_EQ(e.fault(), k.fault);
    }
    EXPECT_FALSE(client.IsOpen());
  }
}

}  // namespace
}  // namespace v5
