// Reading an HTTP reply as it arrives: the bytes are fed in whatever pieces the socket gives, and
// Boost.Beast's parser does the work. Two forms that small device servers send and Beast refuses are
// mended in the header block first: lines ended by a bare LF, and a status line without a reason
// phrase (or with bytes in it that the grammar does not allow). Interim 1xx replies are skipped.
//
// Memory is bounded whatever the peer sends: the header block by maxHeader, the body by maxBody,
// and the body's framing (a chunk's size line with its extensions, the trailer lines after the last
// chunk) by maxHeader too. Framing is part of the body, so a framing element that does not end
// within maxHeader bytes ends the reply as an over-long body does: "Reply body too long". Time is
// the caller's to bound (HttpClient's reply deadline): an endless stream of small complete pieces,
// such as interim replies, is within every cap here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/errors.h"

namespace v5 {

// A failed HTTP exchange, an error that ends the running command like any other. For a reply that
// refused the request, StatusLine() is the reply's first line exactly as it arrived; for a transfer
// failure it is empty and what() says what went wrong.
class HttpError : public CommandError {
 public:
  // What failed: a reply that could not be read, a connection that could not be made, timed out or
  // broke, a reply with an error status, a credential that cannot travel, or the request's body.
  enum class Cause { BadReply, Unreachable, TimedOut, Broken, Status, Credentials, Body };
  explicit HttpError(const std::string& message, std::string statusLine = {}, Cause cause = Cause::BadReply)
      : CommandError(message),
        statusLine_(std::move(statusLine)),
        cause_(statusLine_.empty() ? cause : Cause::Status) {}
  HttpError(const std::string& message, Cause cause) : HttpError(message, {}, cause) {}
  const std::string& StatusLine() const { return statusLine_; }
  Cause cause() const { return cause_; }
  // The status code of an error status; 0 for other errors.
  int Status() const;

 private:
  std::string statusLine_;
  Cause cause_;
};

struct HttpReplyLimits {
  std::size_t maxHeader = 64 * 1024;  // the header block, as received; also one framing element of the body
  std::size_t maxBody = 1024 * 1024;  // the body, after any chunked coding is taken off
};

class HttpReplyReader {
 public:
  enum class State {
    NeedMore,    // the final reply's header block is not complete yet
    HeaderDone,  // the final reply's header is in; its body is not complete yet
    Done,        // header and body are complete
  };

  explicit HttpReplyReader(HttpReplyLimits limits = {});
  ~HttpReplyReader();
  HttpReplyReader(const HttpReplyReader&) = delete;
  HttpReplyReader& operator=(const HttpReplyReader&) = delete;

  // Takes the next bytes of the connection. Throws HttpError when the reply breaks the protocol or
  // a limit ("Reply header too long", "Reply body too long").
  State Feed(const std::uint8_t* data, std::size_t size);
  State Feed(const std::string& bytes) {
    return Feed(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // The peer closed the connection: ends a body that runs until the close, else throws HttpError.
  State Eof();

  State state() const { return state_; }
  // Of the final reply, once its header is in.
  int Status() const { return status_; }
  // The first line as received, without its line end.
  const std::string& StatusLine() const { return statusLine_; }
  // Values of every header line of that name (case does not matter), in order.
  std::vector<std::string> Values(const std::string& name) const;
  // Whether the reply lets the connection stay open.
  bool KeepAlive() const;
  // The body; complete once state() is Done.
  const std::string& Body() const;
  // Bytes received that the parser has not taken yet; at most maxHeader whenever Feed returns.
  std::size_t Buffered() const { return pending_.size(); }

 private:
  // Takes one complete header block (an interim reply's or the final one's); false while incomplete.
  bool TakeHeader();
  State TakeBody();

  struct Parser;
  HttpReplyLimits limits_;
  std::unique_ptr<Parser> parser_;
  std::string pending_;  // received, not yet given to the parser
  std::size_t received_ = 0;
  State state_ = State::NeedMore;
  int status_ = 0;
  std::string statusLine_;
};

// The header block with every bare LF made CR LF, and the status line's reason phrase, if any,
// replaced by the empty one (its bytes are not always what the grammar allows, and only the raw line
// is ever shown). Other bytes stay as they are.
std::string NormaliseReplyHeader(const std::string& block);

// Where the header block ends (just past its empty line) in `bytes`, or npos when it has not yet.
std::size_t ReplyHeaderEnd(const std::string& bytes);

}  // namespace v5
