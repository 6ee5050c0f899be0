/*
 * Runs the simulated web server on one thread that serves accepted connections one at a time.
 * Serve reads the header block, then the body up to its Content-Length (refusing lengths over
 * kHttpBodyLimit), records the exchange and answers according to the current mode or request
 * fault. Settings and records are shared with other threads under mutex_, and changed_ is notified
 * on each record and each reply end so the waits can return. An upload is either kept and parsed
 * whole by ParseFirstPart, or streamed through a PartStream to the openUpload arrival.
 */
#include "sim/http_server.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/secrets.h"
#include "sim/loopback.h"

namespace v5::sim {
namespace {

// Caps how much header text is buffered, both for the request head in Serve and for a part's head
// in PartStream: 1 MiB.
constexpr std::size_t kMaxHead = 1 << 20;
const std::string kStored =
    "MPFS ulo\x9E"
    "en";  // "MPFS uložen" in Windows-1250

// ASCII-only case folding; every byte outside A to Z, non-ASCII ones included, is left unchanged.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string Trim(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The value of the first header line called `name` in a header block with CR LF line ends.
std::optional<std::string> Header(const std::string& head, const std::string& name) {
  // The search starts after the first CR LF, so the first line (a request line, or the boundary
  // line's end in a part head) is never taken as a header. The empty line that closes the block
  // yields no colon, and the loop stops once fewer than three bytes follow a CR LF.
  std::size_t pos = head.find("\r\n");
  while (pos != std::string::npos && pos + 2 < head.size()) {
    const std::size_t start = pos + 2, end = head.find("\r\n", start);
    const std::string line = head.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos && SameText(line.substr(0, colon), name))
      return Trim(line.substr(colon + 1));
    pos = end;
  }
  return std::nullopt;
}

// A parameter of a header value: name="value" or name=value.
std::optional<std::string> Parameter(const std::string& value, const std::string& name) {
  // Only text after a ';' is searched, so the header's leading value never matches. The name
  // before '=' must equal `name` exactly, ignoring case, so "name" does not match "filename". A
  // quoted value runs to the next quote, with no escapes.
  for (std::size_t pos = value.find(';'); pos != std::string::npos; pos = value.find(';', pos + 1)) {
    const std::string rest = Trim(value.substr(pos + 1));
    const std::size_t eq = rest.find('=');
    if (eq == std::string::npos || !SameText(Trim(rest.substr(0, eq)), name)) continue;
    std::string v = Trim(rest.substr(eq + 1));
    if (!v.empty() && v[0] == '"') return v.substr(1, v.find('"', 1) - 1);
    return v.substr(0, v.find(';'));
  }
  return std::nullopt;
}

// `extra` must be whole header lines, each ending in CR LF; the length is that of the wrapped
// body.
std::string Page(const std::string& status, const std::string& text, const std::string& extra = {}) {
  const std::string body = "<html><body>" + text + "</body></html>";
  return "HTTP/1.0 " + status + "\r\n" + extra +
         "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

const std::string kChallenge = "WWW-Authenticate: Basic realm=\"Vandu5\"\r\n";

}  // namespace

std::optional<HttpReplyMode> HttpReplyModeNamed(const std::string& name) {
  static const char* const names[] = {"device",
                                      "401",
                                      "401-bare",
                                      "302",
                                      "404",
                                      "500",
                                      "chunked",
                                      "no-length",
                                      "utf8",
                                      "never",
                                      "endless",
                                      "reset",
                                      "chunk-size-endless",
                                      "chunk-ext-endless",
                                      "chunk-trailer-endless"};
  // A name's index is its enum value, so this list must stay in HttpReplyMode's order.
  for (std::size_t i = 0; i < std::size(names); ++i)
    if (name == names[i]) return static_cast<HttpReplyMode>(i);
  return std::nullopt;
}

std::optional<HttpUpload> ParseFirstPart(const std::string& contentType, const std::string& body) {
  const auto boundary = Parameter(contentType, "boundary");
  // The boundary must be non-empty and the media type must start the value; the body must then
  // open with the boundary line itself, with no preamble.
  if (!boundary || boundary->empty() || contentType.rfind("multipart/form-data", 0) != 0) return std::nullopt;
  const std::string open = "--" + *boundary + "\r\n";
  if (body.compare(0, open.size(), open) != 0) return std::nullopt;
  // The search starts at the opening line's own CR LF, so a part with no header lines is still
  // delimited. The part head then begins at that CR LF, which Header skips as it would a request
  // line.
  const std::size_t headEnd = body.find("\r\n\r\n", open.size() - 2);
  if (headEnd == std::string::npos) return std::nullopt;
  const std::string partHead = body.substr(open.size() - 2, headEnd + 2 - (open.size() - 2));
  // The content runs to the first CR LF, "--" and boundary after the head, whether that is the
  // closing delimiter or the next part's. Example with boundary b: "--b\r\nContent-Disposition:
  // form-data; name=\"F\"\r\n\r\nDATA\r\n--b--" gives content DATA.
  const std::size_t contentEnd = body.find("\r\n--" + *boundary, headEnd + 4);
  if (contentEnd == std::string::npos) return std::nullopt;
  HttpUpload u;
  const auto disposition = Header(partHead, "Content-Disposition");
  if (!disposition || disposition->rfind("form-data", 0) != 0) return std::nullopt;
  u.name = Parameter(*disposition, "name").value_or("");
  u.fileName = Parameter(*disposition, "filename").value_or("");
  u.contentType = Header(partHead, "Content-Type").value_or("");
  u.content = body.substr(headEnd + 4, contentEnd - headEnd - 4);
  return u;
}

// When no stream is made, `out` is destroyed here without being finished.
std::unique_ptr<PartStream> PartStream::For(const std::string& contentType, std::unique_ptr<Arrival> out) {
  const auto boundary = Parameter(contentType, "boundary");
  if (!boundary || boundary->empty() || contentType.rfind("multipart/form-data", 0) != 0) return nullptr;
  return std::unique_ptr<PartStream>(new PartStream(*boundary, std::move(out)));
}

PartStream::PartStream(std::string boundary, std::unique_ptr<Arrival> out)
    : boundary_(std::move(boundary)), out_(std::move(out)) {}

void PartStream::Add(const char* data, std::size_t size) {
  // Once Done or Bad, further bytes are ignored, so nothing after the part's delimiter reaches the
  // arrival.
  if (state_ == State::Done || state_ == State::Bad) return;
  pending_.append(data, size);
  if (state_ == State::Head) {
    // The same checks as ParseFirstPart's, once the part's head is in.
    const std::string open = "--" + boundary_ + "\r\n";
    // Only the bytes that have arrived are compared, so an opening line split across pieces waits
    // for more, while any mismatch ends in Bad.
    const std::size_t compared = std::min(open.size(), pending_.size());
    const bool opens = pending_.compare(0, compared, open, 0, compared) == 0;
    if (opens && compared < open.size()) return;
    const std::size_t headEnd = opens ? pending_.find("\r\n\r\n", open.size() - 2) : std::string::npos;
    // A head with no end after kMaxHead bytes is Bad, like a wrong opening; the arrival is then
    // dropped without Finish.
    if (opens && headEnd == std::string::npos && pending_.size() <= kMaxHead) return;
    if (headEnd == std::string::npos) {
      state_ = State::Bad;
      out_.reset();
      return;
    }
    const auto disposition =
        Header(pending_.substr(open.size() - 2, headEnd + 2 - (open.size() - 2)), "Content-Disposition");
    if (!disposition || disposition->rfind("form-data", 0) != 0) {
      state_ = State::Bad;
      out_.reset();
      return;
    }
    // pending_ is left with content only, and falls through to Content so that content arriving in
    // the same piece moves on at once.
    pending_.erase(0, headEnd + 4);
    state_ = State::Content;
  }
  Content();
}

void PartStream::Content() {
  // Everything but what may be the start of the delimiter goes on.
  const std::string delimiter = "\r\n--" + boundary_;
  const std::size_t end = pending_.find(delimiter);
  // Without a delimiter, the last delimiter.size() - 1 bytes are held back, since a delimiter
  // split across pieces may begin in them; min keeps the subtraction from wrapping. Example with
  // boundary b (delimiter 5 bytes): pending "DATA\r\n-" passes "DAT" and keeps 4 bytes; the next
  // piece "-b--" makes "A\r\n--b--", which passes "A" and is Done.
  const std::size_t pass =
      end != std::string::npos ? end : pending_.size() - std::min(pending_.size(), delimiter.size() - 1);
  if (out_ && pass > 0) out_->Add(reinterpret_cast<const std::uint8_t*>(pending_.data()), pass);
  pending_.erase(0, pass);
  if (end != std::string::npos) {
    state_ = State::Done;
    std::string().swap(pending_);
  }
}

bool PartStream::Finish() {
  // out_ is released either way, so a later call cannot finish the arrival again.
  if (Whole() && out_) out_->Finish();
  out_.reset();
  return Whole();
}

HttpServer::HttpServer(HttpServerOptions options) : options_(std::move(options)) {
  // The socket listens before the thread starts, so Port() is valid once the constructor returns.
  ListenLoopback(listener_, options_.port, "HTTP server", port_, options_.address);
  thread_.Start("HTTP server", [this] { Run(); });
}

HttpServer::~HttpServer() {
  // The thread stops in the destructor's body, before any member it uses is destroyed.
  thread_.Stop();
}

void HttpServer::SetMode(HttpReplyMode mode) {
  std::lock_guard lock(mutex_);
  mode_ = mode;
}

void HttpServer::SetRawReply(std::vector<std::string> pieces, int pauseMs, HttpRawEnd end) {
  std::lock_guard lock(mutex_);
  mode_ = HttpReplyMode::Raw;
  rawPieces_ = std::move(pieces);
  rawPauseMs_ = pauseMs;
  rawEnd_ = end;
}

void HttpServer::SetRequestFault(HttpRequestFault fault) {
  std::lock_guard lock(mutex_);
  requestFault_ = std::move(fault);
}

void HttpServer::OnHead(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  onHead_ = std::move(hook);
}

std::vector<HttpExchange> HttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Only exchanges whose header block arrived are recorded; a connection that ends earlier never
// counts.
bool HttpServer::WaitForRequests(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return requests_.size() >= n; });
}

