// What the simulated device receives, kept in a folder for a look afterwards: each firmware image
// as it arrived over TFTP, each web image's file bytes, and the configuration memory after each
// write. Every file is written in one step, so a reader never meets half a file.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace v5::sim {

enum class KeptKind { Firmware, WebImage, Memory };

// The name of the n-th (from 1) arrival of a kind: firmware-N.bin, web-image-N.bin; the memory has
// one file, config-memory.bin, rewritten after each write.
std::string KeptFileName(KeptKind kind, int n);

class ArrivalKeeper {
 public:
  explicit ArrivalKeeper(std::string folder);

  // Writes the arrival into the folder and returns the file's path. Throws CommandError naming the
  // file and the system's reason; the number of a kind is used up either way.
  std::string Keep(KeptKind kind, const std::vector<std::uint8_t>& bytes);

 private:
  const std::string folder_;  // with a trailing separator
  std::mutex mutex_;
  int firmware_ = 0, webImages_ = 0;
};

}  // namespace v5::sim
