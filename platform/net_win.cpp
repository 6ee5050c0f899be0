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
#include "platform/net.h"
#include "base/wait_hook.h"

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

void CloseHandle(SocketHandle& h) {
  if (h != kNoSocket) ::closesocket(Sock(h));
  h = kNoSocket;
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

// Polls for `want`; 1 ready, 0 timed out, -1 error (LastSocketError set). Every wait of this file
// comes here, so that the thread's wait hook keeps a window alive through all of them.
int WaitFor(SocketHandle s, int want, Clock::time_point deadline, int* ready = nullptr) {
  return PollWaiting(s, want, deadline, ready);
}

// Waits without end for `want`, for the calls that block on POSIX systems.
int WaitForever(SocketHandle s, int want) {
  WaitItem item{s, want};
  return WaitAny(&item, 1, -1);
}

// The UTF-8 of a text the system gave in UTF-16.
std::string Utf8(const wchar_t* text, int length) {
  if (length <= 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
  return out;
}

// The system's message for `error` in the given language; empty when it has none.
std::string SystemMessage(int error, DWORD language) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
      static_cast<DWORD>(error), language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out = Utf8(text, static_cast<int>(length));
  if (text) ::LocalFree(text);
  // One line: the message ends in CR LF, and a long one may be broken into lines.
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

int LastSocketError() {
  return ::WSAGetLastError();
}

std::string SocketErrorText(int error) {
  // English as the POSIX texts are; a Windows without its English messages says it in its own.
  std::string text = SystemMessage(error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
  if (text.empty()) text = SystemMessage(error, 0);
  if (text.empty()) text = "Unknown error " + std::to_string(error);
  return text;
}

int PollWaiting(SocketHandle socket, int want, Clock::time_point deadline, int* ready) {
  for (;;) {
    const bool hooked = WaitHookActive();
    const int left = RemainingMs(deadline);
    const int slice = hooked ? std::min(left, kWaitSliceMs) : left;
    WSAPOLLFD p{Sock(socket), ToEvents(want), 0};
    const int r = ::WSAPoll(&p, 1, slice);
    if (ready) *ready = FromEvents(p.revents);
    if (r != 0 || left <= slice) return r < 0 ? -1 : r;
    RunWaitHook();
  }
}

int WaitAny(WaitItem* items, std::size_t count, int timeoutMs) {
  std::vector<WSAPOLLFD> fds(count);
  for (std::size_t i = 0; i < count; ++i) fds[i] = {Sock(items[i].socket), ToEvents(items[i].want), 0};
  const int r = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMs);
  for (std::size_t i = 0; i < count; ++i) items[i].ready = r > 0 ? FromEvents(fds[i].revents) : 0;
  return r < 0 ? -1 : r;
}

// ---------------------------------------------------------------- wake-up

// A UDP socket on loopback sending to itself: once a datagram waits in it, it stays readable.
WakeSignal::~WakeSignal() {
  CloseHandle(handle_);
}

bool WakeSignal::Open(std::string* error) {
  CloseHandle(handle_);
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
  const int size = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host.data(),
                                         static_cast<int>(host.size()), nullptr, 0);
  if (size <= 0) {
    reason = SocketErrorText(WSAHOST_NOT_FOUND);
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, host.data(), static_cast<int>(host.size()),
                        wide.data(), size);
  ADDRINFOW hints{};
  hints.ai_family = AF_INET;
  ADDRINFOW* found = nullptr;
  const int rc = ::GetAddrInfoW(wide.c_str(), nullptr, &hints, &found);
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

bool UdpSocket::Open(std::string* error, std::uint32_t bindIp, std::uint16_t bindPort) {
  Close();
  const SOCKET s = NewSocket(SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) {
    if (error) *error = SocketErrorText(::WSAGetLastError());
    return false;
  }
  ReportUnreachable(s, false);
  fd_ = ToHandle(s);
  return (bindIp == 0 && bindPort == 0) || Bind(bindIp, bindPort, error);
}

bool UdpSocket::Bind(std::uint32_t ip, std::uint16_t port, std::string* error) {
  sockaddr_in sa = ToSockaddr({ip, port});
  if (::bind(Sock(fd_), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    if (error) *error = SocketErrorText(::WSAGetLastError());
    Close();
    return false;
  }
  return true;
}

void UdpSocket::Close() {
  CloseHandle(fd_);
}

std::uint16_t UdpSocket::LocalPort() const {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (fd_ == kNoSocket || ::getsockname(Sock(fd_), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
}

void UdpSocket::EnableReceiveErrors() {
  if (fd_ != kNoSocket) ReportUnreachable(Sock(fd_), true);
}

void UdpSocket::EnableArrivalStamps() {}

std::optional<std::chrono::system_clock::time_point> UdpSocket::LastArrival() const {
  return std::nullopt;
}

bool UdpSocket::SendTo(const Endpoint& to, const std::uint8_t* data, std::size_t size, std::string* error) {
  return SendTo(to, data, size, nullptr, 0, error);
}

bool UdpSocket::SendTo(const Endpoint& to, const std::uint8_t* head, std::size_t headSize,
                       const std::uint8_t* body, std::size_t bodySize, std::string* error) {
  sockaddr_in sa = ToSockaddr(to);
  WSABUF pieces[2] = {
      {static_cast<ULONG>(headSize), reinterpret_cast<char*>(const_cast<std::uint8_t*>(head))},
      {static_cast<ULONG>(bodySize), reinterpret_cast<char*>(const_cast<std::uint8_t*>(body))}};
  // A pending report of an earlier datagram may surface here once; reporting clears it, so one
  // more try tells whether this send itself fails.
  bool retried = false;
  for (;;) {
    DWORD sent = 0;
    const int n = ::WSASendTo(Sock(fd_), pieces, bodySize ? 2 : 1, &sent, 0, reinterpret_cast<sockaddr*>(&sa),
                              sizeof sa, nullptr, nullptr);
    if (n != SOCKET_ERROR) return true;
    const int err = ::WSAGetLastError();
    if (WouldBlock(err)) {
      if (WaitForever(fd_, kWritable) >= 0) continue;
    } else if (!retried && (err == WSAECONNRESET || err == WSAEHOSTUNREACH || err == WSAENETUNREACH)) {
      retried = true;
      continue;
    }
    if (error) *error = SocketErrorText(::WSAGetLastError());
    return false;
  }
}

UdpSocket::Result UdpSocket::Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& length,
                                     Endpoint& from, int timeoutMs, std::string* error) {
  length = 0;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int ready = 0;
  const int r = WaitFor(fd_, kReadable, deadline, &ready);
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

// ---------------------------------------------------------------- TCP

void TcpClient::Close() {
  CloseHandle(fd_);
}

void TcpClient::Fail(const std::string& what, int err, LinkFault fault) {
  Close();
  throw ConnectionError(err ? what + ": " + SocketErrorText(err) : what, fault);
}

namespace {

std::string NumberedError(int err) {
  return "Socket Error # " + std::to_string(err) + " " + SocketErrorText(err);
}

}  // namespace

bool TcpClient::Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string* error) {
  Close();
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::string why;
  auto ip = ResolveIPv4(host, &why, deadline);
  if (!ip) {
    if (error) *error = why;
    return false;
  }
  const SOCKET s = NewSocket(SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    if (error) *error = SocketErrorText(::WSAGetLastError());
    return false;
  }
  SocketHandle h = ToHandle(s);
  sockaddr_in sa = ToSockaddr({*ip, port});
  if (::connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    const int err = ::WSAGetLastError();
    if (!WouldBlock(err)) {
      if (error) *error = NumberedError(err);
      CloseHandle(h);
      return false;
    }
    int ready = 0;
    const int w = WaitFor(h, kWritable, deadline, &ready);
    if (w == 0) {
      if (error) *error = "Connect timed out.";
      CloseHandle(h);
      return false;
    }
    int soerr = 0;
    int len = sizeof soerr;
    ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soerr), &len);
    // A refused connection may be reported as a hang-up with its error still to be asked for.
    if (w > 0 && soerr == 0 && !(ready & kWritable)) soerr = WSAECONNREFUSED;
    if (w < 0 || soerr != 0) {
      const int e = w < 0 ? ::WSAGetLastError() : soerr;
      if (error) *error = NumberedError(e);
      CloseHandle(h);
      return false;
    }
  }
  BOOL one = TRUE;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
  fd_ = h;
  return true;
}

void TcpClient::SendAll(const std::uint8_t* data, std::size_t size, int timeoutMs) {
  if (fd_ == kNoSocket) throw ConnectionError("Not connected.");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t done = 0;
  while (done < size) {
    const int chunk = static_cast<int>(std::min<std::size_t>(size - done, 1 << 30));
    const int n = ::send(Sock(fd_), reinterpret_cast<const char*>(data + done), chunk, 0);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    const int err = n < 0 ? ::WSAGetLastError() : 0;
    if (WouldBlock(err)) {
      const int w = WaitFor(fd_, kWritable, deadline);
      if (w == 0) Fail("Write timed out.", 0, LinkFault::TimedOut);
      if (w < 0) Fail("Socket Error", ::WSAGetLastError());
      continue;
    }
    Fail("Socket Error", err);
  }
}

std::size_t TcpClient::SendSome(const std::uint8_t* data, std::size_t size, int timeoutMs) {
  if (fd_ == kNoSocket) throw ConnectionError("Not connected.");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    const int n = ::send(Sock(fd_), reinterpret_cast<const char*>(data), chunk, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    const int err = ::WSAGetLastError();
    if (WouldBlock(err)) {
      const int w = WaitFor(fd_, kWritable, deadline);
      if (w == 0) Fail("Write timed out.", 0, LinkFault::TimedOut);
      if (w < 0) Fail("Socket Error", ::WSAGetLastError());
      continue;
    }
    Fail("Socket Error", err);
  }
}

std::size_t TcpClient::ReceiveSome(std::uint8_t* data, std::size_t size, int timeoutMs) {
  if (fd_ == kNoSocket) throw ConnectionError("Not connected.");
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
    const int n = ::recv(Sock(fd_), reinterpret_cast<char*>(data), chunk, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    const int err = ::WSAGetLastError();
    if (WouldBlock(err)) {
      const int w = WaitFor(fd_, kReadable, deadline);
      if (w == 0) Fail("Read timed out.", 0, LinkFault::TimedOut);
      if (w < 0) Fail("Socket Error", ::WSAGetLastError());
      continue;
    }
    Fail("Socket Error", err);
  }
}

// ---------------------------------------------------------------- server side

void TcpConnection::Close() {
  CloseHandle(fd_);
}

namespace {

// One try of `call` on a non-blocking socket; with `wait`, tried again whenever the socket is
// ready, as a blocking call would.
template <typename Call>
std::ptrdiff_t Outcome(SocketHandle s, int want, bool wait, Call call) {
  for (;;) {
    const int n = call();
    if (n >= 0) return n;
    if (!WouldBlock(::WSAGetLastError())) return -1;
    if (!wait) return TcpConnection::kAgain;
    if (WaitForever(s, want) < 0) return -1;
  }
}

}  // namespace

std::ptrdiff_t TcpConnection::Send(const void* data, std::size_t size, bool wait) {
  const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
  return Outcome(fd_, kWritable, wait,
                 [&] { return ::send(Sock(fd_), static_cast<const char*>(data), chunk, 0); });
}

std::ptrdiff_t TcpConnection::Receive(void* data, std::size_t size, bool wait) {
  const int chunk = static_cast<int>(std::min<std::size_t>(size, 1 << 30));
  return Outcome(fd_, kReadable, wait, [&] { return ::recv(Sock(fd_), static_cast<char*>(data), chunk, 0); });
}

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
  CloseHandle(fd_);
}

bool TcpListener::Open(std::string* error) {
  Close();
  const SOCKET s = NewSocket(SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) {
    if (error) *error = SocketErrorText(::WSAGetLastError());
    return false;
  }
  fd_ = ToHandle(s);
  return true;
}

bool TcpListener::Listen(std::uint32_t ip, std::uint16_t port, int backlog, std::string* error) {
  // Windows binds a port whose last connections wait in TIME_WAIT without being asked; its
  // SO_REUSEADDR would also let a second listener take a port in use.
  sockaddr_in sa = ToSockaddr({ip, port});
  if (::bind(Sock(fd_), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(Sock(fd_), backlog) != 0) {
    if (error) *error = SocketErrorText(::WSAGetLastError());
    Close();
    return false;
  }
  return true;
}

std::uint16_t TcpListener::LocalPort() const {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (fd_ == kNoSocket || ::getsockname(Sock(fd_), reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
  return ntohs(sa.sin_port);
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
    if (noDelay) {
      BOOL one = TRUE;
      ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    }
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
