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
#include "base/wait_hook.h"
#include "platform/net.h"
#include "platform/net_system.h"

namespace v5 {
namespace {

// Only IPv4. The address goes into s_addr unchanged, so Endpoint::ip must already be in network
// byte order; only the port is swapped with htons.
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

// kPeerClosed asks for POLLRDHUP, which Linux raises when the peer shuts down its sending side,
// even while unread data remains.
short ToEvents(int want) {
  short e = 0;
  if (want & kReadable) e |= POLLIN;
  if (want & kWritable) e |= POLLOUT;
  if (want & kPeerClosed) e |= POLLRDHUP;
  return e;
}

// poll reports POLLHUP, POLLERR and POLLNVAL without being asked, so kHungUp and kFailed can show
// up in `ready` without being in `want`. For example, a closed descriptor gives POLLNVAL, which
// becomes kFailed.
int FromEvents(short revents) {
  int r = 0;
  if (revents & POLLIN) r |= kReadable;
  if (revents & POLLOUT) r |= kWritable;
  if (revents & POLLRDHUP) r |= kPeerClosed;
  if (revents & POLLHUP) r |= kHungUp;
  if (revents & (POLLERR | POLLNVAL)) r |= kFailed;
  return r;
}

}  // namespace

int LastSocketError() {
  return errno;
}

std::string SocketErrorText(int error) {
  return std::strerror(error);
}

// ---------------------------------------------------------------- the system calls

namespace netsys {

// EAGAIN and EWOULDBLOCK are tested separately because POSIX allows them to be distinct values.
Retry RetryKind(int error) {
  if (error == EINTR) return Retry::Now;
  if (error == EAGAIN || error == EWOULDBLOCK) return Retry::AfterWait;
  return Retry::No;
}

bool ReportsEarlierDatagram(int error) {
  return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH;
}

// The common single-socket wait uses the pollfd on the stack; a vector is allocated only when
// count exceeds one.
int PollSockets(WaitItem* items, std::size_t count, int timeoutMs) {
  pollfd one{};
  std::vector<pollfd> many;
  pollfd* fds = &one;
  if (count > 1) {
    many.resize(count);
    fds = many.data();
  }
  for (std::size_t i = 0; i < count; ++i) fds[i] = {Fd(items[i].socket), ToEvents(items[i].want), 0};
  const int r = ::poll(fds, count, timeoutMs);
  // revents is read only when poll found something. On time-out or error every `ready` is cleared,
  // so no bits are left over from an earlier wait.
  for (std::size_t i = 0; i < count; ++i) items[i].ready = r > 0 ? FromEvents(fds[i].revents) : 0;
  return r;
}

// Only Connecting sockets are non-blocking, so that connect returns EINPROGRESS. Datagram and
// Listening sockets block in their calls. SOCK_CLOEXEC keeps every kind out of programs started
// with exec.
SocketHandle OpenSocket(SocketKind kind) {
  const int type = kind == SocketKind::Datagram     ? SOCK_DGRAM | SOCK_CLOEXEC
                   : kind == SocketKind::Connecting ? SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK
                                                    : SOCK_STREAM | SOCK_CLOEXEC;
  const int fd = ::socket(AF_INET, type, 0);
  return fd < 0 ? kNoSocket : fd;
}

// The handle is reset through the reference, so a second call on the same handle does nothing.
void CloseSocket(SocketHandle& socket) {
  if (socket != kNoSocket) ::close(Fd(socket));
  socket = kNoSocket;
}

int BindSocket(SocketHandle socket, const Endpoint& at) {
  sockaddr_in sa = ToSockaddr(at);
  return ::bind(Fd(socket), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : -1;
}

// A failure to set SO_REUSEADDR is ignored. Because of the &&, listen is not tried after a failed
// bind.
int ListenOn(SocketHandle socket, const Endpoint& at, int backlog) {
  int one = 1;
  ::setsockopt(Fd(socket), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  return BindSocket(socket, at) == 0 && ::listen(Fd(socket), backlog) == 0 ? 0 : -1;
}

bool LocalAddress(SocketHandle socket, Endpoint& at) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (::getsockname(Fd(socket), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  at = {sa.sin_addr.s_addr, ntohs(sa.sin_port)};
  return true;
}

// On Failed, errno still holds connect's error for LastSocketError().
ConnectStart StartConnect(SocketHandle socket, const Endpoint& to) {
  sockaddr_in sa = ToSockaddr(to);
  if (::connect(Fd(socket), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) return ConnectStart::Connected;
  return errno == EINPROGRESS ? ConnectStart::Pending : ConnectStart::Failed;
}

// Reading SO_ERROR also clears it. If getsockopt fails, soerr stays 0, which reads as connected.
int ConnectError(SocketHandle socket, int /*ready*/) {
  int soerr = 0;
  socklen_t len = sizeof soerr;
  ::getsockopt(Fd(socket), SOL_SOCKET, SO_ERROR, &soerr, &len);
  return soerr;
}

void SetNoDelay(SocketHandle socket) {
  int one = 1;
  ::setsockopt(Fd(socket), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// MSG_NOSIGNAL turns a write to a closed peer into EPIPE. MSG_DONTWAIT makes this one call
// non-blocking without changing the socket's mode.
std::ptrdiff_t SendStream(SocketHandle socket, const void* data, std::size_t size, bool wait) {
  return ::send(Fd(socket), data, size, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
}

std::ptrdiff_t ReceiveStream(SocketHandle socket, void* data, std::size_t size, bool wait) {
  return ::recv(Fd(socket), data, size, wait ? 0 : MSG_DONTWAIT);
}

// Both pieces leave as a single datagram. With bodySize 0, only the head's iovec is sent; for
// example, a 12-byte head alone gives one 12-byte datagram.
int SendDatagram(SocketHandle socket, const Endpoint& to, const std::uint8_t* head, std::size_t headSize,
                 const std::uint8_t* body, std::size_t bodySize) {
  sockaddr_in sa = ToSockaddr(to);
  iovec pieces[2] = {{const_cast<std::uint8_t*>(head), headSize},
                     {const_cast<std::uint8_t*>(body), bodySize}};
  msghdr msg{};
  msg.msg_name = &sa;
  msg.msg_namelen = sizeof sa;
  msg.msg_iov = pieces;
  msg.msg_iovlen = bodySize ? 2 : 1;
  return ::sendmsg(Fd(socket), &msg, 0) >= 0 ? 0 : -1;
}

}  // namespace netsys

// ---------------------------------------------------------------- wake-up

bool WakeSignal::Open(std::string* error) {
  // Any earlier descriptor is closed first, so reopening does not leak it.
  netsys::CloseSocket(handle_);
  // The counter starts at 0 and stays readable while it is above 0. Each Set adds 1 without
  // blocking.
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
  // Only EINTR is retried. Any other failure is dropped.
  while (::write(Fd(handle_), &one, sizeof one) < 0 && errno == EINTR) {
  }
}

// ---------------------------------------------------------------- names

std::optional<std::uint32_t> SystemNameLookup(const std::string& host, std::string& reason) {
  // Only IPv4 is asked for, and only the first result's address is taken. The result list is freed
  // on every path that received one.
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

void UdpSocket::EnableReceiveErrors() {
  // IP_RECVERR makes the kernel queue ICMP error reports on the socket's error queue, where
  // TakeErrorReport reads them. It is skipped for a closed socket.
  int on = 1;
  if (fd_ != kNoSocket) ::setsockopt(Fd(fd_), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
}

void UdpSocket::EnableArrivalStamps() {
  // The first query switches stamping on for the socket; later ones give the last datagram's stamp.
  timeval stamp{};
  ::ioctl(Fd(fd_), SIOCGSTAMP, &stamp);
}

// The kernel's stamp is wall-clock time, hence system_clock. It returns nothing when the ioctl
// fails.
std::optional<std::chrono::system_clock::time_point> UdpSocket::LastArrival() const {
  timeval stamp{};
  if (::ioctl(Fd(fd_), SIOCGSTAMP, &stamp) != 0) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::seconds(stamp.tv_sec) +
                                               std::chrono::microseconds(stamp.tv_usec));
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
  // MSG_ERRQUEUE reads the error queue instead of data. MSG_DONTWAIT makes an empty queue return
  // at once, giving false. The payload copied into buf is discarded.
  if (::recvmsg(fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) return false;
  // If several IP_RECVERR messages are present, the last one wins. `err` is left as passed when
  // none is found.
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR)
      err = static_cast<int>(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))->ee_errno);
  // msg_name holds the address the failed datagram was sent to. `about` is left untouched when no
  // IPv4 address came back.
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

// The deadline is cut into slices of at most kWaitSliceMs, followed by one last look that does not
// wait. With slices of 100 and 250 ms remaining, the receive waits about 100, 100 and 50 ms, then
// makes a final MSG_DONTWAIT try.
UdpSocket::Result UdpSocket::Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& length,
                                     Endpoint& from, int timeoutMs, std::string* error) {
  // Time-outs and errors report 0 bytes.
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
      // For example, a slice of 1500 ms becomes {1 s, 500000 µs}.
      const timeval wait{slice / 1000, (slice % 1000) * 1000};
      if (::setsockopt(Fd(fd_), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) {
        if (error) *error = std::strerror(errno);
        return Result::Error;
      }
      receiveWaitMs_ = slice;
    }
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // A datagram longer than `capacity` is cut to it, and n counts the bytes copied.
    const ssize_t n = ::recvfrom(Fd(fd_), buffer, capacity, flags, reinterpret_cast<sockaddr*>(&sa), &len);
    if (n >= 0) {
      length = static_cast<std::size_t>(n);
      from.ip = sa.sin_addr.s_addr;
      from.port = ntohs(sa.sin_port);
      return Result::Datagram;
    }
    if (errno == EINTR) continue;
    // When SO_RCVTIMEO runs out, the call fails with EAGAIN. If slice > 0, a whole slice passed
    // empty, so the hook runs and the loop goes on. If slice <= 0, the final look found nothing.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (slice <= 0) return Result::Timeout;
      RunWaitHook();
      continue;
    }
    // `err` is replaced by the queued report's ee_errno when one exists.
    int err = errno;
    // The report that went with this error, if any, says what it was about.
    from = {};
    TakeErrorReport(Fd(fd_), err, from);
    if (error) *error = std::strerror(err);
    return Result::Error;
  }
}

// ---------------------------------------------------------------- server side

void TcpConnection::ResetOnClose() {
  // Linger on with a zero time makes close send a reset and drop unsent data, instead of a normal
  // shutdown.
  const linger now{1, 0};
  ::setsockopt(Fd(fd_), SOL_SOCKET, SO_LINGER, &now, sizeof now);
}

void TcpConnection::SetSendBuffer(int bytes) {
  ::setsockopt(Fd(fd_), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

void TcpListener::Close() {
  netsys::CloseSocket(fd_);
}

// accept4 sets close-on-exec on the new descriptor as it is created. The listener is blocking, so
// this call waits. On failure, `into` is left unchanged.
bool TcpListener::Accept(TcpConnection& into, bool noDelay) {
  const int fd = ::accept4(Fd(fd_), nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return false;
  if (noDelay) netsys::SetNoDelay(fd);
  // The earlier socket in `into` is closed before being replaced, so it is not leaked.
  into.Close();
  into.fd_ = fd;
  return true;
}

// The descriptor stays open until Close. On Linux, shutting down a listener makes a blocked
// accept4 fail, so Accept returns false.
void TcpListener::Stop() {
  ::shutdown(Fd(fd_), SHUT_RDWR);
}

}  // namespace v5
