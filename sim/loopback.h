// Sockets of the simulator's servers, all on 127.0.0.1.
#pragma once

#include <cstdint>
#include <string>

namespace v5::sim {

// A socket of `type` (SOCK_STREAM or SOCK_DGRAM) bound to 127.0.0.1:`port`, 0 picking a free port,
// and listening when it is a stream socket. `bound` receives the port. Throws std::runtime_error
// naming `who` when it cannot.
int BindLoopback(int type, std::uint16_t port, const std::string& who, std::uint16_t& bound);

}  // namespace v5::sim
