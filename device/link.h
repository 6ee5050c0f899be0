// The command link: one TCP connection to the device, and the one exchange through which every
// request passes.
#pragma once

#include <string>

#include "device/packet.h"
#include "platform/net.h"

namespace v5 {

struct Session;

class DeviceLink {
 public:
  explicit DeviceLink(Session& session) : session_(session) {}

  TDevicePacket DevicePacket;
  bool LinkFailed = false;

  // Sends the request in DevicePacket and, unless its Status is 2, receives the reply into it;
  // closes the link afterwards when `closeAfter` is set. A failed connect shows its message box and
  // sets LinkFailed; an error while sending or receiving throws ConnectionError and closes the link.
  void DeviceTransaction(bool closeAfter);

  bool IsOpen() const { return tcp_.IsOpen(); }
  void Close() { tcp_.Close(); }
  // Host the open connection was made to.
  const std::string& Host() const { return host_; }

  // Limits; tests shorten them.
  int connectTimeoutMs = 5000;
  int replyTimeoutMs = 15000;
  int noReplyPauseMs = 3000;
  // How long the presence probe waits for the device's answer; kept with the other device waits.
  int probeWaitMs = 2000;

 private:
  Session& session_;
  TcpClient tcp_;
  std::string host_;
};

}  // namespace v5
