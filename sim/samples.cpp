#include "sim/samples.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "config/image.h"
#include "firmware/package.h"
#include "platform/datetime.h"
#include "base/errors.h"
#include "base/outside_text.h"

namespace v5::sim {
namespace {

// The same bytes on every machine.
Bytes Filler(std::size_t size, std::uint32_t seed) {
  std::mt19937 random(seed);
  Bytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

}  // namespace

std::vector<SampleFile> SampleFiles(double dayCount) {
  // A configuration of the first model: format version 7, the model's signature, the rest zero.
  Bytes config(cfgmap::kFirstModelSize, 0);
  config[0] = 7;
  std::memcpy(config.data() + 1, cfgmap::kFirstSignature, std::strlen(cfgmap::kFirstSignature));
  Bytes web = {'M', 'P', 'F', 'S'};
  const Bytes pages = Filler(16384, 2);
  web.insert(web.end(), pages.begin(), pages.end());
  return {{"sample.bin", BuildFirmwarePackage("1.0.00", dayCount, Filler(65536, 1))},
          {"sample.vnd", config},
          {"sample_web.bin", web}};
}

std::vector<std::string> WriteSamples(const std::string& folder) {
  std::string base = folder;
  if (!base.empty() && base.back() != '/' && base.back() != '\\') base += '/';
  const std::vector<SampleFile> samples = SampleFiles(NowDayCount());
  // All three or none: a name that is taken is told before anything is written.
  for (const SampleFile& sample : samples)
    if (LinkStatusOf(base + sample.name).kind != FileKind::Missing)
      throw CommandError(OutsideName(base + sample.name) + " exists: not replaced");
  std::vector<std::string> paths;
  for (const SampleFile& sample : samples) {
    const std::string path = base + sample.name;
    if (const auto failure = CreateNewFile(path, sample.bytes)) {
      // Taken meanwhile, or not writable: what this call wrote goes again.
      for (const std::string& written : paths) {
        std::error_code ignored;
        std::filesystem::remove(FsPath(written), ignored);
      }
      if (failure->error == EEXIST) throw CommandError(OutsideName(path) + " exists: not replaced");
      throw FileError("Cannot create file " + OutsideName(path) + ": " + std::strerror(failure->error),
                      failure->error);
    }
    paths.push_back(path);
  }
  return paths;
}

}  // namespace v5::sim
