// The simulated device's command port: the packet protocol over TCP on loopback, served by a
// thread of its own. It answers the login itself; other parts of the simulator add their commands
// through SetHandler. It records what it received and can misbehave on request.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net.h"
#include "sim/server_thread.h"

namespace v5::sim {

// One request as it arrived.
struct Request {
  std::vector<std::uint8_t> raw;  // header and data, exactly as received
  std::uint8_t marker = 0;
  char group = 0;
  char command = 0;
  std::uint8_t status = 0;
  std::uint16_t length = 0;
  std::vector<std::uint8_t> data;  // the Length data bytes
  int connection = 0;              // number of the connection it came on, from 1
};

// A handler's answer.
struct Reply {
  std::uint8_t status = 0;
  std::vector<std::uint8_t> data;
  bool none = false;  // send nothing back (the request's connection stays open)

  static Reply Status(std::uint8_t status, std::vector<std::uint8_t> data = {}) {
    return {status, std::move(data)};
  }
  static Reply NoReply() {
    Reply r;
    r.none = true;
    return r;
  }
};

using Handler = std::function<Reply(const Request&)>;

// Misbehaviour for the requests that match `group`/`command` (0 = any), counted over the server's
// life: it applies to matching requests number `from` (from 1) up to `from + count - 1`.
struct Fault {
  enum class Kind {
    Refuse,     // reply with `status` and no data instead of the handler's answer
    Silent,     // read the request, never answer, keep the connection
    Drop,       // read the request and close the connection without answering
    DropAfter,  // answer normally, then close the connection
    Oversized,  // reply header announcing `length` data bytes, then the handler's data
    Truncate,   // send the header and half the handler's data, then close the connection
    Delay,      // wait `delayMs`, then answer normally
    Short,      // answer with only the first `length` bytes of the handler's data
    Trickle,    // send the answer in pieces of `pieceBytes` bytes, each after `delayMs`
    Reset,      // read the request and reset the connection (RST) without answering
    Garbage,    // send `bytes` instead of an answer and keep the connection
  };
  Kind kind = Kind::Refuse;
  char group = 0;
  char command = 0;
  std::size_t from = 1;
  std::size_t count = std::numeric_limits<std::size_t>::max();
  std::uint8_t status = 0;
  std::uint16_t length = 123;
  int delayMs = 0;
  std::size_t pieceBytes = 1;
  std::vector<std::uint8_t> bytes{};
};

// Opening (true) or closing (false) of a connection, in order of happening.
struct ConnectionEvent {
  int connection = 0;
  bool opened = false;
};

class CommandServer {
 public:
  // Listens on `address`:`port` (an address of 127.0.0.0/8); 0 picks a free port. Throws
  // std::runtime_error when it cannot.
  explicit CommandServer(std::uint16_t port = 0, const std::string& address = "127.0.0.1");
  ~CommandServer();
  CommandServer(const CommandServer&) = delete;
  CommandServer& operator=(const CommandServer&) = delete;

  std::uint16_t Port() const { return port_; }

  // Answers requests of `group`+`command` from now on; replaces an earlier handler of the same
  // command. Handlers run on the server's thread, one request at a time, without the server's lock.
  void SetHandler(char group, char command, Handler handler);
  // Removes the handler of `group`+`command` and returns once no handler call is running, so that
  // what the handler uses may go. Not to be called from a handler.
  void RemoveHandler(char group, char command);
  // Commands without a handler get Status 0 and no data.

  // Credentials that the login IA accepts (reply Status 1; anything else gets Status 0). Bytes as
  // they travel, at most 8 each. Both empty at the start.
  void SetCredentials(std::string user, std::string password);

  // Runs on the server's thread when a connection has closed, with its number.
  void OnConnectionClosed(std::function<void(int connection)> hook);

  void AddFault(const Fault& fault);
  void ClearFaults();

  // What arrived so far.
  std::vector<Request> Requests() const;
  std::vector<ConnectionEvent> Connections() const;
  int OpenedConnections() const;
  int OpenConnections() const;

  // Waits until at least `n` requests have arrived; false when `timeoutMs` passes first.
  bool WaitForRequests(std::size_t n, int timeoutMs) const;
  // Waits until no connection is open; false when `timeoutMs` passes first.
  bool WaitForNoConnections(int timeoutMs) const;

 private:
  struct Connection {
    TcpConnection socket;
    int id = 0;
    std::vector<std::uint8_t> buffer;
  };

  void Run();
  void Accept();
  // Handles every complete request in the buffer; false when the connection is to be closed.
  bool Serve(Connection& c);
  void CloseConnection(Connection& c);
  std::optional<Fault> FaultFor(const Request& r);
  Reply Answer(const Request& r);
  static bool SendAll(TcpConnection& socket, const std::vector<std::uint8_t>& bytes);

  TcpListener listener_;
  std::uint16_t port_ = 0;
  ServerThread thread_;
  std::vector<Connection> connections_;  // server thread only
  int nextId_ = 1;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::map<std::pair<char, char>, Handler> handlers_;
  int handlerCalls_ = 0;  // handler calls running
  std::string user_, password_;
  std::vector<Fault> faults_;
  std::map<std::size_t, std::size_t> faultMatches_;  // per fault index: matching requests seen
  std::vector<Request> requests_;
  std::vector<ConnectionEvent> events_;
  std::function<void(int)> onClosed_;
  int open_ = 0;
};

}  // namespace v5::sim
