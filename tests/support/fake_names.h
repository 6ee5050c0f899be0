// A stand-in for the system's name lookup, so that no test's lookup leaves the machine or waits for
// a name server: it answers the names it was given, refuses the rest, and records what it was asked.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net.h"

namespace v5::test {

class FakeNames {
 public:
  // The reason a name it does not know is refused with, as the system words it.
  static constexpr const char* kUnknown = "Name or service not known";

  // `names` maps host names to addresses in host byte order; "localhost" is 127.0.0.1 unless given.
  explicit FakeNames(std::map<std::string, std::uint32_t> names = {});

  // The names asked for so far, in order.
  std::vector<std::string> Asked() const;

 private:
  struct State {
    mutable std::mutex mutex;
    std::map<std::string, std::uint32_t> names;
    std::vector<std::string> asked;
  };
  std::shared_ptr<State> state_;  // shared with lookups that may outlive this object
  ScopedNameLookup scope_;
};

// A latch: one thread opens it, others wait for that. Held through a shared_ptr by a stand-in lookup,
// which may run on after the test that made it has stopped waiting for it.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  // True once open; false when `limit` passed first.
  bool Wait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return opened_.wait_for(lock, limit, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace v5::test
