// The command line's --ports list through vandu5-cli: what it accepts and what is a usage error.
#include <gtest/gtest.h>

#include <string>

#include "sim/probe_responder.h"
#include "support/temp_dir.h"

namespace v5 {
namespace {

TEST(OptionsCli, PortsAreDecimalDigitsNamingAKnownPort) {
  std::uint16_t closed;
  {
    sim::ProbeResponder gone;
    closed = gone.Port();
  }
  const std::string port = std::to_string(closed);
  struct Case {
    std::string ports;
    int rc;  // 1: accepted, and the probe finds nothing there; 2: usage error
  };
  const Case cases[] = {
      {"probe=" + port, 1},
      {"probe=000" + port, 1},
      {"tftp=69,probe=" + port, 1},
      {"probe=+" + port, 2},
      {"probe= " + port, 2},
      {"probe=" + port + " ", 2},
      {"probe=-" + port, 2},
      {"probe=0", 2},
      {"probe=65536", 2},
      {"probe=99999999999999999999999", 2},
      {"probe=", 2},
      {"=" + port, 2},
      {"nope=" + port, 2},
      {"probe=" + port + ",", 2},
      {"probe", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ports);
    std::string out, err;
    const int rc = test::RunCapture(
        std::string(VANDU5_CLI) + " --host 127.0.0.1 --ports " + test::Quoted(c.ports) + " probe", &out,
        &err);
    EXPECT_EQ(rc, c.rc);
    if (c.rc == 2) {
      EXPECT_EQ(err.rfind("usage: --ports: ", 0), 0u) << err;
    }
  }
}

}  // namespace
}  // namespace v5
