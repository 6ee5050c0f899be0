/*
 * Serves a simulated device's packet protocol on one thread. Run waits on the wake handle, the
 * listener and every connection, appends received bytes to each connection's buffer, and Serve
 * cuts out complete requests. Each request is recorded, checked against the faults, then answered
 * by a handler or the built-in login. Handlers, faults, records and counts are shared under
 * mutex_, with changed_ signalled for the waiting methods; connections_ belongs to the server
 * thread alone.
 */
#include "sim/command_server.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "sim/loopback.h"

namespace v5::sim {
namespace {

// Six header bytes: marker, group, command, status and a little-endian data length.
constexpr std::size_t kHeader = 6;

// The zero-terminated text at the start of a 9-byte login field.
std::string Field(const std::vector<std::uint8_t>& data, std::size_t offset) {
  std::string out;
  // Stops at the first zero, at the field's ninth byte or at the end of data, so an unterminated
  // 9-byte field yields all nine.
  for (std::size_t i = offset; i < data.size() && i < offset + 9 && data[i] != 0; ++i)
    out += static_cast<char>(data[i]);
  return out;
}

// Reply header: '#', the request's group and command, the status, then the length low byte first;
// 300 gives 0x2C, 0x01.
std::vector<std::uint8_t> Header(char group, char command, std::uint8_t status, std::uint16_t length) {
  return {'#',    static_cast<std::uint8_t>(group),         static_cast<std::uint8_t>(command),
          status, static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
}

}  // namespace

CommandServer::CommandServer(std::uint16_t port, const std::string& address) {
  ListenLoopback(listener_, port, "command server", port_, address);
  thread_.Start("command server", [this] { Run(); });
}

CommandServer::~CommandServer() {
  // The thread is stopped first so that connections_ and the listener are no longer touched when
  // they are cleared and closed.
  thread_.Stop();
  connections_.clear();
  listener_.Close();
}

void CommandServer::SetHandler(char group, char command, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[{group, command}] = std::move(handler);
}

void CommandServer::RemoveHandler(char group, char command) {
  std::unique_lock lock(mutex_);
  handlers_.erase({group, command});
  // The wait lets a handler call already under way finish before the caller frees what that
  // handler uses; the lock is released while waiting.
  changed_.wait(lock, [this] { return handlerCalls_ == 0; });
}

void CommandServer::SetCredentials(std::string user, std::string password) {
  std::lock_guard lock(mutex_);
  user_ = std::move(user);
  password_ = std::move(password);
}

void CommandServer::AddFault(const Fault& fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(fault);
}

void CommandServer::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
  faultMatches_.clear();
}

std::vector<Request> CommandServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<ConnectionEvent> CommandServer::Connections() const {
  std::lock_guard lock(mutex_);
  return events_;
}

int CommandServer::OpenedConnections() const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& e : events_) n += e.opened ? 1 : 0;
  return n;
}

int CommandServer::OpenConnections() const {
  std::lock_guard lock(mutex_);
  return open_;
}

bool CommandServer::WaitForRequests(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

bool CommandServer::WaitForNoConnections(int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return open_ == 0; });
}

void CommandServer::Run() {
  while (!thread_.Stopping()) {
    // Slot 0 wakes the wait on Stop, slot 1 is the listener, and the slots from 2 follow
    // connections_ in order.
    std::vector<WaitItem> fds = {{thread_.WakeHandle()}, {listener_.Handle()}};
    for (const auto& c : connections_) fds.push_back({c.socket.Handle()});
    if (WaitAny(fds.data(), fds.size(), -1) < 0) break;
    if (thread_.Stopping()) break;
    if (fds[1].ready & kReadable) Accept();
    // Walk the connections polled above; Accept only appended to the list.
    for (std::size_t i = 2, k = 0; i < fds.size(); ++i) {
      Connection& c = connections_[k];
      if (!(fds[i].ready & (kReadable | kHungUp | kFailed))) {
        ++k;
        continue;
      }
      std::uint8_t buf[4096];
      const std::ptrdiff_t n = c.socket.Receive(buf, sizeof buf);
      // kAgain keeps the connection open; any other result of 0 or less closes it.
      bool keep = n > 0;
      if (keep) {
        c.buffer.insert(c.buffer.end(), buf, buf + n);
        keep = Serve(c);
      } else if (n == TcpConnection::kAgain) {
        keep = true;
      }
      if (keep) {
        ++k;
      } else {
        CloseConnection(c);
        connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(k));
      }
    }
  }
}

void CommandServer::Accept() {
  Connection c;
  if (!listener_.Accept(c.socket, true)) return;
  c.id = nextId_++;
  connections_.push_back(std::move(c));
  std::lock_guard lock(mutex_);
  events_.push_back({connections_.back().id, true});
  ++open_;
  changed_.notify_all();
}

void CommandServer::CloseConnection(Connection& c) {
  c.socket.Close();
  // The hook is copied under the lock and called after it is released, so it may call the server's
  // locking methods.
  std::function<void(int)> hook;
  {
    std::lock_guard lock(mutex_);
    events_.push_back({c.id, false});
    --open_;
    hook = onClosed_;
    changed_.notify_all();
  }
  if (hook) hook(c.id);
}

void CommandServer::OnConnectionClosed(std::function<void(int connection)> hook) {
  std::lock_guard lock(mutex_);
  onClosed_ = std::move(hook);
}

