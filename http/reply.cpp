/*
 * Implements the incremental reply reader. Feed collects bytes in pending_. TakeHeader cuts off
 * each complete header block, mends it and gives it to a fresh Beast parser, dropping interim
 * replies. TakeBody then feeds the remaining bytes to that parser in windows of at most maxHeader.
 * Eof ends a body that runs until the close, and the accessors read from the final reply's parser.
 */
#include "http/reply.h"

#include <algorithm>
#include <boost/asio/buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace v5 {

namespace http = boost::beast::http;

int HttpError::Status() const {
  // "HTTP/1.x NNN ...": the three digits after the first blank.
  const std::size_t blank = statusLine_.find(' ');
  // For "HTTP/1.1 404 Not Found" the blank is at 8 and positions 9 to 11 give 404. A line too
  // short to hold three digits, or with a non-digit among them, gives 0.
  if (blank == std::string::npos || statusLine_.size() < blank + 4) return 0;
  int status = 0;
  for (std::size_t i = blank + 1; i < blank + 4; ++i) {
    if (statusLine_[i] < '0' || statusLine_[i] > '9') return 0;
    status = status * 10 + (statusLine_[i] - '0');
  }
  return status;
}

struct HttpReplyReader::Parser {
  http::response_parser<http::string_body> p;
};

namespace {

[[noreturn]] void Refuse(const boost::system::error_code& ec) {
  if (ec == http::error::body_limit) throw HttpError("Reply body too long");
  if (ec == http::error::header_limit) throw HttpError("Reply header too long");
  if (ec == http::error::partial_message) throw HttpError("Connection closed before the end of the body");
  throw HttpError("Bad reply: " + ec.message());
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::size_t ReplyHeaderEnd(const std::string& bytes) {
  // Any LF followed by LF or by CR LF ends the block. For "HTTP/1.0 200 OK\r\n\r\n" the first LF
  // is at 16, with CR and LF at 17 and 18, so the end is 19, the whole length.
  for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1)) {
    if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
    if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
  }
  return std::string::npos;
}

std::string NormaliseReplyHeader(const std::string& block) {
  std::string out;
  out.reserve(block.size() + 64);
  bool firstLine = true;
  for (std::size_t i = 0; i < block.size(); ++i) {
    const char c = block[i];
    if (c == '\n') {
      const bool hasCr = !out.empty() && out.back() == '\r';
      if (hasCr) out.pop_back();
      if (firstLine) {
        // The parser needs only the version and the code; what the device sent is shown from the raw
        // line. A missing reason ("HTTP/1.0 200") and one with bytes the grammar does not allow both
        // become the empty reason.
        const std::size_t space = out.find(' ');
        if (out.rfind("HTTP/", 0) == 0 && space != std::string::npos && out.size() >= space + 4 &&
            IsDigit(out[space + 1]) && IsDigit(out[space + 2]) && IsDigit(out[space + 3]) &&
            (out.size() == space + 4 || out[space + 4] == ' ')) {
          // "HTTP/1.0 200" (space at 8, size 12) and "HTTP/1.0 200 Okay" both become "HTTP/1.0 200
          // ", with nothing after the blank. A first line that does not match is passed on
          // unchanged for the parser to judge.
          out.resize(space + 4);
          out += ' ';
        }
        firstLine = false;
      }
      out += "\r\n";
      continue;
    }
    out += c;
  }
  return out;
}

HttpReplyReader::HttpReplyReader(HttpReplyLimits limits) : limits_(limits) {}
HttpReplyReader::~HttpReplyReader() = default;

HttpReplyReader::State HttpReplyReader::Feed(const std::uint8_t* data, std::size_t size) {
  if (state_ == State::Done) return state_;
  received_ += size;
  pending_.append(reinterpret_cast<const char*>(data), size);
  while (state_ == State::NeedMore)
    if (!TakeHeader()) return state_;
  return TakeBody();
}

