// The HTTP client of the main window: one instance for the whole run, whose request settings,
// cookies and authentication persist from one request to the next. It writes its requests itself,
// byte for byte, as HTTP/1.0, and reads the replies with HttpReplyReader.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "http/cookies.h"
#include "http/reply.h"
#include "platform/net.h"

namespace v5 {

// The request texts the window design gives the client. A language file may replace them; the
// first reset of the request settings puts the fixed values back.
struct HttpDesignValues {
  std::string ContentType = "text/html";
  std::string Accept = "text/html, */*";
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
};

// Settings that persist between requests until changed or reset.
struct HttpRequestSettings {
  std::string Accept;
  std::string UserAgent;
  std::string ContentType;
  std::string Connection;  // empty: no option
  bool BasicAuthentication = false;
  std::string Username;  // UTF-8; sent as Windows-1250 bytes
  std::string Password;  // UTF-8; sent as Windows-1250 bytes
};

struct HttpLimits {
  int connectMs = 5000;      // to establish the connection
  int writeStallMs = 15000;  // while the request goes out, without the socket taking a byte
  int replyMs = 45000;  // from the request's last byte to the reply's last byte, however the bytes arrive
  HttpReplyLimits reply;
};

// A request body of a length known in advance, read piece by piece while it is sent.
class HttpBody {
 public:
  virtual ~HttpBody() = default;
  virtual std::string ContentType() const = 0;
  virtual std::uint64_t Length() const = 0;
  // The next bytes into `buffer`, at most `size`; 0 only at the end. Throws when the source fails.
  virtual std::size_t Read(std::uint8_t* buffer, std::size_t size) = 0;
};

// The value of an Authorization line for the Basic scheme; throws HttpError when a credential has
// a character that Windows-1250 cannot carry.
std::string BasicAuthorization(const std::string& user, const std::string& password);

// The request line and header block of a POST, as it goes on the wire.
struct PostHead {
  std::string host;  // the Host value: the address text
  std::string path;  // "/mpfsupload"
  std::uint64_t contentLength = 0;
  std::string authorization;  // an Authorization value; empty: no line
  std::string cookie;         // a Cookie value; empty: no line
};
std::string BuildPostHead(const HttpRequestSettings& settings, const PostHead& head);

// The connection under the client: the TCP client, unless a test or fuzzer puts in a stand-in.
class HttpConnection {
 public:
  virtual ~HttpConnection() = default;
  virtual bool Connect(const std::string& host, std::uint16_t port, int timeoutMs, std::string* error) = 0;
  virtual bool IsOpen() const = 0;
  virtual void Close() = 0;
  // Both throw ConnectionError, closing the connection, when it fails; see TcpClient.
  virtual std::size_t SendSome(const std::uint8_t* data, std::size_t size, int timeoutMs) = 0;
  virtual std::size_t ReceiveSome(std::uint8_t* data, std::size_t size, int timeoutMs) = 0;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpRequestSettings Request;
  HttpLimits limits;
  // Called after a 401 reply when the client holds an authentication scheme and the request has no
  // user name; setting the flag would ask for another try, which this client does not make.
  std::function<void(bool& handled)> OnAuthorization;

  // Sets the three texts of the design (the language files' way in).
  void ApplyDesignValues(const HttpDesignValues& values);
  // Accept, User-Agent, content type, connection option and Basic switch to their fixed values;
  // the user name and password stay.
  void ResetRequest();

  // POSTs `body` to http://host:port/path, the body streamed as it is read. Any connection still
  // open is closed first. A 2xx reply gives its body; any other outcome throws HttpError, with the
  // reply's status line when the device refused the request.
  std::string Post(const std::string& host, std::uint16_t port, const std::string& path, HttpBody& body);

  const CookieJar& Cookies() const { return cookies_; }
  bool Connected() const { return connection_->IsOpen(); }
  void Disconnect() { connection_->Close(); }
  // Puts `connection` under the client in place of the TCP client.
  void UseConnection(std::unique_ptr<HttpConnection> connection) { connection_ = std::move(connection); }

 private:
  void SendRequest(const std::string& host, const std::string& path, HttpBody& body);
  std::string ReadReply(const std::string& host);

  std::unique_ptr<HttpConnection> connection_;
  CookieJar cookies_;
  bool authentication_ = false;  // requests carry an Authorization line
};

}  // namespace v5
