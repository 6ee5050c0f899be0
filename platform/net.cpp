// The portable part of the network: addresses as text, the choice of name lookup, the bounded
// lookup on a helper thread, and what the sockets do alike on every system.
#include "platform/net.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/wait_hook.h"
#include "platform/net_system.h"

namespace v5 {

std::uint32_t NetworkOrder(std::uint32_t hostOrder) {
  const std::uint8_t bytes[4] = {
      static_cast<std::uint8_t>(hostOrder >> 24), static_cast<std::uint8_t>(hostOrder >> 16),
      static_cast<std::uint8_t>(hostOrder >> 8), static_cast<std::uint8_t>(hostOrder)};
  std::uint32_t out = 0;
  std::memcpy(&out, bytes, sizeof out);
  return out;
}

// Undoes NetworkOrder by reading the four bytes in memory as most significant first, so
// HostOrder(NetworkOrder(x)) == x on any host.
std::uint32_t HostOrder(std::uint32_t networkOrder) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &networkOrder, sizeof bytes);
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
         bytes[3];
}

// The address is turned into host order first, so that a >> 24 is the first number; that shift
// needs no mask, because the value is unsigned and 32 bits wide.
std::string DottedIPv4(std::uint32_t ip) {
  const std::uint32_t a = HostOrder(ip);
  return std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 0xFF) + "." +
         std::to_string(a >> 8 & 0xFF) + "." + std::to_string(a & 0xFF);
}

std::string Endpoint::ToString() const {
  return DottedIPv4(ip) + ":" + std::to_string(port);
}

bool IsDottedIPv4(const std::string& text) {
  return ParseDottedIPv4(text).has_value();
}

std::optional<std::uint32_t> ParseDottedIPv4(const std::string& text) {
  int parts = 0;
  std::uint32_t address = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    int value = 0;
    // The limit of three digits keeps value at 999 or less, so it cannot overflow; a fourth digit
    // is left for the check below to reject.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
      value = value * 10 + (text[i++] - '0');
    // An empty part ("1..2", ".1", "1.", "") ends here, before text[start] is read on the next
    // line, which would be past the end for a trailing dot.
    if (i == start || value > 255) return std::nullopt;
    // "0" on its own passes; "00" and "010" do not.
    if (text[start] == '0' && i - start > 1) return std::nullopt;                  // a leading zero
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') return std::nullopt;  // more than three digits
    address = address << 8 | static_cast<std::uint32_t>(value);
    ++parts;
    // At the end of the text only a fourth part makes an address, so "1.2.3" fails here.
    if (i == text.size()) return parts == 4 ? std::optional(NetworkOrder(address)) : std::nullopt;
    if (text[i] != '.' || parts == 4) return std::nullopt;
    ++i;
  }
}

// Splits on every dot and keeps empty parts. Since the loop runs while start <= size, a trailing
// dot gives one last empty part, and an empty part passes, so "1.2." is numeric.
bool IsNumericHost(const std::string& text) {
  if (text.empty()) return false;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    std::string_view part(text.data() + start, end - start);
    const char* digits = "0123456789";
    // Hex digits count only after the prefix: "0x1f" passes, "1f" and "0xg" fail, and a bare "0x"
    // leaves an empty part that passes.
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
      part.remove_prefix(2);
      digits = "0123456789abcdefABCDEF";
    }
    if (part.find_first_not_of(digits) != std::string_view::npos) return false;
    // When the last part ends at the end of the text, start becomes size + 1 and the loop stops.
    start = end + 1;
  }
  return true;
}