std::optional<Fault> CommandServer::FaultFor(const Request& r) {
  std::lock_guard lock(mutex_);
  std::optional<Fault> chosen;
  for (std::size_t i = 0; i < faults_.size(); ++i) {
    const Fault& f = faults_[i];
    // A zero group or command matches any; every matching fault counts the request, even after
    // another was chosen.
    if ((f.group && f.group != r.group) || (f.command && f.command != r.command)) continue;
    std::size_t nth = ++faultMatches_[i];
    // The first fault whose window holds this match wins: from 2, count 3 covers matches 2, 3 and
    // 4.
    if (!chosen && nth >= f.from && nth - f.from < f.count) chosen = f;
  }
  return chosen;
}

Reply CommandServer::Answer(const Request& r) {
  Handler handler;
  std::string user, password;
  {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find({r.group, r.command});
    if (it != handlers_.end()) {
      // The handler is copied and handlerCalls_ raised under the lock, then called without it, so
      // handlers may be replaced while one runs.
      handler = it->second;
      ++handlerCalls_;
    }
    user = user_;
    password = password_;
  }
  if (handler) {
    // The call ends, and its copy of the handler goes, before a removal waiting for it returns.
    struct EndCall {
      CommandServer& server;
      Handler& handler;
      ~EndCall() {
        handler = nullptr;
        std::lock_guard lock(server.mutex_);
        --server.handlerCalls_;
        server.changed_.notify_all();
      }
    } end{*this, handler};
    return handler(r);
  }
  if (r.group == 'I' && r.command == 'A') {
    // Login data is two 9-byte fields, user then password, so at least 18 bytes are needed.
    const bool ok = r.data.size() >= 18 && Field(r.data, 0) == user && Field(r.data, 9) == password;
    return Reply::Status(ok ? 1 : 0);
  }
  return Reply::Status(0);
}

bool CommandServer::SendAll(TcpConnection& socket, const std::vector<std::uint8_t>& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::ptrdiff_t n = socket.Send(bytes.data() + done, bytes.size() - done);
    if (n == TcpConnection::kAgain) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool CommandServer::Serve(Connection& c) {
  while (c.buffer.size() >= kHeader) {
    // Little-endian length from header bytes 4 and 5; a request waits in the buffer until all its
    // data has arrived.
    const std::size_t length = c.buffer[4] | (c.buffer[5] << 8);
    if (c.buffer.size() < kHeader + length) break;
    Request r;
    r.raw.assign(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(kHeader + length));
    c.buffer.erase(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(kHeader + length));
    r.marker = r.raw[0];
    r.group = static_cast<char>(r.raw[1]);
    r.command = static_cast<char>(r.raw[2]);
    r.status = r.raw[3];
    r.length = static_cast<std::uint16_t>(length);
    r.data.assign(r.raw.begin() + kHeader, r.raw.end());
    r.connection = c.id;
    {
      std::lock_guard lock(mutex_);
      // Recorded before any fault applies, so even dropped or silent requests show up in
      // Requests().
      requests_.push_back(r);
      changed_.notify_all();
    }

    const std::optional<Fault> fault = FaultFor(r);
    using K = Fault::Kind;
    if (fault && fault->kind == K::Silent) continue;
    if (fault && fault->kind == K::Drop) return false;
    if (fault && fault->kind == K::Reset) {
      c.socket.ResetOnClose();
      return false;
    }
    if (fault && fault->kind == K::Garbage) {
      if (!SendAll(c.socket, fault->bytes)) return false;
      continue;
    }
    if (fault && fault->kind == K::Delay)
      std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));

    // Refuse replaces the handler's answer; Silent, Drop, Reset and Garbage never reach this
    // point.
    Reply reply = fault && fault->kind == K::Refuse ? Reply::Status(fault->status) : Answer(r);
    if (reply.none) continue;
    if (fault && fault->kind == K::Short && reply.data.size() > fault->length)
      reply.data.resize(fault->length);
    // Oversized announces fault->length while still sending the real data, so the header and the
    // data disagree.
    std::uint16_t announced = static_cast<std::uint16_t>(reply.data.size());
    if (fault && fault->kind == K::Oversized) announced = fault->length;
    std::vector<std::uint8_t> out = Header(r.group, r.command, reply.status, announced);
    std::size_t dataBytes = reply.data.size();
    // Truncate sends half the data, rounded down, then closes: 7 bytes become 3.
    if (fault && fault->kind == K::Truncate) dataBytes /= 2;
    out.insert(out.end(), reply.data.begin(), reply.data.begin() + static_cast<std::ptrdiff_t>(dataBytes));
    if (fault && fault->kind == K::Trickle) {
      // Trickle splits the whole packet, header included: 10 bytes in pieces of 4 go as 4, 4, 2,
      // each after the delay.
      for (std::size_t at = 0; at < out.size(); at += fault->pieceBytes) {
        std::this_thread::sleep_for(std::chrono::milliseconds(fault->delayMs));
        const std::size_t n = std::min(fault->pieceBytes, out.size() - at);
        if (!SendAll(c.socket, std::vector<std::uint8_t>(out.begin() + static_cast<std::ptrdiff_t>(at),
                                                         out.begin() + static_cast<std::ptrdiff_t>(at + n))))
          return false;
      }
    } else if (!SendAll(c.socket, out)) {
      return false;
    }
    // Returning false makes Run close the connection after this full or partial reply.
    if (fault && (fault->kind == K::DropAfter || fault->kind == K::Truncate)) return false;
  }
  return true;
}

}  // namespace v5::sim
