// What the simulated device receives, kept in a folder for a look afterwards: each firmware image
// as it arrived over TFTP, each web image's file bytes, and the configuration memory after each
// write. Images go to disk as they arrive, under a temporary name that is renamed once the image is
// whole, so a reader never meets half a file. Each arrival is told in one line: an image when it
// is in place, the memory when the connection that wrote it closes.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sim/arrival.h"

namespace v5::sim {

class CommandServer;
class ConfigMemory;
struct HttpServerOptions;
struct TftpServerOptions;

enum class KeptKind { Firmware, WebImage, Memory };

// The name of the n-th (from 1) arrival of a kind: firmware-N.bin, web-image-N.bin; the memory has
// one file, config-memory.bin, rewritten after each write.
std::string KeptFileName(KeptKind kind, int n);

// How much the kept images may take: past either, the oldest kept image is removed. The memory's
// one small file does not count.
struct KeptLimits {
  std::size_t files = 100;
  std::uint64_t bytes = 1ull << 30;
};

class ArrivalKeeper {
 public:
  // A line for the user: what was kept or removed (error false), or what could not be written.
  using Say = std::function<void(const std::string& line, bool error)>;

  ArrivalKeeper(std::string folder, Say say, KeptLimits limits = {});

  // An image arriving (Firmware or WebImage), written to a temporary file as it comes and given
  // its number and name when finished. A failure is said, once, and the arrival is dropped.
  std::unique_ptr<Arrival> Open(KeptKind kind);

  // Keeps a whole arrival at once and returns the file's path. Throws CommandError naming the file
  // and the system's reason; nothing is numbered then.
  std::string Keep(KeptKind kind, const std::vector<std::uint8_t>& bytes);

  // Rewrites the memory's file after a write on command connection `connection`; its line is said
  // when that connection ends (EndOfConnection), once for all its writes.
  void KeepMemory(const std::vector<std::uint8_t>& memory, int connection);
  void EndOfConnection(int connection);

  // The folder's path for a file name in it.
  std::string PathOf(const std::string& name) const { return folder_ + name; }

 private:
  class File;
  // A temporary file for an image; throws CommandError.
  std::string NewTemporaryName();
  // Where the kind's next image goes, as things stand.
  std::string NextPath(KeptKind kind);
  // Puts a finished temporary file in place under the kind's next number, says so and removes the
  // oldest kept images past the limits. Throws CommandError.
  std::string Place(KeptKind kind, const std::string& temporary, std::uint64_t size);

  const std::string folder_;  // with a trailing separator
  const Say say_;
  const KeptLimits limits_;
  std::mutex mutex_;
  int firmware_ = 0, webImages_ = 0, temporaries_ = 0;
  struct Kept {
    std::string path;
    std::uint64_t size;
  };
  std::deque<Kept> kept_;  // oldest first
  std::uint64_t keptBytes_ = 0;
  std::set<int> memoryConnections_;  // connections that wrote the memory and have not ended
  std::uint64_t memorySize_ = 0;
};

// Sends what the servers take to the keeper: the images from the TFTP and HTTP servers made with
// these options (which then hold no image themselves), the memory after each write and the end of
// each command connection.
void KeepImages(ArrivalKeeper& keeper, TftpServerOptions& tftp, HttpServerOptions& http);
void KeepMemory(ArrivalKeeper& keeper, CommandServer& commands, ConfigMemory& memory);

}  // namespace v5::sim