namespace {

// Guards gLookup only; the shared_ptr is copied under the lock, so each copy stays valid after a
// ScopedNameLookup puts another lookup in place.
std::mutex gLookupMutex;
std::shared_ptr<const NameLookup> gLookup;  // empty: the system's lookup

// The returned reference keeps this lookup alive for a helper thread even after the scope that
// installed it has ended.
std::shared_ptr<const NameLookup> CurrentLookup() {
  std::lock_guard<std::mutex> lock(gLookupMutex);
  return gLookup;
}

// One lookup's answer. The helper thread and the caller each hold it, so a caller that gave up
// leaves the helper somewhere to put its answer.
struct PendingLookup {
  // Set after the mutex is released; the caller waits on its handle, not on the mutex.
  WakeSignal ready;  // set once the answer is in
  // Guards ip, reason, done and outlived.
  std::mutex mutex;
  std::optional<std::uint32_t> ip;
  std::string reason;
  // done and outlived are read and written under the mutex, so exactly one side sees the other's
  // flag: the caller marks outlived only while done is false, and the helper decrements gOutlived
  // only when outlived is already set.
  bool done = false;      // the answer is in
  bool outlived = false;  // the caller stopped waiting first: counted in gOutlived
};

// Counts lookups abandoned by their caller and still running; each one adds one in ResolveIPv4 and
// takes it away in RunLookup when it ends.
std::atomic<int> gOutlived{0};

// Runs on the detached thread. Its own shared_ptr copies keep pending and the lookup function
// alive after the caller has returned.
void RunLookup(const std::shared_ptr<PendingLookup>& pending, const std::shared_ptr<const NameLookup>& lookup,
               const std::string& host) {
  std::string reason;
  std::optional<std::uint32_t> ip;
  try {
    ip = lookup ? (*lookup)(host, reason) : SystemNameLookup(host, reason);
  } catch (const std::exception& e) {
    // A std::exception thrown by the lookup becomes the reason, and ip stays empty.
    reason = e.what();
  }
  {
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->ip = ip;
    pending->reason = reason;
    pending->done = true;
    if (pending->outlived) --gOutlived;
  }
  pending->ready.Set();
}

}  // namespace

ScopedNameLookup::ScopedNameLookup(NameLookup lookup) {
  auto next = std::make_shared<const NameLookup>(std::move(lookup));
  std::lock_guard<std::mutex> lock(gLookupMutex);
  previous_ = std::exchange(gLookup, std::move(next));
}

ScopedNameLookup::~ScopedNameLookup() {
  std::lock_guard<std::mutex> lock(gLookupMutex);
  gLookup = std::move(previous_);
}

