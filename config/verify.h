// Checking what landed: the device's configuration memory against a configuration file, over the
// bytes that an upload with the same options writes.
#pragma once

#include <cstdint>
#include <vector>

#include "config/upload.h"

namespace v5 {
struct Session;

// Addresses [first, last], both included.
struct DifferingRange {
  int first = 0, last = 0;
  bool operator==(const DifferingRange&) const = default;
};

// Where `device` differs from `file` among the bytes that PlanImageRanges(model, file, choice)
// writes, neighbouring addresses joined into one range; ascending.
std::vector<DifferingRange> DifferingRanges(ConfigModel model, const std::uint8_t* file,
                                            const std::uint8_t* device, const UploadChoice& choice);

// Reads the device's configuration memory with the backup's read series (into memory only) and
// compares it with the file in cfname under the options of the window (uleth, ulad, chds), logging
// "differs: FIRST-LAST" per range and then "Verify Conf -> OK" or "Verify Conf -> CHYBA". A link
// that cannot be opened, or a read answered with fewer bytes than asked for, logs
// "Chyba komunikace" and fails the verify. True when the device holds the file's bytes.
bool VerifyConfiguration(Session& s);

}  // namespace v5
