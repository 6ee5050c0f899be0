// The web image upload's HTTP reply handling: the reply reader on its own (whole and in pieces), and
// the upload through the window logic on a stand-in connection that takes the request and hands
// over the fuzzer's bytes as the reply, at once.
//
// Input: an options byte, a piece size, then the reply's bytes. The reply ends with the device
// closing the connection, or (an option) with the connection failing.
#include <algorithm>
#include <cstring>
#include <memory>

#include "device/session.h"
#include "fuzz_support.h"
#include "base/errors.h"
#include "webimage/send.h"

using namespace v5;
using namespace v5::fuzz;

namespace {

// What reading a reply came to: the error's text, or the reply's parts.
struct Outcome {
  bool failed = false;
  std::string error;
  HttpReplyReader::State state = HttpReplyReader::State::NeedMore;
  int status = 0;
  std::string statusLine, body;
  bool keepAlive = false;
  bool operator==(const Outcome&) const = default;
};

// Feeds `reply` in pieces of `piece` bytes (0: at once), then the close when `eof` is set.
Outcome Read(const HttpReplyLimits& limits, const std::uint8_t* reply, std::size_t size, std::size_t piece,
             bool eof) {
  Outcome o;
  HttpReplyReader r(limits);
  try {
    for (std::size_t at = 0; at < size;) {
      const std::size_t n = piece == 0 ? size : std::min(piece, size - at);
      r.Feed(reply + at, n);
      at += n;
      // The body never grows past its cap, also before it is complete, nor its unread framing.
      FUZZ_CHECK(r.Body().size() <= limits.maxBody);
      FUZZ_CHECK(r.Buffered() <= limits.maxHeader);
    }
    if (eof) r.Eof();
  } catch (const HttpError& e) {
    o.failed = true;
    o.error = e.what();
    FUZZ_CHECK(e.StatusLine().empty());
    return o;
  }
  o.state = r.state();
  if (o.state != HttpReplyReader::State::NeedMore) {
    o.status = r.Status();
    FUZZ_CHECK(o.status <= 999 && (o.status < 100 || o.status >= 200));  // 1xx are skipped
    o.statusLine = r.StatusLine();
    FUZZ_CHECK(o.statusLine.find('\n') == std::string::npos);
    // The line as it arrived: somewhere in the reply, at a line's start.
    const std::string_view all(reinterpret_cast<const char*>(reply), size);
    std::size_t at = all.find(o.statusLine);
    while (at != std::string_view::npos && at != 0 && all[at - 1] != '\n')
      at = all.find(o.statusLine, at + 1);
    FUZZ_CHECK(at != std::string_view::npos);
    o.keepAlive = r.KeepAlive();
  }
  o.body = r.Body();
  FUZZ_CHECK(o.body.size() <= limits.maxBody);
  return o;
}

// The device end of the upload: takes the whole request, then gives the reply in pieces.
class ScriptedConnection final : public HttpConnection {
 public:
  ScriptedConnection(const std::uint8_t* reply, std::size_t size, std::size_t piece, bool failAtEnd)
      : reply_(reply), size_(size), piece_(piece ? piece : size), failAtEnd_(failAtEnd) {}

  std::string request;
  std::string received;  // what the client was given
  bool eofGiven = false, failed = false;
  int connects = 0;

  bool Connect(const std::string& host, std::uint16_t port, int, std::string*) override {
    FUZZ_CHECK(host == "127.0.0.1" && port == 80 && !open_);
    ++connects;
    open_ = true;
    return true;
  }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  std::size_t SendSome(const std::uint8_t* data, std::size_t size, int) override {
    FUZZ_CHECK(open_ && size > 0);
    // Small pieces, as a socket with a full buffer takes them.
    const std::size_t n = std::min<std::size_t>(size, 4096);
    request.append(reinterpret_cast<const char*>(data), n);
    return n;
  }
  std::size_t ReceiveSome(std::uint8_t* data, std::size_t size, int) override {
    FUZZ_CHECK(open_ && size > 0 && !eofGiven && !failed);
    if (at_ == size_) {
      if (failAtEnd_) {
        failed = true;
        open_ = false;
        throw ConnectionError("Connection reset by peer");
      }
      eofGiven = true;
      return 0;
    }
    const std::size_t n = std::min({piece_, size, size_ - at_});
    std::memcpy(data, reply_ + at_, n);
    received.append(reinterpret_cast<const char*>(reply_ + at_), n);
    at_ += n;
    return n;
  }

