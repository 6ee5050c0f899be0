// The HTTP client: the request head byte for byte, its settings, cookies, and the bounds of a
// transfer against small loopback peers.
#include "http/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "sim/loopback.h"
#include "support/full_listener.h"
#include "support/peak_memory.h"

namespace v5 {
namespace {

TEST(HttpRequestHead, BytesInTheirOrder) {
  HttpClient client;
  client.ResetRequest();
  client.Request.ContentType = "multipart/form-data; boundary=--------121424120000000";
  client.Request.Connection = "keep-alive";
  PostHead h{"127.0.0.1", "/mpfsupload", 1234, "Basic Og==", ""};
  EXPECT_EQ(BuildPostHead(client.Request, h),
            "POST /mpfsupload HTTP/1.0\r\n"
            "Connection: keep-alive\r\n"
            "Content-Type: multipart/form-data; boundary=--------121424120000000\r\n"
            "Content-Length: 1234\r\n"
            "Host: 127.0.0.1\r\n"
            "Accept: text/html, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
            "Authorization: Basic Og==\r\n"
            "\r\n");
  h.cookie = "a=1; b=2";
  h.host = " device.local ";
  const std::string head = BuildPostHead(client.Request, h);
  EXPECT_NE(head.find("\r\nHost:  device.local \r\n"), std::string::npos);
  EXPECT_TRUE(head.ends_with("Authorization: Basic Og==\r\nCookie: a=1; b=2\r\n\r\n")) << head;

  // No value may carry a line of its own into the head.
  h.host = "127.0.0.1\r\nX-Evil: 1";
  EXPECT_THROW(BuildPostHead(client.Request, h), HttpError);
}

TEST(HttpRequestHead, BasicCredentialsAsWindows1250) {
  struct Case {
    const char *user, *password, *value;
  } cases[] = {
      {"", "", "Basic Og=="},
      {"tech", "tajne", "Basic dGVjaDp0YWpuZQ=="},
      {"Jiří", "Žluť", "Basic Smn47TqObHWd"},
  };
  for (const auto& c : cases) EXPECT_EQ(BasicAuthorization(c.user, c.password), c.value) << c.user;
  EXPECT_THROW(BasicAuthorization("tech", "日本"), HttpError);
}

TEST(HttpClientSettings, ResetPutsTheFixedValuesBackAndKeepsTheCredentials) {
  HttpClient client;
  // As designed, before any reset.
  EXPECT_EQ(client.Request.ContentType, "text/html");
  EXPECT_EQ(client.Request.Connection, "");
  EXPECT_FALSE(client.Request.BasicAuthentication);
  // A language file may change the design texts; the reset does not keep them.
  client.ApplyDesignValues({"text/plain", "*/*", "Agent 007"});
  EXPECT_EQ(client.Request.UserAgent, "Agent 007");
  client.Request.Connection = "keep-alive";
  client.Request.BasicAuthentication = true;
  client.Request.Username = "tech";
  client.Request.Password = "tajne";
  client.ResetRequest();
  EXPECT_EQ(client.Request.ContentType, "text/html");
  EXPECT_EQ(client.Request.Accept, "text/html, */*");
  EXPECT_EQ(client.Request.UserAgent, "Mozilla/3.0 (compatible; Indy Library)");
  EXPECT_EQ(client.Request.Connection, "");
  EXPECT_FALSE(client.Request.BasicAuthentication);
  EXPECT_EQ(client.Request.Username, "tech");
  EXPECT_EQ(client.Request.Password, "tajne");
}

TEST(HttpCookies, KeptPerAddressInTheOrderFirstSet) {
  struct Step {
    const char* host;
    const char* setCookie;
  } steps[] = {
      {"192.0.2.11", "sid=1; Path=/; HttpOnly"},
      {"192.0.2.11", "lang=cz"},
      {"192.0.2.11", "sid=2; Max-Age=60"},  // same name: new value, old place
      {"192.0.2.11", "gone=x"},
      {"192.0.2.11", "gone=; Max-Age=0"},  // deleted
      {"192.0.2.11",
       "bad=a\x01"
       "b"},                         // control character: left out
      {"192.0.2.11", "noequals"},    // no name=value: left out
      {"192.0.2.11", "=anonymous"},  // no name: left out
      {"192.0.2.12", "other=1"},     // another address
      {"192.0.2.11", " spaced = v ; Max-Age=abc"},
  };
  CookieJar jar;
  for (const auto& s : steps) jar.Take(s.host, s.setCookie);
  EXPECT_EQ(jar.CookieLine("192.0.2.11"), "sid=2; lang=cz; spaced=v");
  EXPECT_EQ(jar.CookieLine("192.0.2.12"), "other=1");
  EXPECT_EQ(jar.CookieLine("192.0.2.13"), "");
  jar.Take("192.0.2.12", "other=1; max-age=-1");
  EXPECT_EQ(jar.CookieLine("192.0.2.12"), "");
}

TEST(HttpCookies, BoundedInNumberAndSize) {
  CookieJar jar;
  for (int i = 0; i < 60; ++i) jar.Take("h", "c" + std::to_string(i) + "=v");
  const std::string line = jar.CookieLine("h");
  EXPECT_NE(line.find("c49=v"), std::string::npos);
  EXPECT_EQ(line.find("c50=v"), std::string::npos);
  // A known name is still replaced when the jar is full.
  jar.Take("h", "c0=new");
  EXPECT_EQ(jar.CookieLine("h").rfind("c0=new; c1=v", 0), 0u);

  CookieJar sizes;
  sizes.Take("h", "big=" + std::string(4096 - 4, 'x'));
  sizes.Take("h", "huge=" + std::string(4096, 'x'));
  EXPECT_EQ(sizes.CookieLine("h").size(), 4096u);
}

// A body of `size` bytes made on the fly.
class GeneratedBody : public HttpBody {
 public:
  explicit GeneratedBody(std::uint64_t size) : size_(size) {}
  std::string ContentType() const override { return "application/octet-stream"; }
  std::uint64_t Length() const override { return size_; }
  std::size_t Read(std::uint8_t* buffer, std::size_t size) override {
    const std::size_t n = std::min<std::uint64_t>(size, size_ - done_);
    std::memset(buffer, 'g', n);
    done_ += n;
    return n;
  }

