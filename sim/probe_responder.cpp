#include "sim/probe_responder.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>

#include "sim/loopback.h"

namespace v5::sim {

ProbeResponder::ProbeResponder(std::uint16_t port, const std::string& address) {
  const std::string text = "Vandu5.1 simulator";
  answer_.assign(text.begin(), text.end());
  fd_ = BindLoopback(SOCK_DGRAM, port, "probe responder", port_, address);
  if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd_);
    throw std::runtime_error("probe responder: pipe failed");
  }
  thread_ = std::thread([this] { Run(); });
}

ProbeResponder::~ProbeResponder() {
  stop_ = true;
  char b = 0;
  [[maybe_unused]] auto n = ::write(wakeFds_[1], &b, 1);
  thread_.join();
  ::close(fd_);
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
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
  while (!stop_) {
    pollfd fds[2] = {{wakeFds_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (stop_) break;
    if (!(fds[1].revents & POLLIN)) continue;
    std::uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd_, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) continue;
    const bool probe = n == 1 && buf[0] == 'D';
    std::vector<std::uint8_t> reply;
    bool send = false;
    Mode mode;
    {
      std::lock_guard lock(mutex_);
      mode = mode_;
      received_.emplace_back(buf, buf + n);
      if (probe) probePorts_.push_back(ntohs(from.sin_port));
      send = probe && mode_ != Mode::Silent;
      if (mode_ == Mode::Answer || mode_ == Mode::Stranger) reply = answer_;
      changed_.notify_all();
    }
    if (send && mode == Mode::Stranger) {
      const int stranger = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      sockaddr_in other{};
      other.sin_family = AF_INET;
      other.sin_addr.s_addr = htonl(0x7F000002);
      if (stranger >= 0 && ::bind(stranger, reinterpret_cast<sockaddr*>(&other), sizeof other) == 0)
        ::sendto(stranger, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
      if (stranger >= 0) ::close(stranger);
    } else if (send) {
      ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
}

}  // namespace v5::sim
