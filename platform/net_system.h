// The few socket calls that differ between systems, under the portable network code of net.cpp.
// Each makes one system call (or the loop that stands for a blocking one) and decides nothing: the
// waits, the retries, the time limits and the texts are net.cpp's. Included by net*.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/net.h"

namespace v5::netsys {

// What a failed call's error asks for.
enum class Retry {
  No,         // a real failure
  Now,        // interrupted: call again at once
  AfterWait,  // would block: wait until the socket is ready, then call again
};
Retry RetryKind(int error);

// True for the errors that may be the pending report of an earlier datagram (port or host
// unreachable) surfacing at a send.
bool ReportsEarlierDatagram(int error);

// One look at `items` for at most `timeoutMs` (-1: no limit), without the wait hook. The number of
// ready items (each item's `ready` set, 0 when not ready), 0 on time-out, -1 on error.
int PollSockets(WaitItem* items, std::size_t count, int timeoutMs);

enum class SocketKind {
  Datagram,    // UDP
  Connecting,  // a TCP client: never blocks
  Listening,   // a TCP listener
};
// A new IPv4 socket, not inherited by started programs; kNoSocket on failure (LastSocketError()).
SocketHandle OpenSocket(SocketKind kind);
// Closes the socket (or wake-up) when open and marks it closed.
void CloseSocket(SocketHandle& socket);

// 0, or -1 on failure (LastSocketError()).
int BindSocket(SocketHandle socket, const Endpoint& at);
// Binds a listener (its address usable again at once) and listens; 0, or -1 on failure.
int ListenOn(SocketHandle socket, const Endpoint& at, int backlog);
// The address the socket is bound to; false when the system cannot tell.
bool LocalAddress(SocketHandle socket, Endpoint& at);

enum class ConnectStart { Connected, Pending, Failed };
ConnectStart StartConnect(SocketHandle socket, const Endpoint& to);
// The error a pending connect ended with (0: connected), once a wait found `ready` on it.
int ConnectError(SocketHandle socket, int ready);
// Small writes go at once (no Nagle).
void SetNoDelay(SocketHandle socket);

// Sends or receives on a stream what the system takes or has at once: the count (0 from a receive:
// the peer closed), or -1 (LastSocketError()). `wait` false never blocks; true blocks as a
// blocking socket does. Sending to a closed peer is an error, never a signal.
std::ptrdiff_t SendStream(SocketHandle socket, const void* data, std::size_t size, bool wait);
std::ptrdiff_t ReceiveStream(SocketHandle socket, void* data, std::size_t size, bool wait);

// Sends `head` and `body` as one datagram, waiting for room as a blocking socket does; 0, or -1.
int SendDatagram(SocketHandle socket, const Endpoint& to, const std::uint8_t* head, std::size_t headSize,
                 const std::uint8_t* body, std::size_t bodySize);

}  // namespace v5::netsys
