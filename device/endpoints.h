#pragma once

#include <cstdint>

namespace v5 {

// The device's ports. The window always uses these defaults; tests, the simulator and the
// command-line program may replace them.
struct DeviceEndpoints {
  std::uint16_t tftp = 69;
  std::uint16_t http = 80;
  std::uint16_t command = 9760;
  std::uint16_t probe = 30303;
};

// Waits of the firmware upload's TFTP client; tests shorten them.
struct TftpWaits {
  int requestTimeoutMs = 500;  // for the answer to each write request
  int dataTimeoutMs = 2000;    // for each acknowledgement of a data block
};

// Longest wait for a reply on the command link or the HTTP connection before the operation
// ends as if the connection had broken.
constexpr int kReplyTimeoutMs = 15000;

}  // namespace v5
