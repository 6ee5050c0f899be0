/*
 * Answers UDP presence probes on a loopback port from a thread of its own. Only a datagram of the
 * single byte 'D' counts as a probe, but every datagram is recorded under the mutex. Callers read
 * these records, or wait on the condition variable until enough probes have arrived, while Run
 * notifies it after each datagram.
 */
#include "sim/probe_responder.h"

#include <chrono>
#include <string>

#include "sim/loopback.h"

namespace v5::sim {

// The default answer is in place before the thread starts, so the first probe already finds it.
ProbeResponder::ProbeResponder(std::uint16_t port, const std::string& address) {
  const std::string text = "Vandu5.1 simulator";
  answer_.assign(text.begin(), text.end());
  BindLoopback(socket_, port, "probe responder", port_, address);
  thread_.Start("probe responder", [this] { Run(); });
}

ProbeResponder::~ProbeResponder() {
  thread_.Stop();
}

void ProbeResponder::SetMode(Mode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

void ProbeResponder::SetAnswer(std::vector<std::uint8_t> answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

std::vector<std::vector<std::uint8_t>> ProbeResponder::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::uint16_t> ProbeResponder::ProbeSourcePorts() const {
  std::lock_guard lock(mutex_);
  return probePorts_;
}

bool ProbeResponder::WaitForProbes(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return probePorts_.size() >= n; });
}

void ProbeResponder::Run() {
  while (!thread_.Stopping()) {
    // The wake signal sits beside the socket so that Stop ends this endless wait at once; a failed
    // wait ends the thread.
    WaitItem items[2] = {{thread_.WakeHandle()}, {socket_.Handle()}};
    if (WaitAny(items, 2, -1) < 0) break;
    if (thread_.Stopping()) break;
    if (!(items[1].ready & kReadable)) continue;
    std::uint8_t buf[2048];
    std::size_t n = 0;
    Endpoint from;
    if (socket_.Receive(buf, sizeof buf, n, from, 0) != UdpSocket::Result::Datagram) continue;
    const bool probe = n == 1 && buf[0] == 'D';
    std::vector<std::uint8_t> reply;
    bool send = false;
    Mode mode;
    {
      // Mode and answer are copied under the lock and sent after it is released, so a send never
      // holds up SetMode or the readers.
      std::lock_guard lock(mutex_);
      mode = mode_;
      received_.emplace_back(buf, buf + n);
      if (probe) probePorts_.push_back(from.port);
      send = probe && mode_ != Mode::Silent;
      // In Empty mode the reply stays an empty vector, so a probe gets a zero-length datagram.
      if (mode_ == Mode::Answer || mode_ == Mode::Stranger) reply = answer_;
      changed_.notify_all();
    }
    if (send && mode == Mode::Stranger) {
      // A fresh socket on the second loopback address sends the reply, so only the host differs
      // from the probed one; if it cannot be opened, nothing is sent.
      UdpSocket stranger;
      if (stranger.Open(nullptr, NetworkOrder(0x7F000002), 0)) stranger.SendTo(from, reply);
    } else if (send) {
      socket_.SendTo(from, reply);
    }
  }
}

}  // namespace v5::sim
