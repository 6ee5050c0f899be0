/*
 * Parses an optional --wait and one address range, then sends the presence probe to each address
 * on the probe port from --ports and prints one line per device that answered. A send error is
 * reported on standard error against its address, and Ctrl-C stops the sending.
 */
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "base/outside_text.h"
#include "cli/cli.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "device/discover.h"

namespace v5::cli {

namespace {

constexpr double kMaxWaitSeconds = 3600;

}  // namespace

// The presence probe to every address of a range; one line per answering device.
int DiscoverCommand(App& app, std::vector<std::string>& args) {
  double wait = 3;
  if (auto v = TakeOption(args, "--wait")) {
    char* end = nullptr;
    wait = std::strtod(v->c_str(), &end);
    // Refuses empty text, anything after the number, NaN (which fails both comparisons) and values
    // outside 0 to 3600. For example, "2.5" passes and becomes 2500 ms below.
    if (v->empty() || *end || !(wait >= 0 && wait <= kMaxWaitSeconds))
      throw UsageError{"--wait: expected seconds from 0 to 3600, got \"" + OutsideText(*v) + "\""};
  }
  const std::string range = OnePositional(args, "address range (A.B.C.D/N or FIRST-LAST)");
  std::vector<std::uint32_t> addresses;
  try {
    addresses = ParseScanRange(range);
  } catch (const std::invalid_argument& e) {
    throw UsageError{std::string("discover: ") + e.what()};
  }
  DiscoverSettings settings;
  settings.port = app.options.ports.probe;
  settings.waitMs = static_cast<int>(wait * 1000);
  settings.onSendError = [](std::uint32_t address, const std::string& error) {
    std::fprintf(stderr, "%s: %s\n", DottedAddress(address).c_str(), error.c_str());
    std::fflush(stderr);
  };
  settings.stopSending = StopRequested;
  const std::vector<DiscoverAnswer> answers = DiscoverDevices(addresses, settings);
  for (const DiscoverAnswer& a : answers) std::printf("%s\n", DiscoverLine(a.address, a.answer).c_str());
  std::fflush(stdout);
  // The exit status is 1 when no device answered at all.
  return answers.empty() ? 1 : 0;
}

}  // namespace v5::cli
