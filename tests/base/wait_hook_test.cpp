#include "base/wait_hook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"
#include "support/fake_names.h"

namespace v5 {
namespace {

const std::uint32_t kLoopback = NetworkOrder(0x7F000001);

// A TCP listener on 127.0.0.1 with a chosen backlog, and the connections it accepted.
class Listener {
 public:
  explicit Listener(int backlog) {
    if (!listener_.Open() || !listener_.Listen(kLoopback, 0, backlog)) throw std::runtime_error("listener");
    port_ = listener_.LocalPort();
  }
  std::uint16_t Port() const { return port_; }
  // Accepts one pending connection, waiting for one.
  void AcceptPending() {
    TcpConnection c;
    if (listener_.Accept(c)) accepted_.push_back(std::move(c));
  }
  TcpConnection& Peer() {
    while (accepted_.empty()) AcceptPending();
    return accepted_.back();
  }

 private:
  TcpListener listener_;
  std::uint16_t port_ = 0;
  std::vector<TcpConnection> accepted_;
};

// Each wait would run into its time-out, since the peer acts only from inside the wait hook. The
// wait ends well: the hook ran while the wait went on, and the wait saw what the hook let happen.
TEST(WaitHook, RunsWhileASocketWaitsAndTheWaitSeesWhatHappenedMeanwhile) {
  constexpr int kLongWait = 8000;
  struct Case {
    const char* name;
    std::function<void(std::function<void()>& hook)> run;  // sets up the peer's act, then waits
  };
  const Case cases[] = {
      {"udp reply",
       [](std::function<void()>& hook) {
         UdpSocket client, peer;
         ASSERT_TRUE(client.Open(nullptr, kLoopback, 0));
         ASSERT_TRUE(peer.Open(nullptr, kLoopback, 0));
         const Endpoint to{kLoopback, client.LocalPort()};
         hook = [&] { peer.SendTo(to, std::vector<std::uint8_t>{'x'}); };
         std::vector<std::uint8_t> data;
         Endpoint from;
         ASSERT_EQ(client.Receive(data, from, kLongWait), UdpSocket::Result::Datagram);
         EXPECT_EQ(data, std::vector<std::uint8_t>{'x'});
       }},
      {"tcp reply",
       [](std::function<void()>& hook) {
         Listener server(4);
         TcpClient client;
         std::string error;
         ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), kLongWait, &error)) << error;
         TcpConnection& peer = server.Peer();
         bool sent = false;
         hook = [&] { sent = sent || peer.Send("abc", 3, false) == 3; };
         std::uint8_t got[3] = {};
         client.ReceiveExact(got, 3, kLongWait);
         EXPECT_EQ(std::string(got, got + 3), "abc");
       }},
      {"tcp send into a full window",
       [](std::function<void()>& hook) {
         Listener server(4);
         TcpClient client;
         std::string error;
         ASSERT_TRUE(client.Connect("127.0.0.1", server.Port(), kLongWait, &error)) << error;
         TcpConnection& peer = server.Peer();
         char sink[65536];
         hook = [&] {
           while (peer.Receive(sink, sizeof sink, false) > 0) {
           }
         };
         const std::vector<std::uint8_t> bulk(32 << 20, 0x5A);  // far more than the socket buffers hold
         EXPECT_NO_THROW(client.SendAll(bulk.data(), bulk.size(), kLongWait));
       }},
      {"tcp connect to a full accept queue",
       [](std::function<void()>& hook) {
         // With a backlog of 0, one finished connection fills the queue and the next handshake
         // is ignored until the queue has room and the client tries again.
         Listener server(0);
         TcpClient first;
         std::string error;
         ASSERT_TRUE(first.Connect("127.0.0.1", server.Port(), kLongWait, &error)) << error;
         hook = [&] { server.AcceptPending(); };
         TcpClient client;
         EXPECT_TRUE(client.Connect("127.0.0.1", server.Port(), kLongWait, &error)) << error;
       }},
      {"host name lookup",
       [](std::function<void()>& hook) {
         const std::chrono::milliseconds limit(int{kLongWait});
         auto gate = std::make_shared<test::Gate>();
         ScopedNameLookup lookup(
             [gate, limit](const std::string&, std::string& reason) -> std::optional<std::uint32_t> {
               if (!gate->Wait(limit)) {
                 reason = "never let go";
                 return std::nullopt;
               }
               return kLoopback;
             });
         hook = [gate] { gate->Open(); };
         std::string error;
         const auto deadline = std::chrono::steady_clock::now() + limit;
         EXPECT_EQ(ResolveIPv4("device.test", &error, deadline), kLoopback) << error;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::function<void()> act;
    ScopedWaitHook hook([&] {
      if (act) act();
    });
    c.run(act);
  }
}

// Several sessions may wait on threads of their own: a hook belongs to the thread that installed
// it, and a thread without one waits undisturbed.
TEST(WaitHook, EachThreadWaitsWithItsOwnHook) {
  std::atomic<int> foreign{0};  // runs of a hook on a thread other than its own
  auto silentWait = [] {
    UdpSocket s;
    ASSERT_TRUE(s.Open(nullptr, kLoopback, 0));
    std::vector<std::uint8_t> data;
    Endpoint from;
    EXPECT_EQ(s.Receive(data, from, 350), UdpSocket::Result::Timeout);
  };
  auto waitHooked = [&](std::atomic<bool>& ran) {
    const auto owner = std::this_thread::get_id();
    ScopedWaitHook hook([&, owner] {
      ran = true;
      if (std::this_thread::get_id() != owner) ++foreign;
    });
    silentWait();
  };
  std::atomic<bool> ranA{false}, ranB{false}, ranMain{false};
  std::thread a([&] { waitHooked(ranA); }), b([&] { waitHooked(ranB); }), bare(silentWait);
  waitHooked(ranMain);
  a.join();
  b.join();
  bare.join();
  EXPECT_EQ(foreign, 0);
  EXPECT_TRUE(ranA);
  EXPECT_TRUE(ranB);
  EXPECT_TRUE(ranMain);
}

// A hook that itself waits (a window processing events may start a short wait) does not run
// again from that inner wait.
TEST(WaitHook, AWaitInsideTheHookDoesNotRunItAgain) {
  int depth = 0, deepest = 0;
  ScopedWaitHook hook([&] {
    ++depth;
    deepest = std::max(deepest, depth);
    UdpSocket inner;
    ASSERT_TRUE(inner.Open(nullptr, kLoopback, 0));
    std::vector<std::uint8_t> data;
    Endpoint from;
    inner.Receive(data, from, 250);
    --depth;
  });
  UdpSocket outer;
  ASSERT_TRUE(outer.Open(nullptr, kLoopback, 0));
  std::vector<std::uint8_t> data;
  Endpoint from;
  EXPECT_EQ(outer.Receive(data, from, 300), UdpSocket::Result::Timeout);
  EXPECT_EQ(deepest, 1);
}

}  // namespace
}  // namespace v5
