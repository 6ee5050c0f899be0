#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/errors.h"
#include "platform/wait_hook.h"

namespace v5 {
namespace {

sockaddr_in ToSockaddr(const Endpoint& e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = e.ip;
  sa.sin_port = htons(e.port);
  return sa;
}

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// Polls for `events`; 1 ready, 0 timed out, -1 error (errno set). Every wait of this file comes
// here, so that the thread's wait hook keeps a window alive through all of them.
int WaitFor(int fd, short events, Clock::time_point deadline, short* revents = nullptr) {
  return PollWaiting(fd, events, deadline, revents);
}

}  // namespace

std::string Endpoint::ToString() const {
  char buf[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = ip;
  ::inet_ntop(AF_INET, &a, buf, sizeof buf);
  return std::string(buf) + ":" + std::to_string(port);
}

bool IsDottedIPv4(const std::string& text) {
  int parts = 0;
  std::size_t i = 0;
  while (true) {
    std::size_t start = i;
    int value = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 3)
      value = value * 10 + (text[i++] - '0');
    if (i == start || value > 255) return false;
    if (text[start] == '0' && i - start > 1) return false;                  // a leading zero
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') return false;  // more than three digits
    ++parts;
    if (i == text.size()) return parts == 4;
    if (text[i] != '.' || parts == 4) return false;
    ++i;
  }
}

bool IsDigitsAndDots(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789.") == std::string::npos;
}

namespace {

std::mutex gLookupMutex;
std::shared_ptr<const NameLookup> gLookup;  // empty: the system's lookup

std::shared_ptr<const NameLookup> CurrentLookup() {
  std::lock_guard<std::mutex> lock(gLookupMutex);
  return gLookup;
}

std::optional<std::uint32_t> SystemLookup(const std::string& host, std::string& reason) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* res = nullptr;
  const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0 || !res) {
    reason = rc != 0 ? ::gai_strerror(rc) : "no address";
    if (res) ::freeaddrinfo(res);
    return std::nullopt;
  }
  const std::uint32_t ip = reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr.s_addr;
  ::freeaddrinfo(res);
  return ip;
}

// One lookup's answer. The helper thread and the caller each hold it, so a caller that gave up
// leaves the helper somewhere to put its answer.
struct PendingLookup {
  int ready = -1;  // eventfd, readable once the answer is in
  std::mutex mutex;
  std::optional<std::uint32_t> ip;
  std::string reason;
  ~PendingLookup() {
    if (ready >= 0) ::close(ready);
  }
};

void RunLookup(const std::shared_ptr<PendingLookup>& pending, const std::shared_ptr<const NameLookup>& lookup,
               const std::string& host) {
  std::string reason;
  std::optional<std::uint32_t> ip;
  try {
    ip = lookup ? (*lookup)(host, reason) : SystemLookup(host, reason);
  } catch (const std::exception& e) {
    reason = e.what();
  }
  {
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->ip = ip;
    pending->reason = reason;
  }
  const std::uint64_t one = 1;
  while (::write(pending->ready, &one, sizeof one) < 0 && errno == EINTR) {
  }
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
                                         Clock::time_point deadline) {
  auto fail = [&](const std::string& reason) -> std::optional<std::uint32_t> {
    if (error) *error = "Host not found: " + host + " (" + reason + ")";
    return std::nullopt;
  };
  in_addr a{};
  if (IsDottedIPv4(host) && ::inet_pton(AF_INET, host.c_str(), &a) == 1) return a.s_addr;
  if (IsDigitsAndDots(host)) return fail("not an IPv4 address");

  auto pending = std::make_shared<PendingLookup>();
  pending->ready = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (pending->ready < 0) return fail(std::strerror(errno));
  try {
    std::thread(RunLookup, pending, CurrentLookup(), host).detach();
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  const int r = WaitFor(pending->ready, POLLIN, deadline);
  if (r == 0) return fail("Name lookup timed out");
  if (r < 0) return fail(std::strerror(errno));
  std::lock_guard<std::mutex> lock(pending->mutex);
  if (!pending->ip) return fail(pending->reason);
  return pending->ip;
}

std::optional<std::uint32_t> ResolveIPv4(const std::string& host, std::string* error) {
  return ResolveIPv4(host, error, Clock::now() + std::chrono::milliseconds(kLookupMs));
}

// ---------------------------------------------------------------- UDP

UdpSocket::~UdpSocket() {
  Close();
}

bool UdpSocket::Open(std::string* error, std::uint32_t bindIp, std::uint16_t bindPort) {
  Close();
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  if (bindIp != 0 || bindPort != 0) {
    sockaddr_in sa = ToSockaddr({bindIp, bindPort});
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
      if (error) *error = std::strerror(errno);
      Close();
      return false;
    }
  }
  return true;
}

void UdpSocket::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::uint16_t UdpSocket::LocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

