// vandu5-cli's web image commands.
#include <gtest/gtest.h>

#include "webimage_fixture.h"

namespace v5::test {
namespace {

using Result = CliResult;

// Runs the vandu5-cli binary through Cli and checks its stdout, stderr and exit code for the
// mpfs-info and send-mpfs commands. mpfs-info prints the label text with its verdict and exits
// with 0 for a valid image, 1 for an invalid or missing file, and 2 when no argument is given.
// SendMpfsCli builds the host, ports, user and password-file options that point at the fixture's
// simulated servers. The send-mpfs tests then check a successful upload, each kind of failure, and
// replies whose chunk framing never ends, which must stop at the reply cap.
TEST(MpfsInfoCli, LabelAndVerdict) {
  TempDir dir;
  struct Case {
    std::string name;
    std::optional<std::string> content;
    const char* out;
    int rc;
  } cases[] = {
      {"web.bin", "MPFS...", "Soubor MPFS :\nvalid: MPFS image, 7 bytes\n", 0},
      {"web.img", "MPFS...", "Soubor MPFS : neplatný soubor\n", 1},
      {"three.bin", "MPF", "Soubor MPFS : neplatný soubor\n", 1},
      {"gone.bin", std::nullopt, "Soubor MPFS : soubor nenalezen\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A nullopt content writes nothing, so the path names a file that does not exist.
    const std::string path = c.content ? dir.Write(c.name, *c.content) : dir / c.name;
    Result r = Cli("mpfs-info " + Quoted(path));
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.err, "");
  }
  // An empty path is treated as a file that is not found, not as a usage error.
  Result empty = Cli("mpfs-info " + Quoted(""));
  EXPECT_EQ(empty.out, "Soubor MPFS : soubor nenalezen\n");
  EXPECT_EQ(empty.rc, 1);
  // A missing argument is a usage error, with exit code 2.
  EXPECT_EQ(Cli("mpfs-info").rc, 2);
}

struct SendMpfsCli : WebImageFixture {
  // An httpPort of 0 means the fixture's own HTTP server; a nonzero value redirects only the http
  // port. The password file ends in a newline, yet the login still succeeds.
  std::string Options(std::uint16_t httpPort = 0) const {
    return "--host 127.0.0.1 --ports http=" + std::to_string(httpPort ? httpPort : http.Port()) +
           ",cmd=" + std::to_string(commands.Port()) + ",probe=" + std::to_string(probe.Port()) +
           " --user tech --password-file " + Quoted(dir.Write("pw", "tajne\n"));
  }
};

TEST_F(SendMpfsCli, UploadsAndPrintsTheLog) {
  const std::string image = MpfsImage();
  const std::string path = dir.Write("web.bin", image);
  Result r = Cli(Options() + " send-mpfs " + Quoted(path));
  EXPECT_EQ(r.rc, 0) << r.err;
  EXPECT_EQ(r.out, "Vandu5.1 na 127.0.0.1 : OK\nUpdate MPFS ->\nMPFS uložen\nUpdate MPFS -> OK\n");
  EXPECT_EQ(r.err, "");
  const auto upload = http.LastUpload();
  ASSERT_TRUE(upload);
  // As busboy sees it, the part is the image plus the CRLF that precedes the closing delimiter.
  EXPECT_EQ(upload->content, image + "\r\n");
  EXPECT_EQ(upload->fileName, path);
}

TEST_F(SendMpfsCli, FailuresExitWithOne) {
  const std::string path = dir.Write("web.bin", MpfsImage());
  http.SetMode(sim::HttpReplyMode::NotFound);
  Result r = Cli(Options() + " send-mpfs " + Quoted(path));
  EXPECT_EQ(r.rc, 1);
  EXPECT_NE(r.out.find("Update MPFS ->\nError encountered during POST: HTTP/1.0 404 Not Found\n"),
            std::string::npos)
      << r.out;

  http.SetMode(sim::HttpReplyMode::Utf8Marker);
  r = Cli(Options() + " send-mpfs " + Quoted(path));
  EXPECT_EQ(r.rc, 1);
  // In this mode the device's page carries the marker only in UTF-8, so nothing follows the start
  // line and the exit code is still 1.
  EXPECT_TRUE(r.out.ends_with("Update MPFS ->\n")) << r.out;

  // The .img extension fails the signature check before any request is made, whatever the bytes.
  r = Cli(Options() + " send-mpfs " + Quoted(dir.Write("web.img", MpfsImage())));
  EXPECT_EQ(r.rc, 1);
  EXPECT_TRUE(r.out.ends_with("Soubor není MPFS\n")) << r.out;

  r = Cli(Options() + " send-mpfs " + Quoted(dir / "gone.bin"));
  EXPECT_EQ(r.rc, 1);
  // A missing file is reported on stderr as a message line plus the failure kind, and not on
  // stdout.
  EXPECT_EQ(r.err, "message: Soubor neexistuje: " + dir / "gone.bin" + "\nfailed: file-missing\n");

  EXPECT_EQ(Cli("send-mpfs " + Quoted(path)).rc, 2);  // no --host
}

TEST_F(SendMpfsCli, FramingWithoutEndStopsAtTheCap) {
  const std::string path = dir.Write("web.bin", MpfsImage());
  const sim::HttpReplyMode modes[] = {sim::HttpReplyMode::ChunkSizeEndless,
                                      sim::HttpReplyMode::ChunkExtEndless,
                                      sim::HttpReplyMode::ChunkTrailerEndless};
  std::size_t replies = 0;
  for (const auto mode : modes) {
    SCOPED_TRACE(static_cast<int>(mode));
    http.SetMode(mode);
    Result r = Cli(Options() + " send-mpfs " + Quoted(path));
    EXPECT_EQ(r.rc, 1);
    EXPECT_TRUE(r.out.ends_with("Update MPFS ->\nError encountered during POST: Reply body too long\n"))
        << r.out;
    EXPECT_EQ(r.err, "failed: link-failed\n");
    // The server counts replies across all modes, so the expected total grows by one on each pass;
    // the wait is at most 10000 ms.
    ASSERT_TRUE(http.WaitForReplies(++replies, 10000));
    const auto x = http.Requests().back();
    EXPECT_TRUE(x.closedByClient);
    // The client read about the cap of framing (64 KiB), not the megabytes of one that reads on.
    EXPECT_GT(x.replyBytes, 64u * 1024);
    EXPECT_LT(x.replyBytes, 512u * 1024);
  }
}

}  // namespace
}  // namespace v5::test