bool HttpReplyReader::TakeHeader() {
  const std::size_t end = ReplyHeaderEnd(pending_);
  // The size is checked both while the block is unfinished and once it ends. pending_ therefore
  // cannot grow past maxHeader while waiting for the empty line, and a block that ends too late is
  // refused as well.
  if ((end == std::string::npos && pending_.size() > limits_.maxHeader) ||
      (end != std::string::npos && end > limits_.maxHeader))
    throw HttpError("Reply header too long");
  if (end == std::string::npos) return false;
  const std::string block = pending_.substr(0, end);
  pending_.erase(0, end);
  statusLine_ = block.substr(0, block.find('\n'));
  if (!statusLine_.empty() && statusLine_.back() == '\r') statusLine_.pop_back();

  const std::string header = NormaliseReplyHeader(block);
  parser_ = std::make_unique<Parser>();
  // The block is already bounded by maxHeader, so Beast's own header limit is set just above its
  // size and never fires first.
  parser_->p.header_limit(static_cast<std::uint32_t>(header.size() + 1));
  parser_->p.body_limit(limits_.maxBody);
  parser_->p.eager(true);
  boost::system::error_code ec;
  const std::size_t used = parser_->p.put(boost::asio::buffer(header), ec);
  if (ec) Refuse(ec);
  if (used != header.size() || !parser_->p.is_header_done()) throw HttpError("Bad reply: malformed header");
  status_ = parser_->p.get().result_int();
  if (status_ >= 100 && status_ < 200) {
    // An interim reply ("100 Continue"): the real one follows on the same connection.
    parser_.reset();
    // The status and parser are dropped and true is returned, so Feed's loop looks for the next
    // header block in what is left of pending_. The interim reply's status line is overwritten by
    // the next one.
    status_ = 0;
    return true;
  }
  state_ = State::HeaderDone;
  return true;
}

HttpReplyReader::State HttpReplyReader::TakeBody() {
  auto& p = parser_->p;
  while (!p.is_done() && !pending_.empty()) {
    // The parser sees at most maxHeader bytes at once: a framing element (a chunk's size line with
    // its extensions, the last chunk with its trailer lines) that does not end within them is
    // refused, whatever pieces the bytes came in.
    const std::size_t window = std::min(pending_.size(), limits_.maxHeader);
    boost::system::error_code ec;
    const std::size_t used = p.put(boost::asio::buffer(pending_.data(), window), ec);
    pending_.erase(0, used);
    if (ec && ec != http::error::need_more) Refuse(ec);
    if (used > 0) continue;
    if (p.is_done()) break;
    // Nothing was taken and the reply is not done. With a full maxHeader window, the parser cannot
    // finish an element within the cap, so the reply is refused. With a shorter window it waits
    // for more bytes.
    if (window == limits_.maxHeader) throw HttpError("Reply body too long");
    break;
  }
  if (p.is_done()) {
    state_ = State::Done;
    pending_.clear();  // bytes after the reply are not read
  }
  return state_;
}

HttpReplyReader::State HttpReplyReader::Eof() {
  if (state_ == State::Done) return state_;
  if (state_ == State::NeedMore)
    throw HttpError(received_ == 0 ? "Connection closed without a reply"
                                   : "Connection closed before the end of the reply header");
  // The HeaderDone state guarantees that parser_ exists. put_eof ends a body that runs until the
  // close, or reports partial_message, which Refuse turns into its message.
  boost::system::error_code ec;
  parser_->p.put_eof(ec);
  if (ec) Refuse(ec);
  state_ = State::Done;
  return state_;
}

std::vector<std::string> HttpReplyReader::Values(const std::string& name) const {
  std::vector<std::string> out;
  if (!parser_) return out;
  for (const auto& field : parser_->p.get())
    if (boost::beast::iequals(field.name_string(), name)) out.emplace_back(field.value());
  return out;
}

bool HttpReplyReader::KeepAlive() const {
  return parser_ && parser_->p.keep_alive();
}

const std::string& HttpReplyReader::Body() const {
  static const std::string empty;
  return parser_ ? parser_->p.get().body() : empty;
}

}  // namespace v5
