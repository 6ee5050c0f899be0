// A simulated first-model device for vandu5-cli's logins, shared by the portable and the POSIX tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/probe_responder.h"
#include "support/temp_dir.h"

namespace v5::test {

inline std::uint16_t ClosedUdpPort() {
  sim::ProbeResponder gone;
  return gone.Port();
}

// A simulated first-model device that accepts tech/tajne, and a configuration file for the backup.
struct SimulatedDevice {
  SimulatedDevice() { device.SetCredentials("tech", "tajne"); }
  std::string Ports(bool probeAnswers = true) const {
    return "cmd=" + std::to_string(device.Port()) +
           ",probe=" + std::to_string(probeAnswers ? probe.Port() : ClosedUdpPort());
  }
  std::vector<std::string> LoginPasswords() const {
    std::vector<std::string> out;
    for (const auto& r : device.Requests())
      if (r.group == 'I' && r.command == 'A')
        out.emplace_back(reinterpret_cast<const char*>(r.data.data() + 9));
    return out;
  }

  TempDir dir;
  sim::CommandServer device;
  sim::ConfigMemory memory{device, 4096};
  sim::ProbeResponder probe;
  const std::string conf = dir.Write("plant.vnd", std::string(4096, '\0'));
};

}  // namespace v5::test
