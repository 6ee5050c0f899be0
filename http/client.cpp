/*
 * Sends HTTP/1.0 POST requests over a fresh TCP connection each time. Post connects and then calls
 * SendRequest, which writes a head from BuildPostHead and streams the body while checking it
 * against its announced length. ReadReply then feeds received bytes to HttpReplyReader until the
 * reply is complete, taking cookies and ending with an error on any status other than 2xx. Link
 * failures become HttpError with a cause. Buffers that held credentials, the encoded authorisation
 * and the request head are wiped when done.
 */
#include "http/client.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/codepage.h"
#include "base/errors.h"
#include "platform/secrets.h"

namespace v5 {
namespace {

using Clock = std::chrono::steady_clock;

// The bytes are handed to v5::Wipe before the string is emptied.
void Wipe(std::string& s) {
  v5::Wipe(s.data(), s.size());
  s.clear();
}

// Wipes a buffer that held a credential however the scope ends.
struct WipeGuard {
  // The guard holds a reference, so it must not outlive the string it guards.
  std::string& s;
  ~WipeGuard() { Wipe(s); }
};

bool HasLineBreak(const std::string& s) {
  return s.find_first_of("\r\n") != std::string::npos;
}

bool StartsWithWord(const std::string& value, const std::string& word) {
  // Skips leading spaces and tabs and compares case-insensitively, then requires the word to end
  // the string or be followed by a space: "  basic realm=x" matches, "Basically" does not.
  const std::size_t start = value.find_first_not_of(" \t");
  if (start == std::string::npos || value.size() - start < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(value[start + i])) !=
        std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return value.size() == start + word.size() || value[start + word.size()] == ' ';
}

class TcpHttpConnection final : public HttpConnection {
 public:
  bool Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string* error) override {
    return tcp_.Connect(host, port, timeoutMs, error);
  }
  bool IsOpen() const override { return tcp_.IsOpen(); }
  void Close() override { tcp_.Close(); }
  std::size_t SendSome(const std::uint8_t* data, std::size_t size, int timeoutMs) override {
    return tcp_.SendSome(data, size, timeoutMs);
  }
  std::size_t ReceiveSome(std::uint8_t* data, std::size_t size, int timeoutMs) override {
    return tcp_.ReceiveSome(data, size, timeoutMs);
  }

 private:
  TcpClient tcp_;
};

// The send buffer is at most 1 MiB per body read; replies arrive into a 16 KiB stack buffer.
constexpr std::size_t kSendBuffer = 1024 * 1024;
constexpr std::size_t kReceiveBuffer = 16 * 1024;

}  // namespace

std::string BasicAuthorization(const std::string& user, const std::string& password) {
  // The credentials are sent as CP1250 bytes. If either conversion fails, whichever one succeeded
  // is wiped before the throw.
  auto user8 = Utf8ToCp1250(user);
  auto password8 = Utf8ToCp1250(password);
  if (!user8 || !password8) {
    if (user8) Wipe(*user8);
    if (password8) Wipe(*password8);
    throw HttpError("user name or password has a character that cannot be sent",
                    HttpError::Cause::Credentials);
  }
  std::string plain = *user8 + ":" + *password8;
  // The guard wipes `plain` even if encoding throws.
  WipeGuard wipePlain{plain};
  Wipe(*user8);
  Wipe(*password8);
  std::string encoded = Base64Encode(plain);
  // The returned value is not wiped here; SendRequest guards it.
  std::string value = "Basic " + encoded;
  Wipe(encoded);
  return value;
}

std::string BuildPostHead(const HttpRequestSettings& settings, const PostHead& head) {
  // Rejects CR or LF in any value before building anything, since either would end a header line
  // early.
  for (const std::string* v : {&head.host, &head.path, &head.authorization, &head.cookie, &settings.Accept,
                               &settings.UserAgent, &settings.ContentType, &settings.Connection})
    if (HasLineBreak(*v)) throw HttpError("a request header would hold a line break");
  std::string out = "POST " + head.path + " HTTP/1.0\r\n";
  const auto line = [&out](const char* name, const std::string& value) {
    out += name;
    out += ": ";
    out += value;
    out += "\r\n";
  };
  // Empty optional settings are left out; Content-Length and Host are always sent.
  if (!settings.Connection.empty()) line("Connection", settings.Connection);
  if (!settings.ContentType.empty()) line("Content-Type", settings.ContentType);
  line("Content-Length", std::to_string(head.contentLength));
  line("Host", head.host);
  if (!settings.Accept.empty()) line("Accept", settings.Accept);
  if (!settings.UserAgent.empty()) line("User-Agent", settings.UserAgent);
  if (!head.authorization.empty()) line("Authorization", head.authorization);
  if (!head.cookie.empty()) line("Cookie", head.cookie);
  // The blank line ends the head.
  out += "\r\n";
  return out;
}

HttpClient::HttpClient() : connection_(std::make_unique<TcpHttpConnection>()) {
  ApplyDesignValues(HttpDesignValues{});
}

HttpClient::~HttpClient() {
  Wipe(Request.Username);
  Wipe(Request.Password);
}

