// A whole simulated device on one loopback address: probe answer, command port with configuration
// memory and login, TFTP write server, web server with its image upload page. Several of them on 127.0.0.2,
// 127.0.0.3, ... share one set of port numbers, as real devices on their own addresses do.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/command_server.h"
#include "sim/config_memory.h"
#include "sim/http_server.h"
#include "sim/probe_responder.h"
#include "sim/tftp_server.h"

namespace v5::sim {

struct DevicePorts {
  std::uint16_t command = 0, probe = 0, tftp = 0, http = 0;  // 0: a free port
};

struct DeviceSetup {
  std::size_t memorySize = 4096;
  std::string user, password;  // the login, the TFTP write request and the web server accept these
};

class SimulatedDevice {
 public:
  // Throws std::runtime_error when a port is taken on that address.
  SimulatedDevice(const std::string& address, const DevicePorts& ports, const DeviceSetup& setup);
  SimulatedDevice(const SimulatedDevice&) = delete;
  SimulatedDevice& operator=(const SimulatedDevice&) = delete;

  DevicePorts Ports() const { return {commands.Port(), probe.Port(), tftp.Port(), http.Port()}; }

  const std::string address;
  CommandServer commands;
  ConfigMemory memory;  // goes before the server, taking its commands off it
  ProbeResponder probe;
  TftpServer tftp;
  HttpServer http;
};

// One device on each address with the setup of the same index, all on the same ports: the first
// device picks free ones, and when one of them is taken on another address the whole set is started
// again on new ports.
std::vector<std::unique_ptr<SimulatedDevice>> StartDevices(const std::vector<std::string>& addresses,
                                                           const std::vector<DeviceSetup>& setups);

}  // namespace v5::sim
