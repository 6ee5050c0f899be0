#include "device/link.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>

#include "device/session.h"
#include "base/errors.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

class TcpLinkConnection final : public LinkConnection {
 public:
  bool Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string* error) override {
    return tcp_.Connect(host, port, timeoutMs, error);
  }
  bool IsOpen() const override { return tcp_.IsOpen(); }
  void Close() override { tcp_.Close(); }
  void SendAll(const std::uint8_t* data, std::size_t size, int timeoutMs) override {
    tcp_.SendAll(data, size, timeoutMs);
  }
  void ReceiveExact(std::uint8_t* data, std::size_t size, int timeoutMs) override {
    tcp_.ReceiveExact(data, size, timeoutMs);
  }

 private:
  TcpClient tcp_;
};

}  // namespace

DeviceLink::DeviceLink(Session& session) : session_(session), tcp_(std::make_unique<TcpLinkConnection>()) {}

void DeviceLink::DeviceTransaction(bool closeAfter) {
  LinkFailed = false;

  if (!tcp_->IsOpen()) {
    // The address is read when a connection opens; an open link keeps the host it was made to.
    const std::string host = session_.controls.TargetSystemEdit->Text();
    std::string error;
    if (!tcp_->Connect(host, session_.endpoints.command, connectTimeoutMs, &error)) {
      session_.services.SetBusyCursor(false);
      session_.services.ShowMessage(error);
      session_.run.Fail(Reason::NoAnswer);
      LinkFailed = true;
      return;  // the unsent request stays in DevicePacket
    }
    host_ = host;
  }

  // SendAll and ReceiveExact close the connection themselves when they throw.
  std::vector<std::uint8_t> request = DevicePacket.Wire();
  {
    WipeOnExit wipe(request);  // a login request carries the credentials
    tcp_->SendAll(request.data(), request.size(), replyTimeoutMs);
  }

  if (DevicePacket.Status == 2) {
    // The device acts on this request without answering; give it time instead of reading.
    session_.services.SetBusyCursor(true);
    session_.services.Pause(noReplyPauseMs);
    session_.services.SetBusyCursor(false);
  } else {
    // One limit for the whole reply: a device that trickles its bytes cannot stretch it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(replyTimeoutMs);
    std::array<std::uint8_t, TDevicePacket::kHeaderSize> header{};
    tcp_->ReceiveExact(header.data(), header.size(), replyTimeoutMs);
    const std::uint16_t length = static_cast<std::uint16_t>(header[4] | (header[5] << 8));
    if (length > TDevicePacket::kDataSize) {
      // The rest of this reply has nowhere to go, so the connection cannot be used further.
      tcp_->Close();
      throw ConnectionError("Reply too long: " + std::to_string(length) + " data bytes announced, at most " +
                                std::to_string(TDevicePacket::kDataSize) + " fit",
                            LinkFault::Malformed);
    }
    std::array<std::uint8_t, TDevicePacket::kDataSize> data{};
    if (length > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      tcp_->ReceiveExact(data.data(), length, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    }
    // Only a complete reply replaces the request; Data beyond its Length keeps what it held.
    DevicePacket.Marker = header[0];
    DevicePacket.Group = header[1];
    DevicePacket.Command = header[2];
    DevicePacket.Status = header[3];
    DevicePacket.Length = length;
    std::copy_n(data.begin(), length, DevicePacket.Data.begin());
  }

  if (closeAfter) tcp_->Close();
}

}  // namespace v5
