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
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/errors.h"

namespace v5 {

// A socket as the system knows it, opaque outside the system's own files.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// What a wait asks for and what it found (bits).
enum Readiness : int {
  kReadable = 1,
  kWritable = 2,
  kPeerClosed = 4,  // the peer ended its side of a stream
  kHungUp = 8,      // found only
  kFailed = 16,     // found only: an error is pending
};

// Waits for `want` on one socket until `deadline`, in slices of at most kWaitSliceMs with the
// thread's wait hook run between them. 1 when ready (`ready` tells what), 0 when the deadline
// passed, -1 on error (LastSocketError() tells which). Time spent in the hook counts against the
// deadline, but the socket is always looked at once more after it.
int PollWaiting(SocketHandle socket, int want, std::chrono::steady_clock::time_point deadline,
                int* ready = nullptr);

struct WaitItem {
  SocketHandle socket = kNoSocket;
  int want = kReadable;
  int ready = 0;  // set by WaitAny
};
// Waits until one of `items` is ready or `timeoutMs` passes (-1: no limit), without the wait hook;
// an interrupted wait goes on. The number of ready items, 0 on time-out, -1 on error.
int WaitAny(WaitItem* items, std::size_t count, int timeoutMs);

// The error of the calling thread's last failed socket call, and its text in the system's words.
int LastSocketError();
std::string SocketErrorText(int error);

// IPv4 addresses held in network byte order, from and to host order.
std::uint32_t NetworkOrder(std::uint32_t hostOrder);
std::uint32_t HostOrder(std::uint32_t networkOrder);

// A wake-up a thread can wait for among its sockets (WaitAny, PollWaiting); once set it stays set.
class WakeSignal {
 public:
  WakeSignal() = default;
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;
  bool Open(std::string* error = nullptr);
  void Set();
  SocketHandle Handle() const { return handle_; }

 private:
  SocketHandle handle_ = kNoSocket;
};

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

// The system's own lookup, the one used while no ScopedNameLookup lives.
std::optional<std::uint32_t> SystemNameLookup(const std::string& host, std::string& reason);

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

// Lookups whose caller stopped waiting run on until the system ends them; at most this many at
// once. Past that, ResolveIPv4 starts no other and fails with "lookup still running".
constexpr int kOutlivedLookupsMax = 4;
// How many such lookups are running now.
int OutlivedLookupsRunning();

// True for exactly four decimal numbers 0..255 without leading zeros joined by dots, nothing else.
bool IsDottedIPv4(const std::string& text);

// The address (network byte order) as four decimal numbers joined by dots.
std::string DottedIPv4(std::uint32_t ip);

// The address of exactly four decimal numbers 0..255 without leading zeros (network byte order).
std::optional<std::uint32_t> ParseDottedIPv4(const std::string& text);

// True for non-empty text whose every dot-separated part is empty or a number as the system's
// address reading takes it (decimal digits, or "0x"/"0X" and hex digits): an IPv4 address or
// nothing, never a host name, since the system's lookup would read "0x7f.1" or "010.1.1.1" as
// an address of its own making. "cafe.be" is a name.
bool IsNumericHost(const std::string& text);

class UdpSocket {
 public:
  enum class Result { Datagram, Timeout, Error };

  UdpSocket() = default;
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Opens an unconnected socket; `bindPort` 0 lets the system choose the local port at the first send.
  bool Open(std::string* error = nullptr, std::uint32_t bindIp = 0, std::uint16_t bindPort = 0);
  // Binds an open socket to `ip`:`port`; false with the system's reason when it cannot.
  bool Bind(std::uint32_t ip, std::uint16_t port, std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return fd_ != kNoSocket; }
  SocketHandle Handle() const { return fd_; }
  // Local port, 0 when not yet bound.
  std::uint16_t LocalPort() const;

  // Reports ICMP errors (port unreachable, ...) for an unconnected socket as receive errors.
  void EnableReceiveErrors();

  // Has the system stamp each datagram's arrival; LastArrival then gives the stamp of the last one
  // received, nothing when the system has none.
  void EnableArrivalStamps();
  std::optional<std::chrono::system_clock::time_point> LastArrival() const;

  bool SendTo(const Endpoint& to, const std::uint8_t* data, std::size_t size, std::string* error = nullptr);
  bool SendTo(const Endpoint& to, const std::vector<std::uint8_t>& data, std::string* error = nullptr) {
    return SendTo(to, data.data(), data.size(), error);
  }
  // Sends `head` followed by `body` as one datagram, each from where it lies (no copy is made).
  bool SendTo(const Endpoint& to, const std::uint8_t* head, std::size_t headSize, const std::uint8_t* body,
              std::size_t bodySize, std::string* error = nullptr);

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
  SocketHandle fd_ = kNoSocket;
  int receiveWaitMs_ = -1;  // the receive time-out the socket has now, where the system keeps one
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
  bool IsOpen() const { return fd_ != kNoSocket; }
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
  // Calls `call` (one send or receive that never blocks) until it moves bytes, waiting for `want`
  // while it would block; throws like SendSome, with `timedOut` when `timeoutMs` passes.
  template <typename Call>
  std::size_t Transfer(int want, const char* timedOut, int timeoutMs, Call call);
  SocketHandle fd_ = kNoSocket;
};

// The server side of a TCP connection (the simulator, test peers): plain calls that report
// instead of throwing.
class TcpConnection {
 public:
  // What Send and Receive give when the call was interrupted or would block: try again.
  static constexpr std::ptrdiff_t kAgain = -2;

  TcpConnection() = default;
  ~TcpConnection();
  TcpConnection(TcpConnection&& other) noexcept;
  TcpConnection& operator=(TcpConnection&& other) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  bool IsOpen() const { return fd_ != kNoSocket; }
  SocketHandle Handle() const { return fd_; }
  void Close();

  // Bytes sent or received (0 from Receive: the peer closed), kAgain, or -1 on error. `wait`
  // false never blocks. Sending to a closed peer is an error, never a signal.
  std::ptrdiff_t Send(const void* data, std::size_t size, bool wait = true);
  std::ptrdiff_t Receive(void* data, std::size_t size, bool wait = true);

  // The connection's close, when it comes, resets it (RST) instead of ending it in order.
  void ResetOnClose();
  void SetSendBuffer(int bytes);

 private:
  friend class TcpListener;
  SocketHandle fd_ = kNoSocket;
};

class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Opens the socket; then Listen binds it to `ip`:`port` (0 picks a free port; the address may be
  // used again at once) and listens with room for `backlog` waiting connections. Both give the
  // system's reason when they fail.
  bool Open(std::string* error = nullptr);
  bool Listen(std::uint32_t ip, std::uint16_t port, int backlog, std::string* error = nullptr);
  void Close();
  bool IsOpen() const { return fd_ != kNoSocket; }
  SocketHandle Handle() const { return fd_; }
  std::uint16_t LocalPort() const;

  // Takes one waiting connection, waiting for one; false when that fails or the listener was
  // stopped. `noDelay` sends small writes at once (no Nagle).
  bool Accept(TcpConnection& into, bool noDelay = false);
  // Ends a blocked Accept of another thread, and every later one.
  void Stop();

 private:
  SocketHandle fd_ = kNoSocket;
};

}  // namespace v5
