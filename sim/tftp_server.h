// The simulated device's TFTP write server on 127.0.0.1: it judges the credentials that the write
// request carries in the places of the file name and the mode, keeps the image it receives and
// records every datagram. It can misbehave on request: lose datagrams, repeat acknowledgements,
// answer with errors, stay silent and send stray datagrams from elsewhere.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/net.h"
#include "sim/arrival.h"
#include "sim/server_thread.h"

namespace v5::sim {

// Packet builders, also for tests that forge replies.
std::vector<std::uint8_t> TftpAck(std::uint16_t block);
std::vector<std::uint8_t> TftpError(std::uint16_t code, const std::string& message,
                                    bool terminatingZero = true);

// One datagram as the server saw it.
struct TftpRecord {
  bool sent = false;                // false: received by the server
  std::vector<std::uint8_t> bytes;  // exactly as on the wire
  Endpoint peer;                    // where it came from, or where it went
  std::uint16_t localPort = 0;      // the server's port it arrived at or left from
  bool lost = false;                // dropped by the loss simulation: never handled, or never sent
  // When it reached the server's socket (the kernel's stamp, so a busy server thread does not move
  // it), or when it was sent.
  std::chrono::system_clock::time_point at;
  // Received and stamped by the system on arrival; false where it has no such stamps (Windows) and
  // `at` is when the server thread read it, later by as long as the thread was held up.
  bool stampedOnArrival = false;

  std::uint16_t Opcode() const {
    return bytes.size() >= 2 ? static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]) : 0;
  }
  std::uint16_t Block() const {
    return bytes.size() >= 4 ? static_cast<std::uint16_t>(bytes[2] << 8 | bytes[3]) : 0;
  }
};

// An error reply the server sends instead of its normal answer.
struct TftpFault {
  std::uint16_t code = 0;
  std::string message;
  bool terminatingZero = true;
};

// A datagram the server sends to the client besides its answers, from another socket or its own.
struct TftpStray {
  enum class From {
    OtherPort,  // 127.0.0.1, a port of its own
    OtherHost,  // 127.0.0.2, the same port as the transfer's socket
    Transfer,   // the transfer's own socket: a datagram the client takes as the server's
  };
  From from = From::OtherPort;
  std::vector<std::uint8_t> bytes;
  int copies = 1;
};

struct TftpServerOptions {
  // Request port; 0 picks a free one.
  std::uint16_t port = 0;
  // The address of the request port and the transfer sockets, one of 127.0.0.0/8.
  std::string address = "127.0.0.1";
  // Expected credentials; nothing accepts any. A mismatch is refused with error code 7.
  std::optional<std::string> user, password;
  // Real servers answer from a new port; this answers from the request port instead.
  bool replyFromRequestPort = false;
  // Share (0..1) of datagrams lost on the way to the server and on the way back, drawn from `seed`.
  double lossToServer = 0, lossFromServer = 0;
  std::uint32_t seed = 1;
  // Copies sent of every acknowledgement (2 or more repeats them), and bytes appended to each.
  int ackCopies = 1;
  std::vector<std::uint8_t> ackTrailer;
  // The first `silentRequests` write requests get no answer.
  int silentRequests = 0;
  // From the first arrival of this data block on, the server answers nothing.
  std::optional<std::uint16_t> silentFromBlock;
  // Error replies: to write request number n (from 0), or to the first arrival of a data block.
  std::map<int, TftpFault> requestErrors;
  std::map<std::uint16_t, TftpFault> blockErrors;
  // Bytes sent instead of the answer: to write request number n (from 0), or to the first arrival of
  // a data block (which is then not taken; its repeat is).
  std::map<int, std::vector<std::uint8_t>> requestGarbage;
  std::map<std::uint16_t, std::vector<std::uint8_t>> blockGarbage;
  // Stray datagrams sent just before answering write request number n (from 0), or before the
  // acknowledgement of the first arrival of a data block.
  std::map<int, TftpStray> straysBeforeRequestAnswer;
  std::map<std::uint16_t, TftpStray> straysBeforeAck;
  // Keeps only the first 4 bytes of data packets in the record (for very long transfers).
  bool recordHeadersOnly = false;
  // false: keeps no record at all (a long-running simulator, the longest transfers).
  bool keepRecords = true;
  // Holds the image of the last transfer for Image(); false: Image() stays empty.
  bool keepImage = true;
  // Opened on the server's thread for each accepted write request; gets each new block's data as it
  // arrives and is finished when the final block arrives, before that block is acknowledged.
  ArrivalOpener openImage = nullptr;
};

