/*
 * Assembles a simulated device from its command, memory, probe, TFTP and HTTP servers on one
 * address, and starts sets of devices that share port numbers. A runtime_error while starting a
 * set causes a restart of the whole set on new ports rather than a failure.
 */
#include "sim/device.h"

#include <stdexcept>

namespace v5::sim {
namespace {

TftpServerOptions TftpSetup(const std::string& address, std::uint16_t port, const DeviceSetup& setup) {
  TftpServerOptions o;
  o.address = address;
  o.port = port;
  o.user = setup.user;
  o.password = setup.password;
  o.recordHeadersOnly = true;
  return o;
}

HttpServerOptions HttpSetup(const std::string& address, std::uint16_t port, const DeviceSetup& setup) {
  HttpServerOptions o;
  o.address = address;
  o.port = port;
  o.user = setup.user;
  o.password = setup.password;
  return o;
}

}  // namespace

SimulatedDevice::SimulatedDevice(const std::string& a, const DevicePorts& ports, const DeviceSetup& setup)
    : address(a),
      commands(ports.command, a),
      memory(commands, setup.memorySize),
      probe(ports.probe, a),
      tftp(TftpSetup(a, ports.tftp, setup)),
      http(HttpSetup(a, ports.http, setup)) {
  commands.SetCredentials(setup.user, setup.password);
  const std::string answer = "Vandu5.1 " + a;
  probe.SetAnswer(std::vector<std::uint8_t>(answer.begin(), answer.end()));
}

std::vector<std::unique_ptr<SimulatedDevice>> StartDevices(const std::vector<std::string>& addresses,
                                                           const std::vector<DeviceSetup>& setups) {
  if (setups.size() != addresses.size()) throw std::invalid_argument("StartDevices: one setup per address");
  constexpr int kAttempts = 20;
  // There are at most 20 tries. Each try starts from zero ports, so the first device picks free
  // ones. A failed try destroys the devices it had started before the next try begins, and the
  // last try's error is rethrown.
  for (int attempt = 1;; ++attempt) {
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    try {
      DevicePorts ports;
      for (std::size_t i = 0; i < addresses.size(); ++i) {
        devices.push_back(std::make_unique<SimulatedDevice>(addresses[i], ports, setups[i]));
        // Every device after the first takes the first device's ports.
        ports = devices.front()->Ports();
      }
      return devices;
    } catch (const std::runtime_error&) {
      if (attempt == kAttempts) throw;
    }
  }
}

}  // namespace v5::sim
