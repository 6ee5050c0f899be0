// The thread of one of the simulator's servers and what stops it: a flag, and a wake signal that
// the thread waits on beside its sockets, so that a stop ends a wait at once.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "platform/net.h"

namespace v5::sim {

class ServerThread {
 public:
  ServerThread() = default;
  // Stops the thread (see Stop).
  ~ServerThread();
  ServerThread(const ServerThread&) = delete;
  ServerThread& operator=(const ServerThread&) = delete;

  // Opens the wake signal and runs `body` on the thread; called once. Throws std::runtime_error
  // "WHO: wake signal: REASON", with the system's reason, when the signal cannot be had.
  void Start(const std::string& who, std::function<void()> body);
  // Sets the stop flag, wakes the thread and waits for it to end. A server calls it first in its
  // destructor, while everything the thread uses is still whole; later calls do nothing.
  void Stop();
  // Whether a stop has been asked for: the thread leaves its loop when it sees it.
  bool Stopping() const { return stop_; }
  // Readable from the stop on: every wait of the thread includes it.
  SocketHandle WakeHandle() const { return wake_.Handle(); }
  // Waits `ms` milliseconds, less when a stop comes first; false when it did.
  bool Sleep(int ms) const;

 private:
  WakeSignal wake_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace v5::sim
