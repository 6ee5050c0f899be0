// The presence probe through vandu5-cli, against the in-process probe responder.
#include <gtest/gtest.h>

#include <string>

#include "sim/probe_responder.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

using sim::ProbeResponder;

using CliRun = test::CliResult;

// Runs the probe command against one port; extra holds further options, each with its own leading
// space.
CliRun Probe(std::uint16_t port, const std::string& extra, const std::string& host = "127.0.0.1") {
  return test::Cli("--host " + test::Quoted(host) + " --ports probe=" + std::to_string(port) + " probe" +
                   extra);
}

// The responder lets go of its port when it is destroyed, so nothing listens there afterwards and
// the system rejects what is sent to it.
std::uint16_t ClosedUdpPort() {
  ProbeResponder gone;
  return gone.Port();
}

TEST(ProbeCli, Outcomes) {
  ProbeResponder device;
  const std::uint16_t closed = ClosedUdpPort();
  struct Case {
    const char* name;
    std::uint16_t port;
    const char* args;
    int rc;
    const char* out;
  };
  // With one attempt a rejected port gives the " : nedostupný" line at once; with two, each
  // attempt says "neodpovídá" and a final line in the "na: " form follows.
  const Case cases[] = {
      {"answer", device.Port(), "", 0, "Vandu5.1 na 127.0.0.1 : OK\n"},
      {"answer on the first of three", device.Port(), " --attempts 3", 0, "Vandu5.1 na 127.0.0.1 : OK\n"},
      {"port rejected, one attempt", closed, "", 1, "Vandu5.1 na 127.0.0.1 : nedostupný\n"},
      {"port rejected, two attempts", closed, " --attempts 2", 1,
       "Vandu5.1 na 127.0.0.1 : neodpovídá\nVandu5.1 na 127.0.0.1 : neodpovídá\nVandu5.1 na: 127.0.0.1 "
       "nedostupný\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliRun r = Probe(c.port, c.args);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.out, c.out);
    // A probe without an answer names its reason last.
    EXPECT_EQ(r.err, c.rc == 0 ? "" : "failed: no-answer\n");
  }
  // Only the two answered cases reach the device, and the three-attempt case stops after its first
  // answer, so it sees two probes.
  EXPECT_EQ(device.ProbeSourcePorts().size(), 2u);
}

TEST(ProbeCli, EmptyAnswerIsNoAnswer) {
  ProbeResponder device;
  // An empty datagram from the device counts as no answer, giving the same lines as a silent one.
  device.SetMode(ProbeResponder::Mode::Empty);
  CliRun r = Probe(device.Port(), "");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "Vandu5.1 na 127.0.0.1 : neodpovídá\nVandu5.1 na: 127.0.0.1 nedostupný\n");
}

TEST(ProbeCli, UnresolvableAddressEndsWithAMessage) {
  CliRun r = Probe(ClosedUdpPort(), "", "no-such-host.invalid");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, "");
  // The message comes on standard error before any probe line, so standard output stays empty.
  EXPECT_EQ(r.err.rfind("message: ", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("no-such-host.invalid"), std::string::npos);
}

TEST(ProbeCli, UsageErrors) {
  // Attempt counts of 0 and 257 are both refused, as are a count that is not a number, a missing
  // count and an extra word.
  for (const char* args : {" --attempts 0", " --attempts 257", " --attempts x", " --attempts", " extra"}) {
    SCOPED_TRACE(args);
    CliRun r = Probe(ClosedUdpPort(), args);
    EXPECT_EQ(r.rc, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("usage: ", 0), 0u) << r.err;
  }
  CliRun r;
  // Without --host, the usage text names the missing option.
  r.rc = test::RunCapture(std::string(VANDU5_CLI) + " probe", &r.out, &r.err);
  EXPECT_EQ(r.rc, 2);
  EXPECT_NE(r.err.find("--host"), std::string::npos);
}

}  // namespace
}  // namespace v5
