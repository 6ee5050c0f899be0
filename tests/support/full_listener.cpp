#include "support/full_listener.h"

#include <sys/socket.h>
#include <unistd.h>

#include "sim/loopback.h"

namespace v5::test {

FullListener::FullListener() {
  fd_ = sim::BindLoopback(SOCK_STREAM, 0, "full listener", port_);
  ::listen(fd_, 0);
  for (int i = 0; i < 8; ++i) {
    auto c = std::make_unique<TcpClient>();
    if (!c->Connect("127.0.0.1", port_, 100, nullptr)) break;
    queued_.push_back(std::move(c));
  }
}

FullListener::~FullListener() {
  ::close(fd_);
}

}  // namespace v5::test
