// The network on POSIX systems: BSD sockets, poll(2), getaddrinfo, errno texts.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/errqueue.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "platform/net.h"
#include "base/wait_hook.h"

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

int Fd(SocketHandle h) {
  return static_cast<int>(h);
}

void CloseHandle(SocketHandle& h) {
  if (h != kNoSocket) ::close(Fd(h));
  h = kNoSocket;
}

short ToEvents(int want) {
  short e = 0;
  if (want & kReadable) e |= POLLIN;
  if (want & kWritable) e |= POLLOUT;
  if (want & kPeerClosed) e |= POLLRDHUP;
  return e;
}

int FromEvents(short revents) {
  int r = 0;
  if (revents & POLLIN) r |= kReadable;
  if (revents & POLLOUT) r |= kWritable;
  if (revents & POLLRDHUP) r |= kPeerClosed;
  if (revents & POLLHUP) r |= kHungUp;
  if (revents & (POLLERR | POLLNVAL)) r |= kFailed;
  return r;
}

// Polls for `want`; 1 ready, 0 timed out, -1 error (errno set). Every wait of this file comes
// here, so that the thread's wait hook keeps a window alive through all of them.
int WaitFor(int fd, int want, Clock::time_point deadline, int* ready = nullptr) {
  return PollWaiting(fd, want, deadline, ready);
}

}  // namespace

int LastSocketError() {
  return errno;
}

std::string SocketErrorText(int error) {
  return std::strerror(error);
}

int PollWaiting(SocketHandle socket, int want, Clock::time_point deadline, int* ready) {
  for (;;) {
    const bool hooked = WaitHookActive();
    const int left = RemainingMs(deadline);
    const int slice = hooked ? std::min(left, kWaitSliceMs) : left;
    pollfd p{Fd(socket), ToEvents(want), 0};
    const int r = ::poll(&p, 1, slice);
    if (r < 0 && errno == EINTR) continue;
    if (ready) *ready = FromEvents(p.revents);
    if (r != 0 || left <= slice) return r;
    RunWaitHook();
  }
}

