#include "firmware/tftp.h"

#include <charconv>
#include <cstring>

#include "device/session.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

constexpr std::uint16_t kOpWrite = 2;
constexpr std::uint16_t kOpData = 3;
constexpr std::uint16_t kOpAck = 4;
constexpr std::uint16_t kOpError = 5;
constexpr std::size_t kBlockSize = 512;
constexpr std::size_t kHeaderSize = 4;
// Largest UDP payload: an error reply's message runs to the end of the datagram, so nothing may
// be cut off.
constexpr std::size_t kMaxDatagram = 65536;

std::uint16_t ReadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

class UdpTftpSocket final : public TftpSocket {
 public:
  bool Open() override { return socket_.Open(); }
  void Close() override { socket_.Close(); }
  bool SendTo(const Endpoint& to, const std::uint8_t* header, std::size_t headerSize,
              const std::uint8_t* payload, std::size_t payloadSize) override {
    return socket_.SendTo(to, header, headerSize, payload, payloadSize);
  }
  UdpSocket::Result Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& length, Endpoint& from,
                            int timeoutMs) override {
    return socket_.Receive(buffer, capacity, length, from, timeoutMs);
  }

 private:
  UdpSocket socket_;
};

// Hides the progress bar and closes the socket however UploadData ends.
class TransferEnd {
 public:
  TransferEnd(Session& s, TftpSocket& socket) : session_(s), socket_(socket) {}
  ~TransferEnd() {
    socket_.Close();
    session_.controls.ProgressBar1->SetVisible(false);
    session_.services.TransferEnded();
  }
  TransferEnd(const TransferEnd&) = delete;
  TransferEnd& operator=(const TransferEnd&) = delete;

 private:
  Session& session_;
  TftpSocket& socket_;
};

}  // namespace

TTFTPSend::TTFTPSend(Session& session, TftpSocket* socket)
    : session_(session),
      ownSocket_(socket ? nullptr : std::make_unique<UdpTftpSocket>()),
      socket_(socket ? *socket : *ownSocket_) {
  TargetPort = "69";
  // Sized once: every datagram is received into it without clearing it first.
  reply_.resize(kMaxDatagram);
}

TTFTPSend::~TTFTPSend() = default;

bool TTFTPSend::OpenSocket() {
  std::uint16_t port = 0;
  const char* first = TargetPort.data();
  const char* last = first + TargetPort.size();
  auto [end, ec] = std::from_chars(first, last, port);
  if (ec != std::errc() || end != last || port == 0) return false;
  auto ip = ResolveIPv4(TargetHost);
  if (!ip) return false;
  request_ = {*ip, port};
  return socket_.Open();
}

bool TTFTPSend::TakeAsReply(const Endpoint& from) {
  if (from.ip != request_.ip) return false;
  if (!serverLearned_) {
    server_ = from;
    serverLearned_ = true;
    return true;
  }
  return from.port == server_.port;
}

bool TTFTPSend::DataFailed() {
  if (!receivedError_)
    session_.run.Fail(Reason::TransferFailed);
  else
    session_.run.Fail(errorCode_ == 7 ? Reason::LoginRefused : Reason::DeviceRefused);
  return false;
}

bool TTFTPSend::SendWithAck(std::uint16_t opcode, std::uint16_t block, const std::uint8_t* payload,
                            std::size_t size) {
  errorCode_ = 0;
  errorString_.clear();
  receivedError_ = false;

  const bool request = opcode == kOpWrite;
  const std::size_t header = request ? 2 : kHeaderSize;
  PutU16(header_, opcode);
  PutU16(header_ + 2, block);

  // A write request always goes to the request port and forgets the port learned before it.
  if (request) serverLearned_ = false;
  const Endpoint to = request ? request_ : server_;
  // A failed send is left to the receive attempts: they time out, and a data packet is then sent again.
  socket_.SendTo(to, header_, header, payload, size);

  const int attempts = request ? kRequestReceiveAttempts : kDataReceiveAttempts;
  Endpoint from;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    std::size_t length = 0;
    auto result = socket_.Receive(reply_.data(), reply_.size(), length, from, Timeout);
    if (result == UdpSocket::Result::Timeout) {
      // The packet or its acknowledgement was lost: send it again, but only after silence, so
      // that a repeated acknowledgement never doubles the traffic.
      if (!request && attempt < attempts) socket_.SendTo(to, header_, header, payload, size);
      continue;
    }
    if (result != UdpSocket::Result::Datagram || length < kHeaderSize || !TakeAsReply(from)) continue;
    const std::uint8_t* r = reply_.data();
    const std::uint16_t op = ReadU16(r);
    if (op == kOpAck && ReadU16(r + 2) == block) return true;
    if (op == kOpError) {
      receivedError_ = true;
      errorCode_ = ReadU16(r + 2);
      const auto* text = reinterpret_cast<const char*>(r + kHeaderSize);
      errorString_.assign(text, strnlen(text, length - kHeaderSize));
      return false;
    }
  }
  return false;
}

bool TTFTPSend::Transfer(const std::string& userName, const std::string& password) {
  // The write request carries the credentials: its bytes do not keep them once the transfer ends
  // (they are sent from where they lie, never copied).
  Bytes request;
  WipeOnExit wipeRequest(request);
  request.reserve(userName.size() + password.size() + 2);
  request.insert(request.end(), userName.begin(), userName.end());
  request.push_back(0);
  request.insert(request.end(), password.begin(), password.end());
  request.push_back(0);

  bool acknowledged = false;
  for (int n = 0; n < kWriteRequests; ++n) {
    session_.Log(session_.LangText("hlwrite") + " - " + std::to_string(n));
    acknowledged = SendWithAck(kOpWrite, 0, request.data(), request.size());
    if (acknowledged) break;
    if (errorCode_ == 7) {
      session_.run.Fail(Reason::LoginRefused);  // the device refused the credentials
      return false;
    }
    session_.services.Pause(kRequestPause);
  }
  if (!acknowledged) {
    // An error packet answered the last request; silence means nobody took it.
    session_.run.Fail(receivedError_ ? Reason::DeviceRefused : Reason::NoAnswer);
    return false;
  }

  ProgressBar& bar = *session_.controls.ProgressBar1;
  const std::size_t full = data_.size() / kBlockSize;
  const std::size_t rest = data_.size() % kBlockSize;
  std::uint16_t block = 1;  // wraps from 65535 to 0 like the device's counter
  Timeout = DataTimeout;
  session_.Log(session_.LangText("hlsend"));
  bar.SetVisible(true);
  session_.services.TransferStarted(data_.size());
  const std::uint8_t* next = data_.data();
  for (std::size_t b = 1; b <= full; ++b) {
    const int p = static_cast<int>(b * 100 / full);
    if (p != bar.Position()) {
      bar.SetPosition(p);
      session_.services.ProcessMessages();
    }
    if (!SendWithAck(kOpData, block, next, kBlockSize)) return DataFailed();
    session_.services.TransferAdvanced(kBlockSize);
    next += kBlockSize;
    ++block;
  }
  if (!SendWithAck(kOpData, block, next, rest)) return DataFailed();
  session_.services.TransferAdvanced(rest);
  return true;
}

bool TTFTPSend::UploadData(const std::string& userName, const std::string& password) {
  errorCode_ = 0;
  errorString_.clear();
  socket_.Close();
  TransferEnd end(session_, socket_);
  const bool opened = OpenSocket();
  session_.Log(session_.LangText("hlcon"));
  if (!opened) {
    session_.run.Fail(Reason::LinkFailed);
    return false;
  }
  return Transfer(userName, password);
}

}  // namespace v5