// A request-fault exchange never gets EndReply, and neither does one that ends while the server
// stops, so waiting on such exchanges times out.
bool HttpServer::WaitForReplies(std::size_t n, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    if (requests_.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (!requests_[i].replyEnded) return false;
    return true;
  });
}

void HttpServer::OnReplyEnd(std::function<void(const HttpExchange&)> hook) {
  std::lock_guard lock(mutex_);
  onReplyEnd_ = std::move(hook);
}

std::optional<HttpUpload> HttpServer::LastUpload() const {
  std::lock_guard lock(mutex_);
  return upload_;
}

bool HttpServer::Wait(SocketHandle socket, int want, int timeoutMs) const {
  // The wake handle is waited on with the socket, so a stop interrupts a blocked wait; a timeout
  // or error (r <= 0) gives false.
  WaitItem items[2] = {{thread_.WakeHandle()}, {socket, want}};
  if (thread_.Stopping()) return false;
  const int r = WaitAny(items, 2, timeoutMs);
  if (r <= 0 || thread_.Stopping()) return false;
  return items[1].ready != 0;
}

bool HttpServer::Sleep(int ms) const {
  return thread_.Sleep(ms);
}

bool HttpServer::SendAll(TcpConnection& fd, const std::string& bytes, std::uint64_t* sent) const {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (!Wait(fd.Handle(), kWritable)) return false;
    const std::ptrdiff_t n = fd.Send(bytes.data() + done, bytes.size() - done, false);
    // kAgain waits for writability again; zero or an error ends the send with what was already
    // counted in `sent`.
    if (n == TcpConnection::kAgain) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
    if (sent) *sent += static_cast<std::uint64_t>(n);
  }
  return true;
}

