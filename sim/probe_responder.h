// The simulated device's presence probe answer on UDP, served by a thread of its own on loopback.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net.h"
#include "sim/server_thread.h"

namespace v5::sim {

class ProbeResponder {
 public:
  enum class Mode {
    Answer,    // answers every "D" with the configured answer
    Silent,    // receives and records, never answers
    Empty,     // answers with an empty datagram
    Stranger,  // stays silent, while another address (127.0.0.2) sends the answer in its place
  };

  // Listens on `address`:`port` (an address of 127.0.0.0/8); 0 picks a free port. Throws
  // std::runtime_error when it cannot.
  explicit ProbeResponder(std::uint16_t port = 0, const std::string& address = "127.0.0.1");
  ~ProbeResponder();
  ProbeResponder(const ProbeResponder&) = delete;
  ProbeResponder& operator=(const ProbeResponder&) = delete;

  std::uint16_t Port() const { return port_; }

  void SetMode(Mode mode);
  void SetAnswer(std::vector<std::uint8_t> answer);

  // Every datagram received, and the source port of each probe ("D") among them.
  std::vector<std::vector<std::uint8_t>> Received() const;
  std::vector<std::uint16_t> ProbeSourcePorts() const;
  // Waits until at least `n` probes have arrived; false when `timeoutMs` passes first.
  bool WaitForProbes(std::size_t n, int timeoutMs) const;

 private:
  void Run();

  UdpSocket socket_;
  std::uint16_t port_ = 0;
  ServerThread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Mode mode_ = Mode::Answer;
  std::vector<std::uint8_t> answer_;
  std::vector<std::vector<std::uint8_t>> received_;
  std::vector<std::uint16_t> probePorts_;
};

}  // namespace v5::sim
