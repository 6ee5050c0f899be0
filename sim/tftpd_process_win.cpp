// tftpd-hpa's in.tftpd is a program of POSIX systems: on Windows it is never there, and the tests
// and benchmarks that want it skip themselves.
#include <stdexcept>

#include "sim/tftp_server.h"

namespace v5::sim {

bool TftpdProcess::Installed() {
  return false;
}

TftpdProcess::TftpdProcess(const std::string&) {
  throw std::runtime_error("in.tftpd is a program of POSIX systems");
}

TftpdProcess::~TftpdProcess() = default;

}  // namespace v5::sim
