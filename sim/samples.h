// Sample files for trying the tool against the simulator without a device: a firmware package
// that it takes over TFTP, a configuration file for its first memory model and a web image.
#pragma once

#include <string>
#include <vector>

#include "platform/files.h"

namespace v5::sim {

struct SampleFile {
  std::string name;  // sample.bin, sample.vnd, sample_web.bin
  Bytes bytes;
};

// The samples; the package is dated `dayCount` (its creation moment).
std::vector<SampleFile> SampleFiles(double dayCount);

// Writes the samples, dated now, into the existing `folder` and returns their paths. Replaces
// nothing: when a file of one of the names exists there, or a file cannot be written, throws
// CommandError naming it; the samples written before stay, none written after.
std::vector<std::string> WriteSamples(const std::string& folder);

}  // namespace v5::sim