void HttpServer::Hold(TcpConnection& fd) const {
  char buf[4096];
  while (Wait(fd.Handle(), kReadable)) {
    const std::ptrdiff_t n = fd.Receive(buf, sizeof buf, false);
    // Read data is discarded; only the client's close or an error (0 or -1) ends the hold, besides
    // a stop.
    if (n == 0 || n == -1) return;
  }
}

void HttpServer::Freeze(TcpConnection& fd) const {
  // Nothing is read, so the client's data piles up in the socket buffers.
  Wait(fd.Handle(), kPeerClosed);
}

bool HttpServer::ReadBody(TcpConnection& fd, std::vector<char>& buffer, std::uint64_t upTo, HttpExchange& x,
                          PartStream* part) const {
  while (x.bodyBytes < upTo) {
    if (!Wait(fd.Handle(), kReadable)) return false;
    const std::ptrdiff_t n =
        fd.Receive(buffer.data(), std::min<std::uint64_t>(buffer.size(), upTo - x.bodyBytes), false);
    if (n == TcpConnection::kAgain) continue;
    if (n <= 0) return false;
    x.bodyBytes += static_cast<std::uint64_t>(n);
    if (ReadsBodies()) x.body.append(buffer.data(), static_cast<std::size_t>(n));
    if (part) part->Add(buffer.data(), static_cast<std::size_t>(n));
  }
  return true;
}

