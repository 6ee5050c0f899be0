/*
 * Fills the backlog of a loopback listener that never accepts with up to eight open connections,
 * stopping at the first connect that fails.
 */
#include "support/full_listener.h"

#include "sim/loopback.h"

namespace v5::test {

FullListener::FullListener() {
  sim::ListenLoopback(listener_, 0, "full listener", port_, sim::kLoopback, 0);
  for (int i = 0; i < 8; ++i) {
    auto c = std::make_unique<TcpClient>();
    if (!c->Connect("127.0.0.1", port_, 100, nullptr)) break;
    queued_.push_back(std::move(c));
  }
}

FullListener::~FullListener() = default;

}  // namespace v5::test
