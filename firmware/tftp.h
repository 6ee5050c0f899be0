// TFTP write client (RFC 1350 write transfer, 512-byte blocks, one block in flight) with the
// device's conventions: the write request carries user name and password in the places of the
// file name and the mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/net.h"

namespace v5 {

struct Session;

// Connection settings shared by the network clients.
class TSynaClient {
 public:
  std::string TargetHost = "127.0.0.1";
  std::string TargetPort = "0";
  std::string IPInterface = "0.0.0.0";
  int Timeout = 5000;  // milliseconds
  std::string UserName;
  std::string Password;
};

// The datagram socket under the client: a UDP socket unless a test or fuzzer hands in a stand-in.
class TftpSocket {
 public:
  virtual ~TftpSocket() = default;
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // Sends the header and the payload as one datagram, each from where it lies.
  virtual bool SendTo(const Endpoint& to, const std::uint8_t* header, std::size_t headerSize,
                      const std::uint8_t* payload, std::size_t payloadSize) = 0;
  // Waits at most `timeoutMs` for one datagram and puts it into `buffer` (a longer one is cut to
  // `capacity`); `length` is its size.
  virtual UdpSocket::Result Receive(std::uint8_t* buffer, std::size_t capacity, std::size_t& length,
                                    Endpoint& from, int timeoutMs) = 0;
};

class TTFTPSend : public TSynaClient {
 public:
  // Reports to the window of `session`: log lines, progress bar, event processing and pauses.
  // Talks through `socket` when given (it must outlive the client), else through a UDP socket.
  explicit TTFTPSend(Session& session, TftpSocket* socket = nullptr);
  ~TTFTPSend();
  TTFTPSend(const TTFTPSend&) = delete;
  TTFTPSend& operator=(const TTFTPSend&) = delete;

  // The bytes to write; the caller fills it before UploadData.
  Bytes& Data() { return data_; }
  int ErrorCode() const { return errorCode_; }
  const std::string& ErrorString() const { return errorString_; }

  // Sends one packet and waits for its acknowledgement.
  bool SendWithAck(std::uint16_t opcode, std::uint16_t block, const std::uint8_t* payload, std::size_t size);
  // Writes the whole of Data. `userName` and `password` are 8-bit texts, sent as they are.
  bool UploadData(const std::string& userName, const std::string& password);

  // The wait for one reply in the data phase: `Timeout` takes this value when the data phase
  // starts. Tests shorten it.
  int DataTimeout = 2000;  // milliseconds

 private:
  static constexpr int kWriteRequests = 21;
  static constexpr int kRequestPause = 500;  // milliseconds
  static constexpr int kRequestReceiveAttempts = 1;
  static constexpr int kDataReceiveAttempts = 11;

  bool OpenSocket();
  bool Transfer(const std::string& userName, const std::string& password);
  // A data block that went unacknowledged: the run's reason, and false.
  bool DataFailed();
  bool receivedError_ = false;  // the last wait ended with an error packet
  // True when a datagram from `from` counts as the server's reply; learns the server's port.
  bool TakeAsReply(const Endpoint& from);

  Session& session_;
  std::unique_ptr<TftpSocket> ownSocket_;
  TftpSocket& socket_;
  Bytes data_;
  int errorCode_ = 0;
  std::string errorString_;
  // Where write requests go (TargetHost at TargetPort), resolved once per UploadData.
  Endpoint request_;
  // Transfer identifier of the server, learned from its first reply.
  Endpoint server_;
  bool serverLearned_ = false;
  // A packet's header; its payload is sent from where it lies (the image, the request).
  std::uint8_t header_[4] = {};
  Bytes reply_;
};

}  // namespace v5
