// The network on Windows: Winsock 2, WSAPoll, getaddrinfo, the system's English error texts.
//
// Every socket is non-blocking, so that each wait goes through WSAPoll with the same bounds and
// wait-hook slices as on POSIX systems; a call that may wait does so there, never inside the socket
// call. Arrival stamps: Windows stamps datagrams only through a kind of receive of its own that
// wine lacks, so LastArrival gives nothing and the caller takes the time it received the datagram,
// which is the closest there is.
// <winsock2.h> before the headers that build on it.
// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <mswsock.h>
#include <windows.h>
// clang-format on

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "base/wait_hook.h"
#include "platform/net.h"
#include "platform/net_system.h"
#include "platform/system_error_win.h"
#include "platform/utf16_win.h"

namespace v5 {
namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once for the process, before the first socket or lookup, and stays.
void StartWinsock() {
  static const int started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data);
  }();
  (void)started;
}

SOCKET Sock(SocketHandle h) {
  return static_cast<SOCKET>(h);
}

SocketHandle ToHandle(SOCKET s) {
  return s == INVALID_SOCKET ? kNoSocket : static_cast<SocketHandle>(s);
}

sockaddr_in ToSockaddr(const Endpoint& e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = e.ip;
  sa.sin_port = htons(e.port);
  return sa;
}

// A new socket of `type`, non-blocking and not inherited by programs this one starts.
SOCKET NewSocket(int type, int protocol) {
  StartWinsock();
  SOCKET s =
      ::WSASocketW(AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) return s;
  u_long on = 1;
  if (::ioctlsocket(s, FIONBIO, &on) != 0) {
    const int err = ::WSAGetLastError();
    ::closesocket(s);
    ::WSASetLastError(err);
    return INVALID_SOCKET;
  }
  return s;
}

// Windows reports a port-unreachable about an earlier datagram as a failed receive
// (WSAECONNRESET) unless told not to; POSIX sockets say nothing of it unless asked.
void ReportUnreachable(SOCKET s, bool on) {
  BOOL value = on ? TRUE : FALSE;
  DWORD returned = 0;
  ::WSAIoctl(s, SIO_UDP_CONNRESET, &value, sizeof value, nullptr, 0, &returned, nullptr, nullptr);
}

SHORT ToEvents(int want) {
  SHORT e = 0;
  if (want & kReadable) e |= POLLRDNORM;
  if (want & kWritable) e |= POLLWRNORM;
  // A peer's close is a hang-up, which WSAPoll reports without being asked.
  return e;
}

int FromEvents(SHORT revents) {
  int r = 0;
  if (revents & (POLLRDNORM | POLLRDBAND)) r |= kReadable;
  if (revents & POLLWRNORM) r |= kWritable;
  if (revents & POLLHUP) r |= kHungUp | kPeerClosed;
  if (revents & (POLLERR | POLLNVAL)) r |= kFailed;
  return r;
}

bool WouldBlock(int err) {
  return err == WSAEWOULDBLOCK || err == WSAEINPROGRESS || err == WSAEINTR;
}

// Waits without end for `want`, for the calls that block on POSIX systems.
int WaitForever(SocketHandle s, int want) {
  WaitItem item{s, want};
  return WaitAny(&item, 1, -1);
}

// One call of `call` on a non-blocking socket; with `wait`, tried again whenever the socket is
// ready, as a blocking call would. The call's result, or -1 with the error left for
// LastSocketError().
template <typename Call>
int AsBlocking(SocketHandle s, int want, bool wait, Call call) {
  for (;;) {
    const int n = call();
    if (n != SOCKET_ERROR) return n;
    if (!wait || !WouldBlock(::WSAGetLastError())) return -1;
    if (WaitForever(s, want) < 0) return -1;
  }
}

// What one call may move: Winsock counts in int.
int Chunk(std::size_t size) {
  return static_cast<int>(std::min<std::size_t>(size, 1 << 30));
}

// One line: the message may be broken into lines.
std::string OneLine(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

int LastSocketError() {
  return ::WSAGetLastError();
}

std::string SocketErrorText(int error) {
  // English as the POSIX texts are; a Windows without its English messages says it in its own.
  const auto code = static_cast<std::uint32_t>(error);
  std::string text = OneLine(SystemMessage(code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)));
  if (text.empty()) text = OneLine(SystemMessage(code, 0));
  if (text.empty()) text = "Unknown error " + std::to_string(error);
  return text;
}

// ---------------------------------------------------------------- the system calls

