// Reading HTTP replies in whatever pieces they arrive.
#include "http/reply.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace v5 {
namespace {

struct Outcome {
  int status = 0;
  std::string statusLine, body;
  bool keepAlive = false;
  std::string error;  // empty: the reply was read
  bool operator==(const Outcome&) const = default;
};

// Lets gtest print an Outcome in failure messages. The body is shown only by its size, so a 1 MiB
// body does not flood the output.
void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "{" << o.status << " [" << o.statusLine << "] body " << o.body.size() << " bytes, keep-alive "
      << o.keepAlive << ", error [" << o.error << "]}";
}

// Feeds `reply` in pieces of `piece` bytes (0: at once), then reports the close when `closes`.
Outcome Read(const std::string& reply, std::size_t piece, bool closes, HttpReplyLimits limits = {}) {
  // Most callers pass no limits, so the reader gets the default HttpReplyLimits.
  HttpReplyReader r(limits);
  Outcome o;
  try {
    // A piece of 0 means one Feed of the whole reply. The max keeps the step at 1 or more, so `i
    // += step` always moves on.
    const std::size_t step = piece ? piece : std::max<std::size_t>(reply.size(), 1);
    // Feeding stops once the reader is Done. Bytes past the end never reach it: with
    // Content-Length 2 and "hello", the "llo" is never fed.
    for (std::size_t i = 0; i < reply.size() && r.state() != HttpReplyReader::State::Done; i += step)
      r.Feed(reply.substr(i, step));
    // The close is reported only when the peer closes and the reader still wants bytes.
    if (closes && r.state() != HttpReplyReader::State::Done) r.Eof();
    // Neither done nor failed gives "incomplete". No expected case uses that text, so a reader
    // left waiting shows up as a mismatch.
    if (r.state() != HttpReplyReader::State::Done) o.error = "incomplete";
  } catch (const HttpError& e) {
    o.error = e.what();
  }
  // Status, line, body and keep-alive are read only after success. Failed cases therefore expect 0
  // and empty fields next to their error text.
  if (o.error.empty()) {
    o.status = r.Status();
    o.statusLine = r.StatusLine();
    o.body = r.Body();
    o.keepAlive = r.KeepAlive();
  }
  return o;
}

TEST(HttpReply, FramingsAndTheFormsSmallServersSend) {
  const std::string marker =
      "MPFS ulo\x9E"
      "en";
  struct Case {
    const char* what;
    std::string reply;
    bool closes;  // the connection closes after the bytes
    Outcome expected;
  } cases[] = {
      {"content length",
       "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
       false,
       {200, "HTTP/1.0 200 OK", "hello", false, ""}},
      {"bytes after the length are not the body",
       "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhello",
       false,
       {200, "HTTP/1.0 200 OK", "he", false, ""}},
      {"chunked, marker across chunks",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\nMPFS ul\r\n4;x=1\r\no\x9E"
       "en\r\n0\r\n\r\n",
       false,
       {200, "HTTP/1.1 200 OK", marker, true, ""}},
      {"ended by the close",
       "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<p>" + marker,
       true,
       {200, "HTTP/1.0 200 OK", "<p>" + marker, false, ""}},
      {"keep-alive, connection left open",
       "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 3\r\n\r\nabc",
       false,
       {200, "HTTP/1.0 200 OK", "abc", true, ""}},
      {"interim 100 skipped",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       false,
       {200, "HTTP/1.1 200 OK", "ok", true, ""}},
      {"two interim replies",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\nHTTP/1.0 204 No Content\r\n\r\n",
       false,
       {204, "HTTP/1.0 204 No Content", "", false, ""}},
      {"bare LF line ends",
       "HTTP/1.0 200 OK\nContent-Length: 4\n\nab\ncd",
       false,
       {200, "HTTP/1.0 200 OK", "ab\nc", false, ""}},
      {"status without reason",
       "HTTP/1.0 200\r\nContent-Length: 2\r\n\r\nok",
       false,
       {200, "HTTP/1.0 200", "ok", false, ""}},
      {"both at once",
       "HTTP/1.0 401\nWWW-Authenticate: Basic\n\n",
       true,
       {401, "HTTP/1.0 401", "", false, ""}},
      {"status line kept as sent",
       "HTTP/1.1 500   Vnitřní chyba\r\nContent-Length: 0\r\n\r\n",
       false,
       {500, "HTTP/1.1 500   Vnitřní chyba", "", true, ""}},
      {"controls in the reason",
       "HTTP/1.0 503 Busy\x1b[2J\x7f\r\nContent-Length: 0\r\n\r\n",
       false,
       {503, "HTTP/1.0 503 Busy\x1b[2J\x7f", "", false, ""}},
      {"length longer than what follows",
       "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n" + marker,
       true,
       {0, "", "", false, "Connection closed before the end of the body"}},
      {"chunked body cut off",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n20\r\n" + marker,
       true,
       {0, "", "", false, "Connection closed before the end of the body"}},
      {"nothing at all", "", true, {0, "", "", false, "Connection closed without a reply"}},
      {"header cut off",
       "HTTP/1.0 200 OK\r\nContent-Le",
       true,
       {0, "", "", false, "Connection closed before the end of the reply header"}},
      {"announced body over the limit",
       "HTTP/1.0 200 OK\r\nContent-Length: 1048577\r\n\r\n",
       false,
       {0, "", "", false, "Reply body too long"}},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", false, {0, "", "", false, "Bad reply: bad version"}},
      {"bad chunk size",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
       false,
       {0, "", "", false, "Bad reply: bad chunk"}},
  };
  // Each case runs at three splits, whole, byte by byte and in pieces of 7. A frame boundary
  // therefore falls inside every line and chunk at least once.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every split must read the same: whole, byte by byte, and in pieces of 7.
    for (std::size_t piece : {0, 1, 7}) {
      SCOPED_TRACE(piece);
      EXPECT_EQ(Read(c.reply, piece, c.closes), c.expected);
    }
  }
}

