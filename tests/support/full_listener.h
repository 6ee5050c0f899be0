#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/net.h"

namespace v5::test {

// A listener on loopback that never accepts and whose queue is full: a connection attempt to its port
// neither succeeds nor fails until the caller's time limit.
class FullListener {
 public:
  FullListener();
  ~FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  std::uint16_t Port() const { return port_; }

 private:
  TcpListener listener_;
  std::uint16_t port_ = 0;
  std::vector<std::unique_ptr<TcpClient>> queued_;
};

}  // namespace v5::test
