// The command link: one TCP connection to the device, and the one exchange through which every
// request passes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "device/packet.h"
#include "platform/net.h"

namespace v5 {

struct Session;

// The connection under the link: the TCP client, unless a test or fuzzer puts in a stand-in.
class LinkConnection {
 public:
  virtual ~LinkConnection() = default;
  virtual bool Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string* error) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  // Both throw ConnectionError, closing the connection, when it fails.
  virtual void SendAll(const std::uint8_t* data, std::size_t size, int timeoutMs) = 0;
  virtual void ReceiveExact(std::uint8_t* data, std::size_t size, int timeoutMs) = 0;
};

class DeviceLink {
 public:
  explicit DeviceLink(Session& session);

  TDevicePacket DevicePacket;
  bool LinkFailed = false;

  // Sends the request in DevicePacket and, unless its Status is 2, receives the reply into it;
  // closes the link afterwards when `closeAfter` is set. A failed connect shows its message box and
  // sets LinkFailed; an error while sending or receiving throws ConnectionError and closes the link.
  void DeviceTransaction(bool closeAfter);

  bool IsOpen() const { return tcp_->IsOpen(); }
  void Close() { tcp_->Close(); }
  // Puts `connection` under the link in place of the TCP client.
  void UseConnection(std::unique_ptr<LinkConnection> connection) { tcp_ = std::move(connection); }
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
  std::unique_ptr<LinkConnection> tcp_;
  std::string host_;
};

}  // namespace v5