TEST(HttpReply, LimitsOnHeaderAndBody) {
  // A 1 MiB header line fed in 4096-byte pieces must be refused as header, not read on as body.
  const std::string longLine = "HTTP/1.0 200 OK\r\nX-Fill: " + std::string(1 << 20, 'a') + "\r\n\r\n";
  EXPECT_EQ(Read(longLine, 4096, false).error, "Reply header too long");
  // Exactly at the limit still passes; one byte more does not.
  const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\nX: ";
  // The filler is 65536 minus the head minus 4 bytes, so with the closing "\r\n\r\n" the header is
  // exactly 65536 bytes. The limit counts the blank line that ends it.
  std::string atLimit = head + std::string(64 * 1024 - head.size() - 4, 'b') + "\r\n\r\n";
  ASSERT_EQ(atLimit.size(), 64u * 1024);
  EXPECT_EQ(Read(atLimit, 1000, false).error, "");
  // One extra 'b' makes the header 65537 bytes, one over the limit.
  EXPECT_EQ(Read(head + "b" + atLimit.substr(head.size()), 1000, false).error, "Reply header too long");

  const std::string big(1 << 20, 'x');
  // A body ended by the close may be exactly 1 MiB (1048576 bytes). One byte more fails, which
  // matches the refused Content-Length of 1048577 above.
  EXPECT_EQ(Read("HTTP/1.0 200 OK\r\n\r\n" + big, 65536, true).body.size(), big.size());
  EXPECT_EQ(Read("HTTP/1.0 200 OK\r\n\r\n" + big + "x", 65536, true).error, "Reply body too long");
  // Chunk size hex 100001 is 1048577, so the chunk's data alone is one byte over the body limit.
  EXPECT_EQ(Read("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100001\r\n" + big + "x\r\n0\r\n\r\n",
                 65536, false)
                .error,
            "Reply body too long");
  // An endless body is cut off at the limit, not read on.
  HttpReplyReader r;
  // With neither a length nor a close, the body only grows. 100 pieces of 64 KiB is 6.25 MiB, so
  // the throw must come well inside the loop.
  r.Feed(std::string("HTTP/1.0 200 OK\r\n\r\n"));
  EXPECT_THROW(
      {
        for (int i = 0; i < 100; ++i) r.Feed(std::string(65536, 'z'));
      },
      HttpError);
}

