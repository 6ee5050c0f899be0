#include "sim/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace v5::sim {

std::uint32_t LoopbackAddress(const std::string& dotted, const std::string& who) {
  in_addr a{};
  if (::inet_pton(AF_INET, dotted.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127)
    throw std::invalid_argument(who + ": \"" + dotted + "\" is not a loopback address (127.x.y.z)");
  return a.s_addr;
}

int BindLoopback(int type, std::uint16_t port, const std::string& who, std::uint16_t& bound,
                 const std::string& address) {
  const std::uint32_t ip = LoopbackAddress(address, who);
  int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error(who + ": socket: " + std::strerror(errno));
  int one = 1;
  if (type == SOCK_STREAM) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = ip;
  sa.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      (type == SOCK_STREAM && ::listen(fd, 8) != 0)) {
    const std::string why = std::strerror(errno);
    ::close(fd);
    throw std::runtime_error(who + ": cannot use port " + std::to_string(port) + ": " + why);
  }
  socklen_t len = sizeof sa;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  bound = ntohs(sa.sin_port);
  return fd;
}

}  // namespace v5::sim
