/*
 * Runs a TFTP write server on one thread. Run waits on the wake signal, the request socket and,
 * when open, a transfer socket; it records each datagram and, unless the loss draw drops it,
 * passes it to Handle. HandleRequest checks the credentials in the file name and mode fields and
 * resets the transfer; HandleData takes blocks in order, feeds the image and the arrival sink, and
 * acknowledges. Fault maps copied into members are erased on first use. Records, image, completion
 * and request count are shared with other threads under the mutex.
 */
#include "sim/tftp_server.h"

#include <algorithm>
#include <stdexcept>

#include "sim/loopback.h"

namespace v5::sim {
namespace {

constexpr std::uint16_t kOpWrite = 2, kOpData = 3;
constexpr std::size_t kBlockSize = 512;

// The text from `pos` up to the next zero byte; false when there is no zero byte.
bool ReadField(const std::vector<std::uint8_t>& d, std::size_t& pos, std::string& out) {
  // Example: for the bytes a, b, 0 from pos 0, out becomes "ab" and pos becomes 3, the start of
  // the next field.
  for (std::size_t i = pos; i < d.size(); ++i)
    if (d[i] == 0) {
      out.assign(d.begin() + static_cast<std::ptrdiff_t>(pos), d.begin() + static_cast<std::ptrdiff_t>(i));
      pos = i + 1;
      return true;
    }
  return false;
}

}  // namespace

std::vector<std::uint8_t> TftpAck(std::uint16_t block) {
  return {0, 4, static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
}

std::vector<std::uint8_t> TftpError(std::uint16_t code, const std::string& message, bool terminatingZero) {
  // Example: code 7 with "Access denied" and the zero gives 4 + 13 + 1 = 18 bytes; the
  // zero-initialised vector supplies the leading opcode byte and the terminator.
  std::vector<std::uint8_t> d(4 + message.size() + (terminatingZero ? 1 : 0), 0);
  d[1] = 5;
  d[2] = static_cast<std::uint8_t>(code >> 8);
  d[3] = static_cast<std::uint8_t>(code);
  std::copy(message.begin(), message.end(), d.begin() + 4);
  return d;
}

// The per-block maps are copied because options_ is const, and each entry is erased after it
// fires.
TftpServer::TftpServer(TftpServerOptions options)
    : options_(std::move(options)),
      random_(options_.seed),
      blockErrors_(options_.blockErrors),
      straysBeforeAck_(options_.straysBeforeAck),
      blockGarbage_(options_.blockGarbage) {
  std::string why;
  if (!OpenStamped(listen_, options_.port, &why))
    throw std::runtime_error("TFTP simulator cannot open its port: " + why);
  port_ = listen_.LocalPort();
  thread_.Start("TFTP simulator", [this] { Run(); });
}

TftpServer::~TftpServer() {
  thread_.Stop();
}

void TftpServer::Run() {
  std::vector<std::uint8_t> d;
  Endpoint from;
  for (;;) {
    // sockets[] matches items[] by index, so a ready item maps back to its socket; the transfer
    // socket joins the wait only while open.
    WaitItem items[3] = {{thread_.WakeHandle()}, {listen_.Handle()}, {}};
    UdpSocket* sockets[3] = {nullptr, &listen_, nullptr};
    std::size_t count = 2;
    if (transfer_.IsOpen()) {
      items[2].socket = transfer_.Handle();
      sockets[2] = &transfer_;
      count = 3;
    }
    if (WaitAny(items, count, -1) < 0) return;
    // A set wake signal means Stop was called: the thread returns without reading what is still
    // queued.
    if (items[0].ready) return;
    for (std::size_t i = 1; i < count; ++i) {
      if (!(items[i].ready & kReadable)) continue;
      UdpSocket& socket = *sockets[i];
      if (socket.Receive(d, from, 0) != UdpSocket::Result::Datagram) continue;
      const auto arrival = socket.LastArrival();
      const bool lost = Lose(options_.lossToServer);
      // Lost datagrams are recorded with lost set but never handled; without a kernel stamp, the
      // reading time is recorded and stampedOnArrival stays false.
      Record(false, d, from, PortOf(socket), lost, arrival.value_or(std::chrono::system_clock::now()),
             arrival.has_value());
      if (!lost) Handle(socket, d, from);
    }
  }
}

bool TftpServer::OpenStamped(UdpSocket& socket, std::uint16_t port, std::string* error) {
  if (!socket.Open(error, LoopbackAddress(options_.address, "TFTP simulator"), port)) return false;
  socket.EnableArrivalStamps();
  return true;
}

std::uint16_t TftpServer::PortOf(const UdpSocket& socket) const {
  if (&socket == &listen_) return port_;
  if (&socket == &transfer_) return transferPort_;
  return socket.LocalPort();
}

bool TftpServer::Lose(double share) {
  if (share <= 0) return false;
  // Example: share 0.25 drops a datagram whenever the draw from [0, 1) is below 0.25; the same
  // seed repeats the same losses.
  return std::uniform_real_distribution<double>(0, 1)(random_) < share;
}

void TftpServer::Record(bool sent, const std::vector<std::uint8_t>& d, const Endpoint& peer,
                        std::uint16_t localPort, bool lost, std::chrono::system_clock::time_point at,
                        bool stampedOnArrival) {
  if (!options_.keepRecords) return;
  TftpRecord r;
  r.sent = sent;
  // Only data packets longer than their 4-byte header are cut; requests, acknowledgements and
  // errors keep every byte.
  const bool cut = options_.recordHeadersOnly && d.size() > 4 && d[0] == 0 && d[1] == kOpData;
  r.bytes.assign(d.begin(), cut ? d.begin() + 4 : d.end());
  r.peer = peer;
  r.localPort = localPort;
  r.lost = lost;
  r.at = at;
  r.stampedOnArrival = stampedOnArrival;
  std::lock_guard lock(mutex_);
  records_.push_back(std::move(r));
}

void TftpServer::Send(UdpSocket& socket, const std::vector<std::uint8_t>& d, const Endpoint& to) {
  const bool lost = Lose(options_.lossFromServer);
  // Recorded before it leaves, so a client that has its answer finds it in the record.
  Record(true, d, to, PortOf(socket), lost, std::chrono::system_clock::now());
  if (!lost) socket.SendTo(to, d);
}

void TftpServer::SendAck(UdpSocket& socket, std::uint16_t block) {
  auto ack = TftpAck(block);
  ack.insert(ack.end(), options_.ackTrailer.begin(), options_.ackTrailer.end());
  // An ackCopies of 0 or less sends no acknowledgement at all.
  for (int i = 0; i < options_.ackCopies; ++i) Send(socket, ack, client_);
}

void TftpServer::SendStray(const TftpStray& stray) {
  if (stray.from == TftpStray::From::Transfer) {
    for (int i = 0; i < stray.copies; ++i) Send(TransferSocket(), stray.bytes, client_);
    return;
  }
  UdpSocket socket;
  const bool otherHost = stray.from == TftpStray::From::OtherHost;
  const std::uint16_t port = otherHost ? PortOf(TransferSocket()) : 0;
  // OtherHost takes the transfer socket's port on the second loopback address, so only the host
  // differs; OtherPort takes any free port. A failed open drops the stray.
  if (!socket.Open(nullptr, NetworkOrder(otherHost ? 0x7F000002 : 0x7F000001), port)) return;
  for (int i = 0; i < stray.copies; ++i) Send(socket, stray.bytes, client_);
}

void TftpServer::Handle(UdpSocket& socket, const std::vector<std::uint8_t>& d, const Endpoint& from) {
  if (d.size() < 2) return;
  const std::uint16_t opcode = static_cast<std::uint16_t>(d[0] << 8 | d[1]);
  // With replyFromRequestPort both sockets are listen_, so requests and data both arrive there;
  // anything else, including datagrams under 2 bytes, gets no reply.
  if (&socket == &listen_ && opcode == kOpWrite) return HandleRequest(d, from);
  if (&socket == &TransferSocket() && opcode == kOpData && d.size() >= 4) return HandleData(socket, d, from);
}

void TftpServer::HandleRequest(const std::vector<std::uint8_t>& d, const Endpoint& from) {
  int n = 0;
  {
    std::lock_guard lock(mutex_);
    // The number is taken before the silence check, so silent requests still count toward the
    // per-request maps.
    n = requests_++;
  }
  // Silent requests return before active_ is cleared, so the previous transfer keeps taking data;
  // any other request ends it first, even one refused below.
  if (n < options_.silentRequests) return;

  // Every request starts a transfer of its own, answered from a fresh port.
  active_ = false;
  client_ = from;
  if (!options_.replyFromRequestPort) {
    // Closing the old socket drops what is still queued for the previous transfer, and the new
    // port is the one the client must send data to.
    transfer_.Close();
    OpenStamped(transfer_, 0);
    transferPort_ = transfer_.LocalPort();
  }
  UdpSocket& socket = TransferSocket();
  if (auto s = options_.straysBeforeRequestAnswer.find(n); s != options_.straysBeforeRequestAnswer.end())
    SendStray(s->second);
  if (auto f = options_.requestErrors.find(n); f != options_.requestErrors.end())
    return Send(socket, TftpError(f->second.code, f->second.message, f->second.terminatingZero), from);
  if (auto g = options_.requestGarbage.find(n); g != options_.requestGarbage.end())
    return Send(socket, g->second, from);

  std::size_t pos = 2;
  std::string user, password;
  // Fields start after the two opcode bytes: the user in the file name, the password in the mode;
  // a field without its zero byte gives error 4.
  if (!ReadField(d, pos, user) || !ReadField(d, pos, password))
    return Send(socket, TftpError(4, "Illegal TFTP operation"), from);
  // An unset option accepts any value.
  if ((options_.user && *options_.user != user) || (options_.password && *options_.password != password))
    return Send(socket, TftpError(7, "Access denied"), from);

  active_ = true;
  silent_ = false;
  expected_ = 1;
  lastAcked_ = 0;
  blocks_ = 0;
  arrival_.reset();
  // Resetting first destroys a sink left by an unfinished previous transfer.
  if (options_.openImage) arrival_ = options_.openImage();
  {
    std::lock_guard lock(mutex_);
    image_.clear();
    complete_ = false;
  }
  // Block 0 acknowledges the request, so the first data block expected is 1.
  SendAck(socket, 0);
}

void TftpServer::HandleData(UdpSocket& socket, const std::vector<std::uint8_t>& d, const Endpoint& from) {
  // Once set by silentFromBlock, silent_ stays until the next accepted request.
  if (!active_ || silent_) return;
  if (from != client_) return Send(socket, TftpError(5, "Unknown transfer ID"), from);
  const std::uint16_t block = static_cast<std::uint16_t>(d[2] << 8 | d[3]);
  if (options_.silentFromBlock && *options_.silentFromBlock == block) {
    silent_ = true;
    return;
  }
  // A block that is neither expected_ nor lastAcked_ gets no answer; a repeat of lastAcked_, or
  // block 0 before any data, skips taking and is only acknowledged again.
  if (block == expected_) {
    // Garbage replaces the answer without taking the block: expected_ is unchanged and the entry
    // is gone, so the client's repeat is taken normally.
    if (auto g = blockGarbage_.find(block); g != blockGarbage_.end()) {
      Send(socket, g->second, from);
      blockGarbage_.erase(g);
      return;
    }
    // An error fault ends the transfer; the block's data is not kept.
    if (auto f = blockErrors_.find(block); f != blockErrors_.end()) {
      active_ = false;
      Send(socket, TftpError(f->second.code, f->second.message, f->second.terminatingZero), from);
      blockErrors_.erase(f);
      return;
    }
    const std::size_t size = d.size() - 4;
    // blocks_ counts past the 16-bit wrap: once kImageLimit / 512 blocks are taken, a further
    // block with data is refused, while an empty final block still ends an image of exactly the
    // limit.
    if (size > 0 && blocks_ >= kImageLimit / kBlockSize) {
      active_ = false;
      arrival_.reset();
      return Send(socket, TftpError(3, "Disk full or allocation exceeded"), from);
    }
    ++blocks_;
    // Example: a 516-byte packet carries 512 bytes and the image continues; a 4-byte packet
    // carries none and ends it.
    const bool last = size < kBlockSize;
    {
      std::lock_guard lock(mutex_);
      if (options_.keepImage) image_.insert(image_.end(), d.begin() + 4, d.end());
      if (last) complete_ = true;
    }
    if (arrival_) {
      arrival_->Add(d.data() + 4, size);
      if (last) {
        // The sink is finished before the acknowledgement below goes out, so a client holding the
        // last acknowledgement finds the image done.
        arrival_->Finish();
        arrival_.reset();
      }
    }
    lastAcked_ = block;
    // expected_ is 16 bits and wraps from 65535 to 0, so block 0 follows block 65535.
    ++expected_;
    if (auto s = straysBeforeAck_.find(block); s != straysBeforeAck_.end()) {
      SendStray(s->second);
      straysBeforeAck_.erase(s);
    }
  } else if (block != lastAcked_) {
    return;  // neither the next block nor a repeat of the last one
  }
  // A repeated block is acknowledged again: its acknowledgement may have been lost.
  SendAck(socket, block);
}

std::vector<TftpRecord> TftpServer::Records() const {
  std::lock_guard lock(mutex_);
  // Copies the deque into a vector while the lock is held.
  return {records_.begin(), records_.end()};
}

std::vector<TftpRecord> TftpServer::Received() const {
  std::lock_guard lock(mutex_);
  std::vector<TftpRecord> out;
  // Received and Sent filter the same records by direction.
  for (const auto& r : records_)
    if (!r.sent) out.push_back(r);
  return out;
}

std::vector<TftpRecord> TftpServer::Sent() const {
  std::lock_guard lock(mutex_);
  std::vector<TftpRecord> out;
  for (const auto& r : records_)
    if (r.sent) out.push_back(r);
  return out;
}

std::vector<std::uint8_t> TftpServer::Image() const {
  std::lock_guard lock(mutex_);
  return image_;
}

bool TftpServer::Complete() const {
  std::lock_guard lock(mutex_);
  return complete_;
}

int TftpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace v5::sim