namespace netsys {

Retry RetryKind(int error) {
  return WouldBlock(error) ? Retry::AfterWait : Retry::No;
}

bool ReportsEarlierDatagram(int error) {
  return error == WSAECONNRESET || error == WSAEHOSTUNREACH || error == WSAENETUNREACH;
}

int PollSockets(WaitItem* items, std::size_t count, int timeoutMs) {
  std::vector<WSAPOLLFD> fds(count);
  for (std::size_t i = 0; i < count; ++i) fds[i] = {Sock(items[i].socket), ToEvents(items[i].want), 0};
  const int r = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
  for (std::size_t i = 0; i < count; ++i) items[i].ready = r > 0 ? FromEvents(fds[i].revents) : 0;
  return r < 0 ? -1 : r;
}

SocketHandle OpenSocket(SocketKind kind) {
  if (kind != SocketKind::Datagram) return ToHandle(NewSocket(SOCK_STREAM, IPPROTO_TCP));
  const SOCKET s = NewSocket(SOCK_DGRAM, IPPROTO_UDP);
  if (s != INVALID_SOCKET) ReportUnreachable(s, false);
  return ToHandle(s);
}

void CloseSocket(SocketHandle& socket) {
  if (socket != kNoSocket) ::closesocket(Sock(socket));
  socket = kNoSocket;
}

int BindSocket(SocketHandle socket, const Endpoint& at) {
  sockaddr_in sa = ToSockaddr(at);
  return ::bind(Sock(socket), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 ? 0 : -1;
}

int ListenOn(SocketHandle socket, const Endpoint& at, int backlog) {
  // Windows binds a port whose last connections wait in TIME_WAIT without being asked; its
  // SO_REUSEADDR would also let a second listener take a port in use.
  return BindSocket(socket, at) == 0 && ::listen(Sock(socket), backlog) == 0 ? 0 : -1;
}

bool LocalAddress(SocketHandle socket, Endpoint& at) {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (::getsockname(Sock(socket), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return false;
  at = {sa.sin_addr.s_addr, ntohs(sa.sin_port)};
  return true;
}

ConnectStart StartConnect(SocketHandle socket, const Endpoint& to) {
  sockaddr_in sa = ToSockaddr(to);
  if (::connect(Sock(socket), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0)
    return ConnectStart::Connected;
  return WouldBlock(::WSAGetLastError()) ? ConnectStart::Pending : ConnectStart::Failed;
}

int ConnectError(SocketHandle socket, int ready) {
  int soerr = 0;
  int len = sizeof soerr;
  ::getsockopt(Sock(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soerr), &len);
  // A refused connection may be reported as a hang-up with its error still to be asked for.
  if (soerr == 0 && !(ready & kWritable)) soerr = WSAECONNREFUSED;
  return soerr;
}

void SetNoDelay(SocketHandle socket) {
  BOOL one = TRUE;
  ::setsockopt(Sock(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

std::ptrdiff_t SendStream(SocketHandle socket, const void* data, std::size_t size, bool wait) {
  return AsBlocking(socket, kWritable, wait,
                    [&] { return ::send(Sock(socket), static_cast<const char*>(data), Chunk(size), 0); });
}

std::ptrdiff_t ReceiveStream(SocketHandle socket, void* data, std::size_t size, bool wait) {
  return AsBlocking(socket, kReadable, wait,
                    [&] { return ::recv(Sock(socket), static_cast<char*>(data), Chunk(size), 0); });
}

int SendDatagram(SocketHandle socket, const Endpoint& to, const std::uint8_t* head, std::size_t headSize,
                 const std::uint8_t* body, std::size_t bodySize) {
  sockaddr_in sa = ToSockaddr(to);
  WSABUF pieces[2] = {
      {static_cast<ULONG>(headSize), reinterpret_cast<char*>(const_cast<std::uint8_t*>(head))},
      {static_cast<ULONG>(bodySize), reinterpret_cast<char*>(const_cast<std::uint8_t*>(body))}};
  const int r = AsBlocking(socket, kWritable, true, [&] {
    DWORD sent = 0;
    return ::WSASendTo(Sock(socket), pieces, bodySize ? 2 : 1, &sent, 0, reinterpret_cast<sockaddr*>(&sa),
                       sizeof sa, nullptr, nullptr);
  });
  return r < 0 ? -1 : 0;
}

}  // namespace netsys

// ---------------------------------------------------------------- wake-up

// A UDP socket on loopback sending to itself: once a datagram waits in it, it stays readable.
bool WakeSignal::Open(std::string* error) {
  netsys::CloseSocket(handle_);
  const SOCKET s = NewSocket(SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in sa = ToSockaddr({NetworkOrder(INADDR_LOOPBACK), 0});
  int len = sizeof sa;
  if (s == INVALID_SOCKET || ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0 ||
      ::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    const int err = ::WSAGetLastError();
    if (s != INVALID_SOCKET) ::closesocket(s);
    if (error) *error = SocketErrorText(err);
    return false;
  }
  ReportUnreachable(s, false);
  handle_ = ToHandle(s);
  return true;
}

void WakeSignal::Set() {
  const char one = 1;
  ::send(Sock(handle_), &one, 1, 0);
}

// ---------------------------------------------------------------- names

std::optional<std::uint32_t> SystemNameLookup(const std::string& host, std::string& reason) {
  StartWinsock();
  // The wide call, so that a name outside the process's code page is looked up as written.
  const std::optional<std::wstring> wide = WideText(host);
  if (!wide || wide->empty()) {
    reason = SocketErrorText(WSAHOST_NOT_FOUND);
    return std::nullopt;
  }
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  ADDRINFOW* found = nullptr;
  const int rc = ::GetAddrInfoW(wide->c_str(), nullptr, &hints, &found);
  if (rc != 0 || !found) {
    reason = rc != 0 ? SocketErrorText(rc) : "no address";
    if (found) ::FreeAddrInfoW(found);
    return std::nullopt;
  }
  const std::uint32_t ip = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
  ::FreeAddrInfoW(found);
  return ip;
}

// ---------------------------------------------------------------- UDP

void UdpSocket::EnableReceiveErrors() {
  if (fd_ != kNoSocket) ReportUnreachable(Sock(fd_), true);
}

void UdpSocket::EnableArrivalStamps() {}

std::optional<std::chrono::system_clock::time_point> UdpSocket::LastArrival() const {
  return std::nullopt;
}

UdpSocket::Result UdpSocket::Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& length,
                                     Endpoint& from, int timeoutMs, std::string* error) {
  length = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int ready = 0;
  const int r = PollWaiting(fd_, kReadable, deadline, &ready);
  if (r == 0) return Result::Timeout;
  if (r < 0) {
    if (error) *error = SocketErrorText(::WSAGetLastError());
    return Result::Error;
  }
  sockaddr_in sa{};
  int len = sizeof sa;
  const int n = ::recvfrom(Sock(fd_), reinterpret_cast<char*>(buffer), static_cast<int>(capacity), 0,
                           reinterpret_cast<sockaddr*>(&sa), &len);
  int err = n == SOCKET_ERROR ? ::WSAGetLastError() : 0;
  // A longer datagram fills the buffer and is cut, as on POSIX systems.
  if (err == WSAEMSGSIZE) {
    length = capacity;
  } else if (err != 0) {
    if (WouldBlock(err)) {
      if (!(ready & kFailed)) return Result::Timeout;
      int soerr = 0;
      int solen = sizeof soerr;
      ::getsockopt(Sock(fd_), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soerr), &solen);
      if (soerr == 0) return Result::Timeout;
      err = soerr;
    }
    // A port-unreachable about an earlier datagram (WSAECONNRESET) names where that datagram went.
    from = {};
    if (len >= static_cast<int>(sizeof sa) && sa.sin_family == AF_INET) {
      from.ip = sa.sin_addr.s_addr;
      from.port = ntohs(sa.sin_port);
    }
    if (error) *error = SocketErrorText(err);
    return Result::Error;
  } else {
    length = static_cast<std::size_t>(n);
  }
  from.ip = sa.sin_addr.s_addr;
  from.port = ntohs(sa.sin_port);
  return Result::Datagram;
}

// ---------------------------------------------------------------- server side

void TcpConnection::ResetOnClose() {
  const linger now{1, 0};
  ::setsockopt(Sock(fd_), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&now), sizeof now);
}

void TcpConnection::SetSendBuffer(int bytes) {
  ::setsockopt(Sock(fd_), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

namespace {

// The listeners that Stop ended. Windows does not wake a waiting accept when the socket is shut
// down, so Accept waits in slices and looks here between them. A handle stays here until its
// socket is closed, so it is never taken for a later socket's.
std::mutex gStoppedMutex;
std::set<SocketHandle> gStopped;

bool Stopped(SocketHandle h) {
  std::lock_guard<std::mutex> lock(gStoppedMutex);
  return gStopped.count(h) != 0;
}

}  // namespace

void TcpListener::Close() {
  if (fd_ == kNoSocket) return;
  {
    std::lock_guard<std::mutex> lock(gStoppedMutex);
    gStopped.erase(fd_);
  }
  netsys::CloseSocket(fd_);
}

bool TcpListener::Accept(TcpConnection& into, bool noDelay) {
  for (;;) {
    if (fd_ == kNoSocket || Stopped(fd_)) return false;
    const SOCKET s = ::accept(Sock(fd_), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
      if (!WouldBlock(::WSAGetLastError())) return false;
      WaitItem item{fd_, kReadable};
      if (WaitAny(&item, 1, kWaitSliceMs) < 0) return false;
      continue;
    }
    // The accepted socket is non-blocking like its listener; it is kept from started programs.
    u_long on = 1;
    ::ioctlsocket(s, FIONBIO, &on);
    ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    if (noDelay) netsys::SetNoDelay(ToHandle(s));
    into.Close();
    into.fd_ = ToHandle(s);
    return true;
  }
}

void TcpListener::Stop() {
  if (fd_ == kNoSocket) return;
  std::lock_guard<std::mutex> lock(gStoppedMutex);
  gStopped.insert(fd_);
}

}  // namespace v5