bool HttpServer::Strike(TcpConnection& fd, const HttpRequestFault& fault) const {
  using K = HttpRequestFault::Kind;
  // Silent and Reset end the exchange; Garbage lets it go on only when sent whole.
  switch (fault.kind) {
    case K::None:
      return true;
    case K::Silent:
      Freeze(fd);
      return false;
    case K::Reset:
      fd.ResetOnClose();
      return false;
    case K::Garbage:
      return SendAll(fd, fault.garbage);
  }
  return false;
}

void HttpServer::Run() {
  int id = 0;
  while (Wait(listener_.Handle(), kReadable)) {
    TcpConnection connection;
    if (!listener_.Accept(connection)) continue;
    // id counts accepted connections from 1; a failed accept takes no id.
    Serve(connection, ++id);
  }
}

void HttpServer::Serve(TcpConnection& fd, int id) {
  HttpRequestFault fault;
  {
    std::lock_guard lock(mutex_);
    // The fault is copied once per connection, so replacing it affects only later connections.
    fault = requestFault_;
  }
  const bool faulty = fault.kind != HttpRequestFault::Kind::None;
  if (faulty && fault.atConnection && !Strike(fd, fault)) return;
  HttpExchange x;
  x.connection = id;
  std::string data;
  std::vector<char> buffer(1 << 20);
  char* const buf = buffer.data();
  std::size_t headEnd = std::string::npos;
  // The header block.
  while ((headEnd = data.find("\r\n\r\n")) == std::string::npos && data.size() < kMaxHead) {
    if (!Wait(fd.Handle(), kReadable)) return;
    const std::ptrdiff_t n = fd.Receive(buf, 65536, false);
    if (n == TcpConnection::kAgain) continue;
    if (n <= 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  if (headEnd == std::string::npos) return;
  x.head = data.substr(0, headEnd + 4);
  x.at = std::chrono::system_clock::now();
  data.erase(0, headEnd + 4);
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    hook = onHead_;
  }
  // The hook runs without the lock, so it may call the server's own setters.
  if (hook) hook();
  // The body, as long as announced (a number too large to hold counts as too large).
  const std::uint64_t length =
      std::strtoull(Header(x.head, "Content-Length").value_or("0").c_str(), nullptr, 10);
  x.bodyBytes = data.size();
  // The refusal comes before any 100 Continue, so such a client gets 413 instead. The recorded
  // exchange has the head and the early bytes only.
  if (length > kHttpBodyLimit) {
    Record(x);
    return RefuseBody(fd, id);
  }
  if (const auto expect = Header(x.head, "Expect"); expect && SameText(*expect, "100-continue"))
    SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");

  HttpReplyMode mode;
  {
    std::lock_guard lock(mutex_);
    mode = mode_;
  }
  std::unique_ptr<PartStream> part;
  // Streaming needs an opener, no fault, Device mode as read before the body, and the right
  // credentials. A mode change during the body alters the reply but not the streaming.
  if (options_.openUpload && !faulty && mode == HttpReplyMode::Device && Authorised(x.head))
    part = PartStream::For(Header(x.head, "Content-Type").value_or(""), options_.openUpload());
  // Only the announced length of the early bytes goes to the part.
  if (part) part->Add(data.data(), static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), length)));
  if (ReadsBodies()) x.body = std::move(data);
  if (faulty) {
    // No reply but the fault's own; the exchange is recorded as it stood when the fault struck.
    const bool reached = fault.atConnection || ReadBody(fd, buffer, std::min(length, fault.bodyBytes), x);
    if (!options_.keepBodies) std::string().swap(x.body);
    Record(x);
    if (reached && (fault.atConnection || Strike(fd, fault))) ReadBody(fd, buffer, length, x);
    return;
  }
  ReadBody(fd, buffer, length, x, part.get());
  // The outcome of ReadBody is ignored; completeness comes from the byte count.
  x.complete = x.bodyBytes >= length;

  {
    std::lock_guard lock(mutex_);
    mode = mode_;
  }
  const std::string reply =
      mode == HttpReplyMode::Device ? DeviceReply(x.head, x.body, x.complete, part.get()) : "";
  if (!options_.keepBodies) std::string().swap(x.body);
  Record(x);
  std::uint64_t sent = 0;
  const bool whole = Reply(fd, mode, reply, sent);
  // During a stop, the reply's end is not recorded.
  if (!thread_.Stopping()) EndReply(id, sent, !whole);
}

