// Where the simulated device puts what it takes, as the bytes come: an image is never held whole
// on the way to a kept file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace v5::sim {

// The largest image the simulated device takes: a firmware image or a web image's file, as the
// programs' own limit for the files they send. A larger one is refused before more of it is read.
inline constexpr std::uint64_t kImageLimit = 64ull << 20;

// One arrival on its way: Add for each piece in order, Finish once it is whole (before the sender
// is told of its success). Going without Finish drops what arrived. Neither throws: a failure is
// told by the arrival's owner, and the device goes on as a device would.
class Arrival {
 public:
  virtual ~Arrival() = default;
  virtual void Add(const std::uint8_t* data, std::size_t size) = 0;
  virtual void Finish() = 0;
};

// Opens an arrival when a transfer starts.
using ArrivalOpener = std::function<std::unique_ptr<Arrival>()>;

}  // namespace v5::sim
