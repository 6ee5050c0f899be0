// Saving the device's configuration memory beside the chosen configuration file.
#pragma once

#include <cstdint>
#include <vector>

namespace v5 {
struct Session;

// One memory read of a backup series: `count` bytes from `address`.
struct MemoryReadStep {
  int address = 0;
  int count = 0;
  bool operator==(const MemoryReadStep&) const = default;
};

// The reads that cover image bytes 56 .. size - 2: full reads of 100, then the remainder.
std::vector<MemoryReadStep> BackupReadSeries(std::size_t imageSize);

// Reads the device's configuration memory into the backup file beside the chosen configuration
// file (its name + "$$$"). True when the backup file was written; a link that cannot be opened, or
// a reply with fewer bytes than asked for, closes the link, logs "Chyba komunikace" and writes
// nothing. The file gets the permission bits of the configuration file (0600 without one).
bool BackupConfiguration(Session& s);

}  // namespace v5
