// The record's hash of a firmware package of 64 MiB: processor time of the SHA-256 over the bytes
// the upload holds (Sha256Stream), of the package read with and without that hash, and of the
// file read again for it (DigestOfFile, what a run that did not read the file does). Median and best
// of the runs, this thread's processor time (user and system). No network.
//   build/bench/bench_hash_bench [runs]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bench_tools.h"
#include "firmware/package.h"
#include "platform/secrets.h"

namespace {

using namespace v5;

double ThreadCpuMs() {
  rusage u{};
  ::getrusage(RUSAGE_THREAD, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  const int reps = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  char tmpl[] = "/tmp/vandu5-hash-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 2;
  const std::string work = tmpl, file = work + "/plant_FW100.bin";
  int status = 0;
  try {
    // A package as large as a firmware file may be.
    Bytes image(kFirmwareFileLimit - 300);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    const Bytes package = BuildFirmwarePackage("1.00", 45000.5, image);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(package.data()), static_cast<std::streamsize>(package.size()));
    image = {};

    struct Step {
      const char* name;
      std::function<bool()> run;
      std::vector<double> cpu;
    };
    std::vector<Step> steps;
    steps.push_back({"SHA-256 of the bytes held", [&] { return DigestOf(package).has_value(); }, {}});
    steps.push_back({"package read, no hash", [&] { return !ReadFirmwarePackage(file).empty(); }, {}});
    steps.push_back({"package read, hashed",
                     [&] {
                       // As the upload does: the file held whole is hashed, then unpacked.
                       Bytes held = ReadFirmwareFile(file);
                       const bool hashed = DigestOf(held).has_value();
                       return !UnpackFirmwarePackage(std::move(held)).empty() && hashed;
                     },
                     {}});
    steps.push_back({"file read again for it", [&] { return DigestOfFile(file).has_value(); }, {}});
    for (int rep = 0; rep < reps; ++rep)
      for (Step& s : steps) {
        const double before = ThreadCpuMs();
        if (!s.run()) throw std::runtime_error(std::string(s.name) + " failed");
        s.cpu.push_back(ThreadCpuMs() - before);
      }
    std::printf("firmware package of %.1f MiB, processor time of %d runs\n\n", package.size() / 1048576.0,
                reps);
    std::printf("%-28s %12s %10s\n", "", "median ms", "best ms");
    for (const Step& s : steps)
      std::printf("%-28s %12.1f %10.1f\n", s.name, bench::Median(s.cpu),
                  *std::min_element(s.cpu.begin(), s.cpu.end()));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return status;
}