void UdpSocket::EnableReceiveErrors() {
  int on = 1;
  if (fd_ >= 0) ::setsockopt(fd_, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
}

bool UdpSocket::SendTo(const Endpoint& to, const std::uint8_t* data, std::size_t size, std::string* error) {
  sockaddr_in sa = ToSockaddr(to);
  // A pending report of an earlier datagram may surface here once; reporting clears it, so one
  // more try tells whether this send itself fails.
  bool retried = false;
  for (;;) {
    ssize_t n = ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    if (n >= 0) return true;
    if (errno == EINTR) continue;
    if (!retried && (errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH)) {
      retried = true;
      continue;
    }
    if (error) *error = std::strerror(errno);
    return false;
  }
}

namespace {

// Reads one queued error report (IP_RECVERR): its error number and the address of the datagram it
// is about. False when none was queued.
bool TakeErrorReport(int fd, int& err, Endpoint& about) {
  char buf[512];
  char ctrl[512];
  iovec iov{buf, sizeof buf};
  sockaddr_in sa{};
  msghdr msg{};
  msg.msg_name = &sa;
  msg.msg_namelen = sizeof sa;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = ctrl;
  msg.msg_controllen = sizeof ctrl;
  if (::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR)
      err = static_cast<int>(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))->ee_errno);
  if (msg.msg_namelen >= sizeof sa && sa.sin_family == AF_INET) {
    about.ip = sa.sin_addr.s_addr;
    about.port = ntohs(sa.sin_port);
  }
  // The report also left the socket's pending error set; clear it so the next wait starts clean.
  int soerr = 0;
  socklen_t len = sizeof soerr;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
  return true;
}

}  // namespace

UdpSocket::Result UdpSocket::Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& length,
                                     Endpoint& from, int timeoutMs, std::string* error) {
  length = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  short revents = 0;
  int r = WaitFor(fd_, POLLIN, deadline, &revents);
  if (r == 0) return Result::Timeout;
  if (r < 0) {
    if (error) *error = std::strerror(errno);
    return Result::Error;
  }
  if ((revents & POLLERR) && !(revents & POLLIN)) {
    int err = ECONNREFUSED;
    from = {};
    TakeErrorReport(fd_, err, from);
    if (error) *error = std::strerror(err);
    return Result::Error;
  }
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ssize_t n = ::recvfrom(fd_, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sa), &len);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return Result::Timeout;
    int err = errno;
    // The report that went with this error, if any, says what it was about.
    from = {};
    TakeErrorReport(fd_, err, from);
    if (error) *error = std::strerror(err);
    return Result::Error;
  }
  length = static_cast<std::size_t>(n);
  from.ip = sa.sin_addr.s_addr;
  from.port = ntohs(sa.sin_port);
  return Result::Datagram;
}

UdpSocket::Result UdpSocket::Receive(std::vector<std::uint8_t>& data, Endpoint& from, int timeoutMs,
                                     std::size_t maxSize, std::string* error) {
  data.resize(maxSize);
  std::size_t length = 0;
  const Result r = Receive(data.data(), data.size(), length, from, timeoutMs, error);
  data.resize(length);
  return r;
}

// ---------------------------------------------------------------- TCP

TcpClient::~TcpClient() {
  Close();
}

void TcpClient::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TcpClient::Fail(const std::string& what, int err, LinkFault fault) {
  Close();
  throw ConnectionError(err ? what + ": " + std::strerror(err) : what, fault);
}

bool TcpClient::Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string* error) {
  Close();
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string why;
  auto ip = ResolveIPv4(host, &why, deadline);
  if (!ip) {
    if (error) *error = why;
    return false;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  sockaddr_in sa = ToSockaddr({*ip, port});
  int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (rc != 0 && errno != EINPROGRESS) {
    if (error) *error = std::string("Socket Error # ") + std::to_string(errno) + " " + std::strerror(errno);
    ::close(fd);
    return false;
  }
  if (rc != 0) {
    int w = WaitFor(fd, POLLOUT, deadline);
    if (w == 0) {
      if (error) *error = "Connect timed out.";
      ::close(fd);
      return false;
    }
    int soerr = 0;
    socklen_t len = sizeof soerr;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
    if (w < 0 || soerr != 0) {
      int e = w < 0 ? errno : soerr;
      if (error) *error = std::string("Socket Error # ") + std::to_string(e) + " " + std::strerror(e);
      ::close(fd);
      return false;
    }
  }
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fd_ = fd;
  return true;
}

void TcpClient::SendAll(const std::uint8_t* data, std::size_t size, int timeoutMs) {
  if (fd_ < 0) throw ConnectionError("Not connected.");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::send(fd_, data + done, size - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int w = WaitFor(fd_, POLLOUT, deadline);
      if (w == 0) Fail("Write timed out.", 0, LinkFault::TimedOut);
      if (w < 0) Fail("Socket Error", errno);
      continue;
    }
    Fail("Socket Error", errno);
  }
}

std::size_t TcpClient::SendSome(const std::uint8_t* data, std::size_t size, int timeoutMs) {
  if (fd_ < 0) throw ConnectionError("Not connected.");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int w = WaitFor(fd_, POLLOUT, deadline);
      if (w == 0) Fail("Write timed out.", 0, LinkFault::TimedOut);
      if (w < 0) Fail("Socket Error", errno);
      continue;
    }
    Fail("Socket Error", errno);
  }
}

std::size_t TcpClient::ReceiveSome(std::uint8_t* data, std::size_t size, int timeoutMs) {
  if (fd_ < 0) throw ConnectionError("Not connected.");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ssize_t n = ::recv(fd_, data, size, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int w = WaitFor(fd_, POLLIN, deadline);
      if (w == 0) Fail("Read timed out.", 0, LinkFault::TimedOut);
      if (w < 0) Fail("Socket Error", errno);
      continue;
    }
    Fail("Socket Error", errno);
  }
}

void TcpClient::ReceiveExact(std::uint8_t* data, std::size_t size, int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < size) {
    std::size_t n = ReceiveSome(data + done, size - done, std::max(RemainingMs(deadline), 1));
    if (n == 0) Fail("Connection Closed Gracefully.", 0);
    done += n;
  }
}

}  // namespace v5