 private:
  const std::uint8_t* reply_;
  std::size_t size_, piece_, at_ = 0;
  bool failAtEnd_;
  bool open_ = false;
};

const std::string& ImageFile() {
  static const std::string path = [] {
    Bytes image(300);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 11);
    std::memcpy(image.data(), "MPFS", 4);
    return WriteScratch("web.bin", image);
  }();
  return path;
}

// The request on the wire: a POST of /mpfsupload whose body is as long as its Content-Length says.
void CheckRequest(const std::string& request) {
  FUZZ_CHECK(request.rfind("POST /mpfsupload HTTP/1.0\r\n", 0) == 0);
  const std::size_t end = request.find("\r\n\r\n");
  FUZZ_CHECK(end != std::string::npos);
  const std::string key = "\r\nContent-Length: ";
  const std::size_t at = request.find(key);
  FUZZ_CHECK(at != std::string::npos && at < end);
  const std::size_t length = std::stoul(request.substr(at + key.size()));
  FUZZ_CHECK(request.size() == end + 4 + length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  const std::uint8_t options = in.Byte();
  const std::size_t piece = in.Byte();
  const std::size_t skip = size - in.Left();
  const std::uint8_t* reply = data + skip;
  const std::size_t replySize = size - skip;

  static constexpr std::size_t kBodyCaps[] = {64, 512, 4096, 1024 * 1024};
  static constexpr std::size_t kHeaderCaps[] = {128, 1024, 8192, 64 * 1024};
  HttpReplyLimits limits;
  limits.maxBody = kBodyCaps[options & 3];
  limits.maxHeader = kHeaderCaps[options >> 2 & 3];
  const bool failAtEnd = options & 16;

  // The reader comes to the same end whatever pieces the bytes arrive in.
  const Outcome whole = Read(limits, reply, replySize, 0, !failAtEnd);
  const Outcome pieces = Read(limits, reply, replySize, piece, !failAtEnd);
  FUZZ_CHECK(whole == pieces);
  if (!whole.failed && whole.state == HttpReplyReader::State::Done && !failAtEnd) {
    // A body that ends with the close is all that came after the header.
    FUZZ_CHECK(whole.body.size() <= replySize);
  }

  // The upload through the window logic.
  Window win;
  Session& s = win.s();
  auto owned = std::make_unique<ScriptedConnection>(reply, replySize, piece, failAtEnd);
  ScriptedConnection& connection = *owned;
  s.IdHTTP1.UseConnection(std::move(owned));
  s.IdHTTP1.limits.reply = limits;
  s.op.UserName = options & 32 ? "" : "jan";
  s.op.Password = "heslo";
  win.w.TargetSystemEdit.SetText("127.0.0.1");
  win.w.mpfsname.SetText(ImageFile());
  win.form.RunCommand([&] { SendWebImage(s); });
  CheckAfterCommand(win);
  FUZZ_CHECK(connection.connects == 1);
  CheckRequest(connection.request);

  // Stored exactly when the bytes the client was given make a complete 2xx reply whose page says so.
  const Outcome got = Read(limits, reinterpret_cast<const std::uint8_t*>(connection.received.data()),
                           connection.received.size(), 0, connection.eofGiven);
  const bool stored = !got.failed && got.state == HttpReplyReader::State::Done && got.status >= 200 &&
                      got.status <= 299 && got.body.find(kMpfsStoredMarker) != std::string::npos;
  const auto& log = win.w.log.lines;
  FUZZ_CHECK(!log.empty() && log.front() == "Update MPFS ->");
  const bool ok = log.size() >= 2 && log.back() == "Update MPFS -> OK";
  FUZZ_CHECK(ok == stored);
  const bool refused = std::any_of(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("Error encountered during POST: ", 0) == 0;
  });
  FUZZ_CHECK(refused == (got.failed || got.state != HttpReplyReader::State::Done || got.status < 200 ||
                         got.status > 299));
  if (refused) FUZZ_CHECK(!s.IdHTTP1.Connected());
  return 0;
}