std::optional<std::uint32_t> ResolveIPv4(const std::string& host, std::string* error,
                                         std::chrono::steady_clock::time_point deadline) {
  auto fail = [&](const std::string& reason) -> std::optional<std::uint32_t> {
    if (error) *error = "Host not found: " + host + " (" + reason + ")";
    return std::nullopt;
  };
  if (const auto dotted = ParseDottedIPv4(host)) return dotted;
  if (IsNumericHost(host)) return fail("not an IPv4 address");
  // Lookups that nobody waits for any more each hold a thread; a name server that never answers
  // must not make them pile up.
  if (gOutlived.load() >= kOutlivedLookupsMax) return fail("lookup still running");

  auto pending = std::make_shared<PendingLookup>();
  std::string why;
  // The signal is opened before the thread is started, so failing here leaves no thread behind.
  if (!pending->ready.Open(&why)) return fail(why);
  try {
    // The thread gets copies of pending, the current lookup and host, and it is never joined; the
    // caller's wait is bounded only by PollWaiting.
    std::thread(RunLookup, pending, CurrentLookup(), host).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  const int r = PollWaiting(pending->ready.Handle(), kReadable, deadline);
  // The error text is taken at once, before the lock and later calls can change the thread's last
  // socket error.
  const std::string waitError = r < 0 ? SocketErrorText(LastSocketError()) : std::string();
  std::lock_guard<std::mutex> lock(pending->mutex);
  // An answer that arrived just after the wait ended is still used; checking done under the lock
  // means the helper cannot finish between this test and the marking of outlived.
  if (r <= 0 && !pending->done) {
    pending->outlived = true;
    ++gOutlived;
    return fail(r == 0 ? "Name lookup timed out" : waitError);
  }
  if (!pending->ip) return fail(pending->reason);
  return pending->ip;
}

int OutlivedLookupsRunning() {
  return gOutlived.load();
}

// The deadline counts from this call.
std::optional<std::uint32_t> ResolveIPv4(const std::string& host, std::string* error) {
  return ResolveIPv4(host, error, std::chrono::steady_clock::now() + std::chrono::milliseconds(kLookupMs));
}

// ---------------------------------------------------------------- the same on every system

using netsys::Retry;
using netsys::RetryKind;

// Without a wait hook one poll covers all the remaining time. With a hook it polls in slices of
// kWaitSliceMs and runs the hook between them. For example, with 250 ms left and 100 ms slices:
// poll 100, hook, poll 100, hook, then a last poll of whatever remains. An interrupted poll starts
// over with the time left recomputed.
int PollWaiting(SocketHandle socket, int want, std::chrono::steady_clock::time_point deadline, int* ready) {
  for (;;) {
    const bool hooked = WaitHookActive();
    const int left = RemainingMs(deadline);
    const int slice = hooked ? std::min(left, kWaitSliceMs) : left;
    WaitItem item{socket, want};
    const int r = netsys::PollSockets(&item, 1, slice);
    if (r < 0 && RetryKind(LastSocketError()) == Retry::Now) continue;
    // ready is written after every poll, also on time-out or error.
    if (ready) *ready = item.ready;
    if (r != 0 || left <= slice) return r;
    RunWaitHook();
  }
}

// After an interrupted wait it starts over with the full timeoutMs, so the whole wait can last
// longer than timeoutMs.
int WaitAny(WaitItem* items, std::size_t count, int timeoutMs) {
  for (;;) {
    const int r = netsys::PollSockets(items, count, timeoutMs);
    if (r < 0 && RetryKind(LastSocketError()) == Retry::Now) continue;
    return r;
  }
}

WakeSignal::~WakeSignal() {
  netsys::CloseSocket(handle_);
}

namespace {

// Opens a socket of `kind` into `into`; false with the system's reason when it cannot.
bool OpenInto(SocketHandle& into, netsys::SocketKind kind, std::string* error) {
  into = netsys::OpenSocket(kind);
  if (into == kNoSocket && error) *error = SocketErrorText(LastSocketError());
  return into != kNoSocket;
}

}  // namespace

// ---------------------------------------------------------------- UDP

UdpSocket::~UdpSocket() {
  Close();
}

// Any socket already open is closed first. Bind is skipped only when both the address and the port
// are 0, and a failed bind closes the socket, so false always leaves the socket closed.
bool UdpSocket::Open(std::string* error, std::uint32_t bindIp, std::uint16_t bindPort) {
  Close();
  if (!OpenInto(fd_, netsys::SocketKind::Datagram, error)) return false;
  return (bindIp == 0 && bindPort == 0) || Bind(bindIp, bindPort, error);
}

bool UdpSocket::Bind(std::uint32_t ip, std::uint16_t port, std::string* error) {
  if (netsys::BindSocket(fd_, {ip, port}) != 0) {
    if (error) *error = SocketErrorText(LastSocketError());
    Close();
    return false;
  }
  return true;
}

void UdpSocket::Close() {
  netsys::CloseSocket(fd_);
  // Reset so that a socket opened later is not taken to have the old socket's receive time-out.
  receiveWaitMs_ = -1;
}

namespace {

std::uint16_t LocalPortOf(SocketHandle socket) {
  Endpoint at;
  // 0 both for a closed socket and for one whose local address cannot be read.
  if (socket == kNoSocket || !netsys::LocalAddress(socket, at)) return 0;
  return at.port;
}

}  // namespace

std::uint16_t UdpSocket::LocalPort() const {
  return LocalPortOf(fd_);
}

bool UdpSocket::SendTo(const Endpoint& to, const std::uint8_t* data, std::size_t size, std::string* error) {
  return SendTo(to, data, size, nullptr, 0, error);
}

bool UdpSocket::SendTo(const Endpoint& to, const std::uint8_t* head, std::size_t headSize,
                       const std::uint8_t* body, std::size_t bodySize, std::string* error) {
  // A pending report of an earlier datagram may surface here once; reporting clears it, so one
  // more try tells whether this send itself fails.
  bool retried = false;
  // Interruptions retry as often as they come; a report of an earlier datagram is retried only
  // once.
  for (;;) {
    if (netsys::SendDatagram(fd_, to, head, headSize, body, bodySize) == 0) return true;
    const int err = LastSocketError();
    if (RetryKind(err) == Retry::Now) continue;
    if (!retried && netsys::ReportsEarlierDatagram(err)) {
      retried = true;
      continue;
    }
    if (error) *error = SocketErrorText(err);
    return false;
  }
}

UdpSocket::Result UdpSocket::Receive(std::vector<std::uint8_t>& data, Endpoint& from, int timeoutMs,
                                     std::size_t maxSize, std::string* error) {
  // Sized to maxSize for the read, then cut to the length the other Receive reported.
  data.resize(maxSize);
  std::size_t length = 0;
  const Result r = Receive(data.data(), data.size(), length, from, timeoutMs, error);
  data.resize(length);
  return r;
}

// ---------------------------------------------------------------- TCP client

namespace {

// Connect's errors carry the error number as well as its text.
std::string NumberedError(int err) {
  return "Socket Error # " + std::to_string(err) + " " + SocketErrorText(err);
}

}  // namespace

TcpClient::~TcpClient() {
  Close();
}

void TcpClient::Close() {
  netsys::CloseSocket(fd_);
}

// Closes before throwing, so after a ConnectionError the client is closed; an err of 0 leaves out
// the system's text.
void TcpClient::Fail(const std::string& what, int err, LinkFault fault) {
  Close();
  throw ConnectionError(err ? what + ": " + SocketErrorText(err) : what, fault);
}

// The lookup and the connect share one deadline, so a slow lookup leaves less time to connect. fd_
// is set only on success, and fail closes the socket it is given (still kNoSocket when the lookup
// failed).
bool TcpClient::Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string* error) {
  Close();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  const auto fail = [&](SocketHandle& s, const std::string& why) {
    if (error) *error = why;
    netsys::CloseSocket(s);
    return false;
  };
  SocketHandle s = kNoSocket;
  std::string why;
  const auto ip = ResolveIPv4(host, &why, deadline);
  if (!ip) return fail(s, why);
  s = netsys::OpenSocket(netsys::SocketKind::Connecting);
  if (s == kNoSocket) return fail(s, SocketErrorText(LastSocketError()));
  switch (netsys::StartConnect(s, {*ip, port})) {
    case netsys::ConnectStart::Connected:
      break;
    case netsys::ConnectStart::Failed:
      return fail(s, NumberedError(LastSocketError()));
    case netsys::ConnectStart::Pending: {
      int ready = 0;
      const int w = PollWaiting(s, kWritable, deadline, &ready);
      if (w == 0) return fail(s, "Connect timed out.");
      // A failed wait gives the thread's error; otherwise the socket's own result of the pending
      // connect decides.
      const int err = w < 0 ? LastSocketError() : netsys::ConnectError(s, ready);
      if (err != 0) return fail(s, NumberedError(err));
      break;
    }
  }
  netsys::SetNoDelay(s);
  fd_ = s;
  return true;
}

