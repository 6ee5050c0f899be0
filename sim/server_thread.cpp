/*
 * Runs a server body on a thread and stops it with an atomic flag plus a wake signal, so Stop ends
 * any wait that includes WakeHandle.
 */
#include "sim/server_thread.h"

#include <stdexcept>
#include <utility>

namespace v5::sim {

ServerThread::~ServerThread() {
  Stop();
}

void ServerThread::Start(const std::string& who, std::function<void()> body) {
  std::string why;
  if (!wake_.Open(&why)) throw std::runtime_error(who + ": wake signal: " + why);
  thread_ = std::thread(std::move(body));
}

void ServerThread::Stop() {
  // A thread never started, or already joined, makes this return at once.
  if (!thread_.joinable()) return;
  stop_ = true;
  wake_.Set();
  thread_.join();
}

bool ServerThread::Sleep(int ms) const {
  WaitItem wake{wake_.Handle()};
  WaitAny(&wake, 1, ms);
  return !stop_;
}

}  // namespace v5::sim
