// Sockets of the simulator's servers, all on a loopback address (127.0.0.1 unless another of
// 127.0.0.0/8 is chosen, so that several simulated devices can share one port number).
#pragma once

#include <cstdint>
#include <string>

#include "platform/net.h"

namespace v5::sim {

inline constexpr const char* kLoopback = "127.0.0.1";

// The dotted address as four bytes in network order; throws std::invalid_argument naming `who`
// for anything that is not a dotted address in 127.0.0.0/8: the simulator never listens elsewhere.
std::uint32_t LoopbackAddress(const std::string& dotted, const std::string& who);

// Opens `socket` bound to `address`:`port`, 0 picking a free port; `bound` receives the port.
// Throws std::runtime_error naming `who` when it cannot.
void BindLoopback(UdpSocket& socket, std::uint16_t port, const std::string& who, std::uint16_t& bound,
                  const std::string& address = kLoopback);
// The same for a TCP listener, listening with room for `backlog` waiting connections.
void ListenLoopback(TcpListener& listener, std::uint16_t port, const std::string& who, std::uint16_t& bound,
                    const std::string& address = kLoopback, int backlog = 8);

}  // namespace v5::sim