// Each call has its own deadline. Errors marked AfterWait wait for `want` and try again, Now tries
// again at once, and No breaks out to the Fail below.
template <typename Call>
std::size_t TcpClient::Transfer(int want, const char* timedOut, int timeoutMs, Call call) {
  if (fd_ == kNoSocket) throw ConnectionError("Not connected.");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::ptrdiff_t n = call();
    // 0 is returned as it is; from a receive it means the peer closed.
    if (n >= 0) return static_cast<std::size_t>(n);
    const int err = LastSocketError();
    switch (RetryKind(err)) {
      case Retry::Now:
        continue;
      case Retry::AfterWait: {
        const int w = PollWaiting(fd_, want, deadline);
        if (w == 0) Fail(timedOut, 0, LinkFault::TimedOut);
        if (w < 0) Fail("Socket Error", LastSocketError());
        continue;
      }
      case Retry::No:
        break;
    }
    Fail("Socket Error", err);
  }
}

std::size_t TcpClient::SendSome(const std::uint8_t* data, std::size_t size, int timeoutMs) {
  return Transfer(kWritable, "Write timed out.", timeoutMs,
                  [&] { return netsys::SendStream(fd_, data, size, false); });
}

std::size_t TcpClient::ReceiveSome(std::uint8_t* data, std::size_t size, int timeoutMs) {
  return Transfer(kReadable, "Read timed out.", timeoutMs,
                  [&] { return netsys::ReceiveStream(fd_, data, size, false); });
}