// An image larger than kImageLimit is refused when the block that would pass it arrives (number
// 131073, counted past the wrap of the block numbers; an empty final block there ends an image of
// exactly the limit): error 3 "Disk full or allocation exceeded", and the transfer ends.
class TftpServer {
 public:
  explicit TftpServer(TftpServerOptions options = {});
  ~TftpServer();
  TftpServer(const TftpServer&) = delete;
  TftpServer& operator=(const TftpServer&) = delete;

  // The request port on the server's address.
  std::uint16_t Port() const { return port_; }

  std::vector<TftpRecord> Records() const;
  std::vector<TftpRecord> Received() const;  // lost ones included
  std::vector<TftpRecord> Sent() const;      // lost ones included
  // The image of the last accepted write request, and whether its final block arrived.
  std::vector<std::uint8_t> Image() const;
  bool Complete() const;
  int Requests() const;

 private:
  void Run();
  void Handle(UdpSocket& socket, const std::vector<std::uint8_t>& d, const Endpoint& from);
  void HandleRequest(const std::vector<std::uint8_t>& d, const Endpoint& from);
  void HandleData(UdpSocket& socket, const std::vector<std::uint8_t>& d, const Endpoint& from);
  void Send(UdpSocket& socket, const std::vector<std::uint8_t>& d, const Endpoint& to);
  void SendAck(UdpSocket& socket, std::uint16_t block);
  void SendStray(const TftpStray& stray);
  void Record(bool sent, const std::vector<std::uint8_t>& d, const Endpoint& peer, std::uint16_t localPort,
              bool lost, std::chrono::system_clock::time_point at, bool stampedOnArrival = false);
  // Opens a server socket on the server's address whose datagrams carry arrival stamps.
  bool OpenStamped(UdpSocket& socket, std::uint16_t port, std::string* error = nullptr);
  bool Lose(double share);
  // Local ports are kept, not asked of the system for every datagram.
  std::uint16_t PortOf(const UdpSocket& socket) const;
  UdpSocket& TransferSocket() { return options_.replyFromRequestPort ? listen_ : transfer_; }

  const TftpServerOptions options_;
  UdpSocket listen_;
  UdpSocket transfer_;
  std::uint16_t port_ = 0;
  std::uint16_t transferPort_ = 0;
  ServerThread thread_;

  // Server thread only.
  std::mt19937 random_;
  bool active_ = false;  // a transfer is in progress or finished and still answers repeats
  bool silent_ = false;
  Endpoint client_;
  std::uint16_t expected_ = 1;
  std::uint16_t lastAcked_ = 0;
  std::uint64_t blocks_ = 0;  // taken in this transfer: block numbers wrap, this does not
  std::unique_ptr<Arrival> arrival_;
  // Faults and strays not used yet; each applies once.
  std::map<std::uint16_t, TftpFault> blockErrors_;
  std::map<std::uint16_t, TftpStray> straysBeforeAck_;
  std::map<std::uint16_t, std::vector<std::uint8_t>> blockGarbage_;

  mutable std::mutex mutex_;
  // A deque grows without moving what it holds: a long transfer never stalls the server thread
  // while its record is copied to a larger block.
  std::deque<TftpRecord> records_;
  std::vector<std::uint8_t> image_;
  bool complete_ = false;
  int requests_ = 0;
};

// tftpd-hpa's in.tftpd as a peer nobody here wrote, for interop tests and benchmarks: runs in the
// foreground on 127.0.0.1 and a free port, lets clients create files in `folder`, and is stopped
// when the object goes. Needs a network namespace in which some address other than loopback
// exists (it looks one up at start).
class TftpdProcess {
 public:
  static constexpr const char* kProgram = "/usr/sbin/in.tftpd";
  static bool Installed();

  // Throws std::runtime_error when it cannot be started or does not listen within 5 s.
  explicit TftpdProcess(const std::string& folder);
  ~TftpdProcess();
  TftpdProcess(const TftpdProcess&) = delete;
  TftpdProcess& operator=(const TftpdProcess&) = delete;

  std::uint16_t Port() const { return port_; }

 private:
  int pid_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace v5::sim