bool HttpServer::Reply(TcpConnection& fd, HttpReplyMode mode, const std::string& deviceReply,
                       std::uint64_t& sent) {
  const auto send = [&](const std::string& bytes) { return SendAll(fd, bytes, &sent); };
  // A first chunk with the success text, then `element` over and over.
  const auto endlessFraming = [&](const std::string& start, const std::string& element) {
    fd.SetSendBuffer(4096);
    if (!send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n" +
              std::string("12\r\n<p>") + kStored + "</p>\r\n" + start))
      return false;
    std::string piece;
    while (piece.size() < 4096) piece += element;
    while (send(piece)) {
    }
    return false;
  };
  using M = HttpReplyMode;
  switch (mode) {
    case M::Device:
      return send(deviceReply);
    case M::Unauthorized:
      return send(Page("401 Unauthorized", "Unauthorized", kChallenge));
    case M::UnauthorizedBare:
      return send(Page("401 Unauthorized", "Unauthorized"));
    case M::Redirect:
      return send(Page("302 Found", "Moved", "Location: /index.htm\r\n"));
    case M::NotFound:
      return send(Page("404 Not Found", "Not found"));
    case M::ServerError:
      return send(Page("500 Internal Server Error", kStored));
    case M::Chunked:
      // The two chunks, 7 and 4 bytes, add up to kStored's 11 bytes.
      return send(
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n7\r\nMPFS "
          "ul\r\n4\r\no\x9E"
          "en\r\n0\r\n\r\n");
    case M::NoLength:
      return send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>" + kStored +
                  "</body></html>");
    case M::Utf8Marker:
      return send(Page("200 OK",
                       "MPFS ulo\xC5\xBE"
                       "en"));
    case M::Never:
      Hold(fd);
      return false;
    case M::Endless: {
      if (!send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n")) return false;
      const std::string filler(16384, 'x');
      while (send(filler)) {
      }
      return false;
    }
    case M::ChunkSizeEndless:
      return endlessFraming("", "1");
    case M::ChunkExtEndless:
      return endlessFraming("1;x=", "x");
    case M::ChunkTrailerEndless:
      return endlessFraming("0\r\n", "X-Filler: y\r\n");
    case M::Reset:
      // Returns true; the reset takes effect when Run drops the connection after Serve returns.
      fd.ResetOnClose();
      return true;
    case M::Raw: {
      std::vector<std::string> pieces;
      int pauseMs;
      HttpRawEnd end;
      {
        std::lock_guard lock(mutex_);
        pieces = rawPieces_;
        pauseMs = rawPauseMs_;
        end = rawEnd_;
      }
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        // The pause comes between pieces, never before the first; a stop during the pause ends the
        // reply.
        if (i > 0 && pauseMs > 0 && !Sleep(pauseMs)) return false;
        if (!send(pieces[i])) return false;
      }
      if (end == HttpRawEnd::Hold) Hold(fd);
      if (end == HttpRawEnd::Reset) fd.ResetOnClose();
      return true;
    }
  }
  return true;
}