void TcpClient::SendAll(const std::uint8_t* data, std::size_t size, int timeoutMs) {
  if (fd_ == kNoSocket) throw ConnectionError("Not connected.");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < size) {
    // Each part gets the time left of the overall deadline, at least 1 ms, so a deadline that has
    // passed still allows one more try before the time-out is thrown.
    const std::size_t n = SendSome(data + done, size - done, std::max(RemainingMs(deadline), 1));
    // A send that takes nothing is treated as a broken link, so the loop cannot run forever.
    if (n == 0) Fail("Socket Error", 0);
    done += n;
  }
}

void TcpClient::ReceiveExact(std::uint8_t* data, std::size_t size, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < size) {
    const std::size_t n = ReceiveSome(data + done, size - done, std::max(RemainingMs(deadline), 1));
    // 0 means the peer closed before `size` bytes had arrived.
    if (n == 0) Fail("Connection Closed Gracefully.", 0);
    done += n;
  }
}

// ---------------------------------------------------------------- server side

TcpConnection::~TcpConnection() {
  Close();
}

TcpConnection::TcpConnection(TcpConnection&& other) noexcept : fd_(std::exchange(other.fd_, kNoSocket)) {}

// The self-move check keeps Close from shutting the socket being moved; the source is left with
// kNoSocket, so its destructor closes nothing.
TcpConnection& TcpConnection::operator=(TcpConnection&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, kNoSocket);
  }
  return *this;
}

void TcpConnection::Close() {
  netsys::CloseSocket(fd_);
}

namespace {

// Errors marked No become -1; both retry kinds become kAgain, for the caller to try again.
std::ptrdiff_t Outcome(std::ptrdiff_t n) {
  if (n >= 0) return n;
  return RetryKind(LastSocketError()) == Retry::No ? -1 : TcpConnection::kAgain;
}

}  // namespace

std::ptrdiff_t TcpConnection::Send(const void* data, std::size_t size, bool wait) {
  return Outcome(netsys::SendStream(fd_, data, size, wait));
}

std::ptrdiff_t TcpConnection::Receive(void* data, std::size_t size, bool wait) {
  return Outcome(netsys::ReceiveStream(fd_, data, size, wait));
}

TcpListener::~TcpListener() {
  Close();
}

bool TcpListener::Open(std::string* error) {
  Close();
  return OpenInto(fd_, netsys::SocketKind::Listening, error);
}

bool TcpListener::Listen(std::uint32_t ip, std::uint16_t port, int backlog, std::string* error) {
  if (netsys::ListenOn(fd_, {ip, port}, backlog) != 0) {
    if (error) *error = SocketErrorText(LastSocketError());
    Close();
    return false;
  }
  return true;
}

std::uint16_t TcpListener::LocalPort() const {
  return LocalPortOf(fd_);
}

}  // namespace v5