TEST(HttpReply, FramingThatNeverEndsIsCappedAsTheBodyIs) {
  // The chunk size 12 is hex for 18, the byte length of "<p>MPFS ulo", the marker byte and
  // "en</p>". The first chunk is well-formed, so the endless part starts at the next framing
  // element.
  const std::string start =
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n12\r\n<p>MPFS ulo\x9E"
      "en</p>\r\n";
  struct Case {
    const char* what;
    std::string element;  // opens the framing element
    std::string filler;   // repeated without end
  } cases[] = {
      {"chunk size of endless digits", "", "1"},
      {"chunk extension of endless bytes", "1;x=", "x"},
      {"endless trailer lines", "0\r\n", "X-Filler: y\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // However the bytes come, the reader holds no more than the header limit of unread framing, and
    // gives up once that much did not make one element.
    for (std::size_t piece : {1000, 16384}) {
      SCOPED_TRACE(piece);
      // The filler is repeated until it is at least one piece long, so each Feed adds at least
      // `piece` bytes.
      std::string filler;
      while (filler.size() < piece) filler += c.filler;
      HttpReplyReader r;
      std::string error;
      std::size_t fed = 0;
      try {
        r.Feed(start + c.element);
        // The 8 MiB cap ends the loop if the reader never throws. The error then stays empty and
        // the check below fails.
        while (fed < (8u << 20)) {
          r.Feed(filler);
          fed += filler.size();
          // Checked after every Feed: unread framing must never exceed the 64 KiB header limit,
          // whatever the piece size.
          ASSERT_LE(r.Buffered(), 64u * 1024);
        }
      } catch (const HttpError& e) {
        error = e.what();
      }
      EXPECT_EQ(error, "Reply body too long");
      // The reader must give up within the limit plus two fillers. The slack covers the Feed that
      // crosses the limit and the one before it.
      EXPECT_LT(fed, 64u * 1024 + 2 * filler.size());
    }
    // All at once, the same.
    std::string all = start + c.element;
    while (all.size() < 256 * 1024) all += c.filler;
    // A 256 KiB run in one Feed, with the close after it, must fail the same way and not as a
    // cut-off body.
    EXPECT_EQ(Read(all, 0, true).error, "Reply body too long");
  }
  // Framing just under the limit is read as any other.
  const std::string ext = "1;x=" + std::string(60 * 1024, 'x') + "\r\n!\r\n";
  std::string trailers;
  while (trailers.size() < 60 * 1024) trailers += "X-Filler: y\r\n";
  for (std::size_t piece : {0, 1000}) {
    SCOPED_TRACE(piece);
    // The body is the 18-byte first chunk plus "!". Extensions and trailers add nothing to it.
    const Outcome o = Read(start + ext + "0\r\n" + trailers + "\r\n", piece, false);
    EXPECT_EQ(o.error, "");
    EXPECT_EQ(o.body,
              "<p>MPFS ulo\x9E"
              "en</p>!");
  }
}

TEST(HttpReply, HeaderValuesByName) {
  HttpReplyReader r;
  r.Feed(
      std::string("HTTP/1.0 401 Unauthorized\nSet-Cookie: a=1\nWWW-Authenticate: Basic realm=\"x\"\n"
                  "set-cookie: b=2; Path=/\nContent-Length: 0\n\n"));
  ASSERT_EQ(r.state(), HttpReplyReader::State::Done);
  // Name lookup ignores case, and repeated headers are returned in the order they arrived.
  EXPECT_EQ(r.Values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2; Path=/"}));
  EXPECT_EQ(r.Values("www-authenticate"), std::vector<std::string>{"Basic realm=\"x\""});
  // An absent header yields an empty list, not an error.
  EXPECT_TRUE(r.Values("Location").empty());
}

TEST(HttpReply, NormalisedHeaderBlock) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n", "HTTP/1.0 200 \r\n\r\n"},
      {"HTTP/1.0 200 OK\n\n", "HTTP/1.0 200 \r\n\r\n"},
      {"HTTP/1.0 503 Busy\x1b[2J\r\n\r\n", "HTTP/1.0 503 \r\n\r\n"},
      {"HTTP/1.0 200\n\n", "HTTP/1.0 200 \r\n\r\n"},
      {"HTTP/1.0 200\r\nA: b\n\r\n", "HTTP/1.0 200 \r\nA: b\r\n\r\n"},
      {"HTTP/1.0 2000\n\n", "HTTP/1.0 2000\r\n\r\n"},  // not a status code: left for the parser to refuse
      {"HTTP/1.0 200 OK\nX: 200\n\n", "HTTP/1.0 200 \r\nX: 200\r\n\r\n"},
      {"ICY 200 OK\n\n", "ICY 200 OK\r\n\r\n"},
  };
  // The cases show the rules: an HTTP status line is cut to its version and code plus one space,
  // and every line end becomes CRLF. A code that is not three digits, as in "2000", and a line not
  // starting with HTTP keep their text, as does a header value like "X: 200".
  for (const auto& c : cases) EXPECT_EQ(NormaliseReplyHeader(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace v5