void HttpServer::EndReply(int connection, std::uint64_t sent, bool closedByClient) {
  std::function<void(const HttpExchange&)> hook;
  HttpExchange x;
  {
    std::lock_guard lock(mutex_);
    // The newest record with this connection id is updated, and a copy is taken for the hook,
    // which runs after the lock is released.
    for (auto it = requests_.rbegin(); it != requests_.rend(); ++it)
      if (it->connection == connection) {
        it->replyBytes = sent;
        it->replyEnded = true;
        it->closedByClient = closedByClient;
        x = *it;
        break;
      }
    hook = onReplyEnd_;
    changed_.notify_all();
  }
  if (hook) hook(x);
}

void HttpServer::Record(const HttpExchange& x) {
  std::lock_guard lock(mutex_);
  requests_.push_back(x);
  changed_.notify_all();
}

bool HttpServer::Authorised(const std::string& head) const {
  // The credentials as Basic carries them: Base64 of user:password.
  const std::string expected = options_.user + ":" + options_.password;
  const std::string authorization = Header(head, "Authorization").value_or("");
  if (authorization.rfind("Basic ", 0) != 0) return false;
  // The client's Base64 is decoded and compared with user:password as bytes. The "Basic " scheme
  // must match exactly, case included. Example: user a and password b expect "Basic YTpi".
  return Base64Decode(Trim(authorization.substr(6))) == expected;
}

void HttpServer::RefuseBody(TcpConnection& fd, int id) {
  std::uint64_t sent = 0;
  const bool whole = SendAll(
      fd, Page("413 Request Entity Too Large", "Request Entity Too Large", "Connection: close\r\n"), &sent);
  // The reply counts as ended once the 413 is sent, before the draining below.
  if (!thread_.Stopping()) EndReply(id, sent, !whole);
  // What the client still sends is read and dropped, so that it gets the reply rather than a reset;
  // a client silent for 2 s, or still sending after as much as the limit, is left.
  char buf[65536];
  std::uint64_t dropped = 0;
  while (dropped < kHttpBodyLimit && Wait(fd.Handle(), kReadable, 2000)) {
    const std::ptrdiff_t n = fd.Receive(buf, sizeof buf, false);
    if (n == TcpConnection::kAgain) continue;
    if (n <= 0) return;
    dropped += static_cast<std::uint64_t>(n);
  }
}

std::string HttpServer::DeviceReply(const std::string& head, const std::string& body, bool complete,
                                    PartStream* streamed) {
  // Credentials are checked first, whatever the body. A streamed upload fails unless the body came
  // in whole and the part was whole.
  if (!Authorised(head)) return Page("401 Unauthorized", "Unauthorized", kChallenge);
  const std::string stored = Page("200 OK", "<h1>Vandu5</h1>" + kStored);
  const std::string failed = Page("200 OK", "MPFS chyba");
  if (streamed) {
    // Finished only when the whole body is in; else dropped with the stream.
    if (!complete || !streamed->Finish()) return failed;
    // Without kept bodies, success is judged without parsing and upload_ stays as it was.
    if (!ReadsBodies()) return stored;
  } else if (!ReadsBodies()) {
    return complete ? stored : failed;
  }
  auto upload = complete ? ParseFirstPart(Header(head, "Content-Type").value_or(""), body) : std::nullopt;
  // upload_ is replaced only on success, so LastUpload keeps the previous upload after a failed
  // one. With both streaming and kept bodies, the kept body must parse too.
  if (!upload) return failed;
  {
    std::lock_guard lock(mutex_);
    upload_ = std::move(upload);
  }
  return stored;
}

}  // namespace v5::sim
