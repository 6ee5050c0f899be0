// tftpd-hpa's in.tftpd, a program of POSIX systems, started and stopped as a peer.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/process.h"
#include "sim/tftp_server.h"

namespace v5::sim {
// ---------------------------------------------------------------- in.tftpd

namespace {

// True when some UDP socket listens on 127.0.0.1:port, by the kernel's table.
bool ListensOnLoopback(std::uint16_t port) {
  char wanted[32];
  std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
  std::ifstream table("/proc/net/udp");
  std::string line;
  while (std::getline(table, line))
    if (line.find(wanted) != std::string::npos) return true;
  return false;
}

std::uint16_t FreeLoopbackPort() {
  UdpSocket probe;
  if (!probe.Open(nullptr, NetworkOrder(0x7F000001), 0)) return 0;
  return probe.LocalPort();
}

}  // namespace

bool TftpdProcess::Installed() {
  return ::access(kProgram, X_OK) == 0;
}

TftpdProcess::TftpdProcess(const std::string& folder) {
  // It switches to an unprivileged user, which must be able to create files here.
  ::chmod(folder.c_str(), 0777);
  port_ = FreeLoopbackPort();
  const std::string address = "127.0.0.1:" + std::to_string(port_);
  std::string error;
  const pid_t pid = SpawnQuiet(kProgram, {"-L", "-c", "-s", "-a", address, folder}, &error);
  if (pid < 0) throw std::runtime_error("cannot start in.tftpd: " + error);
  pid_ = pid;

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!ListensOnLoopback(port_)) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("in.tftpd ended at start (is an address other than loopback configured?)");
    }
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      throw std::runtime_error("in.tftpd does not listen on " + address);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TftpdProcess::~TftpdProcess() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

}  // namespace v5::sim
