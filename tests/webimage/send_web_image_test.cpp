// The web image upload end to end: the bytes the device receives and the log of every outcome.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/net.h"
#include "support/socket_errors.h"
#include "webimage_fixture.h"

namespace v5::test {
namespace {

using sim::HttpReplyMode;

// Drives SendWebImage through WebImageFixture against a simulated device. It checks the exact
// request head and multipart body, the order of the log line and the busy cursor, and the client
// settings the upload leaves behind. It checks the lines logged after "Update MPFS ->" for many
// reply shapes: statuses, framings, timeouts, caps, escaped status text, transport failures,
// cookies, empty credentials, rejected or vanished files, and a file that changes mid-upload.
// After cuts the log to the part past the start line so that each case compares only the outcome.
// kStoredPage is an 18-byte device page carrying the success marker in the device's single-byte
// form, matching the Content-Length: 18 of the raw replies.
const std::string kStoredPage =
    "<p>MPFS ulo\x9E"
    "en</p>";

// The log after "Update MPFS ->".
Lines After(const Lines& log) {
  auto it = std::find(log.begin(), log.end(), "Update MPFS ->");
  // When the start line is missing, a marker line is returned, so a case expecting an empty
  // outcome cannot pass by accident.
  return it == log.end() ? Lines{"(no Update MPFS -> line)"} : Lines(it + 1, log.end());
}

// Click runs the button handler, which probes the device first, so the log begins with the probe
// result; Send skips the probe.
TEST_F(WebImageFixture, ButtonProbesLogsInAndPostsTheExactBytes) {
  const std::string image = MpfsImage();
  const std::string path = Choose("web.bin", image);
  ASSERT_TRUE(Click());
  EXPECT_EQ(f.log(),
            (Lines{"Vandu5.1 na 127.0.0.1 : OK", "Update MPFS ->", "MPFS uložen", "Update MPFS -> OK"}));

  const auto requests = http.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string body = ExpectedBody(path, image);
  // The Host line holds the address text alone, though the device listens on a moved port.
  EXPECT_EQ(requests[0].head, ExpectedHead(body.size(), "Basic dGVjaDp0YWpuZQ=="));
  EXPECT_EQ(requests[0].body, body);
  const auto upload = http.LastUpload();
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->name, "File1");
  EXPECT_EQ(upload->fileName, path);
  EXPECT_EQ(upload->contentType, "application/octet-stream");
  // The content seen by the server's parser carries the CRLF placed before the closing delimiter.
  EXPECT_EQ(upload->content, image + "\r\n");

  // The line is painted before the hourglass shows; the normal cursor comes back at the end.
  const auto& ev = f.services.events;
  const auto line = std::find(ev.begin(), ev.end(), "log: Update MPFS ->");
  ASSERT_NE(line, ev.end());
  // The start line is logged and followed by the recorded "events" entry before the busy cursor
  // appears.
  EXPECT_EQ(Lines(line, line + 3), (Lines{"log: Update MPFS ->", "events", "cursor: busy"}));
  EXPECT_EQ(ev.back(), "cursor: normal");
  EXPECT_FALSE(f.services.busyCursor);