int WaitAny(WaitItem* items, std::size_t count, int timeoutMs) {
  std::vector<pollfd> fds(count);
  for (std::size_t i = 0; i < count; ++i) fds[i] = {Fd(items[i].socket), ToEvents(items[i].want), 0};
  for (;;) {
    const int r = ::poll(fds.data(), fds.size(), timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    for (std::size_t i = 0; i < count; ++i) items[i].ready = r > 0 ? FromEvents(fds[i].revents) : 0;
    return r;
  }
}

// ---------------------------------------------------------------- wake-up

WakeSignal::~WakeSignal() {
  CloseHandle(handle_);
}

bool WakeSignal::Open(std::string* error) {
  CloseHandle(handle_);
  const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  handle_ = fd;
  return true;
}

void WakeSignal::Set() {
  const std::uint64_t one = 1;
  while (::write(Fd(handle_), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------- names

std::optional<std::uint32_t> SystemNameLookup(const std::string& host, std::string& reason) {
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

// ---------------------------------------------------------------- UDP

bool UdpSocket::Open(std::string* error, std::uint32_t bindIp, std::uint16_t bindPort) {
  Close();
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  fd_ = fd;
  return (bindIp == 0 && bindPort == 0) || Bind(bindIp, bindPort, error);
}

bool UdpSocket::Bind(std::uint32_t ip, std::uint16_t port, std::string* error) {
  sockaddr_in sa = ToSockaddr({ip, port});
  if (::bind(Fd(fd_), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (error) *error = std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

void UdpSocket::Close() {
  CloseHandle(fd_);
  receiveWaitMs_ = -1;
}

std::uint16_t UdpSocket::LocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd_ == kNoSocket || ::getsockname(Fd(fd_), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

void UdpSocket::EnableReceiveErrors() {
  int on = 1;
  if (fd_ != kNoSocket) ::setsockopt(Fd(fd_), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
}

void UdpSocket::EnableArrivalStamps() {
  // The first query switches stamping on for the socket; later ones give the last datagram's stamp.
  timeval stamp{};
  ::ioctl(Fd(fd_), SIOCGSTAMP, &stamp);
}

std::optional<std::chrono::system_clock::time_point> UdpSocket::LastArrival() const {
  timeval stamp{};
  if (::ioctl(Fd(fd_), SIOCGSTAMP, &stamp) != 0) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::seconds(stamp.tv_sec) +
                                               std::chrono::microseconds(stamp.tv_usec));
}

bool UdpSocket::SendTo(const Endpoint& to, const std::uint8_t* data, std::size_t size, std::string* error) {
  return SendTo(to, data, size, nullptr, 0, error);
}

bool UdpSocket::SendTo(const Endpoint& to, const std::uint8_t* head, std::size_t headSize,
                       const std::uint8_t* body, std::size_t bodySize, std::string* error) {
  sockaddr_in sa = ToSockaddr(to);
  iovec pieces[2] = {{const_cast<std::uint8_t*>(head), headSize},
                     {const_cast<std::uint8_t*>(body), bodySize}};
  msghdr msg{};
  msg.msg_name = &sa;
  msg.msg_namelen = sizeof sa;
  msg.msg_iov = pieces;
  msg.msg_iovlen = bodySize ? 2 : 1;
  // A pending report of an earlier datagram may surface here once; reporting clears it, so one
  // more try tells whether this send itself fails.
  bool retried = false;
  for (;;) {
    const ssize_t n = ::sendmsg(Fd(fd_), &msg, 0);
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
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // One call per datagram: the receive waits by itself, the socket's receive time-out being the
    // slice, so that the wait hook still runs between slices.
    const int slice = std::min(RemainingMs(deadline), kWaitSliceMs);
    int flags = 0;
    if (slice <= 0) {
      flags = MSG_DONTWAIT;  // looked at once more, without waiting
    } else if (slice != receiveWaitMs_) {
      const timeval wait{slice / 1000, (slice % 1000) * 1000};
      if (::setsockopt(Fd(fd_), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) {
        if (error) *error = std::strerror(errno);
        return Result::Error;
      }
      receiveWaitMs_ = slice;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const ssize_t n = ::recvfrom(Fd(fd_), buffer, capacity, flags, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n >= 0) {
      length = static_cast<std::size_t>(n);
      from.ip = sa.sin_addr.s_addr;
      from.port = ntohs(sa.sin_port);
      return Result::Datagram;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (slice <= 0) return Result::Timeout;
      RunWaitHook();
      continue;
    }
    int err = errno;
    // The report that went with this error, if any, says what it was about.
    from = {};
    TakeErrorReport(Fd(fd_), err, from);
    if (error) *error = std::strerror(err);
    return Result::Error;
  }
}

// ---------------------------------------------------------------- TCP

void TcpClient::Close() {
  CloseHandle(fd_);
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
    int w = WaitFor(fd, kWritable, deadline);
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
  if (fd_ == kNoSocket) throw ConnectionError("Not connected.");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::send(Fd(fd_), data + done, size - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int w = WaitFor(Fd(fd_), kWritable, deadline);
      if (w == 0) Fail("Write timed out.", 0, LinkFault::TimedOut);
      if (w < 0) Fail("Socket Error", errno);
      continue;
    }
    Fail("Socket Error", errno);
  }
}

std::size_t TcpClient::SendSome(const std::uint8_t* data, std::size_t size, int timeoutMs) {
  if (fd_ == kNoSocket) throw ConnectionError("Not connected.");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ssize_t n = ::send(Fd(fd_), data, size, MSG_NOSIGNAL);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int w = WaitFor(Fd(fd_), kWritable, deadline);
      if (w == 0) Fail("Write timed out.", 0, LinkFault::TimedOut);
      if (w < 0) Fail("Socket Error", errno);
      continue;
    }
    Fail("Socket Error", errno);
  }
}

std::size_t TcpClient::ReceiveSome(std::uint8_t* data, std::size_t size, int timeoutMs) {
  if (fd_ == kNoSocket) throw ConnectionError("Not connected.");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    ssize_t n = ::recv(Fd(fd_), data, size, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      int w = WaitFor(Fd(fd_), kReadable, deadline);
      if (w == 0) Fail("Read timed out.", 0, LinkFault::TimedOut);
      if (w < 0) Fail("Socket Error", errno);
      continue;
    }
    Fail("Socket Error", errno);
  }
}

// ---------------------------------------------------------------- server side

void TcpConnection::Close() {
  CloseHandle(fd_);
}

namespace {

std::ptrdiff_t Outcome(ssize_t n) {
  if (n >= 0) return n;
  return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? TcpConnection::kAgain : -1;
}

}  // namespace

std::ptrdiff_t TcpConnection::Send(const void* data, std::size_t size, bool wait) {
  return Outcome(::send(Fd(fd_), data, size, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT)));
}

std::ptrdiff_t TcpConnection::Receive(void* data, std::size_t size, bool wait) {
  return Outcome(::recv(Fd(fd_), data, size, wait ? 0 : MSG_DONTWAIT));
}

void TcpConnection::ResetOnClose() {
  const linger now{1, 0};
  ::setsockopt(Fd(fd_), SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

void TcpConnection::SetSendBuffer(int bytes) {
  ::setsockopt(Fd(fd_), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void TcpListener::Close() {
  CloseHandle(fd_);
}

bool TcpListener::Open(std::string* error) {
  Close();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  fd_ = fd;
  return true;
}

bool TcpListener::Listen(std::uint32_t ip, std::uint16_t port, int backlog, std::string* error) {
  int one = 1;
  ::setsockopt(Fd(fd_), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa = ToSockaddr({ip, port});
  if (::bind(Fd(fd_), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(Fd(fd_), backlog) != 0) {
    if (error) *error = std::strerror(errno);
    Close();
    return false;
  }
  return true;
}

std::uint16_t TcpListener::LocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (fd_ == kNoSocket || ::getsockname(Fd(fd_), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

bool TcpListener::Accept(TcpConnection& into, bool noDelay) {
  const int fd = ::accept4(Fd(fd_), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  if (noDelay) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  into.Close();
  into.fd_ = fd;
  return true;
}

void TcpListener::Stop() {
  ::shutdown(Fd(fd_), SHUT_RDWR);
}

}  // namespace v5
