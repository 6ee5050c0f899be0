// UDP and TCP sockets (IPv4), with bounded waits and exact control of every byte.
//
// Addresses: text of digits and dots only is an IPv4 address or nothing. It is taken only as four
// decimal numbers 0..255 without leading zeros and never goes to the name lookup, which would read
// "010.1.1.1" as octal (8.1.1.1), "1.2.3" as 1.2.0.3 and send "999.1.1.1" to a name server.
//
// Host names: the lookup runs on a helper thread while the caller waits through PollWaiting, so
// that the caller's wait hook keeps a window painting, and it is bounded like every other wait. A
// lookup that outlives its bound is abandoned: it ends on its own and its answer is dropped; it
// shares nothing with the caller but its own reference-counted result.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace v5 {

struct Endpoint {
  std::uint32_t ip = 0;    // network byte order
  std::uint16_t port = 0;  // host byte order
  bool operator==(const Endpoint&) const = default;
  std::string ToString() const;
};

// How long a host name's lookup may take.
constexpr int kLookupMs = 5000;

// A blocking lookup of one host name: its IPv4 address (network byte order), or nothing with
// `reason` set. It runs on a helper thread and may outlive the call that started it.
using NameLookup = std::function<std::optional<std::uint32_t>(const std::string& host, std::string& reason)>;

// Puts `lookup` in place of the system's name lookup for the whole process while it lives; tests
// put their stand-in here. Lookups already running keep the lookup they started with.
class ScopedNameLookup {
 public:
  explicit ScopedNameLookup(NameLookup lookup);
  ~ScopedNameLookup();
  ScopedNameLookup(const ScopedNameLookup&) = delete;
  ScopedNameLookup& operator=(const ScopedNameLookup&) = delete;

 private:
  std::shared_ptr<const NameLookup> previous_;
};

// A dotted IPv4 address, or a host name through the name lookup within `deadline` (the calling
// thread's wait hook runs meanwhile). On failure gives nothing and, when `error` is given,
// "Host not found: " + host + " (" + the reason + ")".
std::optional<std::uint32_t> ResolveIPv4(const std::string& host, std::string* error,
                                         std::chrono::steady_clock::time_point deadline);
// The same within kLookupMs.
std::optional<std::uint32_t> ResolveIPv4(const std::string& host, std::string* error = nullptr);

// True for exactly four decimal numbers 0..255 without leading zeros joined by dots, nothing else.
bool IsDottedIPv4(const std::string& text);

// True for non-empty text of digits and dots only: an IPv4 address or nothing, never a host name.
bool IsDigitsAndDots(const std::string& text);

class UdpSocket {
 public:
  enum class Result { Datagram, Timeout, Error };

  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Opens an unconnected socket; `bindPort` 0 lets the system choose the local port at the first send.
  bool Open(std::string* error = nullptr, std::uint32_t bindIp = 0, std::uint16_t bindPort = 0);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Local port, 0 when not yet bound.
  std::uint16_t LocalPort() const;

  // Reports ICMP errors (port unreachable, ...) for an unconnected socket as receive errors.
  void EnableReceiveErrors();

  bool SendTo(const Endpoint& to, const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
  bool SendTo(const Endpoint& to, const std::vector<std::uint8_t>& data, std::string* error = nullptr) {
    return SendTo(to, data.data(), data.size(), error);
  }

  // Waits at most `timeoutMs` for one datagram (or one pending error report) and puts it into
  // `buffer`; `length` is its size (a longer datagram is cut to `capacity`). `from` is its sender,
  // or for an error report the address of the datagram it reports about (0 when unknown). The
  // buffer is only written, never cleared: a caller keeps one of full size for every datagram.
  Result Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& length, Endpoint& from,
                 int timeoutMs, std::string* error = nullptr);
  // The same into a vector that ends up holding exactly the datagram.
  Result Receive(std::vector<std::uint8_t>& data, Endpoint& from, int timeoutMs, std::size_t maxSize = 65536,
                 std::string* error = nullptr);

 private:
  int fd_ = -1;
};

class TcpClient {
 public:
  TcpClient() = default;
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Connects within `timeoutMs`. On failure the connection stays closed and `error` says why,
  // in the socket layer's words.
  bool Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string* error);
  bool IsOpen() const { return fd_ >= 0; }
  void Close();

  // Both throw ConnectionError (and close the connection) when the connection fails, the peer
  // closes it, or `timeoutMs` passes without progress.
  void SendAll(const std::uint8_t* data, std::size_t size, int timeoutMs);
  // What the socket takes at once, at least one byte; waits at most `timeoutMs` for room and throws
  // like SendAll. For streams whose time limit counts from the last progress.
  std::size_t SendSome(const std::uint8_t* data, std::size_t size, int timeoutMs);
  void ReceiveExact(std::uint8_t* data, std::size_t size, int timeoutMs);
  // Whatever arrives, up to `size` bytes; 0 when the peer closed. Throws like ReceiveExact.
  std::size_t ReceiveSome(std::uint8_t* data, std::size_t size, int timeoutMs);

 private:
  [[noreturn]] void Fail(const std::string& what, int err, LinkFault fault = LinkFault::Broken);
  int fd_ = -1;
};

}  // namespace v5