void HttpClient::ApplyDesignValues(const HttpDesignValues& values) {
  Request.ContentType = values.ContentType;
  Request.Accept = values.Accept;
  Request.UserAgent = values.UserAgent;
}

void HttpClient::ResetRequest() {
  // Restores the design values and clears Connection and the Basic flag; the credentials and
  // authentication_ stay as they are.
  ApplyDesignValues(HttpDesignValues{});
  Request.Connection.clear();
  Request.BasicAuthentication = false;
}

std::string HttpClient::Post(const std::string& host, std::uint16_t port, const std::string& path,
                             HttpBody& body) {
  // Every Post opens a new connection.
  connection_->Close();
  Request.ContentType = body.ContentType();
  Request.Connection = "keep-alive";  // what an HTTP/1.0 request asks for
  // Once set, either here or by a Basic challenge in ReadReply, authentication_ stays true, so
  // later posts send credentials without waiting for a challenge.
  if (Request.BasicAuthentication) authentication_ = true;
  std::string error;
  if (!connection_->Connect(host, port, limits.connectMs, &error))
    throw HttpError(error, HttpError::Cause::Unreachable);
  try {
    SendRequest(host, path, body);
    return ReadReply(host);
  } catch (const ConnectionError& e) {
    connection_->Close();
    throw HttpError(e.what(),
                    e.fault() == LinkFault::TimedOut ? HttpError::Cause::TimedOut : HttpError::Cause::Broken);
  } catch (...) {
    connection_->Close();
    throw;
  }
}

void HttpClient::SendRequest(const std::string& host, const std::string& path, HttpBody& body) {
  const auto sendAll = [this](const std::uint8_t* data, std::size_t size) {
    // Calls SendSome until every byte has gone, each call waiting at most writeStallMs.
    while (size > 0) {
      const std::size_t n = connection_->SendSome(data, size, limits.writeStallMs);
      data += n;
      size -= n;
    }
  };
  {
    // The inner scope makes the guards wipe the authorisation and the head before any body byte is
    // read.
    PostHead h{host, path, body.Length(), {}, cookies_.CookieLine(host)};
    WipeGuard wipeAuthorization{h.authorization};
    if (authentication_) h.authorization = BasicAuthorization(Request.Username, Request.Password);
    std::string head = BuildPostHead(Request, h);
    WipeGuard wipeHead{head};
    sendAll(reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  }
  std::uint64_t left = body.Length();
  // One more byte than announced shows a body that is longer.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kSendBuffer, left + 1)));
  for (;;) {
    const std::size_t n = body.Read(buffer.data(), buffer.size());
    if (n == 0) break;
    if (n > left) throw HttpError("request body longer than announced", HttpError::Cause::Body);
    left -= n;
    sendAll(buffer.data(), n);
  }
  // The body ended before its announced length.
  if (left != 0) throw HttpError("request body shorter than announced", HttpError::Cause::Body);
}

std::string HttpClient::ReadReply(const std::string& host) {
  HttpReplyReader reader(limits.reply);
  // One deadline covers the whole reply, not each receive.
  const auto deadline = Clock::now() + std::chrono::milliseconds(limits.replyMs);
  std::uint8_t buffer[kReceiveBuffer];
  bool headerSeen = false;
  // The first state past NeedMore handles the head exactly once; the loop then runs until the
  // reader is Done.
  while (reader.state() != HttpReplyReader::State::Done || !headerSeen) {
    if (reader.state() != HttpReplyReader::State::NeedMore && !headerSeen) {
      headerSeen = true;
      // Cookies are taken before the status check, so even a failing reply sets them.
      for (const std::string& c : reader.Values("Set-Cookie")) cookies_.Take(host, c);
      const int status = reader.Status();
      // A 401 with a Basic challenge turns authentication on. If there is no user name,
      // OnAuthorization is called. This reply still fails below, and the next Post sends
      // credentials.
      if (status == 401) {
        if (!authentication_)
          for (const std::string& challenge : reader.Values("WWW-Authenticate"))
            if (StartsWithWord(challenge, "Basic")) authentication_ = true;
        if (authentication_ && Request.Username.empty() && OnAuthorization) {
          bool handled = false;
          OnAuthorization(handled);
        }
      }
      // Only a success is read on: every other reply ends the request with its status line.
      if (status < 200 || status > 299) {
        connection_->Close();
        throw HttpError(reader.StatusLine(), reader.StatusLine());
      }
      // Re-tests the state without receiving, since the reader may already be done with the bytes
      // it holds.
      continue;
    }
    // Checked before every receive, not only by the receive's own wait: a peer that always has
    // bytes ready would otherwise never let that wait run out.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) throw ConnectionError("Read timed out.");
    // The receive waits at most the time left, so no single read outlasts the deadline.
    const std::size_t n = connection_->ReceiveSome(buffer, sizeof buffer, static_cast<int>(left));
    // Zero bytes means the peer closed the connection, which the reader is told.
    if (n == 0)
      reader.Eof();
    else
      reader.Feed(buffer, n);
  }
  // The connection stays open only when the reader reports keep-alive; the next Post closes it in
  // any case.
  if (!reader.KeepAlive()) connection_->Close();
  return reader.Body();
}

}  // namespace v5