  // What the upload leaves in the client for the rest of the run.
  const HttpRequestSettings& r = f.s().IdHTTP1.Request;
  EXPECT_TRUE(r.BasicAuthentication);
  EXPECT_EQ(r.ContentType, "multipart/form-data; boundary=" + kBoundary);
  EXPECT_EQ(r.Connection, "keep-alive");
  EXPECT_EQ(r.Username, "tech");
  EXPECT_EQ(r.Password, "tajne");
}

TEST_F(WebImageFixture, EveryReplyLogsItsOutcome) {
  struct Case {
    const char* what;
    HttpReplyMode mode;
    std::vector<std::string> raw;  // for Raw
    // Milliseconds between raw pieces, so that pieces such as the split marker arrive in separate
    // reads.
    int pauseMs;
    // Hold leaves the socket open after the reply, so the client must stop at Content-Length
    // instead of waiting for the close.
    bool keepOpen;
    // Expected lines after "Update MPFS ->"; an empty list means neither a success line nor an
    // error was logged.
    Lines log;
  } cases[] = {
      {"stored", HttpReplyMode::Device, {}, 0, false, {"MPFS uložen", "Update MPFS -> OK"}},
      {"401 with a challenge",
       HttpReplyMode::Unauthorized,
       {},
       0,
       false,
       {"Error encountered during POST: HTTP/1.0 401 Unauthorized"}},
      {"401 without one",
       HttpReplyMode::UnauthorizedBare,
       {},
       0,
       false,
       {"Error encountered during POST: HTTP/1.0 401 Unauthorized"}},
      {"redirect not followed",
       HttpReplyMode::Redirect,
       {},
       0,
       false,
       {"Error encountered during POST: HTTP/1.0 302 Found"}},
      {"404",
       HttpReplyMode::NotFound,
       {},
       0,
       false,
       {"Error encountered during POST: HTTP/1.0 404 Not Found"}},
      {"500 whose page holds the marker",
       HttpReplyMode::ServerError,
       {},
       0,
       false,
       {"Error encountered during POST: HTTP/1.0 500 Internal Server Error"}},
      {"chunked", HttpReplyMode::Chunked, {}, 0, false, {"MPFS uložen", "Update MPFS -> OK"}},
      {"ended by the close", HttpReplyMode::NoLength, {}, 0, false, {"MPFS uložen", "Update MPFS -> OK"}},
      {"marker in UTF-8 only", HttpReplyMode::Utf8Marker, {}, 0, false, {}},
      {"reply never comes",
       HttpReplyMode::Never,
       {},
       0,
       false,
       {"Error encountered during POST: Read timed out."}},
      {"endless body",
       HttpReplyMode::Endless,
       {},
       0,
       false,
       {"Error encountered during POST: Reply body too long"}},
      {"chunk size line without end",
       HttpReplyMode::ChunkSizeEndless,
       {},
       0,
       false,
       {"Error encountered during POST: Reply body too long"}},
      {"chunk extension without end",
       HttpReplyMode::ChunkExtEndless,
       {},
       0,
       false,
       {"Error encountered during POST: Reply body too long"}},
      {"trailer lines without end",
       HttpReplyMode::ChunkTrailerEndless,
       {},
       0,
       false,
       {"Error encountered during POST: Reply body too long"}},
      {"page without the marker",
       HttpReplyMode::Raw,
       {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nchyba"},
       0,
       false,
       {}},
      {"marker amid other text",
       HttpReplyMode::Raw,
       {"HTTP/1.0 201 Created\r\n\r\n\x01\x02zapsáno: MPFS ulo\x9E"
        "en a restart\xFF"},
       0,
       false,
       {"MPFS uložen", "Update MPFS -> OK"}},
      {"bare LF and no reason",
       HttpReplyMode::Raw,
       {"HTTP/1.0 200\nContent-Type: text/html\n\n" + kStoredPage},
       0,
       false,
       {"MPFS uložen", "Update MPFS -> OK"}},
      {"interim 100 first",
       HttpReplyMode::Raw,
       {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 200 OK\r\nContent-Length: 18\r\n\r\n" + kStoredPage},
       50,
       false,
       {"MPFS uložen", "Update MPFS -> OK"}},
      {"keep-alive, connection left open",
       HttpReplyMode::Raw,
       {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 18\r\n\r\n" + kStoredPage},
       0,
       true,
       {"MPFS uložen", "Update MPFS -> OK"}},
      {"marker split across reads",
       HttpReplyMode::Raw,
       {"HTTP/1.0 200 OK\r\nContent-Le", "ngth: 18\r\n\r\n<p>MPFS u", "lo\x9E", "en</p>"},
       60,
       false,
       {"MPFS uložen", "Update MPFS -> OK"}},
      {"length longer than what follows",
       HttpReplyMode::Raw,
       {"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\n" + kStoredPage},
       0,
       false,
       {"Error encountered during POST: Connection closed before the end of the body"}},
      {"chunked body cut off",
       HttpReplyMode::Raw,
       {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100\r\n" + kStoredPage},
       0,
       false,
       {"Error encountered during POST: Connection closed before the end of the body"}},
      {"1 MB header line",
       HttpReplyMode::Raw,
       {"HTTP/1.0 200 OK\r\nX-Fill: " + std::string(1 << 20, 'a') + "\r\n\r\n"},
       0,
       false,
       {"Error encountered during POST: Reply header too long"}},
      {"status line with controls",
       HttpReplyMode::Raw,
       {"HTTP/1.0 503 Busy\x1b[2J\tnow\\\r\nContent-Length: 0\r\n\r\n"},
       0,
       false,
       {"Error encountered during POST: HTTP/1.0 503 Busy\\x1B[2J\\tnow\\\\"}},
      {"status line with a line separator and a direction override",
       HttpReplyMode::Raw,
       {"HTTP/1.0 500 x\u2028Update MPFS -> OK \u202EKO\r\nContent-Length: 0\r\n\r\n"},
       0,
       false,
       {"Error encountered during POST: HTTP/1.0 500 x\\u2028Update MPFS -> OK \\u202EKO"}},
      {"not HTTP",
       HttpReplyMode::Raw,
       {"220 ftp ready\r\n\r\n"},
       0,
       false,
       {"Error encountered during POST: Bad reply: bad version"}},
      {"closed without a reply",
       HttpReplyMode::Raw,
       {},
       0,
       false,
       {"Error encountered during POST: Connection closed without a reply"}},
  };
  Choose("web.bin", MpfsImage());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Raw cases replace the mode with a scripted reply; each case sets its own reply before the
    // send.
    if (c.mode == HttpReplyMode::Raw)
      http.SetRawReply(c.raw, c.pauseMs, c.keepOpen ? sim::HttpRawEnd::Hold : sim::HttpRawEnd::Close);
    else
      http.SetMode(c.mode);
    // The log is cleared on each pass so that After sees only this send.
    f.w.log.lines.clear();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Send());
    EXPECT_EQ(After(f.log()), c.log);
    // Every case, including a reply that never comes and endless bodies, must end well inside 10
    // s; the fixture's 1500 ms reply limit and the reply caps end them.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(f.services.busyCursor);
    // Failures go only to the log: no message box and no cursor left busy.
    EXPECT_TRUE(f.services.messages.empty());
  }
}

// With an empty user name the client logs the missing name and still sends; the device answers 401
// in both modes, so both passes log the same two lines.
TEST_F(WebImageFixture, RefusalOfARequestWithoutUserName) {
  Choose("web.bin", MpfsImage());
  f.s().op.UserName = "";
  f.s().op.Password = "";
  for (HttpReplyMode mode : {HttpReplyMode::Device, HttpReplyMode::UnauthorizedBare}) {
    f.w.log.lines.clear();
    http.SetMode(mode);
    ASSERT_TRUE(Send());
    EXPECT_EQ(After(f.log()), (Lines{"Authorization required: no user name given",
                                     "Error encountered during POST: HTTP/1.0 401 Unauthorized"}));
  }
  // The Authorization line goes out even with empty credentials: a lone colon.
  EXPECT_NE(http.Requests().back().head.find("\r\nAuthorization: Basic Og==\r\n"), std::string::npos);
  // Never a credential in the log.
  for (const auto& line : f.log()) EXPECT_EQ(line.find("Og=="), std::string::npos);
}

// Cookies from any reply, even a 404, update the jar: the second request carries sid=a1 and
// lang=cz in the order they were set, and the 404 replaces sid and removes lang with Max-Age=0, so
// the third carries only sid=b2.
TEST_F(WebImageFixture, CookiesSetByTheDeviceGoBackOnLaterRequests) {
  const std::string image = MpfsImage(100);
  const std::string path = Choose("web.bin", image);
  http.SetRawReply(
      {"HTTP/1.0 200 OK\r\nSet-Cookie: sid=a1; Path=/\r\nSet-Cookie: lang=cz\r\n"
       "Content-Length: 18\r\n\r\n" +
       kStoredPage});
  ASSERT_TRUE(Send());
  http.SetRawReply({"HTTP/1.0 404 Not Found\r\nSet-Cookie: sid=b2\r\nSet-Cookie: lang=; Max-Age=0\r\n\r\n"});
  ASSERT_TRUE(Send());
  http.SetMode(HttpReplyMode::Device);
  ASSERT_TRUE(Send());
  const auto requests = http.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // All three bodies have the same length because the file and the fake clock's boundary do not
  // change.
  const std::size_t length = ExpectedBody(path, image).size();
  EXPECT_EQ(requests[0].head, ExpectedHead(length, "Basic dGVjaDp0YWpuZQ=="));
  EXPECT_EQ(requests[1].head, ExpectedHead(length, "Basic dGVjaDp0YWpuZQ==", "sid=a1; lang=cz"));
  EXPECT_EQ(requests[2].head, ExpectedHead(length, "Basic dGVjaDp0YWpuZQ==", "sid=b2"));
}

TEST_F(WebImageFixture, TransportFailuresAreLogged) {
  Choose("web.bin", MpfsImage());
  struct Case {
    const char* what;
    std::string address;
    std::uint16_t port;
    std::string linePrefix;
  } cases[] = {
      {"nothing listens", "127.0.0.1", 0,
       "Error encountered during POST: Socket Error # " + std::to_string(test::kConnectionRefused) + " " +
           SocketErrorText(test::kConnectionRefused)},
      {"address with blanks", " 127.0.0.1 ", http.Port(),
       "Error encountered during POST: Host not found:  127.0.0.1  ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::uint16_t port = c.port;
    // A server created and destroyed inside the block leaves a port that nothing listens on for
    // the refused-connection case.
    if (port == 0) {
      sim::HttpServer gone;
      port = gone.Port();
    }
    f.s().endpoints.http = port;
    f.w.TargetSystemEdit.SetText(c.address);
    f.w.log.lines.clear();
    ASSERT_TRUE(Send());
    const Lines after = After(f.log());
    ASSERT_EQ(after.size(), 1u);
    // rfind at position 0 is a starts-with test: only the prefix of the error line is fixed.
    EXPECT_EQ(after[0].rfind(c.linePrefix, 0), 0u) << after[0];
  }
  // Neither case reached the device's web server.
  EXPECT_TRUE(http.Requests().empty());
  EXPECT_FALSE(f.services.busyCursor);
}

TEST_F(WebImageFixture, FileWithoutTheSignatureIsNotSent) {
  Choose("web.img", MpfsImage());
  // Send rejects the .img name at once: one log line, and the cursor never changes.
  ASSERT_TRUE(Send());
  EXPECT_EQ(f.log(), Lines{"Soubor není MPFS"});
  EXPECT_TRUE(f.Only("cursor").empty());
  Choose("lower.bin", "mpfs and more");
  ASSERT_TRUE(Click());
  EXPECT_EQ(f.log().back(), "Soubor není MPFS");
  EXPECT_TRUE(http.Requests().empty());
}

TEST_F(WebImageFixture, FileThatCannotBeOpenedEndsWithAMessage) {
  // The callers checked the file just before; here it has gone since.
  f.w.mpfsname.SetText(dir / "gone.bin");
  // A file gone by the time it is opened makes RunCommand return false, and a message box names
  // the path.
  EXPECT_FALSE(Send());
  EXPECT_EQ(f.log(), Lines{"Update MPFS ->"});
  ASSERT_EQ(f.services.messages.size(), 1u);
  EXPECT_NE(f.services.messages[0].find(dir / "gone.bin"), std::string::npos);
  const Lines ev(f.services.events.end() - 3, f.services.events.end());
  // The cursor is set to normal twice before the message shows, so the box never appears with the
  // hourglass.
  EXPECT_EQ(ev, (Lines{"cursor: normal", "cursor: normal", "message: " + f.services.messages[0]}));
  EXPECT_TRUE(http.Requests().empty());
}

TEST_F(WebImageFixture, FileNameCannotAddHeaderLines) {
  const std::string image = MpfsImage(500);
  const std::string path = Choose("we\"b\r\nContent-Type: text\n.bin", image);
  ASSERT_TRUE(Send());
  EXPECT_EQ(After(f.log()), (Lines{"MPFS uložen", "Update MPFS -> OK"}));
  const std::string sent = dir.path() + "/we%22b%0D%0AContent-Type: text%0A.bin";
  EXPECT_EQ(http.Requests().at(0).body, ExpectedBody(sent, image));
  const auto upload = http.LastUpload();
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->fileName, sent);
  EXPECT_EQ(upload->contentType, "application/octet-stream");
  EXPECT_EQ(upload->content, image + "\r\n");
}

TEST_F(WebImageFixture, FileThatChangesWhileSentIsAFailedPost) {
  // Larger than what the sockets hold, so that most of it is still unread when the device has the head.
  const std::string path = Choose("web.bin", MpfsImage(32u << 20));
  // Once the device has the head, the file is cut to 1 MiB, so the body cannot be finished; any
  // resize error is ignored through ec.
  http.OnHead([&] {
    std::error_code ec;
    std::filesystem::resize_file(path, 1 << 20, ec);
  });
  ASSERT_TRUE(Send());
  EXPECT_EQ(After(f.log()), Lines{"Error encountered during POST: file changed while sending"});
  // The server may still be handling the cut-off request, so the test waits for it before reading
  // complete.
  ASSERT_TRUE(http.WaitForRequests(1, 5000));
  EXPECT_FALSE(http.Requests()[0].complete);
}

TEST_F(WebImageFixture, SilentDeviceGetsNoUpload) {
  Choose("web.bin", MpfsImage());
  probe.SetMode(sim::ProbeResponder::Mode::Silent);
  // A 100 ms probe wait keeps the silent case short; no POST follows an unanswered probe.
  f.s().link.probeWaitMs = 100;
  ASSERT_TRUE(Click());
  EXPECT_EQ(f.log(), (Lines{"Vandu5.1 na 127.0.0.1 : neodpovídá", "Vandu5.1 na: 127.0.0.1 nedostupný"}));
  EXPECT_TRUE(http.Requests().empty());
}

}  // namespace
}  // namespace v5::test
