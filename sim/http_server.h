// The simulated device's web server on 127.0.0.1: the page /mpfsupload takes a web image as
// multipart form data with Basic authentication and answers with the success text in
// Windows-1250. It records every request as it arrived and can answer in the other ways a device
// (or something pretending to be one) may: refusals, redirects, errors, odd framing, no reply at all.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net.h"
#include "sim/arrival.h"
#include "sim/server_thread.h"

namespace v5::sim {

// One request as it arrived.
struct HttpExchange {
  std::string head;             // request line and header lines up to and including the empty line
  std::string body;             // as received (empty when bodies are not kept)
  std::uint64_t bodyBytes = 0;  // received, whether kept or not
  bool complete = false;        // the whole announced body arrived
  int connection = 0;           // from 1
  std::chrono::system_clock::time_point at;  // when its header block was in
  std::uint64_t replyBytes = 0;              // of the reply, taken by the socket
  bool replyEnded = false;                   // the reply is over, sent whole or cut off
  bool closedByClient = false;               // cut off: the client closed before the reply's end
};

// The File1 part of an upload, as a multipart parser delimits it.
struct HttpUpload {
  std::string name, fileName, contentType;
  std::string content;
};

enum class HttpReplyMode {
  Device,            // a correct upload: 200 with the success page; wrong credentials: 401 with a challenge
  Unauthorized,      // 401 with a Basic challenge, whatever the request
  UnauthorizedBare,  // 401 without a challenge
  Redirect,          // 302 to another page
  NotFound,          // 404
  ServerError,       // 500
  Chunked,           // 200 in chunked coding, the success text split across two chunks
  NoLength,          // 200 without a length, the body ended by closing the connection
  Utf8Marker,        // 200 whose page has the success text in UTF-8 only
  Never,             // no reply; the connection stays open
  Endless,           // 200 without a length, and a body that never ends
  Reset,             // no reply; the connection is reset (RST) once the request is in
  // 200 in chunked coding: a first chunk with the success text, then a framing element that never
  // ends, sent until the client closes. The socket's send buffer is kept small, so that replyBytes
  // tells how much the client read before it gave up.
  ChunkSizeEndless,     // a chunk-size line of endless digits
  ChunkExtEndless,      // a chunk extension "1;x=" of endless bytes
  ChunkTrailerEndless,  // after the last chunk, endless trailer lines
  Raw,                  // the bytes given to SetRawReply
};

// How a Raw reply ends after its last piece.
enum class HttpRawEnd {
  Close,  // the connection closed in order (FIN)
  Hold,   // left open until the client closes it
  Reset,  // reset (RST)
};

// A device that misbehaves while the request comes in: as soon as the connection is accepted, or
// once `bodyBytes` of the body have been read. Silent reads and answers nothing more until the
// server ends (the client's writes stall once the socket buffers are full); Reset resets the
// connection; Garbage sends `garbage` at that point, reads the rest of the request and closes
// without any other reply.
struct HttpRequestFault {
  enum class Kind { None, Silent, Reset, Garbage };
  Kind kind = Kind::None;
  bool atConnection = false;  // else after `bodyBytes` of the body
  std::uint64_t bodyBytes = 0;
  std::string garbage;
};

// The names `vandu5-sim --http-reply` takes, in the order of HttpReplyMode (Raw has none).
std::optional<HttpReplyMode> HttpReplyModeNamed(const std::string& name);

class PartStream;

struct HttpServerOptions {
  std::uint16_t port = 0;             // 0 picks a free one
  std::string user, password;         // the Basic credentials the device takes, as bytes
  bool keepBodies = true;             // false: bodies are counted, not kept (long transfers)
  std::string address = "127.0.0.1";  // an address of 127.0.0.0/8
  // Opened on the server's thread for each authorised multipart request, before its body is read:
  // gets the first part's content as it arrives (not held in memory, kept bodies or not), and is
  // finished, before the reply that tells the client of its success, when the device takes the
  // upload.
  ArrivalOpener openUpload = nullptr;
};

// The largest request body the device reads: the largest image and room for the form around it.
// A request announcing more, or whose body passes it, gets 413 and no more of it is read.
inline constexpr std::uint64_t kHttpBodyLimit = kImageLimit + (64 << 10);

class HttpServer {
 public:
  // Throws std::runtime_error when it cannot listen.
  explicit HttpServer(HttpServerOptions options = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t Port() const { return port_; }

  void SetMode(HttpReplyMode mode);
  // Switches to Raw: `pieces` are written in order, `pauseMs` apart; then the connection ends as `end`
  // says.
  void SetRawReply(std::vector<std::string> pieces, int pauseMs = 0, HttpRawEnd end = HttpRawEnd::Close);
  // Applies to every later connection until replaced by a fault of kind None.
  void SetRequestFault(HttpRequestFault fault);
  // Runs on the server's thread when a request's header block is in, before its body is read.
  void OnHead(std::function<void()> hook);

  std::vector<HttpExchange> Requests() const;
  bool WaitForRequests(std::size_t n, int timeoutMs) const;
  // Waits until the replies to the first `n` requests are over.
  bool WaitForReplies(std::size_t n, int timeoutMs) const;
  // Runs on the server's thread when a reply is over, with its exchange.
  void OnReplyEnd(std::function<void(const HttpExchange&)> hook);
  // The last upload that the device took (Device mode, right credentials, a well-formed body).
  std::optional<HttpUpload> LastUpload() const;

 private:
  void Run();
  void Serve(TcpConnection& fd, int id);
  // Waits until `socket` is ready for `want`; false when the server stops or `timeoutMs` passes.
  bool Wait(SocketHandle socket, int want, int timeoutMs = -1) const;
  // Adds what the socket took to `sent`, also when the connection fails on the way.
  bool SendAll(TcpConnection& fd, const std::string& bytes, std::uint64_t* sent = nullptr) const;
  // Pauses `ms`; false when the server stops meanwhile.
  bool Sleep(int ms) const;
  // Holds the connection until the client closes it or the server stops.
  void Hold(TcpConnection& fd) const;
  // Reads and answers nothing more; returns when the client's end goes or the server stops.
  void Freeze(TcpConnection& fd) const;
  // Reads the request's body into `x` until it holds `upTo` bytes; false when the connection ends first.
  // Each piece also goes to `part` when given.
  bool ReadBody(TcpConnection& fd, std::vector<char>& buffer, std::uint64_t upTo, HttpExchange& x,
                PartStream* part = nullptr) const;
  // Answers 413 and reads what the client still sends, without keeping it, until it stops.
  void RefuseBody(TcpConnection& fd, int id);
  // The request fault's act at its point; true when the exchange goes on (after garbage).
  bool Strike(TcpConnection& fd, const HttpRequestFault& fault) const;
  // `streamed`: whether the streamed upload's part was whole, where the body went to openUpload.
  std::string DeviceReply(const std::string& head, const std::string& body, bool complete,
                          PartStream* streamed);
  bool Authorised(const std::string& head) const;
  void Record(const HttpExchange& x);
  // Sends the reply of `mode`; false when the client closed before its end.
  bool Reply(TcpConnection& fd, HttpReplyMode mode, const std::string& deviceReply, std::uint64_t& sent);
  void EndReply(int connection, std::uint64_t sent, bool closedByClient);
  // Whether request bodies are read into memory: kept, or parsed for the upload hook.
  bool ReadsBodies() const { return options_.keepBodies; }

  const HttpServerOptions options_;
  TcpListener listener_;
  std::uint16_t port_ = 0;
  ServerThread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  HttpReplyMode mode_ = HttpReplyMode::Device;
  std::vector<std::string> rawPieces_;
  int rawPauseMs_ = 0;
  HttpRawEnd rawEnd_ = HttpRawEnd::Close;
  HttpRequestFault requestFault_;
  std::function<void()> onHead_;
  std::function<void(const HttpExchange&)> onReplyEnd_;
  std::vector<HttpExchange> requests_;
  std::optional<HttpUpload> upload_;
};

// Parses a multipart/form-data body with the boundary of `contentType`: its first part.
std::optional<HttpUpload> ParseFirstPart(const std::string& contentType, const std::string& body);

// The first part of a multipart/form-data body that comes in pieces, as ParseFirstPart delimits
// it: its content goes on to an arrival as it comes; only the part's head and a delimiter's length
// are held.
class PartStream {
 public:
  // Nothing when `contentType` is not multipart/form-data with a boundary.
  static std::unique_ptr<PartStream> For(const std::string& contentType, std::unique_ptr<Arrival> out);
  void Add(const char* data, std::size_t size);
  // The part's end delimiter has arrived: its content is whole.
  bool Whole() const { return state_ == State::Done; }
  // Finishes the arrival when the part is whole, else drops it; returns Whole().
  bool Finish();

 private:
  PartStream(std::string boundary, std::unique_ptr<Arrival> out);
  void Content();
  enum class State { Head, Content, Done, Bad };
  const std::string boundary_;
  std::unique_ptr<Arrival> out_;
  State state_ = State::Head;
  std::string pending_;  // the head so far, or content that may be the start of the delimiter
};

}  // namespace v5::sim