 private:
  std::uint64_t size_, done_ = 0;
};

// A peer on loopback that takes one connection and does what the test asks with it.
class Peer {
 public:
  explicit Peer(std::function<void(TcpConnection& fd)> serve) {
    sim::ListenLoopback(listen_, 0, "peer", port_);
    thread_ = std::thread([this, serve] {
      TcpConnection fd;
      if (!listen_.Accept(fd)) return;
      serve(fd);
    });
  }
  ~Peer() {
    listen_.Stop();
    thread_.join();
  }
  std::uint16_t Port() const { return port_; }

 private:
  TcpListener listen_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Reads the request to its end (the announced length after the head), then answers.
void DrainAndAnswer(TcpConnection& fd, const std::string& reply) {
  std::string head;
  char buf[65536];
  std::uint64_t left = 0;
  bool inHead = true;
  for (;;) {
    const std::ptrdiff_t n = fd.Receive(buf, sizeof buf);
    if (n <= 0) return;
    if (inHead) {
      head.append(buf, static_cast<std::size_t>(n));
      const std::size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      const std::size_t at = head.find("Content-Length: ");
      left = std::stoull(head.substr(at + 16));
      const std::uint64_t got = head.size() - end - 4;
      left -= std::min(left, got);
      inHead = false;
    } else {
      left -= std::min<std::uint64_t>(left, static_cast<std::uint64_t>(n));
    }
    if (!inHead && left == 0) break;
  }
  fd.Send(reply.data(), reply.size());
}

TEST(HttpClientTransfer, BodyIsStreamedInBoundedMemory) {
  // 256 MiB held at once would raise the process's peak by as much.
  constexpr std::uint64_t kSize = 256ull << 20;
  Peer peer([](TcpConnection& fd) { DrainAndAnswer(fd, "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"); });
  const long before = test::PeakKilobytes();
  HttpClient client;
  GeneratedBody body(kSize);
  EXPECT_EQ(client.Post("127.0.0.1", peer.Port(), "/mpfsupload", body), "ok");
  EXPECT_LT(test::PeakKilobytes() - before, 32 * 1024);
}

TEST(HttpClientTransfer, BoundsEndTheRequestWithTheirTexts) {
  struct Case {
    const char* what;
    std::function<void(TcpConnection&)> peer;
    std::uint64_t bodySize;
    const char* error;
  } cases[] = {
      // Takes the head, then reads nothing more: the socket stops taking bytes. (The client's close
      // waits behind its unsent bytes, so the peer cannot see it.)
      {"peer stops reading",
       [](TcpConnection& fd) {
         char b[100];
         fd.Receive(b, sizeof b);
         std::this_thread::sleep_for(std::chrono::milliseconds(1000));
       },
       256ull << 20, "Write timed out."},
      {"reply never comes",
       [](TcpConnection& fd) {
         DrainAndAnswer(fd, "");
         WaitItem closed{fd.Handle(), kPeerClosed};
         WaitAny(&closed, 1, 10000);
       },
       10, "Read timed out."},
      {"reply trickles past the limit",
       [](TcpConnection& fd) {
         DrainAndAnswer(fd, "HTTP/1.0 200 OK\r\n");
         for (int i = 0; i < 50; ++i) {
           if (fd.Send("X: y\r\n", 6) != 6) return;
           std::this_thread::sleep_for(std::chrono::milliseconds(100));
         }
       },
       10, "Read timed out."},
      {"connection closes early",
       [](TcpConnection& fd) { DrainAndAnswer(fd, "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nMPFS"); }, 10,
       "Connection closed before the end of the body"},
      {"refusal with its status line",
       [](TcpConnection& fd) { DrainAndAnswer(fd, "HTTP/1.0 404 Nenalezeno\r\n\r\n"); }, 10,
       "HTTP/1.0 404 Nenalezeno"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Peer peer(c.peer);
    HttpClient client;
    client.limits.writeStallMs = 300;
    client.limits.replyMs = 1000;
    GeneratedBody body(c.bodySize);
    const auto start = std::chrono::steady_clock::now();
    try {
      client.Post("127.0.0.1", peer.Port(), "/mpfsupload", body);
      ADD_FAILURE() << "no error";
    } catch (const HttpError& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(client.Connected());
  }
}

// A peer whose bytes are always ready, so that no receive ever waits: interim replies, one after
// another, a millisecond apart, and never a final one. It gives up (closes) after 2000 of them.
class EndlessInterimReplies final : public HttpConnection {
 public:
  bool Connect(const std::string&, std::uint16_t, int, std::string*) override { return open_ = true; }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  std::size_t SendSome(const std::uint8_t*, std::size_t size, int) override { return size; }
  std::size_t ReceiveSome(std::uint8_t* data, std::size_t size, int) override {
    static const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    if (++pieces_ > 2000) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::size_t n = std::min(size, interim.size());
    std::memcpy(data, interim.data(), n);
    return n;
  }

 private:
  bool open_ = false;
  int pieces_ = 0;
};

TEST(HttpClientTransfer, ReplyDeadlineHoldsWhileBytesKeepComing) {
  HttpClient client;
  client.limits.replyMs = 50;
  client.UseConnection(std::make_unique<EndlessInterimReplies>());
  GeneratedBody body(10);
  try {
    client.Post("127.0.0.1", 80, "/mpfsupload", body);
    ADD_FAILURE() << "no error";
  } catch (const HttpError& e) {
    EXPECT_STREQ(e.what(), "Read timed out.");
  }
  EXPECT_FALSE(client.Connected());
}

TEST(HttpClientTransfer, ConnectThatDoesNotCompleteInTime) {
  test::FullListener listener;
  HttpClient client;
  client.limits.connectMs = 200;
  GeneratedBody body(10);
  try {
    client.Post("127.0.0.1", listener.Port(), "/mpfsupload", body);
    ADD_FAILURE() << "no error";
  } catch (const HttpError& e) {
    EXPECT_STREQ(e.what(), "Connect timed out.");
  }
}

}  // namespace
}  // namespace v5
