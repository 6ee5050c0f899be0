#include "sim/loopback.h"

#include <stdexcept>

namespace v5::sim {

std::uint32_t LoopbackAddress(const std::string& dotted, const std::string& who) {
  const auto ip = ParseDottedIPv4(dotted);
  if (!ip || (HostOrder(*ip) >> 24) != 127)
    throw std::invalid_argument(who + ": \"" + dotted + "\" is not a loopback address (127.x.y.z)");
  return *ip;
}

namespace {

[[noreturn]] void CannotUse(const std::string& who, std::uint16_t port, const std::string& why) {
  throw std::runtime_error(who + ": cannot use port " + std::to_string(port) + ": " + why);
}

}  // namespace

void BindLoopback(UdpSocket& socket, std::uint16_t port, const std::string& who, std::uint16_t& bound,
                  const std::string& address) {
  // The address is checked before any socket is opened; bound is read back from the socket, so
  // port 0 yields the port the system chose.
  const std::uint32_t ip = LoopbackAddress(address, who);
  std::string why;
  if (!socket.Open(&why)) throw std::runtime_error(who + ": socket: " + why);
  if (!socket.Bind(ip, port, &why)) CannotUse(who, port, why);
  bound = socket.LocalPort();
}

void ListenLoopback(TcpListener& listener, std::uint16_t port, const std::string& who, std::uint16_t& bound,
                    const std::string& address, int backlog) {
  const std::uint32_t ip = LoopbackAddress(address, who);
  std::string why;
  if (!listener.Open(&why)) throw std::runtime_error(who + ": socket: " + why);
  if (!listener.Listen(ip, port, backlog, &why)) CannotUse(who, port, why);
  bound = listener.LocalPort();
}

}  // namespace v5::sim
