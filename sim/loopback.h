// Sockets of the simulator's servers, all on a loopback address (127.0.0.1 unless another of
// 127.0.0.0/8 is chosen, so that several simulated devices can share one port number).
#pragma once

#include <cstdint>
#include <string>

namespace v5::sim {

inline constexpr const char* kLoopback = "127.0.0.1";

// The dotted address as four bytes in network order; throws std::invalid_argument naming `who`
// for anything that is not a dotted address in 127.0.0.0/8: the simulator never listens elsewhere.
std::uint32_t LoopbackAddress(const std::string& dotted, const std::string& who);

// A socket of `type` (SOCK_STREAM or SOCK_DGRAM) bound to `address`:`port`, 0 picking a free port,
// and listening when it is a stream socket. `bound` receives the port. Throws std::runtime_error
// naming `who` when it cannot.
int BindLoopback(int type, std::uint16_t port, const std::string& who, std::uint16_t& bound,
                 const std::string& address = kLoopback);

}  // namespace v5::sim
